// Memory-mapped files: whole and windowed mappings, copies, locking in this
// process, and residency through the real qv-lockmem helper.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "posix_calls.h"
#include "qv_fileutil.h"
#include "qv_mmapfile.h"
#include "scratch_tree.h"
#include "unprivileged_child.h"

using quelto_varnhal::qv_mmapfile;

namespace {

const long long kMiB = 1024LL * 1024LL;

// A file whose byte i is (i * 7 + i / 251) & 0xff, so every offset is
// recognisable.
std::string patternBytes(size_t n) {
    // The second term tells pages apart. i * 7 alone repeats every 256 bytes and would give 0 at
    // offset 0 and at offset 4096; with i / 251 added, offset 4096 gives 16. A window mapped at
    // the wrong page is therefore noticed.
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return s;
}

// The byte that patternBytes puts at offset i; the two formulas have to stay the same.
char patternAt(size_t i) { return static_cast<char>((i * 7 + i / 251) & 0xff); }

// Extends an empty file to its length without writing data, so even a 1 GiB file takes next to no
// disk space and reads as zeros. A failed assertion here ends only this function, not the test
// that called it.
void makeSparseFile(const std::string& path, long long length) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(0, ::ftruncate(fd, length));
    ::close(fd);
}

// Reads a line such as "VmLck:  192 kB" and gives 192: atol skips the blanks and stops at the
// unit. The field is passed with its colon. The result is -1 when the process has gone or the
// field is absent.
long procStatusKiB(pid_t pid, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, std::strlen(field), field) == 0) return std::atol(line.c_str() + std::strlen(field));
    }
    return -1;
}

// The state letter follows the program name, which is in parentheses and may itself hold blanks or
// parentheses. The search therefore goes back from the end to the last ")", and the letter is two
// places after it. A process that has gone gives '\0'.
char procState(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close = all.rfind(')');
    return close == std::string::npos || close + 2 >= all.size() ? '\0' : all[close + 2];
}

// args is the whole command line: the program, then -f, -s, -l and -o, each followed by its value.
// The chunk's start is therefore at index 4, its length at 6 and its record number at 8.
struct HelperProcess {
    pid_t pid;
    std::vector<std::string> args;
};

// Empty when the link cannot be read, as for a process that has just ended, and so unequal to a
// real working directory.
std::string procCwd(pid_t pid) {
    char buffer[4096];
    ssize_t n = ::readlink(("/proc/" + std::to_string(pid) + "/cwd").c_str(), buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// Running helper processes (zombies left out) started in this test's working
// directory whose "-f" argument is `file`.
std::vector<HelperProcess> findHelpers(const std::string& file) {
    // File arguments are relative, so another test tree may have a helper with the very same
    // "../data/..." argument. The working directory tells them apart.
    char cwd[4096];
    const std::string here = ::getcwd(cwd, sizeof cwd) ? cwd : "";
    std::vector<HelperProcess> found;
    DIR* proc = ::opendir("/proc");
    if (!proc) return found;
    while (struct dirent* e = ::readdir(proc)) {
        // Entries of /proc that are not processes have no leading number and give 0, which the
        // next line skips.
        const pid_t pid = static_cast<pid_t>(std::atol(e->d_name));
        if (pid <= 0) continue;
        std::ifstream in(std::string("/proc/") + e->d_name + "/cmdline");
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::string> args;
        std::stringstream ss(all);
        std::string word;
        while (std::getline(ss, word, '\0')) args.push_back(word);
        // A process may end while it is being looked at. Its command line then reads as empty and
        // it fails the size test.
        if (args.size() == 9 && args[0] == qv_mmapfile::lockHelperProgram_ && args[2] == file &&
            procState(pid) != 'Z' && procCwd(pid) == here)
            found.push_back({pid, args});
    }
    ::closedir(proc);
    return found;
}

// The two parts of a record that the tests check: the byte at its start and the int four bytes in.
struct LockRecord {
    int active;
    int status;
};

// Takes a snapshot of 12-byte records: 48 bytes give those at 0, 12, 24 and 36, and an incomplete
// one at the end is left out. When base is a shared mapping of the record file, calling this again
// shows what has changed since.
std::vector<LockRecord> recordsIn(const char* base, size_t length) {
    std::vector<LockRecord> records;
    for (size_t at = 0; at + 12 <= length; at += 12) {
        int status;
        std::memcpy(&status, base + at + 4, sizeof status);
        records.push_back({static_cast<unsigned char>(base[at]), status});
    }
    return records;
}

class MmapFileTest : public qvtest::ScratchTreeTest {
protected:
    // The tests run in the tree's bin folder, so data files are reached through its parent.
    std::string dataFile(const std::string& name) { return "../data/" + name; }

    // Puts a program under the helper's name into the tree's bin folder.
    void installHelper(const std::string& program) {
        // The link has the helper's name whatever program it leads to, so a recorder can take the
        // place of the real helper.
        ASSERT_EQ(0, ::symlink(qvtest::builtProgram(program).c_str(), "qv-lockmem"));
    }

    std::string errorLog() { return tree().read("logs/errorlog.txt"); }
};

TEST_F(MmapFileTest, FlagsZeroMapsTheWholeFileShared) {
    const std::string content = patternBytes(10000);
    tree().write("data/whole.dat", content);
    qv_mmapfile map;
    // Starts at -1 so that the 0 checked below must have been stored by the call.
    int error = -1;
    ASSERT_TRUE(map.memoryMapFile(dataFile("whole.dat").c_str(), true, &error, 0, 77, 0, true));
    EXPECT_EQ(0, error);
    EXPECT_TRUE(map.isWholeFileMapped());
    EXPECT_EQ(10000u, map.getWindowLength());
    char* base = map.getBase();
    ASSERT_NE(nullptr, base);
    // The first byte, both sides of the first page boundary and the last byte of the file.
    for (long long offset : {0LL, 1LL, 4095LL, 4096LL, 9999LL}) {
        EXPECT_EQ(base + offset, map.mmapFileAtOffset(offset, 1));
        EXPECT_EQ(patternAt(static_cast<size_t>(offset)), *map.mmapFileAtOffset(offset, 1));
    }
    map.closeMemoryMapFile();
    EXPECT_EQ(nullptr, map.getBase());
    EXPECT_EQ(-1, map.getDescriptor());
}

TEST_F(MmapFileTest, WindowMovesOnlyWhenTheRangeLeavesIt) {
    if (::sysconf(_SC_PAGESIZE) != 4096) GTEST_SKIP() << "the table assumes 4096-byte pages";
    tree().write("data/window.dat", patternBytes(20000));
    qv_mmapfile map;
    int error = -1;
    ASSERT_TRUE(
        map.memoryMapFile(dataFile("window.dat").c_str(), true, &error, qv_mmapfile::MMAP_WINDOWED, -1, 4096, true));
    // Opening with windows maps nothing yet; the first requested range does.
    EXPECT_EQ(nullptr, map.getBase());
    EXPECT_EQ(8192u, map.getWindowSize());

    struct Case {
        long long offset;
        size_t length;
        long long windowOffset;
        size_t windowLength;
        bool remapped;
    };
    // The rows depend on their order, since each starts with the window the previous one left. A
    // new window begins at the page holding the offset and covers the distance from there plus the
    // window size, or plus the requested length if that is larger. For 10000 this is 8192 and 1808
    // + 8192 = 10000 bytes; for offset 100 with 9000 bytes it is 0 and 9100. At 18000 the file's
    // end leaves 20000 - 16384 = 3616.
    const Case cases[] = {
        {10000, 100, 8192, 10000, true},    // window of 8192 + 1808 from 8192
        {12000, 50, 8192, 10000, false},    // inside: same window
        {8192, 10000, 8192, 10000, false},  // exactly the window
        {18000, 500, 16384, 3616, true},    // cut at the end of the file
        {100, 9000, 0, 9100, true},         // longer than the window size
        {0, 1, 0, 9100, false},
    };
    char* previousBase = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        char* p = map.mmapFileAtOffset(c.offset, c.length);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(c.windowOffset, map.getWindowOffset());
        EXPECT_EQ(c.windowLength, map.getWindowLength());
        EXPECT_EQ(map.getBase() + (c.offset - c.windowOffset), p);
        // Only an unmoved window is tied to its old address. A new mapping may be placed at the
        // same address as the one before, so a change cannot be demanded.
        if (!c.remapped) {
            EXPECT_EQ(previousBase, map.getBase());
        }
        EXPECT_EQ(patternAt(static_cast<size_t>(c.offset)), *p);
        // The last byte shows that the window covers the whole range and not just its start.
        EXPECT_EQ(patternAt(static_cast<size_t>(c.offset + c.length - 1)), p[c.length - 1]);
        previousBase = map.getBase();
    }
}

TEST_F(MmapFileTest, WindowStopsAtTheEndOfAFileThatShrank) {
    if (::sysconf(_SC_PAGESIZE) != 4096) GTEST_SKIP() << "the table assumes 4096-byte pages";
    tree().write("data/shrinking.dat", patternBytes(20000));
    qv_mmapfile map;
    int error = -1;
    ASSERT_TRUE(
        map.memoryMapFile(dataFile("shrinking.dat").c_str(), true, &error, qv_mmapfile::MMAP_DEFER, -1, 4096, true));
    // The file is cut after it was opened and before any window exists, so a length remembered
    // from the opening is out of date when the first window is made.
    ASSERT_EQ(0, ::truncate(tree().path("data/shrinking.dat").c_str(), 10000));
    // A window that would have run past the new end is cut at it: every page
    // of it can be read.
    char* p = map.mmapFileAtOffset(8200, 100);
    // The window starts at 8192, and with its full size it would end at 16392. Reading a page that
    // lies wholly beyond the end of the file raises SIGBUS, so it has to stop at 10000, which
    // leaves 1808 bytes.
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(8192, map.getWindowOffset());
    EXPECT_EQ(10000u - 8192u, map.getWindowLength());
    EXPECT_EQ(patternAt(9999), map.getBase()[map.getWindowLength() - 1]);
    // Wholly past the end: no mapping at all.
    EXPECT_EQ(nullptr, map.mmapFileAtOffset(16384, 100));
}

TEST_F(MmapFileTest, DeferredMappingMapsWindowsOnDemand) {
    tree().write("data/deferred.dat", patternBytes(50000));
    qv_mmapfile map;
    int error = -1;
    ASSERT_TRUE(
        map.memoryMapFile(dataFile("deferred.dat").c_str(), true, &error, qv_mmapfile::MMAP_DEFER, -1, 1000, true));
    EXPECT_FALSE(map.isWholeFileMapped());
    EXPECT_EQ(nullptr, map.getBase());
    // The range is twice as long as the window size asked for, and the comparison below checks all
    // of it.
    char* p = map.mmapFileAtOffset(40000, 2000);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0, std::memcmp(p, patternBytes(42000).data() + 40000, 2000));
}

TEST_F(MmapFileTest, MissingFileGivesError47AndReportsOnlyWhenAsked) {
    qv_mmapfile quiet;
    int error = 0;
    EXPECT_FALSE(quiet.memoryMapFile(dataFile("missing.dat").c_str(), true, &error, 0, -1, 0, false));
    // The error number is returned even in the quiet case; the last argument decides only whether
    // the message is logged. The quiet call comes first so that the log can be checked before the
    // loud one writes to it.
    EXPECT_EQ(47, error);
    EXPECT_FALSE(quiet.isValid());
    EXPECT_EQ(std::string::npos, errorLog().find("M00047"));

    qv_mmapfile loud;
    EXPECT_FALSE(loud.memoryMapFile(dataFile("missing.dat").c_str(), true, &error, 0, -1, 0, true));
    EXPECT_EQ(47, error);
    EXPECT_NE(std::string::npos, errorLog().find("M00047"));
    EXPECT_NE(std::string::npos, errorLog().find("missing.dat"));
}

TEST_F(MmapFileTest, EmptyFileCannotBeMappedWhole) {
    tree().write("data/empty.dat", "");
    qv_mmapfile map;
    int error = 0;
    EXPECT_FALSE(map.memoryMapFile(dataFile("empty.dat").c_str(), true, &error, 0, -1, 0, true));
    // The file opens, but a mapping of length 0 is refused by mmap, hence a different number than
    // for a file that cannot be opened.
    EXPECT_EQ(48, error);
    EXPECT_EQ(nullptr, map.mmapFileAtOffset(0, 1));
}

TEST_F(MmapFileTest, CopyOfWholeMappingHasItsOwnViewAndOutlivesTheOriginal) {
    tree().write("data/shared.dat", patternBytes(9000));
    // Kept on the heap so that it can be destroyed while the copy is still in use.
    qv_mmapfile* original = new qv_mmapfile;
    int error = -1;
    // The second argument is false here, unlike in the other tests, because this one writes
    // through the mapping.
    ASSERT_TRUE(original->memoryMapFile(dataFile("shared.dat").c_str(), false, &error, 0, -1, 0, true));

    qv_mmapfile copy;
    // Assignment is checked here and the copy constructor further down.
    copy = *original;
    EXPECT_TRUE(copy.isCopy());
    EXPECT_TRUE(copy.isWholeFileMapped());
    ASSERT_NE(nullptr, copy.getBase());
    // Separate addresses and descriptors are what lets either object be closed without taking the
    // other's view away.
    EXPECT_NE(original->getBase(), copy.getBase());
    EXPECT_NE(original->getDescriptor(), copy.getDescriptor());

    // Both views show the same file.
    original->mmapFileAtOffset(1234, 1)[0] = 'Q';
    // The byte was written through the original. It shows up here because both map the file
    // shared; private mappings would keep the change apart.
    EXPECT_EQ('Q', *copy.mmapFileAtOffset(1234, 1));

    {
        qv_mmapfile second(*original);
        EXPECT_EQ('Q', *second.mmapFileAtOffset(1234, 1));
    }
    // A destroyed copy leaves the original's mapping alone...
    EXPECT_EQ('Q', *original->mmapFileAtOffset(1234, 1));
    // ...and the original may go first.
    delete original;
    EXPECT_EQ('Q', *copy.mmapFileAtOffset(1234, 1));
    EXPECT_EQ(patternAt(8999), *copy.mmapFileAtOffset(8999, 1));
}

TEST_F(MmapFileTest, CopyOfWindowedMappingMapsItsOwnWindows) {
    tree().write("data/windows.dat", patternBytes(100000));
    qv_mmapfile original;
    int error = -1;
    ASSERT_TRUE(original.memoryMapFile(dataFile("windows.dat").c_str(), true, &error, qv_mmapfile::MMAP_WINDOWED, -1,
                                       4096, true));
    ASSERT_NE(nullptr, original.mmapFileAtOffset(50000, 10));

    qv_mmapfile copy(original);
    // The copy does not take over the window the original has at 50000. It starts without one and
    // maps its own on first use, and the original still serves its range afterwards.
    EXPECT_EQ(nullptr, copy.getBase());
    EXPECT_EQ(0u, copy.getWindowLength());
    char* p = copy.mmapFileAtOffset(90000, 10);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(patternAt(90000), *p);
    EXPECT_EQ(patternAt(50000), *original.mmapFileAtOffset(50000, 1));
}

TEST_F(MmapFileTest, LockFlagLocksTheWholeFileInThisProcess) {
    tree().write("data/locked.dat", patternBytes(3 * 65536));
    // The process may have other memory locked, so the checks look at the difference from this
    // value.
    const long lockedBefore = procStatusKiB(::getpid(), "VmLck:");
    {
        qv_mmapfile map;
        int error = -1;
        ASSERT_TRUE(
            map.memoryMapFile(dataFile("locked.dat").c_str(), true, &error, qv_mmapfile::MMAP_LOCK, -1, 0, true));
        EXPECT_EQ(qv_mmapfile::LOCKED_HERE, map.getLockState());
        EXPECT_EQ(-1, map.getDescriptor());  // the mapping stays, the descriptor goes
        // The file's 3 * 65536 bytes are 192 KiB.
        EXPECT_GE(procStatusKiB(::getpid(), "VmLck:") - lockedBefore, 192);
        EXPECT_EQ(patternAt(100000), *map.mmapFileAtOffset(100000, 1));
        // A length of 0 gives up the lock. The call returns false, which here goes with the state
        // NOT_LOCKED and not with an error.
        EXPECT_FALSE(map.lockMemory(0, 0));
        EXPECT_EQ(qv_mmapfile::NOT_LOCKED, map.getLockState());
    }
    EXPECT_EQ(lockedBefore, procStatusKiB(::getpid(), "VmLck:"));
    EXPECT_NE(std::string::npos, tree().read("logs/monitor.log").find("Locked memory for file ../data/locked.dat"));
}

TEST_F(MmapFileTest, LockInAWindowEndsWhenTheWindowMoves) {
    tree().write("data/windowlock.dat", patternBytes(1024 * 1024));
    const long lockedBefore = procStatusKiB(::getpid(), "VmLck:");
    qv_mmapfile map;
    int error = -1;
    ASSERT_TRUE(map.memoryMapFile(dataFile("windowlock.dat").c_str(), true, &error, qv_mmapfile::MMAP_WINDOWED, -1,
                                  64 * 1024, true));
    // The range fits the 64 KiB window, so it can be locked without a larger mapping.
    ASSERT_TRUE(map.lockMemory(100000, 50000));
    EXPECT_EQ(qv_mmapfile::LOCKED_HERE, map.getLockState());
    // The pages holding bytes 100000 to 149999: 13 pages of 4 KiB.
    if (::sysconf(_SC_PAGESIZE) == 4096) {
        // Byte 100000 is in page 24 and byte 149999 in page 36, which makes 13 pages, or 52 KiB.
        EXPECT_EQ(52, procStatusKiB(::getpid(), "VmLck:") - lockedBefore);
    }
    // Offset 900000 is outside the window, so the old window is unmapped, and the system drops a
    // lock along with its mapping. The recorded state has to follow.
    ASSERT_NE(nullptr, map.mmapFileAtOffset(900000, 10));
    EXPECT_EQ(lockedBefore, procStatusKiB(::getpid(), "VmLck:"));
    EXPECT_EQ(qv_mmapfile::NOT_LOCKED, map.getLockState());
    map.closeMemoryMapFile();
    // Closing after the lock has already ended reports nothing.
    EXPECT_EQ(std::string::npos, errorLog().find("M00370"));
}

TEST_F(MmapFileTest, LockHelperKeepsChunksResidentAndReleasesThemOnClose) {
    installHelper("qv-lockmem");
    const std::string file = dataFile("sparse.dat");
    makeSparseFile(tree().path("data/sparse.dat"), 6 * kMiB);

    qv_mmapfile map;
    int error = -1;
    // The upper 16 bits of the flags carry the chunk size in MiB, here 2.
    const int flags = qv_mmapfile::MMAP_USE_LOCK_HELPER | qv_mmapfile::MMAP_LOCK | (2 << 16);
    ASSERT_TRUE(map.memoryMapFile(file.c_str(), true, &error, flags, -1, 0, true));
    EXPECT_EQ(0, error);
    EXPECT_EQ(qv_mmapfile::LOCKED_BY_HELPER, map.getLockState());
    EXPECT_EQ(-1, map.getDescriptor());  // this object neither opens nor maps the file
    EXPECT_EQ(nullptr, map.getBase());

    // Four records for three 2 MiB chunks: the last chunk is empty.
    const std::string lck = tree().path("data/sparse.dat.lck");
    int fd = ::open(lck.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // This mapping keeps the records readable after the record file's name is removed, so the
    // state left by the close can still be checked below.
    char* records = static_cast<char*>(::mmap(nullptr, 48, PROT_READ, MAP_SHARED, fd, 0));
    ::close(fd);
    ASSERT_NE(MAP_FAILED, static_cast<void*>(records));
    std::vector<LockRecord> r = recordsIn(records, 48);
    ASSERT_EQ(4u, r.size());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(1, r[i].active) << i;
        EXPECT_EQ(qv_mmapfile::LCK_STATUS_LOCKED, r[i].status) << i;
    }
    EXPECT_EQ(qv_mmapfile::LCK_STATUS_EMPTY_CHUNK, r[3].status);

    // One helper per non-empty chunk holds its 2 MiB locked (the helper of
    // the empty chunk may still be on its way out).
    std::vector<HelperProcess> helpers;
    // The helper for the empty chunk is given length 0 and may or may not still be running, so it
    // is left out of the count.
    for (const HelperProcess& h : findHelpers(file))
        if (h.args[6] != "0") helpers.push_back(h);
    // Only shown when the count is wrong: process number, start and record number of each helper
    // found.
    std::string seen;
    for (const HelperProcess& h : helpers) seen += std::to_string(h.pid) + ":" + h.args[4] + "/" + h.args[8] + " ";
    ASSERT_EQ(3u, helpers.size()) << seen;
    std::vector<std::string> starts;
    for (const HelperProcess& h : helpers) {
        EXPECT_EQ("-s", h.args[3]);
        EXPECT_EQ("2097152", h.args[6]);
        starts.push_back(h.args[4] + "/" + h.args[8]);
        // 2048 KiB is one whole chunk.
        EXPECT_GE(procStatusKiB(h.pid, "VmLck:"), 2048);
    }
    // /proc lists processes in no order that matters here. Sorting as text is enough, since the
    // three starts begin with 0, 2 and 4.
    std::sort(starts.begin(), starts.end());
    EXPECT_EQ((std::vector<std::string>{"0/0", "2097152/1", "4194304/2"}), starts);

    // The file's pages are resident for every process.
    int dataFd = ::open(tree().path("data/sparse.dat").c_str(), O_RDONLY);
    void* data = ::mmap(nullptr, 6 * kMiB, PROT_READ, MAP_SHARED, dataFd, 0);
    ::close(dataFd);
    // mincore fills in one byte per page, 1536 of them with 4 KiB pages, and the lowest bit says
    // whether the page is in memory. This mapping is not read before the check, so it does not
    // bring the pages in itself.
    std::vector<unsigned char> resident(6 * kMiB / ::sysconf(_SC_PAGESIZE));
    ASSERT_EQ(0, ::mincore(data, 6 * kMiB, resident.data()));
    for (unsigned char page : resident) ASSERT_TRUE(page & 1);
    ::munmap(data, 6 * kMiB);

    map.closeMemoryMapFile();
    EXPECT_FALSE(tree().exists("data/sparse.dat.lck"));
    // Read again through the old mapping, as the file no longer has a name.
    r = recordsIn(records, 48);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(0, r[i].active) << i;
        EXPECT_EQ(qv_mmapfile::LCK_STATUS_RELEASED, r[i].status) << i;
    }
    EXPECT_EQ(0, r[3].active);
    ::munmap(records, 48);
    // Every helper ends once released.
    bool gone = false;
    // The helpers are separate processes and may end a little after the close returns. The wait is
    // at most 250 rounds of 20 ms, about five seconds, and stops as soon as none is left.
    for (int tries = 0; tries < 250 && !gone; ++tries) {
        gone = findHelpers(file).empty();
        if (!gone) ::usleep(20000);
    }
    EXPECT_TRUE(gone);
    EXPECT_EQ(qv_mmapfile::NOT_LOCKED, map.getLockState());
}

TEST_F(MmapFileTest, HelperChunkSizeFieldAndArguments) {
    installHelper("qv-lockmem-recorder");
    const std::string file = dataFile("large.dat");
    // Sparse, so the 1 GiB needed to get more than one 512 MiB chunk costs no real space.
    makeSparseFile(tree().path("data/large.dat"), 1024 * kMiB);

    // Chunk fields outside 2..2048 MiB give 512 MiB chunks: a 1 GiB file
    // gets three records, the last of length 0.
    for (int field : {0, 1, 2049}) {
        SCOPED_TRACE(field);
        ::unlink(tree().path("data/large.dat.calls").c_str());
        qv_mmapfile map;
        int error = -1;
        const int flags = qv_mmapfile::MMAP_USE_LOCK_HELPER | qv_mmapfile::MMAP_LOCK | (field << 16);
        ASSERT_TRUE(map.memoryMapFile(file.c_str(), true, &error, flags, -1, 0, true));
        EXPECT_EQ(qv_mmapfile::LOCKED_BY_HELPER, map.getLockState());
        // Three records of 12 bytes.
        EXPECT_EQ(36, ::getFileLength(tree().path("data/large.dat.lck").c_str()));
        // The whole text is compared, so the order of the calls counts as well. Each start is the
        // record number times 536870912; the third, 1073741824, is the file's length, and nothing
        // is left for it to cover.
        EXPECT_EQ(
            "-f ../data/large.dat -s 0 -l 536870912 -o 0\n"
            "-f ../data/large.dat -s 536870912 -l 536870912 -o 1\n"
            "-f ../data/large.dat -s 1073741824 -l 0 -o 2\n",
            tree().read("data/large.dat.calls"));
        map.closeMemoryMapFile();
        EXPECT_FALSE(tree().exists("data/large.dat.lck"));
    }
}

TEST_F(MmapFileTest, MissingHelperLeavesTheFileUnlockedAndValid) {
    makeSparseFile(tree().path("data/nohelper.dat"), kMiB);
    qv_mmapfile map;
    int error = -1;
    const int flags = qv_mmapfile::MMAP_USE_LOCK_HELPER | qv_mmapfile::MMAP_LOCK | (2 << 16);
    // No helper was installed in the bin folder. The call still succeeds with error 0, because
    // keeping the file resident is an extra and not a condition for using it.
    ASSERT_TRUE(map.memoryMapFile(dataFile("nohelper.dat").c_str(), true, &error, flags, -1, 0, true));
    EXPECT_EQ(0, error);
    EXPECT_EQ(qv_mmapfile::NOT_LOCKED, map.getLockState());
    // The record file is made before the helpers are started, so a failed start has to remove it
    // again.
    EXPECT_FALSE(tree().exists("data/nohelper.dat.lck"));
    // The child that could not start the helper and this side both said so.
    EXPECT_NE(std::string::npos, errorLog().find("Cannot spawn 'qv-lockmem.exe'"));
}

// For checks that mean nothing when run as root, who may read any file and is not held to the
// locked memory limit. The bodies run through runUnprivileged.
class MmapFileUnprivilegedTest : public MmapFileTest {
protected:
    void SetUp() override {
        MmapFileTest::SetUp();
        // The empty name is the tree itself. The other user has to pass through it, work in bin,
        // use data and write to the log, so this comes after the base class has made the tree.
        for (const char* dir : {"", "bin", "data", "logs"}) qvtest::openToEveryone(tree().path(dir));
    }
};

TEST_F(MmapFileUnprivilegedTest, UnreadableFileGivesError47) {
    tree().write("data/secret.dat", "secret");
    ::chmod(tree().path("data/secret.dat").c_str(), 0600);
    // A failed expectation inside the child would not reach this process. Each check there returns
    // a number of its own instead, and 0 means that all of them held.
    const int code = qvtest::runUnprivileged([] {
        qv_mmapfile map;
        int error = 0;
        if (map.memoryMapFile("../data/secret.dat", true, &error, 0, -1, 0, true)) return 1;
        if (error != 47) return 2;
        if (map.getDescriptor() != -1 || map.getBase() != nullptr) return 3;
        return 0;
    });
    if (code == qvtest::kWorkingDirectoryUnreachable) GTEST_SKIP() << "scratch tree closed to other users";
    EXPECT_EQ(0, code);
    // The message was written by the child, and the log file brings it back here.
    EXPECT_NE(std::string::npos, errorLog().find("Failed to open memory mapped file ../data/secret.dat"));
}

TEST_F(MmapFileUnprivilegedTest, LockBeyondTheLimitFailsAndKeepsTheMapping) {
    tree().write("data/big.dat", patternBytes(1024 * 1024));
    // The second argument limits the child's locked memory to 64 KiB, far less than the 1 MiB
    // file.
    const int code = qvtest::runUnprivileged(
        [] {
            qv_mmapfile map;
            int error = -1;
            if (!map.memoryMapFile("../data/big.dat", true, &error, qv_mmapfile::MMAP_LOCK, -1, 0, true)) return 1;
            // A failed lock is not a failed mapping: the call above returned true, and the byte
            // read next has to be right.
            if (map.getLockState() != qv_mmapfile::NOT_LOCKED) return 2;
            if (*map.mmapFileAtOffset(700000, 1) != patternAt(700000)) return 3;
            return 0;
        },
        64 * 1024);
    if (code == qvtest::kWorkingDirectoryUnreachable) GTEST_SKIP() << "scratch tree closed to other users";
    EXPECT_EQ(0, code);
    const std::string log = errorLog();
    EXPECT_NE(std::string::npos, log.find("M00114")) << log;  // the hard limit cannot be raised
    EXPECT_NE(std::string::npos, log.find("Failed to lock memory for file ../data/big.dat")) << log;
}

// The limit is read and raised through the platform layer. A limit that
// cannot be read shows 113 and is not set; one that is infinite both ways is
// not set; otherwise both of its values grow by the file's length. The
// stand-in takes the new limit without raising anything, so the second lock
// fails as before, with 73.
struct LimitStandIns {
    int readError = 0;  // getrlimit fails with it when not 0
    bool infinite = false;
    bool setCalled = false;
    struct rlimit set = {};
};

LimitStandIns& limitStandIns() {
    static LimitStandIns s;
    return s;
}

// Fails with the chosen error, reports no limit at all, or passes on to the real call, which gives
// the 64 KiB the child was started with.
int readLimitStandIn(int resource, struct rlimit* limit) {
    const LimitStandIns& s = limitStandIns();
    if (s.readError != 0) {
        errno = s.readError;
        return -1;
    }
    if (s.infinite) {
        limit->rlim_cur = limit->rlim_max = RLIM_INFINITY;
        return 0;
    }
    return kelvrida_internal::systemPosixCalls().getrlimit(resource, limit);
}

// Keeps the requested values for the check and reports success while the real limit stays as it
// is.
int setLimitStandIn(int, const struct rlimit* limit) {
    limitStandIns().setCalled = true;
    limitStandIns().set = *limit;
    return 0;
}

TEST_F(MmapFileUnprivilegedTest, LockLimitIsReadAndRaisedByTheFileLength) {
    tree().write("data/big.dat", patternBytes(kMiB));
    const rlim_t kLimit = 64 * 1024;
    struct Case {
        const char* what;
        int readError;
        bool infinite;
        bool setCalled;
        bool shows113;
    } cases[] = {
        {"limit unreadable", EFAULT, false, false, true},
        {"limit infinite", 0, true, false, false},
        {"limit raised", 0, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(tree().path("logs/errorlog.txt").c_str());
        const int code = qvtest::runUnprivileged(
            [&] {
                kelvrida_internal::ScopedPosixCalls table;
                table.calls().getrlimit = readLimitStandIn;
                table.calls().setrlimit = setLimitStandIn;
                // Cleared first, so that setCalled and the stored limit belong to this row.
                limitStandIns() = LimitStandIns();
                limitStandIns().readError = c.readError;
                limitStandIns().infinite = c.infinite;
                qv_mmapfile map;
                int error = -1;
                if (!map.memoryMapFile("../data/big.dat", true, &error, qv_mmapfile::MMAP_LOCK, -1, 0, true)) return 1;
                if (map.getLockState() != qv_mmapfile::NOT_LOCKED) return 2;
                if (limitStandIns().setCalled != c.setCalled) return 3;
                // 65536 + 1048576 = 1114112, expected for the soft and the hard limit alike.
                const rlim_t raised = kLimit + static_cast<rlim_t>(kMiB);
                if (c.setCalled && (limitStandIns().set.rlim_cur != raised || limitStandIns().set.rlim_max != raised))
                    return 4;
                return 0;
            },
            kLimit);
        if (code == qvtest::kWorkingDirectoryUnreachable) GTEST_SKIP() << "scratch tree closed to other users";
        EXPECT_EQ(0, code);
        // The log was removed before the row began, so the messages found are this row's own.
        const std::string log = errorLog();
        EXPECT_EQ(c.shows113, log.find("M00113") != std::string::npos) << log;
        // Setting the limit is either not tried or appears to work, so the message for a refused
        // limit stays away in every row.
        EXPECT_EQ(std::string::npos, log.find("M00114")) << log;
        EXPECT_NE(std::string::npos, log.find("Failed to lock memory for file ../data/big.dat")) << log;
    }
}

TEST_F(MmapFileUnprivilegedTest, HelperThatCannotLockLeavesNoRecordFile) {
    installHelper("qv-lockmem");
    makeSparseFile(tree().path("data/helper.dat"), 3 * kMiB);
    // Resource limits are inherited through fork and exec, so a helper started by this child is
    // also held to 64 KiB and cannot lock its chunk.
    const int code = qvtest::runUnprivileged(
        [] {
            qv_mmapfile map;
            int error = -1;
            const int flags = qv_mmapfile::MMAP_USE_LOCK_HELPER | qv_mmapfile::MMAP_LOCK | (2 << 16);
            if (!map.memoryMapFile("../data/helper.dat", true, &error, flags, -1, 0, true)) return 1;
            if (map.getLockState() != qv_mmapfile::NOT_LOCKED) return 2;
            // Looked up before the child ends, so it is the failed lock that removes the record
            // file and not a later clean-up.
            if (::access("../data/helper.dat.lck", F_OK) == 0) return 3;
            return 0;
        },
        64 * 1024);
    if (code == qvtest::kWorkingDirectoryUnreachable) GTEST_SKIP() << "scratch tree closed to other users";
    EXPECT_EQ(0, code);
}

TEST_F(MmapFileUnprivilegedTest, RecordFileThatCannotBeCreatedStartsNoHelper) {
    installHelper("qv-lockmem-recorder");
    ::mkdir(tree().path("data/ro").c_str(), 0755);
    // The new folder is not among those opened to everyone. With mode 0755 the other user can read
    // the file but cannot create the record file beside it.
    makeSparseFile(tree().path("data/ro/file.dat"), kMiB);
    const int code = qvtest::runUnprivileged([] {
        qv_mmapfile map;
        int error = -1;
        const int flags = qv_mmapfile::MMAP_USE_LOCK_HELPER | qv_mmapfile::MMAP_LOCK;
        // As with a missing helper, the call succeeds and only the lock state tells that the file
        // is not kept resident.
        if (!map.memoryMapFile("../data/ro/file.dat", true, &error, flags, -1, 0, true)) return 1;
        if (map.getLockState() != qv_mmapfile::NOT_LOCKED) return 2;
        return 0;
    });
    if (code == qvtest::kWorkingDirectoryUnreachable) GTEST_SKIP() << "scratch tree closed to other users";
    EXPECT_EQ(0, code);
    EXPECT_FALSE(tree().exists("data/ro/file.dat.calls"));
    EXPECT_FALSE(tree().exists("data/ro/file.dat.lck"));
}

}  // namespace
