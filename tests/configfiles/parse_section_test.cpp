// The PARSE section and its parse rules: reading, compiling, checking the
// rules that databases name, write-back and copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qv_datfile.h"
#include "qv_errs.h"
#include "qv_parseoptions.h"
#include "qv_parserule.h"
#include "error_list.h"
#include "section_io.h"

using quelto_varnhal::qv_datfile;
using quelto_varnhal::qv_errs;
using quelto_varnhal::qv_parseoptions;
using quelto_varnhal::qv_parserule;

namespace {

// Sets the file name first because the reader quotes it in error messages such as "In the file
// test.dat: ...". The body holds only the section's inner lines and its end line, without the
// PARSE header.
void readParse(qv_datfile& dat, const std::string& body) {
    dat.setFileName("test.dat");
    qvtest::readSection(body, [&](void* s) { dat.get_parse_rules(s); });
}

// Fills the Databases section of the same object, so that a later checkAndCompileParseRules can
// look up which rule numbers the databases name.
void readDatabases(qv_datfile& dat, const std::string& body) {
    dat.setFileName("test.dat");
    qvtest::readSection(body, [&](void* s) { dat.get_db_info(s); });
}

// Returns the whole section, from the "PARSE" header line to the closing "end" line.
std::string writeParse(qv_datfile& dat) {
    return qvtest::writeSection([&](void* f) { dat.save_parse_rules(f); });
}

// The value for no rule is -1 and not 0, because rule 0 is a real rule that a line can define.
struct RuleLineCase {
    std::string line;
    int code;          // the one error expected, 0 for none
    int rule;          // the rule expected to be defined, -1 for none
    std::string text;  // its text
};

}  // namespace

TEST(ParseSection, RuleLines) {
    // This is the longest text the reader accepts: 126 characters are stored whole, and one more
    // gives error 1550.
    const std::string text126(126, 'a');
    // Numbers run from 0 to 63, and one too large for an int is reported like 64. The text runs
    // from the first quote to the last one on the line, so "a"b"c" gives a"b"c, and blanks after
    // the last quote are ignored.
    const RuleLineCase cases[] = {
        {"RULE_1\t\">\\([^ ]*\\)\"", 0, 1, ">\\([^ ]*\\)"},
        {"rule_2 \"x\"", 0, 2, "x"},
        {"RULE_0 \"a\"", 0, 0, "a"},
        {"RULE_ \"a\"", 0, 0, "a"},  // no digits: rule 0
        {"RULE_63 \"a\"  \t", 0, 63, "a"},
        {"RULE_07 \"b\"", 0, 7, "b"},
        {"RULE_4 \"a\"b\"c\"", 0, 4, "a\"b\"c"},  // inner quotes belong to the text
        {"RULE_3 \"\"", 0, 3, ""},
        {"RULE_5 \"" + text126 + "\"", 0, 5, text126},
        {"RULE_64 \"a\"", 1547, -1, ""},
        {"RULE_-1 \"a\"", 1547, -1, ""},
        {"RULE_99999999999 \"a\"", 1547, -1, ""},
        {"RULE_3 \"abc", 1549, -1, ""},
        {"RULE_3 abc", 1549, -1, ""},
        {"RULE_5 \"" + text126 + "a\"", 1550, -1, ""},
        {"Rule5 \"a\"", 1546, -1, ""},
        {" RULE_5 \"a\"", 1546, -1, ""},  // leading blank: not a rule
    };
    for (const RuleLineCase& c : cases) {
        SCOPED_TRACE(c.line);
        qv_datfile dat;
        readParse(dat, c.line + "\nend\n");
        // Comparing whole lists checks the number of errors as well as the code: an unexpected
        // second error fails the case too.
        const std::vector<int> expected = c.code ? std::vector<int>{c.code} : std::vector<int>{};
        EXPECT_EQ(qvtest::errorCodes(dat), expected);
        // A rejected rule line is reported but does not make the file invalid, and the section
        // still counts as available.
        EXPECT_TRUE(dat.isValid());
        qv_parseoptions* parse = dat.getParseOptions();
        EXPECT_TRUE(parse->isSectionAvailable());
        // Looks at every slot, so a line that defined a rule under the wrong number is caught. For
        // the rejected lines c.rule is -1, which no n equals, so all slots must be unavailable.
        for (int n = 0; n < parse->getNumberOfParseRules(); ++n) {
            const qv_parserule* rule = parse->getParseRule(n);
            EXPECT_EQ(rule->isAvailable(), n == c.rule) << "rule " << n;
            if (n == c.rule) EXPECT_EQ(rule->getRuleStr(), c.text);
            EXPECT_FALSE(rule->isCompiled());  // the reader does not compile
        }
        // Every line is written back as read, whatever it defined.
        EXPECT_EQ(writeParse(dat), "PARSE\n" + c.line + "\nend\n");
    }
}

// Puts several bad lines in one section to check that reading goes on after each of them and that
// errors are kept in line order. errorText counts from 1, so error 1 is the repeated RULE_5.
TEST(ParseSection, ErrorArgumentsAndRepeatedNumbers) {
    qv_datfile dat;
    readParse(dat,
              "RULE_5 \"first\"\n"
              "RULE_5 \"second\"\n"
              "RULE_64 \"a\"\n"
              "RULE_6 \"" +
                  std::string(127, 'x') +
                  "\"\n"
                  "RULE_7 \"missing\n"
                  "nothing\n"
                  "End\n"
                  "RULE_8 \"after the end\"\n");
    // There is no sixth code, and rule 8 stays undefined below: "End" closes the section in any
    // mix of case, and nothing after it is read.
    EXPECT_EQ(qvtest::errorCodes(dat), (std::vector<int>{1548, 1547, 1550, 1549, 1546}));
    EXPECT_EQ(qvtest::errorText(dat, 1),
              "In the file test.dat: parsing rule 5 has been defined twice: Second one is: RULE_5 \"second\"");
    EXPECT_EQ(
        qvtest::errorText(dat, 2),
        "In the file test.dat: all parsing rules must have numbers between 1 and 64: Rule invalid: RULE_64 \"a\"");
    EXPECT_NE(qvtest::errorText(dat, 3).find("maximimum length of parse string (128) is exceeded"), std::string::npos);
    EXPECT_EQ(qvtest::errorText(dat, 4), "Missing quote in parse rule in test.dat: RULE_7 \"missing");
    EXPECT_EQ(qvtest::errorText(dat, 5),
              "Invalid parsing rule syntax in test.dat file. Expecting RULE_, found nothing");
    // For a repeated number the first definition stays in force; the second one is only reported.
    EXPECT_EQ(dat.getParseOptions()->getParseRule(5)->getRuleStr(), "first");
    EXPECT_FALSE(dat.getParseOptions()->getParseRule(8)->isAvailable());
}

// A rule needs exactly one sub-expression. Text that the regex compiler rejects gives 1539; text
// that compiles with any other number of sub-expressions gives 1540 and the number found. Either
// way the rule stays uncompiled.
TEST(ParseSection, CompilingRules) {
    struct Case {
        const char* text;
        int code;  // 0: compiles with one sub-expression
        // Only a part of the message is compared. For 1539 it stops after "Error string: ", so the
        // wording that follows is left open.
        const char* inMessage;
    } cases[] = {
        {">\\([^ ]*\\)", 0, ""},
        {"\\(ABC\\)", 0, ""},
        {"^>\\(.*\\)$", 0, ""},
        {"(abc)", 1540, "Found 0 in (abc)"},  // basic syntax: plain brackets
        {"\\(a\\)\\(b\\)", 1540, "Found 2 in \\(a\\)\\(b\\)"},
        {"", 1540, "Found 0 in "},
        {"\\(", 1539, "Error compiling the parse rule: \\(. Error string: "},
        {"a\\{1", 1539, "Error compiling the parse rule: a\\{1. Error string: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        qv_errs errs;
        qv_parserule rule;
        rule.setRuleStr(c.text);
        rule.compileAccessionRegex(&errs);
        EXPECT_EQ(rule.isCompiled(), c.code == 0);
        EXPECT_EQ(qvtest::errorCodes(errs), c.code ? std::vector<int>{c.code} : std::vector<int>{});
        if (c.code) {
            EXPECT_NE(errs.getErrorString(1).find(c.inMessage), std::string::npos) << errs.getErrorString(1);
        }
        // Without an error list nothing is reported.
        qv_parserule quiet;
        // The null list silences the report but must not change the outcome, hence the same
        // expectation as above.
        quiet.setRuleStr(c.text);
        quiet.compileAccessionRegex(nullptr);
        EXPECT_EQ(quiet.isCompiled(), c.code == 0);
    }
}

// Text and compiled form are separate states of a rule: setRuleStr changes the first, and only a
// successful compile replaces the second. isCompiled therefore does not prove that the current
// text compiles.
TEST(ParseSection, AFailedRecompileKeepsTheCompiledFormAndCopiesOwnTheirs) {
    qv_parserule rule;
    rule.setAvailable(true);
    rule.setRuleStr("\\(a\\)");
    rule.compileAccessionRegex(nullptr);
    ASSERT_TRUE(rule.isCompiled());
    rule.setRuleStr("\\(b\\)");           // the text only
    rule.compileAccessionRegex(nullptr);  // replaces the compiled form
    EXPECT_TRUE(rule.isCompiled());
    // In basic syntax "(" is a plain character, so this text has 0 sub-expressions and is refused.
    // The form compiled from "\(b\)" stays in place.
    rule.setRuleStr("(");
    rule.compileAccessionRegex(nullptr);
    EXPECT_TRUE(rule.isCompiled());

    {
        qv_parserule copy(rule);  // the copy compiles its own text: "(" fails
        EXPECT_FALSE(copy.isCompiled());
        EXPECT_TRUE(copy.isAvailable());
        // The rule is not recompiled here and still holds the form of "\(b\)". The copy made next
        // is compiled from the new text.
        rule.setRuleStr("\\(c\\)");
        qv_parserule second(rule);
        EXPECT_TRUE(second.isCompiled());
        second = second;  // self-assignment changes nothing
        EXPECT_TRUE(second.isCompiled());
        // The target had no compiled form, as its "(" had failed. Assignment brings the text over
        // and leaves the target compiled.
        copy = second;
        EXPECT_TRUE(copy.isCompiled());
        EXPECT_EQ(copy.getRuleStr(), "\\(c\\)");
    }
    // Both copies have been destroyed by now. Had they shared the compiled form with this rule, it
    // would already be released when defaultValues gives it up.
    rule.defaultValues();
    EXPECT_FALSE(rule.isCompiled());
    EXPECT_FALSE(rule.isAvailable());
    EXPECT_EQ(rule.getRuleStr(), "");
}

TEST(ParseSection, OnlyRulesNamedByActiveDatabasesAreChecked) {
    qv_datfile dat;
    readParse(dat,
              "RULE_1 \"\\(a\\)\"\n"
              "RULE_2 \"\\(b\\)\"\n"
              "RULE_3 \"(bad)\"\n"
              "RULE_4 \"\\(d\\)\"\n"
              "RULE_5 \"\\(e\\)\"\n"
              "RULE_6 \"\\(f\\)\"\n"
              "RULE_9 \"(never checked)\"\n"
              "end\n");
    // The last four numbers of a line matter here: the local reference file flag, then the
    // accession, description and accessionRef rules. Line A ends in 0 1 2 4, so rules 1 and 2 are
    // checked and 4 is skipped because the flag is 0.
    readDatabases(dat,
                  "A /a AA 0 0 1 1 1 0 0 1 2 4\n"   // no local reference file: rule 4 unchecked
                  "#B /b AA 0 0 1 1 1 0 1 5 5 5\n"  // inactive: nothing checked
                  "C /c AA 0 0 1 1 1 0 1 3 7 6\n"   // 3 fails, 7 undefined, 6 as accessionRef
                  "D /d AA 0 0 1 1 1 0 0 3 64 1\n"  // 3 fails again, 64 out of range
                  "end\n");
    // Reading must leave the error list empty, or its codes would mix with those of the check. The
    // rule number 64 in line D is thus not reported until the check.
    ASSERT_TRUE(qvtest::errorCodes(dat).empty());
    dat.checkAndCompileParseRules();
    // The codes follow the databases: C gives 1540 for rule 3 and 1538 for rule 7, then D gives
    // 1540 for rule 3 and 1538 for rule 64. Rule 3 is reported twice because it never gets
    // compiled and is tried again for each database.
    EXPECT_EQ(qvtest::errorCodes(dat), (std::vector<int>{1540, 1538, 1540, 1538}));
    EXPECT_EQ(qvtest::errorText(dat, 2), "In the file test.dat the database C has no description rule");
    EXPECT_EQ(qvtest::errorText(dat, 4), "In the file test.dat the database D has no description rule");
    qv_parseoptions& p = *dat.getParseOptions();
    // Indexed by rule number. Rules 1 and 2 come from A and rule 6 from C; rules 4, 5 and 9 are
    // defined but no active database needs them.
    const bool compiled[] = {false, true, true, false, false, false, true, false, false, false};
    for (int n = 0; n < 10; ++n) EXPECT_EQ(p.getParseRule(n)->isCompiled(), compiled[n]) << "rule " << n;
    EXPECT_TRUE(dat.isValid());

    // Checking again compiles nothing new and reports only what still fails.
    dat.clearAllErrors();
    dat.checkAndCompileParseRules();
    EXPECT_EQ(qvtest::errorCodes(dat), (std::vector<int>{1540, 1538, 1540, 1538}));
}

// Both databases name the undefined rule 8 as accessionRef, but only R has the flag set to 1, so
// there is one error and not two. Rule 1 serves as accession and description rule for both, which
// keeps other errors out.
TEST(ParseSection, AccessionRefRuleIsCheckedOnlyWithALocalReferenceFile) {
    qv_datfile dat;
    readParse(dat, "RULE_1 \"\\(a\\)\"\nend\n");
    readDatabases(dat, "R /r AA 0 0 1 1 1 0 1 1 1 8\nN /n AA 0 0 1 1 1 0 0 1 1 8\nend\n");
    dat.checkAndCompileParseRules();
    EXPECT_EQ(qvtest::errorCodes(dat), std::vector<int>{1538});
    EXPECT_EQ(qvtest::errorText(dat, 1), "In the file test.dat the database R has no accessionRef rule");
}

TEST(ParseSection, CommentsBlankAndInvalidLinesAreWrittenBackInPlace) {
    qv_datfile dat;
    readParse(dat,
              "# accession rules\n"
              "RULE_1\t\"\\(a\\)\"\n"
              "\n"
              "  # indented comment\n"  // not a comment: "#" must come first
              "not a rule\n"
              "RULE_2:  \"x\"   \r\n"
              "ENDING\n"
              "RULE_3 \"after\"\n");
    // The two errors come from the indented comment and from "not a rule". "ENDING" gives none: a
    // line that begins with "end" in any case closes the section, so RULE_3 is not read.
    EXPECT_EQ(qvtest::errorCodes(dat), (std::vector<int>{1546, 1546}));
    // Blanks at the end of a line are kept, while the carriage return is dropped and the closing
    // line becomes a plain "end".
    EXPECT_EQ(writeParse(dat),
              "PARSE\n# accession rules\nRULE_1\t\"\\(a\\)\"\n\n  # indented comment\nnot a rule\n"
              "RULE_2:  \"x\"   \nend\n");
    EXPECT_EQ(dat.getParseOptions()->getParseRule(2)->getRuleStr(), "x");
}

TEST(ParseSection, SettingAndDroppingRules) {
    qv_datfile dat;
    readParse(dat,
              "# keep me\n"
              "RULE_07\t\"\\(old\\)\"\n"
              "RULE_ 8 \"eight\"\n"
              "RULE_2\t\"two\"\n"
              "end\n");
    qv_parseoptions& parse = *dat.getParseOptions();
    // The blank before the digits is skipped, so "RULE_ 8" defines rule 8 and not rule 0.
    ASSERT_EQ(parse.getParseRule(8)->getRuleStr(), "eight");

    qv_parserule rule;
    // Needed for the calls below: setting a rule that is not available removes its lines instead
    // of writing them.
    rule.setAvailable(true);
    rule.setRuleStr("\\(new\\)");
    parse.setParseRule(9, &rule);  // no line yet: one is appended
    parse.setParseRule(7, &rule);  // "RULE_07" is found by its number
    parse.setParseRule(8, &rule);  // "RULE_ 8" gets a name that keeps its number
    EXPECT_EQ(writeParse(dat),
              "PARSE\n# keep me\nRULE_07\t\"\\(new\\)\"\nRULE_8 \"\\(new\\)\"\nRULE_2\t\"two\"\n"
              "RULE_9\t\"\\(new\\)\"\nend\n");
    EXPECT_EQ(parse.getParseRule(7)->getRuleStr(), "\\(new\\)");

    // Written and read back, the changed rules are the ones defined.
    const std::string written = writeParse(dat);
    qv_datfile again;
    // Skips the 6 characters of "PARSE\n", as the reader expects the body without its header.
    readParse(again, written.substr(6));
    EXPECT_TRUE(qvtest::errorCodes(again).empty());
    for (int n : {7, 8, 9}) EXPECT_EQ(again.getParseOptions()->getParseRule(n)->getRuleStr(), "\\(new\\)");

    qv_parserule off;
    parse.setParseRule(9, &off);  // not available: its lines go
    parse.dropParseRule(7);
    EXPECT_FALSE(parse.getParseRule(7)->isAvailable());
    EXPECT_EQ(writeParse(dat), "PARSE\n# keep me\nRULE_8 \"\\(new\\)\"\nRULE_2\t\"two\"\nend\n");

    parse.clearParseRules();
    EXPECT_EQ(writeParse(dat), "PARSE\n# keep me\nend\n");
    for (int n = 0; n < parse.getNumberOfParseRules(); ++n) EXPECT_FALSE(parse.getParseRule(n)->isAvailable());
    // Numbers outside 0 to 63 give a null pointer, so a caller with an unchecked number must test
    // the result. Setting or dropping such a number changes nothing, as the unchanged output below
    // shows.
    EXPECT_EQ(parse.getParseRule(64), nullptr);
    EXPECT_EQ(parse.getParseRule(-1), nullptr);
    parse.setParseRule(64, &rule);
    parse.dropParseRule(-1);
    EXPECT_EQ(writeParse(dat), "PARSE\n# keep me\nend\n");
}

TEST(ParseSection, DefaultsAndCopiesOwnTheirCompiledRules) {
    qv_parseoptions fresh;
    EXPECT_FALSE(fresh.isSectionAvailable());
    EXPECT_EQ(fresh.getDefaultDelimiter(), "\t");
    EXPECT_EQ(fresh.getNumberOfProperties(), 0);

    qv_datfile dat;
    readParse(dat, "RULE_1 \"\\(a\\)\"\nRULE_2 \"\\(b\\)\"\nend\n");
    readDatabases(dat, "A /a AA 0 0 1 1 1 0 0 1 2 3\nend\n");
    dat.checkAndCompileParseRules();
    ASSERT_TRUE(dat.getParseOptions()->getParseRule(1)->isCompiled());

    // Made on the heap so that it can be deleted while the file object is still in use.
    qv_parseoptions* copy = new qv_parseoptions(*dat.getParseOptions());
    {
        qv_datfile copyOfFile(dat);  // the whole file object, copied and destroyed
        EXPECT_TRUE(copyOfFile.getParseOptions()->getParseRule(2)->isCompiled());
    }
    // Resets the original while the copy lives on. The copy's rules must stay compiled, which they
    // would not if both used the same compiled forms.
    dat.getParseOptions()->defaultValues();
    EXPECT_FALSE(dat.getParseOptions()->getParseRule(1)->isCompiled());
    EXPECT_TRUE(copy->getParseRule(1)->isCompiled());
    EXPECT_TRUE(copy->isSectionAvailable());
    // The options are copied in, so the caller still owns its object and deletes it next. The
    // checks after that read the file object's own rules and lines.
    dat.setParseOptions(copy);
    delete copy;
    EXPECT_TRUE(dat.getParseOptions()->getParseRule(2)->isCompiled());
    EXPECT_EQ(writeParse(dat), "PARSE\nRULE_1 \"\\(a\\)\"\nRULE_2 \"\\(b\\)\"\nend\n");
}
