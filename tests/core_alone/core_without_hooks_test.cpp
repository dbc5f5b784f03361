// The core services linked on their own, without the configuration model or
// the common runtime: the message layer and the file helpers must work with
// the defaults of their settings while nothing fills in the core table, and
// must use whatever table is installed. Linking this executable against the
// core library alone also proves that core needs nothing from above.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "core_hooks.h"
#include "error_messages.h"
#include "forked_child.h"
#include "qv_fileutil.h"
#include "scratch_tree.h"
#include "sherror.h"

namespace {

using qvtest::ChildResult;
using qvtest::runInChild;

class CoreAloneTest : public qvtest::ScratchTreeTest {
protected:
    std::string read(const char* rel) { return tree().read(rel); }
};

// A message of each kind of log goes to the default path of that log, and a
// message whose category mails or ends the process does so without a mail or
// shut-down hook.
TEST_F(CoreAloneTest, MessagesUseTheDefaultLogsWithoutHooks) {
    ChildResult r = runInChild([] {
        DisplayError(ERR_IN_CONFIGURATION_FILE_QUIET, 3, 10, "alone.cpp", "to the error log");
        DisplayError(297, 3, 11, "alone.cpp", "to the monitor log and the mail");
        DisplayError(191, 3, 12, "alone.cpp", "to the inter-process log");
        DisplayError(218, 3, 13, "alone.cpp", "terminating");
    });
    EXPECT_EQ(r.status, 218);
    const std::string errorLog = read("logs/errorlog.txt");
    EXPECT_NE(errorLog.find("   - to the error log\n\n"), std::string::npos) << errorLog;
    EXPECT_NE(errorLog.find("   - terminating\n\n"), std::string::npos) << errorLog;
    EXPECT_NE(read("logs/monitor.log").find(" - to the monitor log and the mail\n"), std::string::npos);
    EXPECT_NE(read("logs/IPC.log").find(" Job     3  alone 12 - to the inter-process log\n"), std::string::npos);
}

TEST_F(CoreAloneTest, SharedFilesGetTheDefaultRightsWithoutHooks) {
    tree().write("data/shared", "x");
    ASSERT_EQ(chmod(tree().path("data/shared").c_str(), 0600), 0);
    EXPECT_EQ(makeFileReadWriteForOthers("../data/shared", 1, 0, false), 0);
    struct stat st;
    ASSERT_EQ(stat(tree().path("data/shared").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
}

// What an installed table gives: the paths, the mail text and the shut-down
// before a terminating exit (the child prints what its hooks saw).
std::string g_root;

TEST_F(CoreAloneTest, InstalledHooksAreUsed) {
    g_root = tree().root();
    tree().write("data/shared", "x");
    ASSERT_EQ(chmod(tree().path("data/shared").c_str(), 0600), 0);
    ChildResult r = runInChild([] {
        kelvrida_internal::coreHooks hooks;
        hooks.errorLogFile = [] { return g_root + "/data/err.txt"; };
        hooks.monitorLogFile = [] { return g_root + "/data/mon.txt"; };
        hooks.ipcLogFile = [] { return g_root + "/data/ipc.txt"; };
        hooks.fileRights = [] {
            kelvrida_internal::sharedFileRights rights;
            rights.webUserGroup = -2;
            return rights;
        };
        hooks.mailToAdministrator = [](const char* text) {
            printf("MAIL {%s}\n", text);
            return 1;
        };
        hooks.shutDown = [](int job) {
            printf("SHUT DOWN %d\n", job);
            return 0;
        };
        kelvrida_internal::installCoreHooks(hooks);
        printf("RIGHTS %d\n", makeFileReadWriteForOthers("../data/shared", 1, 0, false));
        DisplayError(297, 5, 21, "hooked.cpp", "monitored");
        DisplayError(191, 5, 22, "hooked.cpp", "between processes");
        DisplayError(218, 5, 23, "hooked.cpp", "the end");
    });
    EXPECT_EQ(r.status, 218);
    EXPECT_NE(r.out.find("RIGHTS 0\n"), std::string::npos) << r.out;
    struct stat st;
    ASSERT_EQ(stat(tree().path("data/shared").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0660u);  // -2: nothing for other users
    EXPECT_NE(r.out.find("MAIL {Error [M0 297 - Job 5 - X  21:hooked] - "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nmonitored\n\n}\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("SHUT DOWN 5\n"), std::string::npos) << r.out;
    EXPECT_NE(read("data/err.txt").find("   - the end\n\n"), std::string::npos);
    EXPECT_NE(read("data/mon.txt").find(" - monitored\n"), std::string::npos);
    EXPECT_NE(read("data/ipc.txt").find(" - between processes\n"), std::string::npos);
    EXPECT_EQ(read("logs/errorlog.txt"), "");
}

}  // namespace
