// Accession extraction by parse rule: compiling rules into PARSE_RULE records,
// the two fixed rules, matches, misses and their messages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "PARSE_RULE.h"
#include "accession.h"
#include "scratch_tree.h"

namespace {

class AccessionTest : public qvtest::ScratchTreeTest {
protected:
    std::string errorLog() { return tree().read("logs/errorlog.txt"); }
    // The search resumes one character after each hit, so overlapping occurrences would count
    // separately.
    int count(const std::string& text) {
        const std::string log = errorLog();
        int n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }
    // Text longer than the field is cut to its size less one, and the last byte is set explicitly
    // because strncpy adds no terminator when it fills its limit. The compiled expression is not
    // touched.
    static void setRule(PARSE_RULE& rule, const char* text) {
        strncpy(rule.ruleText, text, sizeof rule.ruleText - 1);
        rule.ruleText[sizeof rule.ruleText - 1] = '\0';
    }
};

TEST_F(AccessionTest, CompilingKeepsOnlyRulesWithExactlyOneSubExpression) {
    struct Case {
        const char* rule;
        bool compiled;
        const char* logged;  // text expected in the error log, or null
    } cases[] = {
        {">\\([^ ]*\\)", true, nullptr},
        {">sp|\\([^|]*\\)|", true, nullptr},
        {">[^ ]*", false, "Only one sub-expression per parse rule allowed. Found 0 in &gt;[^ ]*"},
        {"\\(a\\)\\(b\\)", false, "Only one sub-expression per parse rule allowed. Found 2 in \\(a\\)\\(b\\)"},
        {"\\(abc", false, "Error compiling the parse rule: \\(abc. Error string: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        // Emptied for each rule, so that a message can only come from the rule under test and a
        // valid rule can be held to an empty log.
        tree().write("logs/errorlog.txt", "");
        PARSE_RULE rule;
        setRule(rule, c.rule);
        compileAccessionRegex(&rule);
        EXPECT_EQ(rule.compiled != nullptr, c.compiled);
        if (c.logged) {
            // A substring search: the row for "\(abc" stops after "Error string: " and leaves the
            // text that follows open. In the log ">" appears as "&gt;".
            EXPECT_NE(errorLog().find(c.logged), std::string::npos) << errorLog();
        } else {
            EXPECT_EQ(errorLog(), "");
        }
    }
}

TEST_F(AccessionTest, RulesExtractTheirGroupCutToTheOutputSize) {
    struct Case {
        const char* rule;
        const char* line;
        int outSize;
        const char* expected;  // null: no match
    } cases[] = {
        {">\\([^ ]*\\)", ">P12345 Some protein", 100, "P12345"},
        {">\\([^ ]*\\)", ">P12345 Some protein", 4, "P12"},
        {">SP|\\([^|]*\\)|", ">sp|Q9XYZ1|NAME_HUMAN desc", 100, "Q9XYZ1"},  // case ignored
        {"^>[^ ]* \\(.*\\)", ">P1 Alpha beta", 100, "Alpha beta"},
        {"^>[^ ]* \\(x*\\)", ">P1 yyy", 100, ""},
        {"^>gi|\\([0-9]*\\)", ">sp|P1|", 100, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rule) + " on " + c.line);
        PARSE_RULE rule;
        setRule(rule, c.rule);
        compileAccessionRegex(&rule);
        ASSERT_NE(rule.compiled, nullptr);
        char out[100];
        // Filled beforehand so that the empty string expected after a miss must have been written
        // by the call.
        strcpy(out, "unchanged");
        // The size includes the terminator, so 4 leaves three characters and P12345 becomes P12. A
        // group that matches nothing, as with "x*" on "yyy", is still a hit: the buffer is
        // returned holding an empty string, whereas a miss returns null.
        char* got = regexAccessionEtc(c.line, out, c.outSize, &rule, 0);
        if (c.expected != nullptr) {
            EXPECT_EQ(got, out);
            EXPECT_STREQ(out, c.expected);
        } else {
            EXPECT_EQ(got, nullptr);
            EXPECT_STREQ(out, "");
        }
    }
    EXPECT_EQ(errorLog(), "");  // no report asked for
}

TEST_F(AccessionTest, FixedRulesRunNoExpression) {
    PARSE_RULE whole;
    // This rule is never compiled, and no error is reported for it even with reporting on, so it
    // must be recognised by its text.
    setRule(whole, "\\(.*\\)");
    const std::string longLine(300, 'x');
    char out[100];
    ASSERT_EQ(regexAccessionEtc(longLine.c_str(), out, 100, &whole, 1), out);
    // 300 characters are cut to 99, leaving the last byte of the 100 for the terminator.
    EXPECT_EQ(std::string(out), std::string(99, 'x'));

    PARSE_RULE species;
    setRule(species, "C;Species .*:\\(.*\\)");
    ASSERT_EQ(regexAccessionEtc("C;Species foo:bar:baz", out, 100, &species, 1), out);
    // The text is taken after the first colon. Run as an expression, the greedy ".*:" would reach
    // the last colon and give just "baz".
    EXPECT_STREQ(out, "bar:baz");
    ASSERT_EQ(regexAccessionEtc("anything:after", out, 100, &species, 1), out);  // the start is not tested
    EXPECT_STREQ(out, "after");
    strcpy(out, "kept");
    EXPECT_EQ(regexAccessionEtc("no colon here", out, 100, &species, 1), nullptr);
    // A miss of this fixed rule leaves the buffer as it was and logs nothing, unlike a miss of a
    // compiled rule, which empties the buffer.
    EXPECT_STREQ(out, "kept");
    EXPECT_EQ(errorLog(), "");
}

TEST_F(AccessionTest, MissesAndUncompiledRulesAreReported) {
    PARSE_RULE rule;
    setRule(rule, ">gi|\\([0-9]*\\)");
    char out[50] = "x";
    // Using a rule before it is compiled counts as a miss: null is returned, the buffer is emptied
    // and the log points to an earlier error.
    EXPECT_EQ(regexAccessionEtc(">gi|123", out, sizeof out, &rule, 1), nullptr);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(
        count("Error compiling the parse rule: &gt;gi|\\([0-9]*\\). Error string: See previous error in error log"), 1);

    compileAccessionRegex(&rule);
    const std::string line = ">sp|" + std::string(300, 'y');
    EXPECT_EQ(regexAccessionEtc(line.c_str(), out, sizeof out, &rule, 1), nullptr);
    // The error log escapes angle brackets.
    const std::string reported = "Could not find description / accession number in &gt;" + line.substr(1, 198) +
                                 " using rule: &gt;gi|\\([0-9]*\\)\n";
    // The line has 304 characters but the report quotes only the first 199: the ">" and 198 more.
    EXPECT_EQ(count(reported), 1) << errorLog();
    EXPECT_EQ(count("[M00129 - Job -1 - "), 1);
    // One entry for the uncompiled rule and one for the miss.
    EXPECT_EQ(count(":accession] - "), 2);
}

TEST_F(AccessionTest, FreeingTheRulesClearsEveryCompiledExpressionAndKeepsTheTexts) {
    PARSE_RULE rules[MAX_PARSE_RULE_RECORDS];
    // Only every third record is filled, so freeing has to cope with records that have no compiled
    // expression between those that do.
    for (int i = 0; i < MAX_PARSE_RULE_RECORDS; i += 3) {
        setRule(rules[i], ">\\([^ ]*\\)");
        compileAccessionRegex(&rules[i]);
        ASSERT_NE(rules[i].compiled, nullptr);
    }
    freeParseRulesRegex(rules);
    for (int i = 0; i < MAX_PARSE_RULE_RECORDS; ++i) {
        EXPECT_EQ(rules[i].compiled, nullptr);
        // Records that were never set are expected to have an empty text, which a new PARSE_RULE
        // must provide.
        EXPECT_STREQ(rules[i].ruleText, i % 3 == 0 ? ">\\([^ ]*\\)" : "");
    }
}

}  // namespace
