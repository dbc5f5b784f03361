// The flat legacy cluster records, the cluster role file and the start-up of
// the runtime with its process-wide configuration objects.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CLUSTER_PARAMS.h"
#include "lib_startup.h"
#include "qv_clusterparams.h"
#include "qv_computeraddress.h"
#include "qv_datfile.h"
#include "sherror.h"
#include "qv_vornixoptions.h"
#include "process_state.h"
#include "scratch_tree.h"
#include "unprivileged_child.h"

using quelto_varnhal::qv_clusterparams;
using quelto_varnhal::qv_computeraddress;
using quelto_varnhal::qv_vornixoptions;

namespace {

using qvtest::namesIn;

// A Cluster section with every setting changed from its default.
std::unique_ptr<qv_clusterparams> configuredSection() {
    // The values differ from those in DefaultsOfBothRecords, so a setting that a copy leaves out
    // shows up as its default.
    auto section = std::make_unique<qv_clusterparams>();
    section->setEnabled(true);
    qv_computeraddress master;
    master.setHostName("master.example");
    master.setInetAddress("10.1.2.3");
    master.setPort(5009);
    section->setMasterComputer(&master);
    section->setDefaultNodeOS(quelto_varnhal::OS_LINUX);
    section->setDefaultNodeHomeDir("/srv/node");
    section->setDefaultPort(6001);
    section->setDefaultNodeHomeDirFromMaster("/mnt/node");
    section->setVornixNodeScript("start.sh");
    section->setVornixNodeRebootScript("reboot.sh");
    section->setIPCTimeout(25);
    section->setIPCLogging(2);
    section->setIPCLogfile("../logs/ipc-node.log");
    section->setCheckNodesAliveFreq(45);
    section->setSecsToWaitForNodeAtStartup(90);
    // The numbers 3 and 7 leave gaps on purpose: a copy that used the position in the list instead
    // of the sub-cluster number would fill entries 0 and 1.
    section->appendSubCluster(3, 8);
    section->appendSubCluster(7, 16);
    section->setThisSubClusterID(7);
    return section;
}

class ClusterParamsTest : public qvtest::ScratchTreeTest {
protected:
    // The records are large (over 700 KB); keep them off the stack.
    std::unique_ptr<CLUSTER_PARAMS> freshParams() {
        // Each test gets its own record on the heap, set to its defaults, so nothing carries over
        // through cluster_params.
        auto params = std::make_unique<CLUSTER_PARAMS>();
        params->defaultValues();
        return params;
    }
};

TEST_F(ClusterParamsTest, DefaultsOfBothRecords) {
    auto p = freshParams();
    EXPECT_EQ(0, p->enabled);
    EXPECT_EQ(CLUSTER_IAM_NONE, p->iam);
    EXPECT_EQ(0, p->numNodes);
    EXPECT_EQ(0, p->spare1);
    EXPECT_EQ(1, p->spare2);
    EXPECT_EQ(10, p->IPCTimeout);
    EXPECT_EQ(0, p->IPCLogging);
    EXPECT_STREQ("../logs/IPC.log", p->IPCLogfile);
    EXPECT_EQ(60, p->secsToWaitForNodeAtStartup);
    EXPECT_EQ(2, p->defaultNodeOS);
    EXPECT_EQ(5001, p->defaultPort);
    EXPECT_STREQ("/VornixNode", p->defaultNodeHomeDir);
    EXPECT_STREQ("", p->defaultNodeHomeDirFromMaster);
    EXPECT_EQ(30, p->checkNodesAliveFreq);
    EXPECT_STREQ("../config/nodelist.txt", p->nodeListFile);
    EXPECT_EQ(1, p->numSubClusters);
    for (int limit : p->subClusterMaxCPU) EXPECT_EQ(0, limit);

    // The master and the first and last node stand for the whole table; the last one shows that
    // the defaults reach its end.
    for (const COMPUTER_ADDRESS* a : {&p->masterComputer, &p->nodes[0], &p->nodes[MAX_CLUSTER_NODES - 1]}) {
        EXPECT_EQ(0, a->numProcessors);
        EXPECT_STREQ("127.0.0.1", a->inetAddress);
        EXPECT_STREQ("localhost", a->hostName);
        EXPECT_EQ(0, a->port);
        EXPECT_EQ(1, a->operatingSystem);
        EXPECT_STREQ("", a->homeDir);
        EXPECT_EQ(0, a->status);
    }
}

TEST_F(ClusterParamsTest, FlatRecordFromAClusterSection) {
    // Must exist before copyFrom, which takes the role from this file and not from the section.
    // The fresh record starts with CLUSTER_IAM_NONE, so the NODE expected below can only come from
    // the file.
    tree().write("config/iam.dat", "0");
    auto section = configuredSection();
    auto p = freshParams();
    // These four values have no source in the section. They are set so that the end of the test
    // can show that copyFrom leaves them alone.
    p->numNodes = 3;
    p->totalProcessors = 12;
    p->nodes[1].numProcessors = 4;
    p->spare1 = 9;
    ASSERT_TRUE(p->copyFrom(section.get()));

    EXPECT_EQ(1, p->enabled);
    EXPECT_EQ(CLUSTER_IAM_NODE, p->iam);  // read again from the role file
    EXPECT_STREQ("master.example", p->masterComputer.hostName);
    EXPECT_STREQ("10.1.2.3", p->masterComputer.inetAddress);
    EXPECT_EQ(5009, p->masterComputer.port);
    EXPECT_EQ(25, p->IPCTimeout);
    EXPECT_EQ(2, p->IPCLogging);
    EXPECT_STREQ("../logs/ipc-node.log", p->IPCLogfile);
    EXPECT_EQ(90, p->secsToWaitForNodeAtStartup);
    EXPECT_EQ(quelto_varnhal::OS_LINUX, p->defaultNodeOS);
    EXPECT_EQ(6001, p->defaultPort);
    EXPECT_STREQ("/srv/node", p->defaultNodeHomeDir);
    EXPECT_STREQ("/mnt/node", p->defaultNodeHomeDirFromMaster);
    EXPECT_EQ(45, p->checkNodesAliveFreq);
    EXPECT_STREQ("start.sh", p->vornixNodeScript);
    EXPECT_STREQ("reboot.sh", p->vornixNodeRebootScript);
    EXPECT_STREQ("../config/nodelist.txt", p->nodeListFile);
    EXPECT_EQ(7, p->thisSubClusterID);

    // Sub-clusters 3 and 7 get their limits, the other 48 are 0.
    EXPECT_EQ(2, p->numSubClusters);
    // The table is indexed by sub-cluster number, so the expected limit is 8 at index 3, 16 at
    // index 7 and 0 elsewhere.
    for (int id = 0; id < MAX_SUB_CLUSTERS; ++id)
        EXPECT_EQ(id == 3 ? 8 : id == 7 ? 16 : 0, p->subClusterMaxCPU[id]) << id;

    // The node table and its totals belong to the node list.
    EXPECT_EQ(3, p->numNodes);
    EXPECT_EQ(12, p->totalProcessors);
    EXPECT_EQ(4, p->nodes[1].numProcessors);
    EXPECT_EQ(9, p->spare1);
}

TEST_F(ClusterParamsTest, SubClusterNumbersOutsideTheTableAreNotCopied) {
    qv_clusterparams section;
    // 0 and 49 are the first and last index of the table, so both limits must arrive.
    section.appendSubCluster(0, 2);
    section.appendSubCluster(49, 5);
    section.appendSubCluster(60, 7);  // only a reader refuses it
    auto p = freshParams();
    p->copyFrom(&section);
    // The count is that of the section, 3, although only two limits fit the table. It therefore
    // cannot serve as the number of limits that were copied.
    EXPECT_EQ(3, p->numSubClusters);
    EXPECT_EQ(2, p->subClusterMaxCPU[0]);
    EXPECT_EQ(5, p->subClusterMaxCPU[49]);
}

TEST_F(ClusterParamsTest, TextsAreCutToTheirFields) {
    qv_clusterparams section;
    // Each text is longer than its field. The copy keeps what fits in front of the terminating
    // null: 255 of 400 characters for the log file, 99 of 150 for the host name and 19 of 25 for
    // the address.
    const std::string longPath(400, 'p');
    section.setIPCLogfile(longPath.c_str());
    qv_computeraddress master;
    master.setHostName(std::string(150, 'h').c_str());
    master.setInetAddress("1234567890123456789012345");
    section.setMasterComputer(&master);
    auto p = freshParams();
    p->copyFrom(&section);
    EXPECT_EQ(std::string(255, 'p'), p->IPCLogfile);
    EXPECT_EQ(std::string(99, 'h'), p->masterComputer.hostName);
    EXPECT_STREQ("1234567890123456789", p->masterComputer.inetAddress);
}

TEST_F(ClusterParamsTest, ComputerAddressCopies) {
    COMPUTER_ADDRESS a;
    // The fields set here are not part of a network address. Copying one in must put them back to
    // their defaults, or a reused record would keep the state of its former node.
    a.numProcessors = 8;
    a.operatingSystem = 6;
    a.status = 4;
    copyToFixedText(a.homeDir, sizeof a.homeDir, "/home/node");

    qv_computeraddress address;
    address.setHostName("node7");
    address.setInetAddress("192.0.2.7");
    // 70000 does not fit in 16 bits; 70000 - 65536 leaves 4464 in the record.
    address.setPort(70000);  // low 16 bits
    a.copyFrom(&address);
    EXPECT_STREQ("node7", a.hostName);
    EXPECT_STREQ("192.0.2.7", a.inetAddress);
    EXPECT_EQ(70000 & 0xffff, a.port);
    EXPECT_EQ(0, a.numProcessors);
    EXPECT_EQ(1, a.operatingSystem);
    EXPECT_EQ(0, a.status);
    EXPECT_STREQ("", a.homeDir);

    COMPUTER_ADDRESS b;
    // Set after the first copy, so that the copy from record to record has a value to carry over
    // that did not come from the address object.
    a.allocationValue = 17;
    b.copyFrom(&a);
    EXPECT_STREQ("node7", b.hostName);
    EXPECT_EQ(17, b.allocationValue);
    EXPECT_EQ(a.port, b.port);
}

class IamFileTest : public qvtest::ScratchTreeTest {};

TEST_F(IamFileTest, RoleFromTheRoleFile) {
    struct Case {
        const char* content;  // null: no file
        CLUSTER_IAM role;
    };
    // Only the number at the start counts: blanks before it and text after it are ignored. Other
    // numbers, text without a number, a number too large for its type, an empty file and a missing
    // file all give CLUSTER_IAM_NONE.
    const Case cases[] = {
        {"0", CLUSTER_IAM_NODE},          {"-1", CLUSTER_IAM_SECOND_ROLE}, {"  -1\n", CLUSTER_IAM_SECOND_ROLE},
        {"0 trailing", CLUSTER_IAM_NODE}, {"7", CLUSTER_IAM_NONE},         {"", CLUSTER_IAM_NONE},
        {"abc", CLUSTER_IAM_NONE},        {"-2", CLUSTER_IAM_NONE},        {"99999999999999999999", CLUSTER_IAM_NONE},
        {nullptr, CLUSTER_IAM_NONE},
    };
    for (const Case& c : cases) {
        ::unlink(tree().path("config/iam.dat").c_str());
        if (c.content) tree().write("config/iam.dat", c.content);
        // Starts as NODE, so the cases that expect NONE show that the function writes its result
        // even when it finds no usable role.
        CLUSTER_IAM role = CLUSTER_IAM_NODE;
        setIamParameter(role);
        EXPECT_EQ(c.role, role) << (c.content ? c.content : "(no file)");
    }
}

// A file that exists but cannot be read is treated differently from a missing one: the process
// ends, whereas a missing file just means CLUSTER_IAM_NONE.
TEST_F(IamFileTest, UnreadableRoleFileEndsTheProcessWithStatus12) {
    tree().write("config/iam.dat", "0");
    ::chmod(tree().path("config/iam.dat").c_str(), 0600);
    // The folders are opened so that the mode of the role file is the only thing that stops the
    // child.
    for (const char* dir : {"", "bin", "config", "logs"}) qvtest::openToEveryone(tree().path(dir));
    // The body returns 0 if setIamParameter comes back, so a 12 can only mean that the call itself
    // ended the process.
    const int code = qvtest::runUnprivileged([] {
        CLUSTER_IAM role = CLUSTER_IAM_NODE;
        setIamParameter(role);
        return 0;
    });
    // Here the child could not get into the scratch tree at all, which says nothing about the role
    // file, so the test is skipped and not failed.
    if (code == qvtest::kWorkingDirectoryUnreachable) GTEST_SKIP() << "scratch tree closed to other users";
    EXPECT_EQ(12, code);
}

TEST_F(IamFileTest, RewriteOnlyWhenTheRoleChanges) {
    struct Case {
        const char* before;  // null: no file
        int role;
        const char* after;
        bool rewritten;
    };
    // What the file says is compared as a number: "0" with a newline already means 0 and stays
    // byte for byte. "junk" stays for -2 but is replaced for 0, and a rewrite leaves only the
    // number, so "-1 old" becomes "5".
    const Case cases[] = {
        {nullptr, 0, "0", true},     {"0", 0, "0", false},   {"0\n", 0, "0\n", false}, {"0", -1, "-1", true},
        {"junk", -2, "junk", false}, {"junk", 0, "0", true}, {"-1 old", 5, "5", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before ? c.before : "(no file)");
        ::unlink(tree().path("config/iam.dat").c_str());
        if (c.before) tree().write("config/iam.dat", c.before);
        // Zeroed because stat fails, and fills nothing in, when the case starts without a file.
        struct stat before = {};
        ::stat(tree().path("config/iam.dat").c_str(), &before);
        updateIamDotDatFile(c.role);
        EXPECT_EQ(c.after, tree().read("config/iam.dat"));
        struct stat after = {};
        ASSERT_EQ(0, ::stat(tree().path("config/iam.dat").c_str(), &after));
        // A rewrite puts a new file in place of the old one, which shows as a different inode
        // number. Without an earlier file there is nothing to compare.
        if (c.before) EXPECT_EQ(c.rewritten, before.st_ino != after.st_ino);
    }
    // No temporary file is left in the folder.
    EXPECT_EQ(std::vector<std::string>{"iam.dat"}, namesIn(tree().path("config")));
}

// Because the file is replaced and not overwritten, its mode and group do not carry over by
// themselves. The new file has to be given both.
TEST_F(IamFileTest, RewriteKeepsModeAndGroup) {
    tree().write("config/iam.dat", "0");
    const std::string path = tree().path("config/iam.dat");
    ASSERT_EQ(0, ::chmod(path.c_str(), 0640));
    // A user ID of -1 tells chown to leave the owner alone and change only the group.
    ASSERT_EQ(0, ::chown(path.c_str(), static_cast<uid_t>(-1), qvtest::kUnprivilegedGid));
    updateIamDotDatFile(-1);
    EXPECT_EQ("-1", tree().read("config/iam.dat"));
    struct stat st;
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    // The mask drops the file type from st_mode and keeps the permission bits.
    EXPECT_EQ(0640u, st.st_mode & 07777);
    EXPECT_EQ(qvtest::kUnprivilegedGid, st.st_gid);
}

TEST_F(IamFileTest, FailedRewriteLeavesTheOldFile) {
    tree().write("config/iam.dat", "0");
    ::chmod(tree().path("config/iam.dat").c_str(), 0644);
    ::chmod(tree().path("config").c_str(), 0755);  // others cannot create the temporary file
    // "config" is left out of this list on purpose: the child can reach the folder and read the
    // role file, but cannot create a file beside it.
    for (const char* dir : {"", "bin", "logs"}) qvtest::openToEveryone(tree().path(dir));
    const int code = qvtest::runUnprivileged([] {
        updateIamDotDatFile(-1);
        return 0;
    });
    if (code == qvtest::kWorkingDirectoryUnreachable) GTEST_SKIP() << "scratch tree closed to other users";
    // The failed save is not fatal: updateIamDotDatFile returns and the child goes on to its own
    // return.
    EXPECT_EQ(0, code);
    EXPECT_EQ("0", tree().read("config/iam.dat"));
}

// Start-up and re-initialisation change the process-wide configuration
// objects; each test gives them back.
class LibStartupTest : public qvtest::ScratchTreeTest {
    // As a member it is built before the test body runs and destroyed after it, also when an
    // assertion ends the test early.
    qvtest::GlobalConfigGuard globals_;
};

TEST_F(LibStartupTest, StartUpResetsAndReinitRefreshesTheProcessWideObjects) {
    // Built before main with their defaults.
    EXPECT_EQ(5001, cluster_params.defaultPort);
    EXPECT_STREQ("/VornixNode", cluster_params.defaultNodeHomeDir);

    // Both objects are moved away from their defaults first, so the checks after initQueltoLib
    // show a real reset.
    Options.setErrorLogFile("../logs/changed.txt");
    clusterParams.setIPCTimeout(99);
    ASSERT_TRUE(initQueltoLib());
    // Compared with a newly built object and not with a fixed path, so the test still holds if the
    // default changes.
    EXPECT_EQ(qv_vornixoptions().getErrorLogFile(), Options.getErrorLogFile());
    EXPECT_EQ(10, clusterParams.getIPCTimeout());

    // Written before reinitOptionsAndParams because the role in the flat record comes from this
    // file. The section holds no role.
    tree().write("config/iam.dat", "-1");
    qv_vornixoptions options;
    options.setErrorLogFile("../logs/node-errors.txt");
    auto section = configuredSection();
    EXPECT_TRUE(reinitOptionsAndParams(&options, section.get()));
    EXPECT_EQ("../logs/node-errors.txt", Options.getErrorLogFile());
    EXPECT_EQ(25, clusterParams.getIPCTimeout());
    EXPECT_EQ(2, clusterParams.getNumberOfSubClusters());
    // From here on the flat record is checked: one call has to refresh both clusterParams and the
    // cluster_params derived from it.
    EXPECT_EQ(25, cluster_params.IPCTimeout);
    EXPECT_EQ(16, cluster_params.subClusterMaxCPU[7]);
    EXPECT_EQ(CLUSTER_IAM_SECOND_ROLE, cluster_params.iam);
    // The copies are the process's own: changing the source changes nothing.
    section->setIPCTimeout(3);
    EXPECT_EQ(25, clusterParams.getIPCTimeout());

    // Start-up resets the two sections; the flat record keeps its copy.
    initQueltoLib();
    EXPECT_EQ(10, clusterParams.getIPCTimeout());
    EXPECT_EQ(qv_vornixoptions().getErrorLogFile(), Options.getErrorLogFile());
    EXPECT_EQ(0, closeQueltoLib(-21));
}

// After start-up a file-size limit makes a save fail instead of killing the
// process by SIGXFSZ: the child lives on, and the role file stays as it was.
TEST_F(LibStartupTest, AFileSizeLimitFailsASaveWithoutEndingTheProcess) {
    tree().write("config/iam.dat", "0");
    // The limit and the start-up stay in the child, so the test process can still write its own
    // files afterwards.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Has to come before the save: without this start-up, going over the limit would end the
        // process by SIGXFSZ.
        initQueltoLib();
        // A limit of 0 bytes makes the first byte written to any regular file fail.
        struct rlimit none = {0, 0};
        // Status 2 keeps a limit that could not be set apart from a save that went wrong.
        if (::setrlimit(RLIMIT_FSIZE, &none) != 0) _exit(2);
        updateIamDotDatFile(-1);
        // _exit ends the child at once, without running the exit handlers and static destructors
        // it shares with the test process.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
    // A child ended by a signal has no exit status, so this is checked before WEXITSTATUS is read.
    // The signal number is needed only for the failure message.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ("0", tree().read("config/iam.dat"));
    // The temporary file of the failed save must be gone as well.
    EXPECT_EQ(std::vector<std::string>{"iam.dat"}, namesIn(tree().path("config")));
}

TEST_F(LibStartupTest, ReadConfigurationReachesTheMessageLayerAndTheFlatRecord) {
    tree().write("config/iam.dat", "0");
    tree().write("config/vornix.dat",
                 "Options\n"
                 "ErrorLogFile ../logs/from-config.txt\n"
                 "end\n"
                 "Cluster\n"
                 "Enabled 1\n"
                 "MasterComputerName srv,10.1.2.3:5001\n"
                 "SubClusterSet 3 4\n"
                 "SubClusterSet 7 ###THREADS###\n"
                 "IPCTimeout 20\n"
                 "DefaultNodeOS linux\n"
                 "end\n");
    // Start-up comes before the configuration is applied, because it resets Options and
    // clusterParams and would undo the values if called later.
    initQueltoLib();
    quelto_varnhal::qv_datfile config("../config/vornix.dat", 0, nullptr);
    config.read_file();
    // Stops here with the reader's own message, so that a parse error does not show up as a row of
    // wrong values below.
    ASSERT_TRUE(config.isValid()) << config.getLastErrorString();
    ASSERT_TRUE(reinitOptionsAndParams(config.getVornixOptions(), config.getClusterParams()));

    EXPECT_EQ(1, cluster_params.enabled);
    EXPECT_EQ(CLUSTER_IAM_NODE, cluster_params.iam);
    EXPECT_STREQ("srv", cluster_params.masterComputer.hostName);
    EXPECT_STREQ("10.1.2.3", cluster_params.masterComputer.inetAddress);
    EXPECT_EQ(5001, cluster_params.masterComputer.port);
    EXPECT_EQ(20, cluster_params.IPCTimeout);
    EXPECT_EQ(quelto_varnhal::OS_LINUX, cluster_params.defaultNodeOS);
    EXPECT_EQ(2, cluster_params.numSubClusters);
    EXPECT_EQ(4, cluster_params.subClusterMaxCPU[3]);
    // Sub-cluster 7 has a word where sub-cluster 3 has a number, and its limit arrives as 1.
    EXPECT_EQ(1, cluster_params.subClusterMaxCPU[7]);
    EXPECT_EQ(0, cluster_params.subClusterMaxCPU[0]);

    // The message layer now logs where the configuration says.
    ShowError(ERR_FAILED_TO_CLOSE_FILE, -1, __LINE__, __FILE__, "somefile");
    // The path is taken from Options when the message is written, so finding the text here shows
    // that the new setting reached the message layer.
    EXPECT_NE(std::string::npos, tree().read("logs/from-config.txt").find("Failed to close file somefile"));
    // Nothing may have gone to the default log on the way, neither during start-up nor while the
    // file was read.
    EXPECT_FALSE(tree().exists("logs/errorlog.txt"));
}

// The process-wide record is laid out with its defaults before main, and a
// used node record goes back to them: both equal, byte for byte, a record
// given its defaults by defaultValues.
TEST_F(ClusterParamsTest, ProcessWideRecordStartsWithTheDefaultsAndNodesReturnToThem) {
    auto fresh = freshParams();
    // A comparison of raw bytes also covers padding and the rest of each text field behind its
    // null, which a comparison field by field would miss.
    EXPECT_EQ(0, std::memcmp(&cluster_params, fresh.get(), sizeof cluster_params));

    auto used = freshParams();
    qv_computeraddress address;
    // Longer than the default "localhost", so a reset that wrote only the short text and its null
    // would leave the end of this name behind and fail the comparison.
    address.setHostName("node-with-a-long-host-name.example");
    address.setInetAddress("192.0.2.200");
    used->nodes[5].copyFrom(&address);
    used->nodes[5].numProcessors = 8;
    used->nodes[5].status = 4;
    copyToFixedText(used->nodes[5].homeDir, sizeof used->nodes[5].homeDir, "/srv/node");
    // The master gets the same used values, so the reset is tested on both the node table and the
    // single record.
    used->masterComputer.copyFrom(&used->nodes[5]);
    used->defaultValues();
    EXPECT_EQ(0, std::memcmp(used.get(), fresh.get(), sizeof *fresh));
}

}  // namespace
