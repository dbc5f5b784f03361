// A configuration file that holds a section more than once is written back
// with each part of the section where it stood, so that a new read gives the
// values the first read gave (the Cluster section starts its sub-cluster
// list anew in each part; a Processor line finds only the databases read
// before it). Files that hold each section once keep the fixed save order.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "config_values.h"
#include "qv_datfile.h"
#include "scratch_tree.h"

using quelto_varnhal::qv_datfile;

namespace {

std::string saveAs(qvtest::ScratchTree& tree, qv_datfile& dat, const char* name) {
    dat.setFileName((std::string("../config/") + name).c_str());
    dat.save_file();
    EXPECT_TRUE(dat.isValid()) << dat.getLastErrorString();
    return tree.read(std::string("config/") + name);
}

std::string subClustersOf(const qv_datfile& dat) {
    const quelto_varnhal::qv_clusterparams* c = dat.getClusterParams();
    std::string text;
    for (int i = 0; i < c->getNumberOfSubClusters(); ++i)
        text += "(" + std::to_string(c->getSubClusterID(i)) + "," + std::to_string(c->getSubClusterMaxCPU(i)) + ")";
    return text;
}

#define DB_LINE(name) name "\t../sequence/" name "_*.fasta\tAA\t0\t0\t1\t1\t2\t0\t1\t2\t3\t4\t0\n"

struct RepeatCase {
    const char* name;
    const char* config;  // as the save writes it back
};

void PrintTo(const RepeatCase& c, std::ostream* os) { *os << c.name; }

const RepeatCase kRepeatCases[] = {
    {"ClusterSameSubClusterTwice", "Cluster\nSubClusterSet3 4\nend\nCluster\nSubClusterSet3 4\nend\n"},
    {"ClusterLaterPartReplacesTheList",
     "# cluster\nCluster\nEnabled 1\nSubClusterSet 1 2\nSubClusterSet 3 4\nend\n"
     "Options\nMaxQueries 50\nend\n# second part\nCluster\nSubClusterSet 5 6\nIPCTimeout 30\nend\n"},
    {"OptionsTwiceAroundOtherSections",
     "Options\nMaxQueries 50\nMudpit 3\nend\nCluster\nDefaultPort 1234\nend\n"
     "# again\nOptions\nMaxQueries 70\nend\n# the end\n"},
    {"DatabasesTwiceWithProcessorBetween",
     "Databases\n# first\n" DB_LINE("SwissProt") "# closing the first\nend\n"
                                                 "Processor\nProcessorSet=0,1\nSwissProt=0\nNCBInr=1\nend\n"
                                                 "Databases\n# second\n" DB_LINE("NCBInr") "end\n"},
    {"ParseWwwCronTwice",
     "PARSE\nRULE_2 \">\\(.*\\)\"\nend\nWWW\nSwissProt_SEQ\t\"2\"\t\"a.example.org\"\t\"80\"\t\"/s\"\nend\n"
     "CRON\nCronEnable 1\nend\nPARSE\nRULE_3 \">\\([^ ]*\\)\"\nend\n"
     "WWW\nNCBInr_SEQ\t\"3\"\t\"b.example.org\"\t\"80\"\t\"/n\"\nend\n"
     "CRON\n0 2 * * 1 ../bin/nightly.pl\nend\n"},
};

}  // namespace

class RepeatedSections : public qvtest::ScratchTreeTest, public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(RepeatedSections, AreWrittenWhereTheyStoodAndReadBackTheSame) {
    const RepeatCase& c = GetParam();
    tree().write("config/vornix.dat", c.config);
    qv_datfile first("../config/vornix.dat", 0, nullptr);
    const std::string values = configvalues::valuesOf(first);

    const std::string saved = saveAs(tree(), first, "saved.dat");
    EXPECT_EQ(saved, c.config);

    qv_datfile again("../config/saved.dat", 0, nullptr);
    EXPECT_EQ(configvalues::valuesOf(again), values);
    EXPECT_EQ(saveAs(tree(), again, "saved2.dat"), saved);

    // A copy writes what the object it was copied from writes.
    qv_datfile copy(first);
    EXPECT_EQ(saveAs(tree(), copy, "copy.dat"), saved);
}

INSTANTIATE_TEST_SUITE_P(Files, RepeatedSections, ::testing::ValuesIn(kRepeatCases),
                         [](const ::testing::TestParamInfo<RepeatCase>& info) { return std::string(info.param.name); });

class RepeatedSectionChanges : public qvtest::ScratchTreeTest {};

// The reported fault: two Cluster sections with one sub-cluster line each
// read as one sub-cluster, and must still do so after a save.
TEST_F(RepeatedSectionChanges, TwoClusterSectionsStillReadAsOneSubClusterAfterASave) {
    tree().write("config/vornix.dat", "Cluster\nSubClusterSet3 4\nend\nCluster\nSubClusterSet3 4\nend\n");
    qv_datfile first("../config/vornix.dat", 0, nullptr);
    ASSERT_EQ(subClustersOf(first), "(3,4)");
    saveAs(tree(), first, "saved.dat");
    qv_datfile again("../config/saved.dat", 0, nullptr);
    EXPECT_EQ(subClustersOf(again), "(3,4)");
}

TEST_F(RepeatedSectionChanges, SetterChangesAreReadBackAsSet) {
    struct Case {
        const char* name;
        const char* config;
        void (*change)(qv_datfile&);
        const char* subClusters;  // after the change, and after a save and a new read
    };
    const Case cases[] = {
        {"append to the list of the later part", "Cluster\nSubClusterSet 1 2\nend\nCluster\nSubClusterSet 5 6\nend\n",
         [](qv_datfile& d) { d.getClusterParams()->appendSubCluster(7, 8); }, "(5,6)(7,8)"},
        // The later part holds no list yet, so a new one starts there, in
        // the object as on the next read.
        {"append when only the first part holds a list",
         "Cluster\nSubClusterSet 1 2\nend\nCluster\nIPCTimeout 30\nend\n",
         [](qv_datfile& d) { d.getClusterParams()->appendSubCluster(7, 8); }, "(7,8)"},
        {"clear, then append", "Cluster\nSubClusterSet 1 2\nend\nCluster\nSubClusterSet 5 6\nend\n",
         [](qv_datfile& d) {
             d.getClusterParams()->clearSubClusters();
             d.getClusterParams()->appendSubCluster(7, 8);
             d.getClusterParams()->appendSubCluster(9, 10);
         },
         "(7,8)(9,10)"},
        {"enable through a key of the later part", "Cluster\nSubClusterSet 1 2\nend\nCluster\nEnabled 0\nend\n",
         [](qv_datfile& d) { d.getClusterParams()->setEnabled(true); }, "(1,2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tree().write("config/vornix.dat", c.config);
        qv_datfile first("../config/vornix.dat", 0, nullptr);
        c.change(first);
        ASSERT_EQ(subClustersOf(first), c.subClusters);

        const std::string saved = saveAs(tree(), first, "saved.dat");
        qv_datfile again("../config/saved.dat", 0, nullptr);
        EXPECT_EQ(subClustersOf(again), c.subClusters) << saved;
        EXPECT_EQ(configvalues::valuesOf(again), configvalues::valuesOf(first)) << saved;
    }
}

// Sections that the file did not hold but a caller adds follow the parts
// read; sections a caller removes are left out; dropped lines and a Files
// section still close their comment blocks.
TEST_F(RepeatedSectionChanges, AddedAndRemovedSectionsAndSkippedLines) {
    tree().write("config/vornix.dat",
                 "# head\nCluster\nSubClusterSet 1 2\nend\nnot a section\n# after dropped\n"
                 "Files\nx\nend\n# after files\nCluster\nSubClusterSet 5 6\nend\n"
                 "TAXONOMY_2\nEnabled 1\nend\n# tail\n");
    qv_datfile first("../config/vornix.dat", 0, nullptr);
    first.getCronOptions()->setSectionAvailable(true);
    first.getCronOptions()->setCronEnabled(true);
    first.setTaxonomyRules(2, nullptr);

    const std::string saved = saveAs(tree(), first, "saved.dat");
    EXPECT_EQ(saved,
              "# head\nCluster\nSubClusterSet 1 2\nend\n# after dropped\n# after files\n"
              "Cluster\nSubClusterSet 5 6\nend\nCRON\nCronEnable 1\nend\n# tail\n");
    qv_datfile again("../config/saved.dat", 0, nullptr);
    EXPECT_EQ(configvalues::valuesOf(again), configvalues::valuesOf(first));
}

// A file with each section once keeps the fixed order: Databases before
// Options, whatever order the file had.
TEST_F(RepeatedSectionChanges, SectionsReadOnceKeepTheFixedOrder) {
    const std::string config =
        "Options\nMaxQueries 50\nend\n# before databases\nDatabases\n" DB_LINE("SwissProt") "end\n";
    tree().write("config/vornix.dat", config);
    qv_datfile first("../config/vornix.dat", 0, nullptr);
    EXPECT_EQ(saveAs(tree(), first, "saved.dat"),
              "Databases\n" DB_LINE("SwissProt") "end\n# before databases\nOptions\nMaxQueries 50\nend\n");
}
