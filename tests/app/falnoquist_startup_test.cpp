// What qv-falnoquist maps at start and where its session checks come from:
// the program links neither the XML library nor libcurl nor libcrypto, its
// session look-up is a module found next to the program, and without that
// module an installed access control refuses every request it guards.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "scratch_tree.h"
#include "task_tree.h"

namespace {

const std::string kUnknownTask = "176543210099";  // a task of 2025-12-11 that no file holds

class FalnoquistStartupTest : public qvtest::ScratchTreeTest {
protected:
    void SetUp() override {
        ScratchTreeTest::SetUp();
        qvtest::writeTaskConfig(tree());
        ::mkdir(tree().path("data/20251211").c_str(), 0777);
    }

    // A copy of the built program in the tree's bin/ folder, without the
    // access module beside it.
    std::string programWithoutModule() {
        const std::string copy = tree().path("bin/qv-falnoquist");
        std::ifstream in(qvtest::builtProgram("qv-falnoquist"), std::ios::binary);
        std::ofstream out(copy, std::ios::binary);
        out << in.rdbuf();
        out.close();
        EXPECT_TRUE(in && out) << "cannot copy the program";
        EXPECT_EQ(::chmod(copy.c_str(), 0755), 0);
        return copy;
    }
};

// The dynamic loader's list of the objects the program maps at start.
TEST(FalnoquistLinkTest, MapsNoLibraryThatOnlyTheSessionChecksNeed) {
    const qvtest::RunResult r =
        qvtest::runProgram(qvtest::builtProgram("qv-falnoquist"), {}, {{"LD_TRACE_LOADED_OBJECTS", "1"}});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_NE(r.out.find("libc.so"), std::string::npos) << r.out;
    for (const char* library : {"libxerces", "libicu", "libcurl", "libcrypto", "libssl"})
        EXPECT_EQ(r.out.find(library), std::string::npos) << library << " is mapped at start:\n" << r.out;
}

TEST_F(FalnoquistStartupTest, CommandsWithoutAccessControlNeedNoModule) {
    const std::string copy = programWithoutModule();
    const std::vector<std::vector<std::string>> commands = {
        {"--status", "--taskID", kUnknownTask},
        {"--result_file_ini", "--taskID", kUnknownTask, "--sessionID", "any"},
        {"--pause_job", "--taskID", kUnknownTask},
    };
    for (const std::vector<std::string>& args : commands) {
        SCOPED_TRACE(args[0]);
        const qvtest::RunResult built = qvtest::runProgram(qvtest::builtProgram("qv-falnoquist"), args);
        const qvtest::RunResult copied = qvtest::runProgram(copy, args);
        EXPECT_EQ(copied.out, built.out);
        EXPECT_EQ(copied.status, built.status);
        EXPECT_EQ(copied.err, "");
    }
    const qvtest::RunResult version = qvtest::runProgram(copy, {"--version"});
    EXPECT_EQ(version.out, copy + " - Version 2.1.0\n");
}

// With access control installed but security switched off, the module lets
// every request through; without the module nothing is granted.
TEST_F(FalnoquistStartupTest, InstalledAccessControlWithoutItsModuleRefuses) {
    tree().write("cgi/login.pl", "#!/usr/bin/perl\n");
    const std::string copy = programWithoutModule();
    struct Case {
        std::vector<std::string> args;
        std::string grantedOut;
    } cases[] = {
        {{"--result_file_ini", "--taskID", kUnknownTask, "--sessionID", "any"}, "unknown_id\n"},
        {{"--results", "--taskID", kUnknownTask}, "unknown_id\n"},
        {{"--kill_job", "--taskID", kUnknownTask}, "unknown_id\n"},
        {{"--set_to_queued", "--taskID", kUnknownTask}, "unknown_id\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const qvtest::RunResult granted = qvtest::runProgram(qvtest::builtProgram("qv-falnoquist"), c.args);
        EXPECT_EQ(granted.out, c.grantedOut);
        EXPECT_EQ(granted.status, 0);
        const qvtest::RunResult refused = qvtest::runProgram(copy, c.args);
        EXPECT_EQ(refused.out, "falnoquist-error=11\n");
        EXPECT_EQ(refused.status, 11);
        EXPECT_NE(refused.err.find("qv-falnoquist-access.so"), std::string::npos) << refused.err;
    }
    // Commands that need no session still answer.
    const qvtest::RunResult status = qvtest::runProgram(copy, {"--status", "--taskID", kUnknownTask});
    EXPECT_EQ(status.out, "unknown_id\n");
    EXPECT_EQ(status.status, 0);
}

}  // namespace
