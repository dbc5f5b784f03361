// Indented lines survive a save: every section's lines are written back with
// the blanks and tabs that led them, so an indented "end" does not close its
// section early after a save and an indented key does not become active.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "config_values.h"
#include "qv_datfile.h"
#include "scratch_tree.h"

using quelto_varnhal::qv_datfile;

namespace {

struct IndentCase {
    const char* name;
    const char* config;
    const char* keptLine;   // written back exactly so
    const char* valueLine;  // a line of the values text the first read gives
};

void PrintTo(const IndentCase& c, std::ostream* os) { *os << c.name; }

const IndentCase kIndentCases[] = {
    {"OptionsIndentedEnd",
     "Options\nMaxQueries 50\n  end of the first block\nMudpit 77\nend\n"
     "Cluster\nDefaultPort 1234\nend\n",
     "  end of the first block", "getMudpit=77"},
    {"OptionsIndentedKey", "Options\n\tMaxQueries 5\nend\n", "\tMaxQueries 5", "getMaxQueries="},
    {"OptionsIndentedComment", "Options\n   # MaxQueries 7\nMudpit 3\nend\n", "   # MaxQueries 7", "getMudpit=3"},
    {"ClusterIndentedKey", "Cluster\n  Enabled 1\nIPCTimeout 20\nend\n", "  Enabled 1", "isEnabled=0"},
    {"ClusterIndentedEnd", "Cluster\n \tendless\nDefaultPort 4321\nend\n", " \tendless", "getDefaultPort=4321"},
    {"ParseIndentedEnd", "PARSE\n\tend\nRULE_2 \">\\(.*\\)\"\nend\n", "\tend", "rule 2 >\\(.*\\)"},
    {"WWWIndentedEnd", "WWW\n  end\nSwissProt_SEQ\t\"2\"\t\"www.example.org\"\t\"80\"\t\"/cgi/getseq.pl\"\nend\n",
     "  end", "www SwissProt_SEQ"},
    {"ProcessorIndentedEnd", "Processor\n  end\nProcessorSet=0,1\nend\n", "  end", "cpu 1"},
    {"CronIndentedEnd", "CRON\n  end\nCronEnable 1\n0 2 * * 1 ../bin/nightly.pl\nend\n", "  end", "isCronEnabled=1"},
    {"CronIndentedComment", "CRON\n  # 0 2 * * 1 ../bin/nightly.pl\nend\n", "  # 0 2 * * 1 ../bin/nightly.pl",
     "isCronEnabled="},
    {"TaxonomyIndentedEnd", "TAXONOMY_1\nEnabled 1\n  end\nTaxID 9606\nend\n", "  end", "getDBLevelTaxId=9606"},
    {"DatabasesIndentedLine",
     "Databases\n  SwissProt\t../sequence/sp_*.fasta\tAA\t0\t0\t1\t1\t2\t0\t1\t2\t3\t4\t0\nend\n",
     "  SwissProt\t../sequence/sp_*.fasta\tAA\t0\t0\t1\t1\t2\t0\t1\t2\t3\t4\t0", "database 1 SwissProt"},
};

}  // namespace

class IndentedLinesSurviveSave : public qvtest::ScratchTreeTest, public ::testing::WithParamInterface<IndentCase> {};

TEST_P(IndentedLinesSurviveSave, SaveThenReadGivesTheSameValues) {
    const IndentCase& c = GetParam();
    tree().write("config/vornix.dat", c.config);
    qv_datfile first("../config/vornix.dat", 0, nullptr);
    const std::string before = configvalues::valuesOf(first);
    EXPECT_NE(before.find(c.valueLine), std::string::npos) << before;

    first.setFileName("../config/saved.dat");
    first.save_file();
    ASSERT_TRUE(first.isValid()) << first.getLastErrorString();
    const std::string saved = tree().read("config/saved.dat");
    EXPECT_NE(saved.find(std::string("\n") + c.keptLine + "\n"), std::string::npos) << saved;

    qv_datfile again("../config/saved.dat", 0, nullptr);
    EXPECT_EQ(configvalues::valuesOf(again), before);

    // A second save writes what the first one wrote.
    again.setFileName("../config/saved2.dat");
    again.save_file();
    EXPECT_EQ(tree().read("config/saved2.dat"), saved);
}

INSTANTIATE_TEST_SUITE_P(Sections, IndentedLinesSurviveSave, ::testing::ValuesIn(kIndentCases),
                         [](const ::testing::TestParamInfo<IndentCase>& info) { return std::string(info.param.name); });
