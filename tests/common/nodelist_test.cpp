// The cluster node list: reading records with their defaults, the rewrite in
// place with its filler, handing out free nodes (also to several processes
// and threads at once), status changes, sorting, and readers that never see
// a rewrite half done.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "COMPUTER_ADDRESS.h"
#include "qv_fileutil.h"
#include "qv_mutex.h"
#include "qv_nodelist.h"
#include "scratch_tree.h"

namespace {

using namespace quelto_varnhal;

// The code under test opens this path from the working directory, which lies one level below the
// scratch tree's root. The next constant names the same file from that root, as tree() expects it,
// so the two have to change together.
const char* const kList = "../config/nodelist.txt";
const char* const kListRel = "config/nodelist.txt";

class NodeListTest : public qvtest::ScratchTreeTest {
protected:
    // Builds a list over the shared mutex. The default home directory ends in a slash on purpose:
    // the expected records show it without one, so the list has to strip it. The placeholder in
    // fromMaster is replaced by each node's host name, which gives /mnt/node5/vn for node5.
    std::unique_ptr<qv_nodelist> open(bool readOnly = false, const char* fromMaster = "/mnt/<host_name>/vn",
                                      OPERATING_SYS os = OS_LINUX) {
        return std::unique_ptr<qv_nodelist>(new qv_nodelist(kList, readOnly, "/VornixNode/", fromMaster, os, mutex_));
    }
    // Counts matches in the error log. The log grows during a test, so a count also includes
    // messages from lists opened earlier in the same test.
    int count(const std::string& text) {
        const std::string log = tree().read("logs/errorlog.txt");
        int n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }
    // Every list made by open() works with this mutex. The lists are locals of the test bodies and
    // are destroyed before the fixture, so the mutex outlives them.
    qv_mutex mutex_;
};

// One parsed record as it should look in memory. The flags ending in Default tell a value filled
// in by the list from one read in the record, a difference the rewrite relies on to leave such
// fields empty.
struct Expected {
    const char* address;
    int port;
    const char* host;
    int processors;
    int os;
    bool osDefault;
    const char* home;
    bool homeDefault;
    const char* fromMaster;
    bool fromMasterDefault;
    int subCluster;
    int allocation;
    int status;
    int inUse;
};

TEST_F(NodeListTest, ReadsRecordsWithTheirDefaultsAndRefusesBadOnes) {
    // The input mixes line ends (CR LF, LF CR and LF), blank and comment lines, and good records
    // between bad ones. A refused record must not stop the reading, since valid records follow the
    // bad ones down to the last line.
    tree().write(kListRel,
                 "# cluster nodes\r\n"
                 "\r\n"
                 " \t\x1a\n"
                 "Node 10.0.0.5:5001,node5,2,Linux,/vn,,3,7,4,2\r\n"
                 "Node 10.0.0.6:5002,node6,4\n\r"
                 "NODE \t10.0.0.7:5003, node7 ,, 8 , Solaris , /home/x/ , /m/ , 1 , 2 , 1 , 3 trailing\n"
                 "something else\n"
                 "Node 10.0.0.8:5004,node8,0\n"
                 "Node 10.0.0.9:5005\n"
                 "Node 10.0.0.10 5006,n,1\n"
                 "Node 10.0.0.1234567890123:5007,long,1\n"
                 "Node 10.0.0.5:5001,again,2\n"
                 "Node 10.0.0.5:5009,node5b,1,Plan9,,,,,,\n"
                 "Node 10.0.0.11:5010,,2,AIX\n"
                 "Node 10.0.0.12:5011,node12,1,Windows_NT,,,0,x,2\n");
    auto list = open();
    ASSERT_TRUE(list->valid);
    const Expected expected[] = {
        {"10.0.0.5", 5001, "node5", 2, OS_LINUX, false, "/vn", false, "/mnt/node5/vn", true, 3, 7, 4, 2},
        {"10.0.0.6", 5002, "node6", 4, OS_LINUX, true, "/VornixNode", true, "/mnt/node6/vn", true, -1, -1, 0, 4},
        {"10.0.0.7", 5003, "node7", 8, OS_SOLARIS, false, "/home/x", false, "/m", false, 1, 2, 1, 3},
        {"10.0.0.5", 5009, "node5b", 1, OS_WINDOWS_NT, false, "/VornixNode", true, "/mnt/node5b/vn", true, -1, -1, 0,
         1},
        {"10.0.0.11", 5010, "", 2, OS_AIX, false, "/VornixNode", true, "", false, -1, -1, 0, 2},
        {"10.0.0.12", 5011, "node12", 1, OS_WINDOWS_NT, false, "/VornixNode", true, "/mnt/node12/vn", true, 0, 0, 2, 1},
    };
    // An assertion rather than an expectation, because the loop below indexes six nodes and must
    // not run past a shorter list.
    ASSERT_EQ(list->numNodes, 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const COMPUTER_ADDRESS& n = *list->nodes[i];
        const Expected& e = expected[i];
        EXPECT_STREQ(n.inetAddress, e.address);
        EXPECT_EQ(n.port, e.port);
        EXPECT_STREQ(n.hostName, e.host);
        EXPECT_EQ(n.numProcessors, e.processors);
        EXPECT_EQ(n.operatingSystem, e.os);
        EXPECT_EQ(n.operatingSystemIsDefault != 0, e.osDefault);
        EXPECT_STREQ(n.homeDir, e.home);
        EXPECT_EQ(n.homeDirIsDefault != 0, e.homeDefault);
        EXPECT_STREQ(n.homeDirFromMaster, e.fromMaster);
        EXPECT_EQ(n.homeDirFromMasterIsDefault != 0, e.fromMasterDefault);
        EXPECT_EQ(n.subClusterNumber, e.subCluster);
        EXPECT_EQ(n.allocationValue, e.allocation);
        EXPECT_EQ(n.status, e.status);
        EXPECT_EQ(n.processorsInUse, e.inUse);
    }
    EXPECT_EQ(count("[M00206 - "), 4);
    EXPECT_NE(tree().read("logs/errorlog.txt").find("Cluster section: Node 10.0.0.8:5004,node8,0\n"),
              std::string::npos);
    EXPECT_EQ(count("Duplicate entry in nodelist.txt - IP address: 10.0.0.5\n"), 1);
    EXPECT_EQ(count("No OS set for cluster node node5b, and no default available"), 1);  // the first only
    // The message is logged with its angle brackets escaped, so the search text is escaped too.
    // That node has no host name to put into the path, which is why its directory from the master
    // stays empty above.
    EXPECT_EQ(count("Trying to use &lt;host_name&gt; for cluster at address 10.0.0.11. No host name."), 1);
    // Counts messages of every number from the list, so an additional, unexpected one fails the
    // test even if the checks above still hold.
    EXPECT_EQ(count(":nodelist] - "), 7);

    // The argument is a position in the list, not a status code: node 0 has status 4 and reads as
    // in use, node 2 has status 1, and node 5 has status 2.
    EXPECT_STREQ(list->getNodeStatusAsText(0), "In use");
    EXPECT_STREQ(list->getNodeStatusAsText(1), "Unknown");
    EXPECT_STREQ(list->getNodeStatusAsText(2), "About to be used");
    EXPECT_STREQ(list->getNodeStatusAsText(5), "No response to ping");
    // Statuses 4 and 1 count as in use, 0 and 2 do not. That leaves node5 with 2 processors and
    // node7 with 3, so 2 nodes and 5 processors. An argument narrows the count to one sub-cluster:
    // 3 holds node5, 1 holds node7.
    EXPECT_EQ(list->getNumNodesInUse(), 2);
    EXPECT_EQ(list->getNumProcessorsInUse(), 5);
    EXPECT_EQ(list->getNumProcessorsInUse(3), 2);
    EXPECT_EQ(list->getNumNodesInUse(1), 1);
}

TEST_F(NodeListTest, MissingOrEmptyFileLeavesTheListInvalid) {
    auto missing = open(true);
    EXPECT_FALSE(missing->valid);
    EXPECT_EQ(missing->numNodes, 0);
    EXPECT_EQ(count("trying to open file ../config/nodelist.txt"), 1);
    tree().write(kListRel, "");
    auto empty = open(true);
    EXPECT_FALSE(empty->valid);
    // Two in total: one from the missing file, one from the empty file. The empty one opens
    // without a system error, hence the error number 0 in the next check.
    EXPECT_EQ(count("[M00298 - "), 2);
    EXPECT_EQ(count("Error 0 trying to open file ../config/nodelist.txt"), 1);
    EXPECT_FALSE(empty->clearNodeListAtStartUp(0));
}

// Builds the expected padding: hash signs with a newline at offsets 79, 159 and so on, making
// lines of 80 characters that read back as comments. A length of 30 has no newline; 200 has two
// and ends in 40 hash signs.
std::string expectedFiller(size_t length) {
    std::string text(length, '#');
    for (size_t p = 79; p < length; p += 80) text[p] = '\n';
    return text;
}

TEST_F(NodeListTest, RewriteKeepsTheLeadingLinesAndTheLengthWithFiller) {
    const std::string head = "# nodes of the cluster\n\n";
    // The two sizes cover padding shorter than one filler line and padding that runs over several.
    for (size_t shrink : {size_t(30), size_t(200)}) {
        SCOPED_TRACE(shrink);
        // Status 4 becomes 0 without changing the record's length, so the trailing blanks alone
        // decide how much the text shrinks, and the filler must be exactly that long.
        const std::string record = "Node 10.0.0.6:5002,node6,4,,,,-1,-1,4,4";
        tree().write(kListRel, head + record + std::string(shrink, ' ') + "\n");
        auto list = open();
        ASSERT_EQ(list->numNodes, 1);
        ASSERT_TRUE(list->clearNodeListAtStartUp(-1));
        const std::string file = tree().read(kListRel);
        const std::string rewritten = head + "Node 10.0.0.6:5002,node6,4,,,,-1,-1,0,4\n";
        ASSERT_EQ(file.size(), head.size() + record.size() + shrink + 1);
        EXPECT_EQ(file.substr(0, rewritten.size()), rewritten);
        EXPECT_EQ(file.substr(rewritten.size()), expectedFiller(shrink));
        EXPECT_EQ(file.back(), '#');
        // Reads the padded file again: the filler must not turn into nodes or hide the record
        // before it.
        list->refresh();
        EXPECT_EQ(list->numNodes, 1);
        EXPECT_EQ(list->nodes[0]->status, 0);
    }
}

TEST_F(NodeListTest, RewriteWritesDefaultsAsEmptyFieldsAndGrowsTheFileWhenNeeded) {
    // The first record leaves the system and both directories empty, and they must stay empty on
    // disk although the list holds defaults for them. The second loses the slash after /h. Both
    // gain an in-use count, so the file grows by 3 characters: 2 in the first line, and 2 less 1
    // in the second.
    tree().write(kListRel,
                 "Node 10.0.0.6:5002,node6,4,,,,2,5,4\n"
                 "Node 10.0.0.7:5003,node7,2,FreeBSD,/h/,/m,2,6,1\n");
    auto list = open();
    ASSERT_TRUE(list->clearNodeListAtStartUp(2));
    EXPECT_EQ(tree().read(kListRel),
              "Node 10.0.0.6:5002,node6,4,,,,2,5,0,4\n"
              "Node 10.0.0.7:5003,node7,2,FreeBSD,/h,/m,2,6,0,2\n");
    // Nothing of the sub-cluster in use: the file is left alone.
    tree().write(kListRel, "Node 10.0.0.6:5002,node6,4,,,,2,5,0\n");
    // A rewrite would have appended the in-use count, so the unchanged short record proves that
    // nothing was written. Having nothing to clear still counts as success.
    EXPECT_TRUE(list->clearNodeListAtStartUp(2));
    EXPECT_EQ(tree().read(kListRel), "Node 10.0.0.6:5002,node6,4,,,,2,5,0\n");
}

TEST_F(NodeListTest, HandsOutTheFirstFreeNodeOfTheSubClusterOrOfNone) {
    tree().write(kListRel,
                 "Node 10.0.0.1:1,a,2,,,,5,0,4,2\n"  // in use in 5
                 "Node 10.0.0.2:1,b,8,,,,6,,0\n"     // free, other sub-cluster
                 "Node 10.0.0.3:1,c,8,,,,,,3\n"      // could not start
                 "Node 10.0.0.4:1,d,8\n"             // free, no sub-cluster
                 "Node 10.0.0.5:1,e,4,,,,5\n");      // free in 5
    auto list = open();
    COMPUTER_ADDRESS out;
    // The search goes in file order and takes a free node that belongs to sub-cluster 5 or to
    // none. It passes a (in use), b (sub-cluster 6) and c (status 3), then takes d, although e is
    // already in sub-cluster 5.
    ASSERT_TRUE(list->getNextFreeNode(&out, 5, 9, 100));
    EXPECT_STREQ(out.hostName, "d");
    EXPECT_EQ(out.status, 1);
    EXPECT_EQ(out.subClusterNumber, 5);
    EXPECT_EQ(out.allocationValue, 9);
    EXPECT_EQ(out.processorsInUse, 8);
    // The caller's copy is not enough: the claim has to be in the file, where other processes look
    // for free nodes.
    EXPECT_NE(tree().read(kListRel).find("Node 10.0.0.4:1,d,8,,,,5,9,1,8\n"), std::string::npos);

    // With the limit near: the node counts only what the sub-cluster may
    // still use (2 + 8 in use, limit 11: the last node counts 1 of its 4).
    ASSERT_TRUE(list->getNextFreeNode(&out, 5, 10, 11));
    EXPECT_STREQ(out.hostName, "e");
    EXPECT_EQ(out.processorsInUse, 1);
    EXPECT_EQ(list->getNumProcessorsInUse(5), 11);
    // At the limit nothing more is handed out, and the file is not touched.
    tree().write(kListRel, "Node 10.0.0.1:1,a,2,,,,5,0,4,2\nNode 10.0.0.4:1,d,8\n");
    EXPECT_FALSE(list->getNextFreeNode(&out, 5, 11, 2));
    EXPECT_EQ(tree().read(kListRel), "Node 10.0.0.1:1,a,2,,,,5,0,4,2\nNode 10.0.0.4:1,d,8\n");
}

TEST_F(NodeListTest, TheSubClustersLimitCapsTheNodeTaken) {
    tree().write(kListRel, "Node 10.0.0.1:1,a,1,,,,2,0,4,1\nNode 10.0.0.2:1,b,8\n");
    auto list = open();
    COMPUTER_ADDRESS out;
    // The cap also applies to a node that belonged to no sub-cluster: 1 processor is in use and
    // the limit is 4, so b counts 3 of its 8.
    ASSERT_TRUE(list->getNextFreeNode(&out, 2, 1, 4));
    EXPECT_EQ(out.processorsInUse, 3);
    EXPECT_EQ(list->getNumProcessorsInUse(2), 4);
}

TEST_F(NodeListTest, AllocationValuesFrom1024AreRefused) {
    tree().write(kListRel, "Node 10.0.0.4:1,d,8\n");
    auto list = open();
    COMPUTER_ADDRESS out;
    // 1024 is the first value refused and 1023, tried below, the last one accepted. The refusal
    // must leave the node free in the file, or the second call would find nothing to take.
    EXPECT_FALSE(list->getNextFreeNode(&out, 3, 1024, 100));
    EXPECT_EQ(count("Too many nodes in sub cluster 3. Setting number of nodes to 1024"), 1);
    EXPECT_EQ(tree().read(kListRel), "Node 10.0.0.4:1,d,8\n");
    EXPECT_TRUE(list->getNextFreeNode(&out, 3, 1023, 100));
}

TEST_F(NodeListTest, StatusIsSetOnTheNodeWithTheSameNameAddressAndPort) {
    // The two records differ in nothing but the port, so a match on name and address alone would
    // change the first one.
    tree().write(kListRel, "Node 10.0.0.1:1,a,2\nNode 10.0.0.1:2,a,2\n");
    auto list = open();
    COMPUTER_ADDRESS node;
    copyToFixedText(node.inetAddress, sizeof node.inetAddress, "10.0.0.1");
    copyToFixedText(node.hostName, sizeof node.hostName, "a");
    node.port = 2;
    node.status = 4;
    ASSERT_TRUE(list->setStatusOfNode(&node));
    // Setting one status writes the whole list again, which is why the untouched first record also
    // appears with all its fields.
    EXPECT_EQ(tree().read(kListRel), "Node 10.0.0.1:1,a,2,,,,-1,-1,0,2\nNode 10.0.0.1:2,a,2,,,,-1,-1,4,2\n");

    // Host names are compared with regard to case, so A does not find a.
    copyToFixedText(node.hostName, sizeof node.hostName, "A");
    EXPECT_FALSE(list->setStatusOfNode(&node));
    EXPECT_EQ(count("Requested node A - 10.0.0.1 appears to have gone from list?"), 1);
}

TEST_F(NodeListTest, ReadOnlyListsNeverWrite) {
    // The node is in use in sub-cluster 1, so clearing that sub-cluster would change the file if
    // the read-only flag were ignored.
    const std::string text = "Node 10.0.0.4:1,d,8,,,,1,1,4\n";
    tree().write(kListRel, text);
    auto list = open(true);
    ASSERT_TRUE(list->valid);
    COMPUTER_ADDRESS out;
    EXPECT_FALSE(list->clearNodeListAtStartUp(1));
    EXPECT_FALSE(list->getNextFreeNode(&out, 1, 1, 100));
    EXPECT_EQ(tree().read(kListRel), text);
}

TEST_F(NodeListTest, SortOrders) {
    tree().write(kListRel,
                 "Node 10.0.0.1:1,a,1,,,,2,5,0\n"
                 "Node 10.0.0.2:1,b,1,,,,1,9,4\n"
                 "Node 10.0.0.3:1,c,1,,,,2,1,4\n"
                 "Node 10.0.0.4:1,d,1,,,,1,9,1\n");
    auto list = open();
    // Joins the one-letter host names, so that a single string shows the whole order.
    auto names = [&] {
        std::string text;
        for (int i = 0; i < list->numNodes; ++i) text += list->nodes[i]->hostName;
        return text;
    };
    // Status sorts downwards: b and c have 4, d has 1, a has 0.
    list->sortNodesBy(NODE_SORT_BY_STATUS);
    EXPECT_EQ(names(), "bcda");
    // Sub-cluster sorts upwards, 1 before 2. Within each the higher status comes first: b (4)
    // before d (1), then c (4) before a (0).
    list->sortNodesBy(NODE_SORT_BY_SUBCLUSTER);
    EXPECT_EQ(names(), "bdca");
    // Allocation sorts upwards: c has 1, a has 5, and d and b share 9.
    list->sortNodesBy(NODE_SORT_BY_ALLOCATION);
    EXPECT_EQ(names(), "cadb");
    // A sort key outside the enumeration must leave the order as it was.
    list->sortNodesBy(static_cast<NODE_SORT_BY>(7));
    EXPECT_EQ(names(), "cadb");
}

TEST_F(NodeListTest, ProcessesAndThreadsTakingFreeNodesAtOnceNeverShareOne) {
    const int kProcesses = 6;
    const int kThreads = 3;
    const int kTakes = 3;  // per thread
    // 6 * 3 * 3 = 54 takes. The file gets 56 nodes, so a correct run cannot run out and has
    // exactly two left over.
    const int kTaken = kProcesses * kThreads * kTakes;
    std::string text = "# shared list\n";
    for (int i = 0; i < kTaken + 2; ++i)
        text += "Node 10.0.1." + std::to_string(i) + ":7000,n" + std::to_string(i) + ",2\n";
    tree().write(kListRel, text);

    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = fork();
        if (pid == 0) {
            // Each process has its own mutex, shared by its threads. Between processes nothing is
            // shared but the file, so exclusion there has to come through the file itself.
            qv_mutex mutex;
            std::vector<std::thread> threads;
            bool ok[kThreads] = {};
            for (int t = 0; t < kThreads; ++t) {
                threads.emplace_back([&, t] {
                    qv_nodelist list(kList, false, "/h", "", OS_LINUX, mutex);
                    COMPUTER_ADDRESS out;
                    ok[t] = true;
                    // The allocation value is different for each take and runs from 0 to (5 * 3 +
                    // 2) * 3 + 2 = 53. The call stands before ok[t] in the condition, so an early
                    // failure does not skip the remaining takes.
                    for (int k = 0; k < kTakes; ++k)
                        ok[t] = list.getNextFreeNode(&out, 1, (p * kThreads + t) * kTakes + k, 1000) && ok[t];
                });
            }
            for (std::thread& thread : threads) thread.join();
            for (bool b : ok)
                if (!b) _exit(1);
            // Leaves without running the exit handlers and destructors that the child inherited
            // from the test program.
            _exit(0);
        }
        ASSERT_GT(pid, 0);
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    auto list = open(true);
    ASSERT_EQ(list->numNodes, kTaken + 2);
    std::set<int> allocations;
    int taken = 0;
    for (int i = 0; i < list->numNodes; ++i) {
        if (list->nodes[i]->status == 1) {
            ++taken;
            allocations.insert(list->nodes[i]->allocationValue);
            EXPECT_EQ(list->nodes[i]->subClusterNumber, 1);
        }
    }
    // If two takers had got the same node, the later record would have replaced the earlier one,
    // leaving fewer than 54 nodes taken and fewer distinct allocation values.
    EXPECT_EQ(taken, kTaken);
    EXPECT_EQ(allocations.size(), static_cast<size_t>(kTaken));
}

TEST_F(NodeListTest, ReadersWaitForARewriteInProgress) {
    for (bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly);
        tree().write(kListRel, "Node 10.0.0.1:1,a,2\n");
        // The child writes one byte here once half of its rewrite is in the file, so the parent
        // opens the list while the lock is held.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            const int fd = ::open(kList, O_RDWR);
            if (fd < 0 || lockFile(fd, 0, 2, true) != 0) _exit(1);
            // The text breaks off in the middle of the second record. A reader that ignored the
            // lock would see one node, or a second one without its name.
            const std::string first = "Node 10.0.0.1:1,a,2,,,,1,1,4,2\nNode 10.0.0.2:1,";
            const std::string rest = "b,2,,,,1,2,4,2\n";
            if (pwrite(fd, first.data(), first.size(), 0) != static_cast<ssize_t>(first.size())) _exit(1);
            if (write(ready[1], "x", 1) != 1) _exit(1);
            // Keeps the lock long enough for the parent to reach its own read and wait there.
            usleep(300 * 1000);
            if (pwrite(fd, rest.data(), rest.size(), static_cast<off_t>(first.size())) !=
                static_cast<ssize_t>(rest.size()))
                _exit(1);
            unlockFile(fd, 0, 2);
            _exit(0);
        }
        char c;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        auto list = open(readOnly);
        EXPECT_TRUE(list->valid);
        ASSERT_EQ(list->numNodes, 2);
        EXPECT_STREQ(list->nodes[1]->hostName, "b");
        EXPECT_EQ(list->nodes[1]->status, 4);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        close(ready[0]);
        close(ready[1]);
    }
}

}  // namespace
