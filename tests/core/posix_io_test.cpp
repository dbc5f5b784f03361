// Descriptor I/O of the platform layer: full-length transfers that survive
// short writes and interrupting signals, and the open helper against files
// planted where a regular file or a folder is expected (links, FIFOs,
// devices, sockets, folders), each refused without blocking.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/resource.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "forked_child.h"
#include "posix_calls.h"
#include "posix_io.h"
#include "scratch_tree.h"

namespace {

using kelvrida_internal::FileAccess;
using kelvrida_internal::FileKind;
using kelvrida_internal::OpenedFile;
using kelvrida_internal::OpenExpectation;

void onAlarm(int) {}

// Sends SIGALRM to this process every 200 microseconds while it lives, with a
// handler installed without SA_RESTART, so blocking reads and writes return
// early (EINTR or a short count).
class InterruptingTimer {
public:
    InterruptingTimer() {
        struct sigaction action = {};
        action.sa_handler = onAlarm;
        sigemptyset(&action.sa_mask);
        sigaction(SIGALRM, &action, &previous_);
        struct itimerval every = {{0, 200}, {0, 200}};
        setitimer(ITIMER_REAL, &every, nullptr);
    }
    ~InterruptingTimer() {
        struct itimerval off = {};
        setitimer(ITIMER_REAL, &off, nullptr);
        sigaction(SIGALRM, &previous_, nullptr);
    }

private:
    struct sigaction previous_ = {};
};

std::string patternBytes(size_t n) {
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 131 + i / 4096) & 0xff);
    return bytes;
}

// Both directions through a pipe at once, a slow reader on one side and
// signals arriving all the time: every byte arrives, in order.
TEST(PosixIoTest, FullTransfersSurviveSignalsAndShortCounts) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const std::string sent = patternBytes(4 << 20);
    std::string received(sent.size(), '\0');
    ssize_t readCount = -2;
    {
        InterruptingTimer timer;
        std::thread reader([&] {
            // Reads in small pieces first, so the writer sees short writes.
            char* p = &received[0];
            size_t done = 0;
            for (int i = 0; i < 64; ++i) {
                const ssize_t n = kelvrida_internal::readFull(pipeFds[0], p + done, 1000);
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
            const ssize_t rest = kelvrida_internal::readFull(pipeFds[0], p + done, received.size() - done);
            readCount = rest < 0 ? rest : static_cast<ssize_t>(done) + rest;
        });
        EXPECT_TRUE(kelvrida_internal::writeFull(pipeFds[1], sent.data(), sent.size())) << strerror(errno);
        EXPECT_TRUE(kelvrida_internal::closeFile(pipeFds[1]));
        reader.join();
    }
    EXPECT_EQ(readCount, static_cast<ssize_t>(sent.size()));
    EXPECT_TRUE(received == sent);
    // At the end of the stream a full read answers what there was.
    char more[8];
    EXPECT_EQ(kelvrida_internal::readFull(pipeFds[0], more, sizeof more), 0);
    EXPECT_TRUE(kelvrida_internal::closeFile(pipeFds[0]));
}

TEST(PosixIoTest, PositionedTransfersAndFailures) {
    qvtest::ScratchTree tree;
    const std::string path = tree.path("data/f.bin");
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(kelvrida_internal::writeFull(fd, "0123456789", 10));
    ASSERT_TRUE(kelvrida_internal::pwriteFull(fd, "ab", 2, 4));
    char buffer[16] = {};
    EXPECT_EQ(kelvrida_internal::preadFull(fd, buffer, sizeof buffer, 2), 8);
    EXPECT_EQ(std::string(buffer, 8), "23ab6789");
    // The positioned calls leave the file position where it was.
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 10);
    EXPECT_TRUE(kelvrida_internal::syncFile(fd));
    EXPECT_TRUE(kelvrida_internal::closeFile(fd));

    // A closed descriptor: each call reports the failure.
    EXPECT_FALSE(kelvrida_internal::writeFull(fd, "x", 1));
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(kelvrida_internal::readFull(fd, buffer, 1), -1);
    EXPECT_FALSE(kelvrida_internal::closeFile(fd));
    EXPECT_EQ(errno, EBADF);
    EXPECT_FALSE(kelvrida_internal::syncFile(fd));
    std::string all;
    EXPECT_FALSE(kelvrida_internal::readToEnd(fd, all));

    const OpenedFile again = kelvrida_internal::openExpected(path, OpenExpectation());
    ASSERT_TRUE(again);
    EXPECT_TRUE(kelvrida_internal::readToEnd(again.fd, all));
    EXPECT_EQ(all, "0123ab6789");
    kelvrida_internal::closeFile(again.fd);
    EXPECT_TRUE(kelvrida_internal::syncFolder(tree.path("data")));
    EXPECT_FALSE(kelvrida_internal::syncFolder(path));
}

// ---------------------------------------------------------------------------
// The open helper against planted files

enum class Planted {
    regularFile,
    danglingLink,   // link to a name outside the tree that does not exist
    linkToOutside,  // link to an existing file outside the tree
    fifo,
    folder,
    linkToFolder,
    deviceLink,  // link to /dev/zero
    socketFile,
};

struct OpenCase {
    const char* name;
    Planted planted;
    FileKind kind;
    FileAccess access;
    bool create;
    bool followFinalLink;
    int expectedError;  // 0: opens
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

const OpenCase kOpenCases[] = {
    {"RegularForReading", Planted::regularFile, FileKind::regular, FileAccess::read, false, false, 0},
    {"RegularForWriting", Planted::regularFile, FileKind::regular, FileAccess::readWrite, true, false, 0},
    {"RegularWhereFolderMeant", Planted::regularFile, FileKind::folder, FileAccess::read, false, true, ENOTDIR},
    {"DanglingLinkCreate", Planted::danglingLink, FileKind::regular, FileAccess::write, true, true, ELOOP},
    {"DanglingLinkRead", Planted::danglingLink, FileKind::regular, FileAccess::read, false, true, ENOENT},
    {"OutsideLinkWrite", Planted::linkToOutside, FileKind::regular, FileAccess::write, false, true, ELOOP},
    {"OutsideLinkCreateReadWrite", Planted::linkToOutside, FileKind::regular, FileAccess::readWrite, true, false,
     ELOOP},
    {"OutsideLinkReadNotFollowed", Planted::linkToOutside, FileKind::regular, FileAccess::read, false, false, ELOOP},
    {"OutsideLinkReadFollowed", Planted::linkToOutside, FileKind::regular, FileAccess::read, false, true, 0},
    {"FifoRead", Planted::fifo, FileKind::regular, FileAccess::read, false, false, ENXIO},
    {"FifoWrite", Planted::fifo, FileKind::regular, FileAccess::write, true, false, ENXIO},
    {"FifoWhereFolderMeant", Planted::fifo, FileKind::folder, FileAccess::read, false, false, ENOTDIR},
    {"FolderRead", Planted::folder, FileKind::regular, FileAccess::read, false, true, EISDIR},
    {"FolderWrite", Planted::folder, FileKind::regular, FileAccess::write, true, false, EISDIR},
    {"FolderWhereFolderMeant", Planted::folder, FileKind::folder, FileAccess::read, false, false, 0},
    {"FolderLinkFollowed", Planted::linkToFolder, FileKind::folder, FileAccess::read, false, true, 0},
    {"FolderLinkNotFollowed", Planted::linkToFolder, FileKind::folder, FileAccess::read, false, false, ELOOP},
    {"DeviceRead", Planted::deviceLink, FileKind::regular, FileAccess::read, false, true, ENXIO},
    {"DeviceWrite", Planted::deviceLink, FileKind::regular, FileAccess::write, false, true, ELOOP},
    {"SocketRead", Planted::socketFile, FileKind::regular, FileAccess::read, false, false, ENXIO},
};

class OpenHelperTest : public ::testing::TestWithParam<OpenCase> {
protected:
    qvtest::ScratchTree tree_;
    qvtest::ScratchTree outside_;
};

const char kOutsideText[] = "outside, not to be changed\n";

void plant(Planted what, const std::string& at, const qvtest::ScratchTree& outside) {
    const std::string outsideFile = outside.path("data/victim.txt");
    qvtest::writeFile(outsideFile, kOutsideText);
    switch (what) {
    case Planted::regularFile: qvtest::writeFile(at, "inside\n"); break;
    case Planted::danglingLink: ASSERT_EQ(symlink(outside.path("data/new.txt").c_str(), at.c_str()), 0); break;
    case Planted::linkToOutside: ASSERT_EQ(symlink(outsideFile.c_str(), at.c_str()), 0); break;
    case Planted::fifo: ASSERT_EQ(mkfifo(at.c_str(), 0666), 0); break;
    case Planted::folder: ASSERT_EQ(mkdir(at.c_str(), 0777), 0); break;
    case Planted::linkToFolder: ASSERT_EQ(symlink(outside.path("data").c_str(), at.c_str()), 0); break;
    case Planted::deviceLink: ASSERT_EQ(symlink("/dev/zero", at.c_str()), 0); break;
    case Planted::socketFile: {
        const int s = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(s, 0);
        struct sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        ASSERT_LT(at.size(), sizeof address.sun_path);
        std::strcpy(address.sun_path, at.c_str());
        ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(listen(s, 1), 0);
        // The listening socket stays open for the test's life (closed at exit).
        break;
    }
    }
}

// The open runs in a child with an alarm, so a helper that blocked would
// show as a status instead of hanging the suite; the child answers the
// error it got (0 when the file opened as the expected kind).
TEST_P(OpenHelperTest, RefusesWhatIsNotExpectedWithoutBlocking) {
    const OpenCase& c = GetParam();
    const std::string at = tree_.path("data/planted");
    plant(c.planted, at, outside_);
    if (HasFatalFailure()) return;

    OpenExpectation expect;
    expect.kind = c.kind;
    expect.access = c.access;
    expect.create = c.create;
    expect.followFinalLink = c.followFinalLink;
    const auto start = std::chrono::steady_clock::now();
    const qvtest::ChildResult child = qvtest::runInChild([&] {
        alarm(2);
        const OpenedFile opened = kelvrida_internal::openExpected(at, expect);
        if (!opened) _exit(opened.error == errno ? opened.error : 255);
        // An opened file is blocking again and closes on exec.
        const int flags = fcntl(opened.fd, F_GETFL);
        const int fdFlags = fcntl(opened.fd, F_GETFD);
        _exit((flags & O_NONBLOCK) == 0 && (fdFlags & FD_CLOEXEC) != 0 ? 0 : 254);
    });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(child.status, c.expectedError) << "(" << strerror(c.expectedError) << " expected)";
    EXPECT_LT(seconds, 1.0);
    // Nothing outside the tree was created or changed.
    EXPECT_EQ(qvtest::readFile(outside_.path("data/victim.txt")), kOutsideText);
    struct stat st;
    EXPECT_NE(lstat(outside_.path("data/new.txt").c_str(), &st), 0);
}

INSTANTIATE_TEST_SUITE_P(PlantedFiles, OpenHelperTest, ::testing::ValuesIn(kOpenCases),
                         [](const ::testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

TEST(PosixIoTest, FolderChecks) {
    qvtest::ScratchTree tree;
    EXPECT_TRUE(kelvrida_internal::isExpectedFolder(tree.path("data")));
    EXPECT_FALSE(kelvrida_internal::isExpectedFolder(tree.path("data/none")));
    qvtest::writeFile(tree.path("data/f"), "x");
    EXPECT_FALSE(kelvrida_internal::isExpectedFolder(tree.path("data/f")));
    EXPECT_EQ(errno, ENOTDIR);
    ASSERT_EQ(symlink(tree.path("config").c_str(), tree.path("data/l").c_str()), 0);
    EXPECT_TRUE(kelvrida_internal::isExpectedFolder(tree.path("data/l"), true));
    EXPECT_FALSE(kelvrida_internal::isExpectedFolder(tree.path("data/l"), false));
    EXPECT_EQ(errno, ELOOP);
}

// A created file gets the requested mode (less the umask); an exclusive
// create refuses an existing name.
TEST(PosixIoTest, CreateHonoursModeAndExclusive) {
    qvtest::ScratchTree tree;
    const std::string path = tree.path("data/new");
    OpenExpectation expect;
    expect.access = FileAccess::write;
    expect.create = true;
    expect.exclusive = true;
    expect.mode = 0640;
    const mode_t mask = umask(022);
    const OpenedFile created = kelvrida_internal::openExpected(path, expect);
    umask(mask);
    ASSERT_TRUE(created);
    kelvrida_internal::closeFile(created.fd);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    const OpenedFile again = kelvrida_internal::openExpected(path, expect);
    EXPECT_FALSE(again);
    EXPECT_EQ(again.error, EEXIST);
}

// Opens relative to a folder descriptor take one path step only, and a
// folder below it is never reached through a link: a folder swapped for a
// link after the anchor was opened cannot send a create elsewhere.
TEST(PosixIoTest, OpensBelowAFolderDescriptor) {
    qvtest::ScratchTree tree;
    kelvrida_internal::ScopedDescriptor data(kelvrida_internal::openFolder(tree.path("data")));
    ASSERT_TRUE(data.valid());
    ASSERT_EQ(mkdir(tree.path("data/day").c_str(), 0755), 0);
    ASSERT_EQ(symlink(tree.path("config").c_str(), tree.path("data/swapped").c_str()), 0);
    qvtest::writeFile(tree.path("data/plain"), "x");

    struct FolderCase {
        const char* name;
        int error;  // 0: opens
    } const folders[] = {{"day", 0},     {"swapped", ELOOP}, {"plain", ENOTDIR}, {"none", ENOENT},
                         {"..", EINVAL}, {"day/..", EINVAL}, {"", EINVAL}};
    for (const FolderCase& c : folders) {
        errno = 0;
        kelvrida_internal::ScopedDescriptor fd(kelvrida_internal::openFolderAt(data.get(), c.name));
        EXPECT_EQ(fd.valid(), c.error == 0) << c.name;
        if (c.error != 0) {
            EXPECT_EQ(errno, c.error) << c.name;
        }
    }

    OpenExpectation create;
    create.access = FileAccess::write;
    create.create = true;
    kelvrida_internal::ScopedDescriptor day(kelvrida_internal::openFolderAt(data.get(), "day"));
    ASSERT_TRUE(day.valid());
    // The folder is renamed away and a link takes its place: the descriptor
    // still names the real folder.
    ASSERT_EQ(rename(tree.path("data/day").c_str(), tree.path("data/day.old").c_str()), 0);
    ASSERT_EQ(symlink(tree.path("config").c_str(), tree.path("data/day").c_str()), 0);
    const OpenedFile made = kelvrida_internal::openExpectedAt(day.get(), "task_id", create);
    ASSERT_TRUE(made);
    kelvrida_internal::closeFile(made.fd);
    EXPECT_EQ(access(tree.path("data/day.old/task_id").c_str(), F_OK), 0);
    EXPECT_NE(access(tree.path("config/task_id").c_str(), F_OK), 0);
    EXPECT_EQ(kelvrida_internal::openExpectedAt(data.get(), "day/task_id", create).error, EINVAL);
}

// A write beyond the file-size limit fails with EFBIG in a process that
// leaves SIGXFSZ at its default (which would kill it), and the thread's
// signal mask and pending set are as they were afterwards.
TEST(PosixIoTest, WritesOverTheFileSizeLimitFailInAnyHost) {
    qvtest::ScratchTree tree;
    const std::string file = tree.path("data/limited");
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_DFL);
        struct rlimit limit = {4096, 4096};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) _exit(3);
        const std::string bytes(10000, 'x');
        if (kelvrida_internal::writeFull(fd, bytes.data(), bytes.size()) || errno != EFBIG) _exit(4);
        if (kelvrida_internal::pwriteFull(fd, bytes.data(), bytes.size(), 0) || errno != EFBIG) _exit(5);
        sigset_t mask, pending;
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        sigpending(&pending);
        if (sigismember(&mask, SIGXFSZ) || sigismember(&pending, SIGXFSZ)) _exit(6);
        // A thread that blocks the signal itself keeps it blocked.
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, SIGXFSZ);
        pthread_sigmask(SIG_BLOCK, &only, nullptr);
        if (kelvrida_internal::writeFull(fd, bytes.data(), bytes.size())) _exit(7);
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        if (!sigismember(&mask, SIGXFSZ)) _exit(8);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace

namespace {

int failingMmapCalls = 0;
void* failingMmap(void*, size_t, int, int, int, off_t) {
    ++failingMmapCalls;
    errno = ENOMEM;
    return MAP_FAILED;
}

int fdopenFailures = 0;
FILE* failingFdopen(int, const char*) {
    ++fdopenFailures;
    errno = EMFILE;
    return nullptr;
}

}  // namespace

// Anonymous memory of the caller's own: written, made read-only, released;
// a refused mapping is a null answer with the reason in errno.
TEST(PosixIoTest, AnonymousMemoryThroughTheTable) {
    const size_t length = 3 * 4096;
    char* memory = static_cast<char*>(kelvrida_internal::mapAnonymous(length));
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory[length - 1], 0);
    std::memset(memory, 'x', length);
    EXPECT_TRUE(kelvrida_internal::protectReadOnly(memory, length));
    EXPECT_EQ(memory[length - 1], 'x');
    (void)kelvrida_internal::adviseHugePages(memory, length);  // a kernel may refuse it
    EXPECT_TRUE(kelvrida_internal::unmapMemory(memory, length));

    kelvrida_internal::ScopedPosixCalls scope;
    scope.calls().mmap = failingMmap;
    errno = 0;
    EXPECT_EQ(kelvrida_internal::mapAnonymous(length), nullptr);
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_EQ(failingMmapCalls, 1);
}

// A read stream opens only a regular file; a stream that cannot be made
// leaves no descriptor behind.
TEST(PosixIoTest, ReadStreamsOfRegularFilesOnly) {
    qvtest::ScratchTree tree;
    qvtest::writeFile(tree.path("data/f"), "one\ntwo\n");
    FILE* in = kelvrida_internal::openReadStream(tree.path("data/f"));
    ASSERT_NE(in, nullptr);
    char line[16];
    ASSERT_NE(fgets(line, sizeof line, in), nullptr);
    EXPECT_STREQ(line, "one\n");
    EXPECT_GT(fileno(in), 2);
    EXPECT_TRUE(kelvrida_internal::closeStream(in));
    EXPECT_TRUE(kelvrida_internal::closeStream(nullptr));

    EXPECT_EQ(kelvrida_internal::openReadStream(tree.path("data")), nullptr);
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(kelvrida_internal::openReadStream(tree.path("data/none")), nullptr);
    EXPECT_EQ(errno, ENOENT);
    ASSERT_EQ(mkfifo(tree.path("data/fifo").c_str(), 0600), 0);
    EXPECT_EQ(kelvrida_internal::openReadStream(tree.path("data/fifo")), nullptr);
    EXPECT_EQ(errno, ENXIO);

    const int probe = dup(0);
    ASSERT_GE(probe, 0);
    close(probe);
    {
        kelvrida_internal::ScopedPosixCalls scope;
        scope.calls().fdopen = failingFdopen;
        EXPECT_EQ(kelvrida_internal::openReadStream(tree.path("data/f")), nullptr);
        EXPECT_EQ(errno, EMFILE);
        EXPECT_EQ(fdopenFailures, 1);
    }
    // The descriptor opened for the stream was closed again.
    const int next = dup(0);
    EXPECT_EQ(next, probe);
    close(next);
}

namespace {

int flockCalls = 0;

// Interrupts every other call before it is made.
int interruptedFlock(int fd, int operation) {
    if (++flockCalls % 2 == 1) {
        errno = EINTR;
        return -1;
    }
    return kelvrida_internal::systemPosixCalls().flock(fd, operation);
}

}  // namespace

// A whole-file lock: a wait that a signal interrupts is taken up again; a
// second descriptor cannot take the lock while the first holds it, and can
// once it is released.
TEST(PosixIoTest, WholeFileLocksSurviveInterruptions) {
    qvtest::ScratchTree tree;
    qvtest::writeFile(tree.path("config/lock"), "");
    OpenExpectation expect;
    expect.access = FileAccess::readWrite;
    kelvrida_internal::ScopedDescriptor first(kelvrida_internal::openExpected(tree.path("config/lock"), expect).fd);
    kelvrida_internal::ScopedDescriptor second(kelvrida_internal::openExpected(tree.path("config/lock"), expect).fd);
    ASSERT_TRUE(first.valid() && second.valid());

    kelvrida_internal::ScopedPosixCalls scope;
    scope.calls().flock = interruptedFlock;
    flockCalls = 0;
    EXPECT_TRUE(kelvrida_internal::lockWholeFile(first.get(), LOCK_EX));
    EXPECT_EQ(flockCalls, 2);
    errno = 0;
    EXPECT_FALSE(kelvrida_internal::lockWholeFile(second.get(), LOCK_EX | LOCK_NB));
    EXPECT_EQ(errno, EWOULDBLOCK);
    EXPECT_TRUE(kelvrida_internal::lockWholeFile(first.get(), LOCK_UN));
    EXPECT_TRUE(kelvrida_internal::lockWholeFile(second.get(), LOCK_EX | LOCK_NB));
}
