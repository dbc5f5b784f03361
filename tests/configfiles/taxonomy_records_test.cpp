// Taxonomy file entries and taxonomy parse rules: their text forms and the
// reader of a taxonomy parse rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qv_datfile.h"
#include "qv_parserule_plus.h"
#include "qv_taxnodesfiles.h"
#include "taxonomy_organism_files.h"
#include "error_list.h"

using namespace quelto_varnhal;

// The text form is the format's keyword, a colon and the file name. An empty name still leaves the
// prefix, as in "PDB:", while a format number that has no keyword (7 or -1 here) gives an empty
// string whatever the name is.
TEST(TaxonomyRecords, FileEntryTextForms) {
    struct Case {
        int format;
        const char* name;
        const char* text;
    } species[] = {
        {TAX_SPECIES_NCBI, "names.dmp", "NCBI:names.dmp"},
        {TAX_SPECIES_SWISSPROT, "sprot.dat", "SWISSPROT:sprot.dat"},
        {TAX_SPECIES_PDB, "", "PDB:"},
        {TAX_SPECIES_GI2TAXID, "gi_taxid_prot.dmp", "GI2TAXID:gi_taxid_prot.dmp"},
        {7, "x", ""},
        {-1, "x", ""},
    };
    for (const Case& c : species) {
        qv_taxspeciesfiles f;
        f.setFormat(static_cast<TAX_SPECIES_FORMAT>(c.format));
        f.setFileName(c.name);
        EXPECT_EQ(f.getStringValue(), c.text);
        qv_taxspeciesfiles copy(f);
        EXPECT_EQ(copy.getStringValue(), c.text);
        // The name is checked on its own because for formats 7 and -1 the text form is empty and
        // would not show a name lost in copying.
        EXPECT_EQ(copy.getFileName(), c.name);
    }
    qv_taxnodesfiles nodes;
    EXPECT_EQ(nodes.getFormat(), TAX_NODE_NCBI);
    nodes.setFileName("nodes.dmp");
    EXPECT_EQ(nodes.getStringValue(), "NCBI:nodes.dmp");
    // Node files have no keyword for the value 1, so the text is empty although the name is still
    // set.
    nodes.setFormat(static_cast<TAX_NODE_FORMAT>(1));
    EXPECT_EQ(nodes.getStringValue(), "");
    // Both fields go back: the format to NCBI and the name to empty, which leaves only the prefix.
    nodes.defaultValues();
    EXPECT_EQ(nodes.getStringValue(), "NCBI:");
}

// The form is keyword, ", CHOP:", flag letters, a blank and the rule in quotes. The bits are P =
// 1, S = 2 and W = 4 and the letters come out in that order, so 5 gives "PW" and 3 gives "PS". An
// empty rule string or an unknown type makes the whole text empty.
TEST(TaxonomyRecords, RuleTextForms) {
    struct Case {
        int type;
        unsigned int flags;
        const char* rule;
        const char* text;
    } cases[] = {
        {TAX_SPECIES_PDB, 5, "^(\\S+)", "PDB, CHOP:PW \"^(\\S+)\""},
        {TAX_SPECIES_NCBI, 0, "\\(x\\)", "NCBI, CHOP: \"\\(x\\)\""},
        {TAX_SPECIES_SWISSPROT, 3, "a", "SWISSPROT, CHOP:PS \"a\""},
        {TAX_SPECIES_GI2TAXID, 7 | 8 | 64, "a", "GI2TAXID, CHOP:PSW \"a\""},  // other bits not written
        {TAX_SPECIES_NCBI, 7, "", ""},
        {4, 1, "a", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        qv_parserule rule;
        rule.setRuleStr(c.rule);
        qv_parserule_plus plus;
        plus.setFileTypeToSearch(static_cast<TAX_SPECIES_FORMAT>(c.type));
        plus.setChopSource(c.flags);
        plus.setRule(&rule);
        EXPECT_EQ(plus.getStringValue(), c.text);
        EXPECT_EQ(plus.getChopSource(), c.flags);  // stored unchanged
    }
}

namespace {

// One input and the whole state expected after reading it, for refused input too. The rows are
// filled by position, so the order of the fields must match the table.
struct ReadCase {
    const char* text;
    bool answer;
    // Expected error numbers in the order they are reported. A row with two codes also runs the
    // message check at the end of the loop, which is written for the unclosed quote.
    std::vector<int> codes;
    int type;
    // After a refusal this holds the letters read before the bad one: "CHOP:PX" leaves 1, from the
    // P.
    unsigned int flags;
    // Refused rows expect "old", because the previous rule is replaced only when the read
    // succeeds.
    const char* ruleText;
    bool available;
    // Can be false while the answer is true: a rule without a usable \( \) pair reports 1539 or
    // 1540 but is still stored.
    bool compiled;
};

}  // namespace

// Database keywords and "CHOP:" must be in capitals, but the flag letters may be in either case.
// Blanks and commas before "CHOP:" may repeat. The rule runs from the first quote to the last one,
// so inner quotes belong to it. The type is stored as soon as its keyword is read, so "SWISSPROT,
// chop:S" is refused but leaves type 1.
TEST(TaxonomyRecords, ReadingTaxonomyParseRules) {
    const ReadCase cases[] = {
        {"SWISSPROT, CHOP:ps \"\\(x\\)\"", true, {}, 1, 3, "\\(x\\)", true, true},
        {"  NCBI CHOP:S \"\\(x\\)\"", true, {}, 0, 2, "\\(x\\)", true, true},
        {"PDB,, ,CHOP:W \"a \\(b\\) \"c\" \"", true, {}, 2, 4, "a \\(b\\) \"c\" ", true, true},
        {"GI2TAXID, CHOP: \"\\(x\\)\"", true, {}, 3, 0, "\\(x\\)", true, true},
        {"PDB, CHOP:PP \"\\(x\\)\"", true, {}, 2, 1, "\\(x\\)", true, true},  // letters combine as bits
        {"NCBI, CHOP:WSPw \"\\(x\\)\"", true, {}, 0, 7, "\\(x\\)", true, true},
        {"NCBI, CHOP:S \"(x)\"", true, {1540}, 0, 2, "(x)", true, false},
        {"NCBI, CHOP:S \"\\(\"", true, {1539}, 0, 2, "\\(", true, false},
        {"ncbi, CHOP:S \"\\(x\\)\"", false, {1551}, 0, 0, "old", false, false},
        {"SWISSPROT, chop:S \"\\(x\\)\"", false, {1551}, 1, 0, "old", false, false},
        {"NCBI, CHOP:X \"\\(x\\)\"", false, {1551}, 0, 0, "old", false, false},
        {"SWISSPROT, CHOP:PX \"\\(x\\)\"", false, {1551}, 1, 1, "old", false, false},
        {"PDB, CHOP:W\t\"\\(x\\)\"", false, {1551}, 2, 4, "old", false, false},  // a tab does not end the flags
        {"NCBI, CHOP:S \"\\(x\\)", false, {1551, 1551}, 0, 2, "old", false, false},
        {"", false, {1551}, 0, 0, "old", false, false},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.text);
        qv_datfile dat;
        dat.setFileName("test.dat");
        qv_parserule old;
        // A marker text that shows whether the reader replaced the rule.
        old.setRuleStr("old");
        qv_parserule_plus rule;
        rule.setRule(&old);
        std::string text = c.text;
        // The reader takes a writable buffer, so the text is copied; the string's iterators leave
        // out the closing null, which is added by hand.
        std::vector<char> buffer(text.begin(), text.end());
        buffer.push_back('\0');
        // The whole line, with its key, is what the error message quotes; the buffer holds only
        // the part after the key.
        const std::string line = std::string("DefaultRule ") + c.text;
        EXPECT_EQ(dat.get_parse_rule_plus(line.c_str(), buffer.data(), &rule), c.answer);
        EXPECT_EQ(qvtest::errorCodes(dat), c.codes);
        EXPECT_EQ(static_cast<int>(rule.getFileTypeToSearch()), c.type);
        EXPECT_EQ(rule.getChopSource(), c.flags);
        EXPECT_EQ(rule.getRule()->getRuleStr(), c.ruleText);
        EXPECT_EQ(rule.getRule()->isAvailable(), c.available);
        EXPECT_EQ(rule.getRule()->isCompiled(), c.compiled);
        if (c.codes.size() == 2) {
            // First the rest of the text, then the whole line.
            EXPECT_EQ(qvtest::errorText(dat, 1),
                      "Invalid entry in the configuration file test.dat - taxonomy section:  \"\\(x\\)");
            EXPECT_EQ(qvtest::errorText(dat, 2),
                      "Invalid entry in the configuration file test.dat - taxonomy section: " + line);
        }
    }
}

// Runs all 32 pairs of four types and eight flag values, so a change to the writer that the reader
// does not follow fails here.
TEST(TaxonomyRecords, TextFormReadsBackToTheSameRule) {
    for (int type = 0; type <= 3; ++type) {
        // Seven is the highest value that can come back, since bits above P, S and W are not
        // written.
        for (unsigned int flags = 0; flags <= 7; ++flags) {
            qv_parserule r;
            // The blank inside the brackets checks that the reader does not end the rule at a
            // blank.
            r.setRuleStr(">\\([^ |]*\\)");
            qv_parserule_plus plus;
            plus.setFileTypeToSearch(static_cast<TAX_SPECIES_FORMAT>(type));
            plus.setChopSource(flags);
            plus.setRule(&r);
            const std::string text = plus.getStringValue();
            std::vector<char> buffer(text.begin(), text.end());
            buffer.push_back('\0');
            qv_datfile dat;
            qv_parserule_plus back;
            // A failed read leaves a partly filled rule, so the test stops here instead of
            // comparing it.
            ASSERT_TRUE(dat.get_parse_rule_plus(text.c_str(), buffer.data(), &back)) << text;
            EXPECT_EQ(back.getFileTypeToSearch(), plus.getFileTypeToSearch());
            EXPECT_EQ(back.getChopSource(), flags);
            EXPECT_EQ(back.getRule()->getRuleStr(), r.getRuleStr());
            EXPECT_EQ(back.getStringValue(), text);
        }
    }
}

TEST(TaxonomyRecords, CopiesOfRulesKeepTheirCompiledState) {
    qv_parserule compiledRule;
    compiledRule.setAvailable(true);
    compiledRule.setRuleStr("\\(a\\)");
    // Compiling comes after the text is set, so that there is something to compile; plainRule gets
    // a text only and stays uncompiled.
    compiledRule.compileAccessionRegex(nullptr);
    qv_parserule plainRule;
    plainRule.setRuleStr("\\(b\\)");

    qv_parserule_plus a;
    a.setRule(&compiledRule);
    a.setNameOfDB("SwissProt");
    a.setChopSource(6);
    a.setFileTypeToSearch(TAX_SPECIES_PDB);
    qv_parserule_plus b;
    b.setRule(&plainRule);

    qv_parserule_plus copyA(a);
    EXPECT_TRUE(copyA.getRule()->isCompiled());
    EXPECT_EQ(copyA.getNameOfDB(), "SwissProt");
    EXPECT_EQ(copyA.getChopSource(), 6u);
    EXPECT_EQ(copyA.getFileTypeToSearch(), TAX_SPECIES_PDB);
    // Assigning an uncompiled rule over a compiled one must drop the compiled state and also the
    // name, which becomes empty.
    copyA = b;
    EXPECT_FALSE(copyA.getRule()->isCompiled());
    EXPECT_EQ(copyA.getRule()->getRuleStr(), "\\(b\\)");
    EXPECT_EQ(copyA.getNameOfDB(), "");
    copyA = a;
    EXPECT_TRUE(copyA.getRule()->isCompiled());
    // The rule text is cleared as well, which is why the text form below is empty.
    copyA.defaultValues();
    EXPECT_FALSE(copyA.getRule()->isCompiled());
    EXPECT_EQ(copyA.getStringValue(), "");
}
