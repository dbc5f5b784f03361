// Whole configuration files holding the Databases, PARSE and taxonomy
// sections: read, answer, change and write back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qv_datfile.h"
#include "qv_taxonomyrules.h"
#include "scratch_tree.h"
#include "error_list.h"

using namespace quelto_varnhal;

namespace {

// In the order of the ## line, SwissProt names rules 2, 3 and 4, and contaminants names 5, 6 and
// 7. The field headed ref is 0 for contaminants, and the absent rule 7 causes no error. Rule 9 is
// named only by the NCBInr line, which is commented out. Tabs, blank lines, notes and the spelling
// RULE_03 are there because the save must give them back unchanged.
const char kConfig[] =
    "# Vornix server configuration\n"
    "\n"
    "Databases\n"
    "## name path type . . mmap blast threads lock ref acc desc refacc tax\n"
    "SwissProt\t../sequence/SwissProt/current/SwissProt_*.fasta\tAA\t1234\t32\t1\t1\t2\t0\t1\t2\t3\t4\t0\n"
    "# NCBInr ../sequence/NCBInr/current/NCBInr_*.fasta AA 0 0 1 1 1 0 0 9 9 9\n"
    "# contaminants go last\n"
    "\n"
    "#dropped database note\n"
    "contaminants  ../sequence/cont/cont_*.fasta  AA 0 0 0 0 1 0 0 5 6 7 1\n"
    "end\n"
    "# rules come next\n"
    "PARSE\n"
    "# accession rules\n"
    "RULE_2\t\">sp|\\([^|]*\\)\"\n"
    "RULE_03\t\">\\(.*\\)\"\n"
    "RULE_4 \">[^ ]* \\(.*\\)\"\n"
    "RULE_5 \"\\([^ ]*\\)\"\n"
    "RULE_6 \"\\(.*\\)\"\n"
    "RULE_9 \"(never named)\"\n"
    "end\n"
    "TAXONOMY_0\n"
    "Identifier\tSwissProt taxonomy\n"
    "Enabled\t1\n"
    "ErrorLevel\t2\n"
    "SpeciesFiles NCBI:names.dmp, SWISSPROT:speclist.txt\n"
    "NodesFiles NCBI:nodes.dmp\n"
    "DefaultRule SWISSPROT, CHOP:S \"OS=\\([^=]*\\) [A-Z][A-Z]=\"\n"
    "RULE_SwissProt SWISSPROT, CHOP:PS \"_\\([A-Z0-9]*\\) \"\n"
    "PrefixRemoves sp| tr|\n"
    "end\n"
    "TAXONOMY_5\n"
    "# contaminants have one taxonomy\n"
    "Enabled 1\n"
    "TaxID 32630\n"
    "end\n"
    "# the end of the file\n";

// Loads path into the caller's object, saves it as out and answers the text written. The name has
// to change between the two calls, or the save would go over the file just read.
std::string readAndSave(const std::string& path, const std::string& out, qv_datfile* dat) {
    dat->setFileName(path.c_str());
    dat->read_file();
    dat->setFileName(out.c_str());
    dat->save_file();
    return qvtest::readFile(out);
}

}  // namespace

class SectionsRoundTrip : public qvtest::ScratchTreeTest {};

TEST_F(SectionsRoundTrip, ReadsAnswersAndWritesBackTheSameFile) {
    tree().write("config/vornix.dat", kConfig);
    // This constructor reads the file itself; no read_file call follows.
    qv_datfile dat("../config/vornix.dat", 0, nullptr);
    EXPECT_TRUE(dat.isValid());
    // Checked in addition to isValid, because an object with recorded warnings is still valid, as
    // the last test in this file shows.
    EXPECT_TRUE(qvtest::errorCodes(dat).empty()) << dat.getLastErrorString();

    const qv_databases* dbs = dat.getDatabases();
    // The commented-out NCBInr line counts as an inactive database. It keeps index 1, so
    // contaminants is at 2, but a search by name does not find it.
    ASSERT_EQ(dbs->getNumberOfDatabases(), 3);
    EXPECT_EQ(dbs->findDatabase("SwissProt"), 0);
    EXPECT_EQ(dbs->findDatabase("NCBInr"), -1);
    EXPECT_EQ(dbs->findDatabase("contaminants"), 2);
    EXPECT_TRUE(dbs->getDatabase(2)->isBlastIndexFiles());

    // Only the rules named by active databases were compiled.
    qv_parseoptions* parse = dat.getParseOptions();
    for (int n : {2, 3, 4, 5, 6}) EXPECT_TRUE(parse->getParseRule(n)->isCompiled()) << n;
    // Rule 9 was read and is kept for the save, but no active database uses it.
    EXPECT_TRUE(parse->getParseRule(9)->isAvailable());
    EXPECT_FALSE(parse->getParseRule(9)->isCompiled());

    const qv_taxonomyrules* tax = dat.getTaxonomyRules(0);
    ASSERT_NE(tax, nullptr);
    EXPECT_TRUE(tax->isEnabled());
    EXPECT_EQ(tax->getIdentifier(), "SwissProt taxonomy");
    EXPECT_EQ(tax->getNumberOfSpeciesFiles(), 2);
    // The name comes from the key of the line, RULE_SwissProt, without its prefix.
    EXPECT_EQ(tax->getPerDbSrcRule(0)->getNameOfDB(), "SwissProt");
    EXPECT_TRUE(tax->getPerDbSrcRule(0)->getRule()->isCompiled());
    EXPECT_EQ(dat.getTaxonomyRules(5)->getDBLevelTaxId(), 32630);
    // Only the two sections in the file have an object; the other numbers up to 64 answer null, so
    // callers must test the pointer.
    for (int n = 0; n <= 64; ++n) EXPECT_EQ(dat.getTaxonomyRules(n) != nullptr, n == 0 || n == 5);

    dat.setFileName("../config/out.dat");
    dat.save_file();
    ASSERT_TRUE(dat.isValid()) << dat.getLastErrorString();
    // Compared byte for byte with the input, so lines that carry no setting count as well.
    EXPECT_EQ(tree().read("config/out.dat"), kConfig);

    // Reading the written file again gives the same file once more.
    qv_datfile again;
    EXPECT_EQ(readAndSave("../config/out.dat", "../config/out2.dat", &again), kConfig);

    // A copy of the object writes the same file and owns its sections.
    {
        // The copy is destroyed at the end of this block. The check after it would fail if the
        // copy shared its compiled rules with dat and released them.
        qv_datfile copy(dat);
        copy.setFileName("../config/copy.dat");
        copy.save_file();
        EXPECT_EQ(tree().read("config/copy.dat"), kConfig);
        EXPECT_NE(copy.getTaxonomyRules(0), dat.getTaxonomyRules(0));
        EXPECT_TRUE(copy.getParseOptions()->getParseRule(2)->isCompiled());
    }
    EXPECT_TRUE(dat.getParseOptions()->getParseRule(2)->isCompiled());
}

TEST_F(SectionsRoundTrip, ChangesAreWrittenAndReadBack) {
    tree().write("config/vornix.dat", kConfig);
    qv_datfile dat("../config/vornix.dat", 0, nullptr);
    ASSERT_TRUE(dat.isValid());

    qv_parserule rule;
    rule.setAvailable(true);
    rule.setRuleStr(">\\([^ ]*\\)");
    dat.getParseOptions()->setParseRule(3, &rule);  // the line spelled RULE_03
    // NCBInr, made active below, names rule 9 for its accessions and descriptions. The save
    // accepts this; the missing rule is only recorded when the file is read again.
    dat.getParseOptions()->dropParseRule(9);
    dat.getDatabases()->getDatabase(0)->setNumberOfThreads(8);
    dat.getDatabases()->getDatabase(1)->setActive(true);
    dat.getTaxonomyRules(5)->clearDBLevelTaxId();
    dat.getTaxonomyRules(5)->setEnabled(false);
    // The copy must be taken before slot 0 is set to null, since the reference into dat cannot be
    // relied on afterwards. The section then moves from number 0 to 64.
    qv_taxonomyrules moved(*dat.getTaxonomyRules(0));
    dat.setTaxonomyRules(0, nullptr);
    dat.setTaxonomyRules(64, &moved);
    dat.setFileName("../config/changed.dat");
    dat.save_file();
    ASSERT_TRUE(dat.isValid());

    const std::string written = tree().read("config/changed.dat");
    // Only the quoted text of the line is new; the key keeps its leading zero and the tab after
    // it.
    EXPECT_NE(written.find("RULE_03\t\">\\([^ ]*\\)\"\n"), std::string::npos) << written;
    EXPECT_EQ(written.find("RULE_9"), std::string::npos);
    EXPECT_EQ(written.find("TAXONOMY_0\n"), std::string::npos);
    // Section 5 loses its TaxID line and keeps its comment, and the moved section follows directly
    // after its end line.
    EXPECT_NE(written.find("TAXONOMY_5\n# contaminants have one taxonomy\nEnabled 0\nend\nTAXONOMY_64\n"),
              std::string::npos)
        << written;
    // The name now stands at the start of the line: activating the database removed the comment
    // sign and left the fields alone.
    EXPECT_NE(written.find("\nNCBInr ../sequence/NCBInr"), std::string::npos);

    qv_datfile back("../config/changed.dat", 0, nullptr);
    EXPECT_TRUE(back.isValid());
    // NCBInr is active now and names rule 9, which is gone, for its
    // accessions and descriptions.
    EXPECT_EQ(qvtest::errorCodes(back), (std::vector<int>{1538, 1538}));
    EXPECT_EQ(back.getParseOptions()->getParseRule(3)->getRuleStr(), ">\\([^ ]*\\)");
    EXPECT_EQ(back.getDatabases()->getDatabase(0)->getNumberOfThreads(), 8);
    // The same index as while it was inactive, but now the search by name finds it.
    EXPECT_EQ(back.getDatabases()->findDatabase("NCBInr"), 1);
    EXPECT_FALSE(back.getTaxonomyRules(5)->isEnabled());
    EXPECT_FALSE(back.getTaxonomyRules(5)->isDBLevelTaxId());
    ASSERT_NE(back.getTaxonomyRules(64), nullptr);
    // The two prefixes are sp| and tr|, which came along with the copied section.
    EXPECT_EQ(back.getTaxonomyRules(64)->getNumberOfPrefixRemoves(), 2);
    EXPECT_EQ(back.getTaxonomyRules(0), nullptr);
}

TEST_F(SectionsRoundTrip, WarningsKeepTheFileValidAndLinesOfAnyLengthSurvive) {
    // 1502 characters with the leading sign and space. This comment, the 1201 characters of the
    // tail and the PrefixRemoves line must all pass through reading and saving without being cut.
    const std::string longComment = "# " + std::string(1500, 'c');
    const std::string longTail = " " + std::string(1200, 't');  // ignored after the 14th field
    const std::string config =
        "Databases\n"
        "Bad /x\n" +
        longComment + "\n" + "Long /data/long AA 0 0 1 1 1 0 0 1 1 1 -1" + longTail +
        "\n"
        "end\n"
        "PARSE\n"
        "RULE_1 \"\\(a\\)\\(b\\)\"\n"
        "RULE_1 \"twice\"\n" +
        longComment +
        "\n"
        "end\n"
        "TAXONOMY_70\n"
        "Enabled 1\n"
        "end\n"
        "TAXONOMY_1\n"
        "TaxID 1\n"
        "PrefixRemoves " +
        std::string(1100, 'x') +
        "\n"
        "end\n"
        "# still read after the long lines\n";
    tree().write("config/vornix.dat", config);
    qv_datfile dat("../config/vornix.dat", 0, nullptr);
    // Six codes are recorded, yet none of them makes the object invalid.
    EXPECT_TRUE(dat.isValid());
    // Rule 1 fails to compile for each kind of rule that names it.
    EXPECT_EQ(qvtest::errorCodes(dat), (std::vector<int>{1541, 1548, 1551, 1552, 1540, 1540}));
    EXPECT_EQ(dat.getDatabases()->getDatabase(0)->getTaxonomyParseRuleIndex(), -1);
    ASSERT_NE(dat.getTaxonomyRules(1), nullptr);
    // One more than the 1100 characters in the file, although the saved line again holds exactly
    // 1100.
    EXPECT_EQ(dat.getTaxonomyRules(1)->getPrefixRemove(0).size(), 1101u);

    dat.setFileName("../config/out.dat");
    dat.save_file();
    // What is left out is the Bad line, which has too few fields, and the whole section
    // TAXONOMY_70, whose number is above 64. The second RULE_1 line is written back in its place
    // even though it is a duplicate, and so is the ignored tail of the Long line.
    const std::string expected = "Databases\n" + longComment + "\n" + "Long /data/long AA 0 0 1 1 1 0 0 1 1 1 -1" +
                                 longTail +
                                 "\n"
                                 "end\n"
                                 "PARSE\n"
                                 "RULE_1 \"\\(a\\)\\(b\\)\"\n"
                                 "RULE_1 \"twice\"\n" +
                                 longComment +
                                 "\n"
                                 "end\n"
                                 "TAXONOMY_1\n"
                                 "TaxID 1\n"
                                 "PrefixRemoves " +
                                 std::string(1100, 'x') +
                                 "\n"
                                 "end\n"
                                 "# still read after the long lines\n";
    EXPECT_EQ(tree().read("config/out.dat"), expected);
}
