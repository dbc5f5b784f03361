// The numbered taxonomy sections: keywords, the TaxID clash, list limits,
// section numbers, write-back, setters and copies.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "qv_datfile.h"
#include "qv_taxonomyrules.h"
#include "error_list.h"
#include "section_io.h"

using namespace quelto_varnhal;

namespace {

// Reads one section given its name line and the lines after it.
void readTaxonomy(qv_datfile& dat, const std::string& nameLine, const std::string& body) {
    // The name appears in the messages that the tests compare, such as "taxonomy section of
    // test.dat".
    dat.setFileName("test.dat");
    qvtest::readSection(body, [&](void* s) { dat.get_taxonomy_rules(s, nameLine.c_str()); });
}

// Returns the text that save_taxonomy produces for section n, which is empty when the file holds
// no section with that number.
std::string writeTaxonomy(qv_datfile& dat, int n) {
    return qvtest::writeSection([&](void* f) { dat.save_taxonomy(f, n); });
}

// One or more section lines, the errors they must cause and a check of the section that results.
struct KeywordCase {
    // Given without the name line and the end line, which the test adds.
    const char* lines;
    std::vector<int> codes;
    std::function<void(const qv_taxonomyrules&)> check;
};

// Makes a list of distinct entries: words("w", 3) gives "w0 w1 w2", with no blank in front of the
// first.
std::string words(const char* word, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += std::string(i ? " " : "") + word + std::to_string(i);
    return out;
}

}  // namespace

// Each row is read into a new qv_datfile, so no value carries over. Keywords match in any case and
// may be followed by a blank or a tab, but must start the line: the last row's indented "Enabled
// 1" has no effect.
TEST(TaxonomySection, Keywords) {
    using T = const qv_taxonomyrules&;
    // A keyword without a value resets its setting, to false for Enabled and true for
    // ConcatRefFileLines. Text that is no number leaves ErrorLevel as it was, while a negative
    // number reports 1551. DescriptionLineSep keeps the low byte of its number: 300 - 256 = 44,
    // which is the comma.
    const KeywordCase cases[] = {
        {"Enabled 1", {}, [](T s) { EXPECT_TRUE(s.isEnabled()); }},
        {"ENABLED\t1", {}, [](T s) { EXPECT_TRUE(s.isEnabled()); }},
        {"Enabled 2", {}, [](T s) { EXPECT_FALSE(s.isEnabled()); }},
        {"Enabled yes", {}, [](T s) { EXPECT_FALSE(s.isEnabled()); }},
        {"Enabled 1\nEnabled", {}, [](T s) { EXPECT_FALSE(s.isEnabled()); }},
        {"ConcatRefFileLines 0\nConcatRefFileLines", {}, [](T s) { EXPECT_TRUE(s.isConcatRefFileLines()); }},
        {"ConcatRefFileLines 0", {}, [](T s) { EXPECT_FALSE(s.isConcatRefFileLines()); }},
        {"ErrorLevel 4", {}, [](T s) { EXPECT_EQ(s.getErrorLevel(), 4); }},
        {"ErrorLevel 4\nErrorLevel x", {}, [](T s) { EXPECT_EQ(s.getErrorLevel(), 4); }},
        {"ErrorLevel -3", {1551}, [](T s) { EXPECT_EQ(s.getErrorLevel(), 1); }},
        {"DescriptionLineSep 1", {}, [](T s) { EXPECT_EQ(s.getDescriptionLineSep(), '\x01'); }},
        {"DescriptionLineSep 200",
         {},
         [](T s) { EXPECT_EQ(static_cast<unsigned char>(s.getDescriptionLineSep()), 200); }},
        {"DescriptionLineSep 300", {}, [](T s) { EXPECT_EQ(s.getDescriptionLineSep(), ','); }},
        {"DescriptionLineSep -1", {1551}, [](T s) { EXPECT_EQ(s.getDescriptionLineSep(), '\0'); }},
        {"FromRefFile 1", {}, [](T s) { EXPECT_TRUE(s.isFromRefFile()); }},
        {"MitochondrialTranslation 1", {}, [](T s) { EXPECT_TRUE(s.isMitochondrialTranslation()); }},
        {"TaxID 9606",
         {},
         [](T s) {
             EXPECT_EQ(s.getDBLevelTaxId(), 9606);
             EXPECT_TRUE(s.isDBLevelTaxId());
         }},
        {"TaxID",
         {},
         [](T s) {
             // A bare TaxID line still counts as given: the id is -1 but the flag is set.
             EXPECT_EQ(s.getDBLevelTaxId(), -1);
             EXPECT_TRUE(s.isDBLevelTaxId());
         }},
        {"Identifier  \"Human proteins\"  ", {}, [](T s) { EXPECT_EQ(s.getIdentifier(), "\"Human proteins\""); }},
        {"QuickRefSearch \"gi|\" rest", {}, [](T s) { EXPECT_EQ(s.getQuickRefSearch(), "gi|"); }},
        {"QuickRefSearch\tgi| x", {}, [](T s) { EXPECT_EQ(s.getQuickRefSearch(), "gi| x"); }},
        {"SpeciesFiles NCBI:names.dmp, gi2taxid:gi.dmp foo:x PDB:p.dat",
         {1551},
         [](T s) {
             // The unknown format "foo" ends the list, so PDB:p.dat after it is not read and two
             // entries remain. The count is asserted first because an index past the end gives a
             // null pointer.
             ASSERT_EQ(s.getNumberOfSpeciesFiles(), 2);
             EXPECT_EQ(s.getSpeciesFile(0)->getFormat(), TAX_SPECIES_NCBI);
             EXPECT_EQ(s.getSpeciesFile(0)->getFileName(), "names.dmp");
             EXPECT_EQ(s.getSpeciesFile(1)->getFormat(), TAX_SPECIES_GI2TAXID);
             EXPECT_EQ(s.getSpeciesFile(1)->getFileName(), "gi.dmp");
         }},
        {"SpeciesFiles SWISSPROT:,,\tPDB:p",
         {},
         [](T s) {
             // A run of commas, blanks and tabs is one separator and makes no empty entries, but a
             // format with no file name is an entry.
             ASSERT_EQ(s.getNumberOfSpeciesFiles(), 2);
             EXPECT_EQ(s.getSpeciesFile(0)->getStringValue(), "SWISSPROT:");
             EXPECT_EQ(s.getSpeciesFile(1)->getStringValue(), "PDB:p");
         }},
        {"StrStrFiles GI2TAXID:x", {1551}, [](T s) { EXPECT_EQ(s.getNumberOfStrFiles(), 0); }},
        {"StrStrFiles pdb:a.dat",
         {},
         [](T s) {
             ASSERT_EQ(s.getNumberOfStrFiles(), 1);
             // This list takes fewer formats than SpeciesFiles: the row above shows GI2TAXID
             // refused here.
             EXPECT_EQ(s.getStrFile(0)->getFormat(), TAX_SPECIES_PDB);
         }},
        {"NodesFiles NCBI:nodes.dmp",
         {},
         [](T s) {
             ASSERT_EQ(s.getNumberOfNodesFiles(), 1);
             EXPECT_EQ(s.getNodesFile(0)->getFileName(), "nodes.dmp");
         }},
        {"GencodeFiles gc.prt", {1551}, [](T s) { EXPECT_EQ(s.getNumberOfGencodeFiles(), 0); }},
        {"PrefixRemoves sp| tr|",
         {},
         [](T s) {
             ASSERT_EQ(s.getNumberOfPrefixRemoves(), 2);
             // Prefixes are stored in capitals with a blank added behind.
             EXPECT_EQ(s.getPrefixRemove(0), "SP| ");
             EXPECT_EQ(s.getPrefixRemove(1), "TR| ");
         }},
        {"PrefixRemoves", {}, [](T s) { EXPECT_EQ(s.getNumberOfPrefixRemoves(), 0); }},
        {"PrefixRemoves,ab",
         {},
         [](T s) {
             // A comma may follow the keyword directly, and it is not taken into the entry.
             ASSERT_EQ(s.getNumberOfPrefixRemoves(), 1);
             EXPECT_EQ(s.getPrefixRemove(0), "AB ");
         }},
        {"SuffixRemoves _human",
         {},
         [](T s) {
             ASSERT_EQ(s.getNumberOfSuffixRemoves(), 1);
             // Suffixes get their blank in front, the mirror image of the prefixes.
             EXPECT_EQ(s.getSuffixRemove(0), " _HUMAN");
         }},
        {"NoBreakDescLineIf abc,def",
         {},
         [](T s) {
             ASSERT_EQ(s.getNumberOfNoBreakDescLineIf(), 2);
             // These entries are put in capitals too, but get no blank on either side.
             EXPECT_EQ(s.getNoBreakDescLineIf(0), "ABC");
             EXPECT_EQ(s.getNoBreakDescLineIf(1), "DEF");
         }},
        {"SrcDatabaseRule \"\\(x\\)\"",
         {},
         [](T s) {
             EXPECT_EQ(s.getSrcDatabaseRule()->getRuleStr(), "\\(x\\)");
             EXPECT_TRUE(s.getSrcDatabaseRule()->isCompiled());
             // Reading a plain rule compiles it without marking it available, unlike the rule
             // inside DefaultRule, which is marked.
             EXPECT_FALSE(s.getSrcDatabaseRule()->isAvailable());
         }},
        {"DoThisRuleFirst \"(x)\"",
         {1540},
         [](T s) {
             // The text is kept although its brackets lack backslashes; only the compiling fails,
             // with 1540.
             EXPECT_EQ(s.getDoThisRuleFirst()->getRuleStr(), "(x)");
             EXPECT_FALSE(s.getDoThisRuleFirst()->isCompiled());
         }},
        {"AccFromSpeciesLine no quotes", {1551}, [](T s) { EXPECT_EQ(s.getAccFromSpeciesLine()->getRuleStr(), ""); }},
        {"DefaultRule NCBI, CHOP:P \"\\(x\\)\"",
         {},
         [](T s) {
             EXPECT_EQ(s.getDefaultRule()->getStringValue(), "NCBI, CHOP:P \"\\(x\\)\"");
             EXPECT_TRUE(s.getDefaultRule()->getRule()->isAvailable());
         }},
        {"StrStrRule PDB, CHOP:X \"\\(x\\)\"",
         {1551},
         [](T s) {
             // The type was stored before the letter X was refused, so it stays PDB while the rule
             // text remains empty.
             EXPECT_EQ(s.getStrRule()->getFileTypeToSearch(), TAX_SPECIES_PDB);
             EXPECT_EQ(s.getStrRule()->getRule()->getRuleStr(), "");
         }},
        {"RULE_sprot SWISSPROT, CHOP:S \"\\(x\\)\"\nRULE_ NCBI, CHOP: \"\\(y\\)\"",
         {},
         [](T s) {
             ASSERT_EQ(s.getNumberOfPerDbSrcRules(), 2);
             // The database name is whatever follows "RULE_" in the keyword, in its own case; the
             // second line shows that it may be empty.
             EXPECT_EQ(s.getPerDbSrcRule(0)->getNameOfDB(), "sprot");
             EXPECT_EQ(s.getPerDbSrcRule(0)->getChopSource(), 2u);
             EXPECT_EQ(s.getPerDbSrcRule(1)->getNameOfDB(), "");
         }},
        {"RULE_sprot swissprot, CHOP:S \"\\(x\\)\"", {1551}, [](T s) { EXPECT_EQ(s.getNumberOfPerDbSrcRules(), 0); }},
        {"RULE_averyveryverylongdatabasename NCBI, CHOP: \"\\(x\\)\"",
         {},
         [](T s) {
             ASSERT_EQ(s.getNumberOfPerDbSrcRules(), 1);
             // A long name is kept whole.
             EXPECT_EQ(s.getPerDbSrcRule(0)->getNameOfDB(), "averyveryverylongdatabasename");
         }},
        {"UnknownKey 5\n# Enabled 1\n  Enabled 1\n", {}, [](T s) { EXPECT_FALSE(s.isEnabled()); }},
    };
    for (const KeywordCase& c : cases) {
        SCOPED_TRACE(c.lines);
        qv_datfile dat;
        readTaxonomy(dat, "TAXONOMY_1", std::string(c.lines) + "\nend\n");
        EXPECT_EQ(qvtest::errorCodes(dat), c.codes);
        // Holds for the rows with errors too: a bad line in a section does not make the file
        // invalid.
        EXPECT_TRUE(dat.isValid());
        const qv_taxonomyrules* s = dat.getTaxonomyRules(1);
        // The check below dereferences the pointer, so a missing section has to stop the test
        // here.
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(s->isSectionAvailable());
        c.check(*s);
    }
}

// Each of the 14 lines is read with both forms of TaxID and in both orders, 56 sections in all.
// Order must not matter, so the clash cannot be judged from the lines above TaxID alone.
// FromRefFile clashes by its value, 1 but not 0.
TEST(TaxonomySection, TaxIdClashesWithSomeKeysInEitherOrder) {
    struct Case {
        const char* other;  // the line that may clash
        bool clashes;
    } cases[] = {
        {"PrefixRemoves x", true},
        {"SuffixRemoves x", true},
        {"NoBreakDescLineIf x", true},
        {"QuickRefSearch x", true},
        {"StrStrFiles NCBI:a", true},
        {"SrcDatabaseRule \"\\(a\\)\"", true},
        {"DefaultRule NCBI, CHOP: \"\\(a\\)\"", true},
        {"FromRefFile 1", true},
        {"FromRefFile 0", false},
        {"SpeciesFiles NCBI:a", false},
        {"NodesFiles NCBI:a", false},
        {"GencodeFiles NCBI:a", false},
        {"RULE_db NCBI, CHOP: \"\\(a\\)\"", false},
        {"Enabled 1", false},
    };
    for (const Case& c : cases) {
        for (const char* taxId : {"TaxID 9606", "TaxID"}) {
            for (bool taxIdFirst : {true, false}) {
                SCOPED_TRACE(std::string(c.other) + " / " + taxId + (taxIdFirst ? " first" : " last"));
                // The two blanks after the other line are there on purpose: the message is
                // expected to quote the line without them.
                const std::string body = taxIdFirst ? std::string(taxId) + "\n" + c.other + "  \nend\n"
                                                    : std::string(c.other) + "  \n" + taxId + "\nend\n";
                qv_datfile dat;
                readTaxonomy(dat, "TAXONOMY_2", body);
                // One clash gives exactly one 1552, and the bare TaxID counts just like the one
                // with a number.
                EXPECT_EQ(qvtest::errorCodes(dat), c.clashes ? std::vector<int>{1552} : std::vector<int>{});
                if (c.clashes) {
                    EXPECT_EQ(qvtest::errorText(dat, 1),
                              std::string("Incompatible TAXID with some other taxonomy rule parameters in "
                                          "taxonomy section of test.dat: ") +
                                  c.other);
                }
            }
        }
    }
    // Two clashing lines: the first one is named; without a TaxID line nothing clashes.
    qv_datfile dat;
    readTaxonomy(dat, "TAXONOMY_2", "SuffixRemoves s\nPrefixRemoves p\nTaxID 1\nend\n");
    // SuffixRemoves comes first in the section, so the message follows the order of the lines and
    // not that of the table above.
    EXPECT_NE(qvtest::errorText(dat, 1).find(": SuffixRemoves s"), std::string::npos);
    qv_datfile noTaxId;
    // The TaxID line starts with # and so sets nothing.
    readTaxonomy(noTaxId, "TAXONOMY_2", "SuffixRemoves s\n# TaxID 1\nend\n");
    EXPECT_TRUE(qvtest::errorCodes(noTaxId).empty());
}

// Entries are added until the list reaches its limit, which reports the code and drops the rest of
// that line.
TEST(TaxonomySection, ListLimits) {
    struct Case {
        const char* key;
        int limit;
        int code;
        // A pointer to the member function that counts this list, so that one loop can serve the
        // three keywords.
        int (qv_taxonomyrules::*count)() const;
    } cases[] = {
        {"PrefixRemoves", 100, 1553, &qv_taxonomyrules::getNumberOfPrefixRemoves},
        {"SuffixRemoves", 100, 1554, &qv_taxonomyrules::getNumberOfSuffixRemoves},
        {"NoBreakDescLineIf", 300, 1555, &qv_taxonomyrules::getNumberOfNoBreakDescLineIf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        qv_datfile dat;
        // With a limit of 100 the first line offers 120 entries, w0 to w119, and 100 are kept. The
        // second line adds "a" as number 101 and then stops, dropping "b" and "c".
        const std::string body = std::string(c.key) + " " + words("w", c.limit + 20) + "\n" + c.key + " a b c\nend\n";
        readTaxonomy(dat, "TAXONOMY_4", body);
        // The entry that reached the limit stays; a later line adds one and stops again.
        EXPECT_EQ((dat.getTaxonomyRules(4)->*c.count)(), c.limit + 1);
        // One code for each of the two lines, not one for each dropped entry.
        EXPECT_EQ(qvtest::errorCodes(dat), (std::vector<int>{c.code, c.code}));
        EXPECT_NE(qvtest::errorText(dat, 1).find("(" + std::to_string(c.limit) + ") exceeded"), std::string::npos);

        qv_datfile under;
        // One entry below the limit gives no message. Reaching the limit already reports it,
        // although the text says "exceeded".
        readTaxonomy(under, "TAXONOMY_4", std::string(c.key) + " " + words("w", c.limit - 1) + "\nend\n");
        EXPECT_EQ((under.getTaxonomyRules(4)->*c.count)(), c.limit - 1);
        EXPECT_TRUE(qvtest::errorCodes(under).empty());
    }
}

// Numbers from 0 to 64 are accepted. A missing number or a letter reads as 0, a huge number is
// refused instead of wrapping into range, and "07 human" reads as 7 with the rest ignored.
TEST(TaxonomySection, SectionNumbersAndEndLines) {
    struct Case {
        const char* nameLine;
        int slot;  // -1: refused
    } cases[] = {
        {"TAXONOMY_65", -1}, {"TAXONOMY_-1", -1},     {"TAXONOMY_99999999999999", -1}, {"TAXONOMY_", 0},
        {"TAXONOMY_x", 0},   {"TAXONOMY_64\r\n", 64}, {"taxonomy_07 human", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nameLine);
        qv_datfile dat;
        dat.setFileName("test.dat");
        // "End of section" closes the section because the line starts with "end", in any case. The
        // returned rest is the input not yet read; a refused section must be consumed as well, or
        // its lines would be taken for the start of something else.
        const std::string rest = qvtest::readSection("Enabled 1\nEnd of section\nnext line\n",
                                                     [&](void* in) { dat.get_taxonomy_rules(in, c.nameLine); });
        EXPECT_EQ(rest, "next line\n");  // the section was read up to its end line
        // Looks at all 65 slots, so a section stored under a wrong number is noticed. A slot of -1
        // matches none of them.
        for (int n = 0; n <= 64; ++n) EXPECT_EQ(dat.getTaxonomyRules(n) != nullptr, n == c.slot) << n;
        if (c.slot < 0) {
            EXPECT_EQ(qvtest::errorCodes(dat), std::vector<int>{1551});
        } else {
            EXPECT_TRUE(qvtest::errorCodes(dat).empty());
            // The name line is built anew from the number, so "taxonomy_07 human" is written as
            // "TAXONOMY_7", and the closing line becomes "end".
            EXPECT_EQ(writeTaxonomy(dat, c.slot), "TAXONOMY_" + std::to_string(c.slot) + "\nEnabled 1\nend\n");
        }
    }

    qv_datfile dat;
    // A blank in front keeps " end" from closing the section; it is stored as an ordinary line and
    // written back below.
    readTaxonomy(dat, "TAXONOMY_3", " end\nEnabled 1\nEND\n");
    // The second section with number 3 is refused as a whole, so the first one keeps its Enabled 1
    // and none of these lines is written.
    readTaxonomy(dat, "TAXONOMY_3", "Enabled 0\nTaxID 5\nend\n");
    EXPECT_EQ(qvtest::errorCodes(dat), std::vector<int>{1567});
    EXPECT_EQ(qvtest::errorText(dat, 1), "A taxonomy rule with duplicate number 3 has been encountered");
    EXPECT_TRUE(dat.getTaxonomyRules(3)->isEnabled());
    EXPECT_EQ(writeTaxonomy(dat, 3), "TAXONOMY_3\n end\nEnabled 1\nend\n");
    EXPECT_EQ(writeTaxonomy(dat, 4), "");
}

// Comments, empty lines, unknown keywords and the refused "bad:y" must survive a read and a write,
// so the section keeps its raw lines beside the parsed values.
TEST(TaxonomySection, WrittenBackAsRead) {
    const std::string body =
        "# species lookup\n"
        "   Enabled\t1\n"
        "\n"
        "Identifier \"x\"\n"
        "SomeFutureKey: a # b\n"
        "SpeciesFiles NCBI:names.dmp,PDB:x bad:y\n"
        "RULE_db  NCBI, CHOP:S \"\\(a\\)\"\r\n"
        "NoBreakDescLineIf   a,b  \n"
        "end\n";
    qv_datfile dat;
    readTaxonomy(dat, "TAXONOMY_12 extra text", body);
    // The single code comes from "bad:y"; the unknown keyword gives none.
    EXPECT_EQ(qvtest::errorCodes(dat), std::vector<int>{1551});
    // Only three things differ from the input: the extra text on the name line is gone, the
    // RULE_db line has lost its carriage return, and the name line carries the plain number. Tabs
    // and trailing blanks stay.
    const std::string expected =
        "TAXONOMY_12\n# species lookup\n   Enabled\t1\n\nIdentifier \"x\"\nSomeFutureKey: a # b\n"
        "SpeciesFiles NCBI:names.dmp,PDB:x bad:y\nRULE_db  NCBI, CHOP:S \"\\(a\\)\"\n"
        "NoBreakDescLineIf   a,b  \nend\n";
    EXPECT_EQ(writeTaxonomy(dat, 12), expected);

    // The copy writes the same lines and owns its own records.
    qv_taxonomyrules copy(*dat.getTaxonomyRules(12));
    qv_datfile other;
    other.setTaxonomyRules(12, &copy);
    EXPECT_EQ(writeTaxonomy(other, 12), expected);
    qv_taxspeciesfiles extra;
    // Only the copy may grow, to three entries. A copy that shared its list with the original
    // would change the count in dat as well.
    copy.appendSpeciesFile(&extra);
    EXPECT_EQ(dat.getTaxonomyRules(12)->getNumberOfSpeciesFiles(), 2);
    EXPECT_EQ(copy.getNumberOfSpeciesFiles(), 3);
    EXPECT_EQ(copy.getSpeciesFile(1)->getStringValue(), "PDB:x");
    // Different addresses show that the records themselves were copied and not just the pointers
    // to them.
    EXPECT_NE(copy.getSpeciesFile(0), dat.getTaxonomyRules(12)->getSpeciesFile(0));
    EXPECT_TRUE(copy.getPerDbSrcRule(0)->getRule()->isCompiled());
}

// A setter replaces the lines of its keyword or removes them when the value is empty. New lines go
// to the end in the order of the calls, so the order of the setters below decides the expected
// text.
TEST(TaxonomySection, SettersWriteTheirLines) {
    qv_datfile dat;
    // Repeated keywords are deliberate: the setters have to deal with all earlier lines of a key,
    // not just one.
    readTaxonomy(dat, "TAXONOMY_0", "TaxID 7\nTaxID 8\nSpeciesFiles NCBI:a\nSpeciesFiles PDB:b\nend\n");
    // A reference into dat, so each change shows up in the next write.
    qv_taxonomyrules& s = *dat.getTaxonomyRules(0);

    s.setEnabled(true);  // a reader's section keeps the blank delimiter
    // A negative id withdraws TaxID: both lines go and the flag becomes false, though the getter
    // still returns -5. It also lets the setters further down add keys that clash with TaxID.
    s.setDBLevelTaxId(-5);
    EXPECT_EQ(s.getDBLevelTaxId(), -5);
    EXPECT_FALSE(s.isDBLevelTaxId());
    // Where char is signed this value is negative, yet it must be written as 200; a minus sign
    // would bring error 1551 on reading.
    s.setDescriptionLineSep(static_cast<char>(200));
    s.setQuickRefSearch("gi|");
    qv_taxspeciesfiles f;
    f.setFormat(TAX_SPECIES_SWISSPROT);
    f.setFileName("c");
    s.appendSpeciesFile(&f);  // one line holds the whole list
    qv_parserule r;
    r.setRuleStr("\\(r\\)");
    s.setSrcDatabaseRule(&r);
    qv_parserule_plus plus;
    plus.setRule(&r);
    plus.setChopSource(4);
    // The name shows only in the keyword of the per-database line, "RULE_nr"; the DefaultRule line
    // written from the same object leaves it out.
    plus.setNameOfDB("nr");
    s.setDefaultRule(&plus);
    s.appendPerDbSrcRule(&plus);
    s.appendPrefixRemove("sp|");
    // The second prefix extends the existing line, giving "sp| tr|" and not two lines.
    s.appendPrefixRemove("tr|");
    EXPECT_EQ(writeTaxonomy(dat, 0),
              "TAXONOMY_0\nSpeciesFiles NCBI:a,PDB:b,SWISSPROT:c\nEnabled 1\nDescriptionLineSep 200\n"
              "QuickRefSearch \"gi|\"\nSrcDatabaseRule \"\\(r\\)\"\nDefaultRule NCBI, CHOP:W \"\\(r\\)\"\n"
              "RULE_nr NCBI, CHOP:W \"\\(r\\)\"\nPrefixRemoves sp| tr|\nend\n");

    // Read back, the section gives the same values and no warning.
    const std::string written = writeTaxonomy(dat, 0);
    qv_datfile again;
    // Cuts off the name line, since the helper takes it as a separate argument.
    readTaxonomy(again, "TAXONOMY_0", written.substr(written.find('\n') + 1));
    EXPECT_TRUE(qvtest::errorCodes(again).empty());
    const qv_taxonomyrules& b = *again.getTaxonomyRules(0);
    EXPECT_EQ(static_cast<unsigned char>(b.getDescriptionLineSep()), 200);
    EXPECT_EQ(b.getNumberOfSpeciesFiles(), 3);
    EXPECT_EQ(b.getQuickRefSearch(), "gi|");
    EXPECT_EQ(b.getNumberOfPerDbSrcRules(), 1);
    EXPECT_EQ(b.getPerDbSrcRule(0)->getNameOfDB(), "nr");
    EXPECT_EQ(b.getDefaultRule()->getChopSource(), 4u);

    // Empty values and clear operations remove the lines.
    s.setQuickRefSearch("");
    // A newly made rule has an empty text, and that is what tells the setters to remove the line.
    const qv_parserule emptyRule;
    const qv_parserule_plus emptyRulePlus;
    s.setSrcDatabaseRule(&emptyRule);
    s.setDefaultRule(&emptyRulePlus);
    s.clearPerDbSrcRules();
    s.clearSpeciesFiles();
    s.clearPrefixRemoves();
    // Enabled and DescriptionLineSep were not cleared, so they are all that remains.
    EXPECT_EQ(writeTaxonomy(dat, 0), "TAXONOMY_0\nEnabled 1\nDescriptionLineSep 200\nend\n");
    EXPECT_EQ(s.getNumberOfPerDbSrcRules(), 0);

    // After defaultValues the section's own delimiter is a tab.
    s.defaultValues();
    EXPECT_FALSE(s.isSectionAvailable());
    s.setEnabled(true);
    // defaultValues marked the section as not available, so it is marked again before the write.
    s.setSectionAvailable(true);
    EXPECT_EQ(writeTaxonomy(dat, 0), "TAXONOMY_0\nEnabled\t1\nend\n");
}

// Twelve entries make lines of five, five and two. "old" was put in capitals when it was read,
// while the appended entries keep their case. The old line is dropped and the new ones go behind
// Enabled, with a tab after the keyword even in a section whose delimiter is a blank.
TEST(TaxonomySection, NoBreakEntriesAreWrittenFiveToALine) {
    qv_datfile dat;
    readTaxonomy(dat, "TAXONOMY_9", "NoBreakDescLineIf old\nEnabled 1\nend\n");
    qv_taxonomyrules& s = *dat.getTaxonomyRules(9);
    for (int i = 1; i <= 11; ++i) s.appendNoBreakDescLineIf(("e" + std::to_string(i)).c_str());
    EXPECT_EQ(s.getNumberOfNoBreakDescLineIf(), 12);
    EXPECT_EQ(writeTaxonomy(dat, 9),
              "TAXONOMY_9\nEnabled 1\nNoBreakDescLineIf\tOLD,e1,e2,e3,e4\n"
              "NoBreakDescLineIf\te5,e6,e7,e8,e9\nNoBreakDescLineIf\te10,e11\nend\n");
    // Clearing must remove every line of the keyword, here three.
    s.clearNoBreakDescLineIf();
    EXPECT_EQ(writeTaxonomy(dat, 9), "TAXONOMY_9\nEnabled 1\nend\n");
}

// The constructor and defaultValues differ in one point: a new section uses a blank as delimiter,
// and defaultValues switches it to a tab.
TEST(TaxonomySection, DefaultsOfANewSection) {
    qv_taxonomyrules s;
    EXPECT_FALSE(s.isSectionAvailable());
    EXPECT_EQ(s.getDefaultDelimiter(), " ");
    EXPECT_EQ(s.getErrorLevel(), 1);
    EXPECT_TRUE(s.isConcatRefFileLines());
    EXPECT_EQ(s.getDBLevelTaxId(), -1);
    EXPECT_FALSE(s.isDBLevelTaxId());
    // On an empty list the getter for records returns null and the one for texts returns an empty
    // string, so only the first kind needs a null check.
    EXPECT_EQ(s.getSpeciesFile(0), nullptr);
    EXPECT_EQ(s.getPrefixRemove(0), "");
    qv_taxonomyrules copy(s);
    EXPECT_EQ(copy.getDefaultDelimiter(), " ");
    s.defaultValues();
    EXPECT_EQ(s.getDefaultDelimiter(), "\t");
}
