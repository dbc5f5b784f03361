// The node table of the flat cluster record filled from the node list.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CLUSTER_PARAMS.h"
#include "DATABASE_STRUCT.h"
#include "cluster_node_table.h"
#include "qv_mutex.h"
#include "scratch_tree.h"

namespace {

class NodeTableTest : public qvtest::ScratchTreeTest {
protected:
    void SetUp() override {
        qvtest::ScratchTreeTest::SetUp();
        params.reset(new CLUSTER_PARAMS());
        params->defaultValues();
        // The two 77s are stale totals. No test expects them back, so a 0 or a new sum shows that
        // the fill replaced them.
        params->numNodes = 77;
        params->totalProcessors = 77;
        // A marker too: 5 must survive when no node list is read and give way to the processor
        // total when one is.
        for (DATABASE_STRUCT& db : databases) db.numThreads = 5;
    }
    // The table of pointers lives only for this call; the records it points to belong to the
    // fixture.
    bool fill(int subCluster) {
        DATABASE_STRUCT* pointers[2] = {&databases[0], &databases[1]};
        return fillClusterParamsFromNodeList(params.get(), subCluster, pointers, 2, mutex);
    }
    int count(const std::string& text) {
        const std::string log = tree().read("logs/errorlog.txt");
        int n = 0;
        // The search resumes one character after each hit, so every line with the text is counted.
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }

    std::unique_ptr<CLUSTER_PARAMS> params;
    DATABASE_STRUCT databases[2];
    quelto_varnhal::qv_mutex mutex;
};

TEST_F(NodeTableTest, ClusterModeOffOnlySetsTheSubCluster) {
    params->enabled = 0;
    EXPECT_TRUE(fill(4));
    EXPECT_EQ(params->thisSubClusterID, 4);
    EXPECT_EQ(params->numNodes, 0);
    EXPECT_EQ(params->totalProcessors, 0);
    EXPECT_EQ(databases[0].numThreads, 5);
}

TEST_F(NodeTableTest, UnreadableNodeListAnswersFalse) {
    params->enabled = 1;
    EXPECT_FALSE(fill(1));
    EXPECT_EQ(params->numNodes, 0);
    EXPECT_EQ(params->totalProcessors, 0);
    EXPECT_EQ(databases[1].numThreads, 5);
}

TEST_F(NodeTableTest, CopiesTheInUseNodesOfTheSubClusterUpTo1024) {
    params->enabled = 1;
    // These three lines come first and must all be skipped, so nodes[0] can only be "n0".
    std::string text =
        "Node 10.9.0.1:1,other,4,,,,3,0,4,4\n"  // other sub-cluster
        "Node 10.9.0.2:1,free,4,,,,2,0,0,4\n"   // not in use
        "Node 10.9.0.3:1,starting,4,,,,2,0,1,4\n";
    // Node i gets 1, 2 or 3 processors in turn and i as its allocation value, so each table entry
    // can be traced back to its line. The address moves to the next block every 250 nodes: node
    // 1029 is 10.1.4.29.
    for (int i = 0; i < 1030; ++i)
        text += "Node 10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250) + ":5001,n" + std::to_string(i) +
                "," + std::to_string(1 + i % 3) + ",Linux,,,2," + std::to_string(i) + ",4\n";
    tree().write("config/nodelist.txt", text);

    EXPECT_TRUE(fill(2));
    ASSERT_EQ(params->numNodes, 1024);
    EXPECT_STREQ(params->nodes[0].hostName, "n0");
    EXPECT_STREQ(params->nodes[1023].hostName, "n1023");
    EXPECT_EQ(params->nodes[1023].allocationValue, 1023);
    // The home folder is empty in the list, so the default one is expected.
    EXPECT_STREQ(params->nodes[5].homeDir, "/VornixNode");
    int total = 0;
    // Only the 1024 copied nodes count: 341 full rounds of 6 plus 1 make 2047.
    for (int i = 0; i < 1024; ++i) total += 1 + i % 3;
    EXPECT_EQ(params->totalProcessors, total);
    EXPECT_EQ(databases[0].numThreads, total);
    EXPECT_EQ(databases[1].numThreads, total);
    // 1030 matching nodes exceed the table by 6, and each one left out logs its own message.
    EXPECT_EQ(count("Too many nodes in sub cluster 2. Setting number of nodes to 1024"), 6);
}

}  // namespace
