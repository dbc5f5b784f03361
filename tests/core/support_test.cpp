// The test support itself: the scratch tree's working directory and the
// subprocess runner.
#include "scratch_tree.h"

#include <unistd.h>

using qvtest::ScratchTreeTest;

TEST_F(ScratchTreeTest, WorkingDirectoryIsBinOfTheTree) {
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    EXPECT_EQ(std::string(buf), tree().path("bin"));
    tree().write("config/x.txt", "abc");
    EXPECT_EQ(qvtest::readFile("../config/x.txt"), "abc");
}

TEST(RunProgram, CapturesOutputAndStatus) {
    auto r = qvtest::runProgram("/bin/sh", {"-c", "cat; echo err >&2; exit 3"}, {}, "hello");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "hello");
    EXPECT_EQ(r.err, "err\n");
}
