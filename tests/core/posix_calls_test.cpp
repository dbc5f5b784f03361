// The platform layer's table of C library calls: faults injected under it
// reach every step of a whole-file rewrite, which reports the failing step
// and leaves the old file whole and no temporary behind; interrupted calls
// and short transfers still give the exact bytes; a descriptor it hands out
// is never a standard stream's.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "file_replace.h"
#include "posix_faults.h"
#include "posix_io.h"
#include "scratch_tree.h"

namespace ki = kelvrida_internal;
using posix_faults::Call;
using posix_faults::Fault;
using posix_faults::Injected;
using posix_faults::Mode;

namespace {

using qvtest::namesIn;

const std::string kOld = "old contents\nsecond line\n";

// Gives the same 26,890 bytes on each call, so a test can rebuild the text to compare. A halved
// write cannot move it all in one call, which makes the short-transfer run go round the write
// loop.
std::string newContents() {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "new line " + std::to_string(i) + "\n";
    return text;
}

class ReplaceFaultTest : public qvtest::ScratchTreeTest {
protected:
    void SetUp() override {
        ScratchTreeTest::SetUp();
        tree().write("config/target.dat", kOld);
    }
    ki::ReplaceResult replace() { return ki::replaceFileWhole(tree().path("config/target.dat"), newContents()); }
    // The old file or the new one, whole, and nothing else in its folder.
    void expectOldOrNewAndNothingElse(bool replaced, const std::string& context) {
        EXPECT_EQ(tree().read("config/target.dat"), replaced ? newContents() : kOld) << context;
        // Comparing the whole listing catches a leftover temporary whatever its name.
        EXPECT_EQ(namesIn(tree().path("config")), std::vector<std::string>{"target.dat"}) << context;
    }
};

}  // namespace

TEST_F(ReplaceFaultTest, FailureAtEveryStepLeavesOldFileWholeOrNewFileWhole) {
    // One clean run counts the calls, then each becomes a fault of its own: two writes and one
    // fsync would give write #1, write #2 and fsync #1.
    const std::vector<Fault> steps = posix_faults::everyStepOf([&] { replace(); }, EIO);
    // An empty list would let the loop below pass without testing anything.
    ASSERT_GT(steps.size(), 5u);
    for (const Fault& fault : steps) {
        // The counting run and any earlier round that succeeded have put the new text here, so the
        // old one is restored first.
        tree().write("config/target.dat", kOld);
        ki::ReplaceResult result;
        {
            const Injected injected(fault);
            result = replace();
            // Must be read inside the scope, since the injection's destructor resets the count.
            // Zero would mean the rewrite never reached this step.
            ASSERT_EQ(injected.fired(), 1) << describe(fault);
        }
        // A rewrite may succeed despite the fault; then the new text must be there in full.
        expectOldOrNewAndNothingElse(result.ok, describe(fault));
        if (!result.ok) {
            EXPECT_EQ(result.error, EIO) << describe(fault);
        }
    }
}

TEST_F(ReplaceFaultTest, EachFailingStepIsNamedWithItsError) {
    struct Case {
        Fault fault;
        const char* step;
    };
    const Case cases[] = {
        {{Call::write, 1, ENOSPC}, "cannot write"},
        {{Call::write, 1, EFBIG}, "cannot write"},
        {{Call::fsync, 1, EIO}, "cannot flush"},
        {{Call::close, 1, EIO}, "cannot close"},
        {{Call::renameat, 1, EIO}, "cannot replace the file"},
        {{Call::renameat, 1, EACCES}, "cannot replace the file"},
    };
    for (const Case& c : cases) {
        tree().write("config/target.dat", kOld);
        ki::ReplaceResult result;
        {
            const Injected injected(c.fault);
            result = replace();
        }
        EXPECT_FALSE(result.ok) << describe(c.fault);
        EXPECT_STREQ(result.step, c.step) << describe(c.fault);
        EXPECT_EQ(result.error, c.fault.error) << describe(c.fault);
        expectOldOrNewAndNothingElse(false, describe(c.fault));
    }
}

TEST_F(ReplaceFaultTest, InterruptedCallsAndShortTransfersStillWriteTheExactBytes) {
    // With no call named, the mode applies to every kind. Interruptions hit the odd-numbered calls
    // of each kind, so a retry straight after one goes through.
    for (const Mode mode : {Mode::interruptEvery, Mode::shortTransfers}) {
        tree().write("config/target.dat", kOld);
        ki::ReplaceResult result;
        {
            const Injected injected(mode);
            result = replace();
            // Short transfers never raise the fired count, so the added 1 lets that mode pass; the
            // check bears on interruptions only.
            EXPECT_GT(injected.fired() + (mode == Mode::shortTransfers ? 1 : 0), 0);
        }
        // The first close also answers EINTR, after releasing the descriptor, and that must not
        // count as a failed rewrite.
        EXPECT_TRUE(result.ok) << static_cast<int>(mode);
        expectOldOrNewAndNothingElse(true, std::to_string(static_cast<int>(mode)));
    }
}

TEST_F(ReplaceFaultTest, ReadsGoOnThroughInterruptionsAndShortTransfers) {
    tree().write("config/big.dat", newContents());
    for (const Mode mode : {Mode::interruptEvery, Mode::shortTransfers}) {
        const Injected injected(mode);
        const ki::ScopedDescriptor fd(ki::openRetrying(tree().path("config/big.dat").c_str(), O_RDONLY));
        ASSERT_TRUE(fd.valid());
        std::string whole;
        ASSERT_TRUE(ki::readToEnd(fd.get(), whole));
        EXPECT_EQ(whole, newContents());
        std::string part(100, '\0');
        // The position is at the end of the file by now, so the offset alone decides what is read.
        // A request for 100 bytes moves 50 under short transfers, and the rest takes further
        // calls.
        EXPECT_EQ(ki::preadFull(fd.get(), &part[0], part.size(), 10), 100);
        EXPECT_EQ(part, newContents().substr(10, 100));
    }
}

TEST_F(ReplaceFaultTest, TheTableIsPutBackWhenAnInjectionEnds) {
    {
        const Injected injected(Mode::failNth, Call::write, 1, ENOSPC);
        EXPECT_NE(ki::posixCalls().write, ki::systemPosixCalls().write);
    }
    EXPECT_EQ(ki::posixCalls().write, ki::systemPosixCalls().write);
    // The injection swaps openat too, although only write was set to fail, so both entries are
    // checked.
    EXPECT_EQ(ki::posixCalls().openat, ki::systemPosixCalls().openat);
    EXPECT_TRUE(replace().ok);
}

// A process started with a standard stream closed gets that number back from
// the next open: the layer moves such a descriptor up, so that a write meant
// for the stream cannot land in the file.
TEST_F(ReplaceFaultTest, DescriptorsHandedOutAreNeverStandardStreams) {
    tree().write("config/plain.dat", "x");
    const int savedIn = ::dup(STDIN_FILENO);
    ASSERT_GE(savedIn, 0);
    ::close(STDIN_FILENO);
    ki::OpenExpectation read;
    const ki::OpenedFile opened = ki::openExpected(tree().path("config/plain.dat"), read);
    const int retrying = ki::openRetrying(tree().path("config/plain.dat").c_str(), O_RDONLY);
    // Kept in a variable and checked only after standard input is restored: a failed ASSERT
    // returns at once and would leave it closed for later tests. A result of -1 means number 0 is
    // free, so the original was closed after the move.
    const bool stdinStillClosed = ::fcntl(STDIN_FILENO, F_GETFD) == -1;
    const ki::ReplaceResult replaced = replace();
    const bool stdinClosedAfterReplace = ::fcntl(STDIN_FILENO, F_GETFD) == -1;
    ::dup2(savedIn, STDIN_FILENO);
    ::close(savedIn);

    ASSERT_TRUE(opened);
    EXPECT_GT(opened.fd, STDERR_FILENO);
    EXPECT_GT(retrying, STDERR_FILENO);
    // Close-on-exec belongs to the descriptor, not the open file, and a plain dup drops it; the
    // moved descriptor must still carry it.
    EXPECT_NE(::fcntl(opened.fd, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_TRUE(stdinStillClosed);
    EXPECT_TRUE(replaced.ok);
    EXPECT_TRUE(stdinClosedAfterReplace);
    ki::closeFile(opened.fd);
    ki::closeFile(retrying);
}
