// Folder listings, path resolution and stream reads of the platform layer
// under injected faults: a listing that cannot be read ends the scan with
// the reason in errno (not as an empty folder would), a failing close still
// releases the descriptor, a path that cannot be resolved gives no path, and
// an interrupted stream read is taken up again.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <string>
#include <vector>

#include "posix_calls.h"
#include "posix_io.h"
#include "qv_fileutil.h"
#include "qv_fileutilities.h"
#include "scratch_tree.h"

namespace ki = kelvrida_internal;

namespace {

// The entries swapped here.
enum class Entry { readdir, closedir, realpath, fread, fgets };

// One fault at a time: the n-th call of one entry fails with `error`.
struct FaultState {
    Entry entry = Entry::readdir;
    int nth = 0;
    int error = 0;
    int seen = 0;
};

FaultState& fault() {
    static FaultState s;
    return s;
}

bool failsNow(Entry entry) {
    if (entry != fault().entry || ++fault().seen != fault().nth) return false;
    errno = fault().error;
    return true;
}

struct dirent* failingReaddir(DIR* listing) {
    return failsNow(Entry::readdir) ? nullptr : ki::systemPosixCalls().readdir(listing);
}

// Linux releases the listing and its descriptor whatever closedir answers.
int failingClosedir(DIR* listing) {
    const bool fails = failsNow(Entry::closedir);
    const int rc = ki::systemPosixCalls().closedir(listing);
    if (!fails) return rc;
    errno = fault().error;
    return -1;
}

char* failingRealpath(const char* path, char* resolved) {
    return failsNow(Entry::realpath) ? nullptr : ki::systemPosixCalls().realpath(path, resolved);
}

// The failing call reads half of what it is asked first, as a read that a
// signal cuts short does; the error then says why it stopped.
size_t failingFread(void* buffer, size_t size, size_t count, FILE* stream) {
    if (!failsNow(Entry::fread)) return ki::systemPosixCalls().fread(buffer, size, count, stream);
    const size_t got = ki::systemPosixCalls().fread(buffer, size, count / 2, stream);
    errno = fault().error;
    return got;
}

// The failing call reads nothing, as a read that a signal interrupts
// before any character came.
char* failingFgets(char* line, int size, FILE* stream) {
    return failsNow(Entry::fgets) ? nullptr : ki::systemPosixCalls().fgets(line, size, stream);
}

// Swaps the entries for one scope, with a fault at call `nth` of `entry`
// (0: none).
class Injected {
public:
    Injected(Entry entry, int nth, int error) {
        fault() = FaultState{entry, nth, error, 0};
        ki::PosixCalls& t = guard_.calls();
        t.readdir = failingReaddir;
        t.closedir = failingClosedir;
        t.realpath = failingRealpath;
        t.fread = failingFread;
        t.fgets = failingFgets;
    }
    ~Injected() { fault() = FaultState(); }
    Injected(const Injected&) = delete;
    Injected& operator=(const Injected&) = delete;

private:
    ki::ScopedPosixCalls guard_;
};

int openDescriptors() { return static_cast<int>(qvtest::namesIn("/proc/self/fd").size()); }

class ListingFaultTest : public qvtest::ScratchTreeTest {
protected:
    void SetUp() override {
        ScratchTreeTest::SetUp();
        for (const char* name : {"a.txt", "b.txt", "c.dat"}) tree().write(std::string("data/") + name, "x");
        folder_ = tree().path("data");
    }
    std::string folder_;
};

// With "*" every entry matches, "." and ".." too, so a failure at read n
// comes after exactly n - 1 names; five entries in all.
struct ReadCase {
    int nth;
    int error;
    int names;
    int errnoAtEnd;
};

const ReadCase kReadCases[] = {
    {0, 0, 5, 0},            // no fault: every entry, then the end (errno 0)
    {1, EIO, 0, EIO},        // the first read fails: no name, the reason kept
    {3, EIO, 2, EIO},        // a failure half-way stops the scan there
    {6, ENOENT, 5, ENOENT},  // a failure in place of the end is not the end
};

TEST_F(ListingFaultTest, ScanThatCannotReadTheFolderStopsWithTheReason) {
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE("fault at read " + std::to_string(c.nth));
        const Injected injected(Entry::readdir, c.nth, c.error);
        QUELTO_FIND_DATA state;
        int counter = 0;
        const char* name = nullptr;
        int names = 0;
        for (int rc = queltoFindFirst((folder_ + "/*").c_str(), &state, &counter, 0, &name); rc == 0;
             rc = queltoFindNext(&state, &counter, &name))
            ++names;
        const int errnoAtEnd = errno;
        queltoFindClose(&state);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(errnoAtEnd, c.errnoAtEnd);
        EXPECT_EQ(counter, c.names + 1);
    }
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE("listing object, fault at read " + std::to_string(c.nth));
        const Injected injected(Entry::readdir, c.nth, c.error);
        quelto_varnhal::qv_fileutilities listing;
        ASSERT_TRUE(listing.findOpen(folder_, "*"));
        std::string name;
        int names = 0;
        while (listing.findNext(name)) ++names;
        listing.findClose();
        EXPECT_EQ(names, c.names);
    }
}

TEST_F(ListingFaultTest, FailingCloseStillReleasesTheListingOnce) {
    const int before = openDescriptors();
    {
        const Injected injected(Entry::closedir, 1, EIO);
        quelto_varnhal::qv_fileutilities listing;
        ASSERT_TRUE(listing.findOpen(folder_, "*.txt"));
        std::string name;
        ASSERT_TRUE(listing.findNext(name));
        listing.findClose();
        EXPECT_FALSE(listing.findNext(name));
        listing.findClose();  // nothing left to close a second time
    }
    {
        const Injected injected(Entry::closedir, 1, EIO);
        QUELTO_FIND_DATA state;
        int counter = 0;
        const char* name = nullptr;
        ASSERT_EQ(queltoFindFirst((folder_ + "/*.dat").c_str(), &state, &counter, 0, &name), 0);
        EXPECT_STREQ(name, "c.dat");
        queltoFindClose(&state);
        EXPECT_EQ(state.dir, nullptr);
        EXPECT_EQ(queltoFindNext(&state, &counter, &name), 1);
        queltoFindClose(&state);
    }
    EXPECT_EQ(openDescriptors(), before);
    const Injected injected(Entry::closedir, 1, EINTR);
    EXPECT_TRUE(ki::closeFolderListing(ki::openFolderListing(folder_)));
    EXPECT_EQ(openDescriptors(), before);
}

TEST_F(ListingFaultTest, PathThatCannotBeResolvedGivesNoPath) {
    const std::string file = folder_ + "/a.txt";
    char output[4096];
    {
        const Injected injected(Entry::realpath, 0, 0);
        ASSERT_NE(getFullPath(output, file.c_str(), sizeof output), nullptr);
        std::string expected;
        ASSERT_TRUE(ki::resolvePath(folder_, expected));
        EXPECT_EQ(std::string(output), expected);
    }
    for (const int error : {EACCES, ELOOP, ENOENT}) {
        const Injected injected(Entry::realpath, 1, error);
        std::string resolved = "unchanged";
        EXPECT_FALSE(ki::resolvePath(folder_, resolved));
        EXPECT_EQ(errno, error);
        EXPECT_EQ(resolved, "unchanged");
    }
    const Injected injected(Entry::realpath, 1, EACCES);
    errno = 0;
    EXPECT_EQ(getFullPath(output, file.c_str(), sizeof output), nullptr);
    EXPECT_EQ(errno, EACCES);
}

TEST_F(ListingFaultTest, InterruptedStreamReadIsTakenUpAgain) {
    std::string text;
    for (int i = 0; i < 500; ++i) text += "line " + std::to_string(i) + "\n";
    tree().write("data/long.txt", text);
    struct Case {
        int nth;
        int error;
        size_t expected;  // bytes answered
    };
    const size_t asked = text.size() + 10;
    const Case cases[] = {
        {0, 0, text.size()},      // no fault
        {1, EINTR, text.size()},  // cut short by a signal, then taken up
        {1, EIO, asked / 2},      // a failure answers what came before it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("fault errno " + std::to_string(c.error));
        FILE* stream = ki::openReadStream(tree().path("data/long.txt"));
        ASSERT_NE(stream, nullptr);
        std::string buffer(asked, '\0');
        size_t got = 0;
        {
            const Injected injected(Entry::fread, c.nth, c.error);
            got = ki::readFromStream(stream, &buffer[0], buffer.size());
            if (c.error == EIO) {
                EXPECT_EQ(errno, EIO);
            }
        }
        EXPECT_TRUE(ki::closeStream(stream));
        ASSERT_EQ(got, c.expected);
        EXPECT_EQ(buffer.substr(0, got), text.substr(0, got));
    }
}

TEST_F(ListingFaultTest, InterruptedLineReadIsTakenUpAgain) {
    tree().write("data/lines.txt", "first\nsecond\n");
    struct Case {
        int nth;
        int error;
        std::vector<std::string> lines;  // the lines read before the end or the failure
        int errnoAtEnd;
    };
    const Case cases[] = {
        {0, 0, {"first\n", "second\n"}, 0},
        {1, EINTR, {"first\n", "second\n"}, 0},  // interrupted, then taken up
        {2, EIO, {"first\n"}, EIO},              // a failure ends the reading with its reason
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("fault errno " + std::to_string(c.error));
        FILE* stream = ki::openReadStream(tree().path("data/lines.txt"));
        ASSERT_NE(stream, nullptr);
        std::vector<std::string> lines;
        int errnoAtEnd = 0;
        {
            const Injected injected(Entry::fgets, c.nth, c.error);
            char line[64];
            while (ki::readLineFromStream(stream, line, sizeof line) != nullptr) lines.push_back(line);
            errnoAtEnd = errno;
        }
        EXPECT_TRUE(ki::closeStream(stream));
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(errnoAtEnd, c.errnoAtEnd);
    }
}

}  // namespace
