// Process helpers of the common runtime and the CPU accounting.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "CProcessAccountant.h"
#include "posix_calls.h"
#include "quelto_utils.h"
#include "scratch_tree.h"
#include "unprivileged_child.h"

namespace {

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time during a test does not disturb the limits
// checked with it.
double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A child that sleeps until it is killed.
pid_t startSleeper() {
    // The child stays in the loop until a signal ends it, so the caller has to kill it and then
    // reap it. A failed fork comes back as -1, which callers check before using the value as a
    // process ID.
    pid_t pid = ::fork();
    if (pid == 0) {
        for (;;) ::pause();
    }
    return pid;
}

// Spins until this process has used `seconds` of CPU time.
void burnCpu(double seconds) {
    // std::clock counts CPU time of the process, not time passed, so on a busy machine the loop
    // runs longer but burns the same amount. The volatile counter keeps the compiler from dropping
    // the work.
    const std::clock_t start = std::clock();
    volatile unsigned long sink = 0;
    while (static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC < seconds) sink = sink + 1;
}

// A killed child remains as a zombie and keeps its process ID until it is waited for. Its CPU
// time, too, is added to the parent's account of children by this wait.
void reap(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
}

TEST(RemoveTrailingSlash, RemovesOneSeparator) {
    struct Case {
        const char* in;
        const char* out;
    };
    // One separator goes per call, so a// keeps its first slash. A backslash counts as a separator
    // as well, and the empty string has no last character to look at.
    const Case cases[] = {
        {"/", ""}, {"a//", "a/"}, {"", ""}, {"a\\", "a"}, {"a/b", "a/b"}, {"../data/", "../data"},
    };
    for (const Case& c : cases) {
        char buffer[32];
        std::strcpy(buffer, c.in);
        removeTrailingSlash(buffer);
        EXPECT_STREQ(c.out, buffer) << c.in;
    }
}

std::vector<std::string> allAccessions(const char* text, bool* quotedOut = nullptr) {
    // The function takes a writable list, so the literal is copied together with its terminating
    // zero.
    std::vector<char> list(text, text + std::strlen(text) + 1);
    std::vector<std::string> found;
    // A null state marks the first call; afterwards the function keeps its position there between
    // calls.
    char* state = nullptr;
    bool quoted = false;
    while (char* a = getNextAccession(list.data(), &state, &quoted)) {
        found.push_back(a);
        // Ends the loop after 11 entries if the function fails to advance, so that a fault shows
        // as a wrong result and not as a hang.
        if (found.size() > 10) break;
    }
    if (quotedOut) *quotedOut = quoted;
    return found;
}

TEST(GetNextAccession, SplitsPlainAndQuotedLists) {
    struct Case {
        const char* list;
        std::vector<std::string> expected;
        bool quoted;
    };
    // Unquoted lists split at blanks, tabs and commas, and empty pieces are dropped. In quoted
    // lists the text between the quotes counts, blanks included, and whatever stands outside them
    // is skipped.
    const Case cases[] = {
        {"P12345, Q99999", {"P12345", "Q99999"}, false},
        {"  A\tB,,C", {"A", "B", "C"}, false},
        {"ONE", {"ONE"}, false},
        {"\"P1 x\" junk \"P2\"", {"P1 x", "P2"}, true},
        {" \"P1\",\"P2\" \"P3", {"P1", "P2"}, true},  // no closing quote: none
        {"", {}, false},
        {"\"\"", {}, true},  // an empty accession is none
        {"A, ", {"A"}, false},
    };
    for (const Case& c : cases) {
        // Starts with the opposite of the expected value, so a call that fails to set the flag is
        // noticed.
        bool quoted = !c.quoted;
        EXPECT_EQ(c.expected, allAccessions(c.list, &quoted)) << c.list;
        EXPECT_EQ(c.quoted, quoted) << c.list;
    }
    char* state = nullptr;
    bool quoted = false;
    EXPECT_EQ(nullptr, getNextAccession(nullptr, &state, &quoted));
}

TEST(SetJobPriority, NegatesAndClampsToWhatLinuxAllows) {
    struct Case {
        int priority;
        int nice;
    };
    // The nice value is the negated priority, held within -20 to 19: 30 gives -30 and becomes -20,
    // while -20 gives 20 and becomes 19.
    const Case cases[] = {{30, -20}, {20, -20}, {5, -5}, {0, 0}, {-19, 19}, {-20, 19}, {-25, 19}};
    // A separate child takes the changes, so the test process keeps its own priority.
    pid_t child = startSleeper();
    ASSERT_GT(child, 0);
    for (const Case& c : cases) {
        EXPECT_TRUE(setJobPriority(c.priority, child)) << c.priority;
        errno = 0;
        EXPECT_EQ(c.nice, ::getpriority(PRIO_PROCESS, static_cast<id_t>(child))) << c.priority;
    }
    ::kill(child, SIGKILL);
    reap(child);
}

TEST(QueltoSleep, SleepsWholeSeconds) {
    Clock::time_point start = Clock::now();
    // The time is in milliseconds and is cut down to whole seconds: 999 gives no sleep at all,
    // 2500 gives 2 seconds. The lower bound of 1.95 below allows for a little timer inaccuracy.
    queltoSleep(999);
    EXPECT_LT(secondsSince(start), 0.5);
    start = Clock::now();
    queltoSleep(2500);
    const double slept = secondsSince(start);
    EXPECT_GE(slept, 1.95);
    EXPECT_LT(slept, 2.5);
}

class SystemWithTimeoutTest : public qvtest::ScratchTreeTest {};

TEST_F(SystemWithTimeoutTest, ChildThatEndsInTimeGivesItsExitStatus) {
    struct Case {
        std::vector<std::string> command;
        int timeout;
        int exitStatus;
    };
    const Case cases[] = {
        {{"/bin/sh", "-c", "exit 3"}, 5, 3},
        {{"true"}, 0, 0},                              // found on the PATH
        {{"/bin/sh", "-c", "sleep 1; exit 0"}, 0, 0},  // no limit
    };
    for (const Case& c : cases) {
        // The starting values differ from the expected results, so each output has to be written
        // by the call.
        int signalNumber = -1, exitStatus = -2;
        bool timedOut = true;
        EXPECT_TRUE(systemWithTimeout(c.command, c.timeout, &signalNumber, &timedOut, &exitStatus));
        EXPECT_EQ(c.exitStatus, exitStatus);
        EXPECT_FALSE(timedOut);
        EXPECT_EQ(0, signalNumber);
    }
}

TEST_F(SystemWithTimeoutTest, TimedOutChildIsKilledAndReaped) {
    int signalNumber = -1, exitStatus = 0;
    bool timedOut = false;
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(systemWithTimeout({"sleep", "30"}, 1, &signalNumber, &timedOut, &exitStatus));
    // Far below the 30 seconds the program would sleep, so the child was killed at the limit and
    // not waited out.
    EXPECT_LT(secondsSince(start), 5.0);
    EXPECT_TRUE(timedOut);
    EXPECT_EQ(-1, exitStatus);
    // No child is left behind, not even a zombie.
    errno = 0;
    // Asks about any child of the test process, so this also depends on earlier tests having
    // reaped theirs. A zombie would return its process ID instead of -1.
    EXPECT_EQ(-1, ::waitpid(-1, nullptr, WNOHANG));
    EXPECT_EQ(ECHILD, errno);
    const std::string log = tree().read("logs/errorlog.txt");
    EXPECT_NE(std::string::npos, log.find("Failed to execute program sleep 30 - error Timed out (Process "));
    EXPECT_NE(std::string::npos, log.find(" killed)"));
}

TEST_F(SystemWithTimeoutTest, SignalledChildAndMissingProgram) {
    int signalNumber = 0, exitStatus = -1;
    bool timedOut = true;
    // The shell sends the signal to itself. The call still returns true and the exit status is 0,
    // so a caller has to look at the signal number to tell this from a normal end.
    EXPECT_TRUE(systemWithTimeout({"/bin/sh", "-c", "kill -TERM $$"}, 10, &signalNumber, &timedOut, &exitStatus));
    EXPECT_EQ(SIGTERM, signalNumber);
    EXPECT_EQ(0, exitStatus);
    EXPECT_FALSE(timedOut);
    EXPECT_NE(std::string::npos, tree().read("logs/errorlog.txt").find("Process was killed by signal 15"));

    // A program that cannot be started: the child reports it and fails.
    EXPECT_TRUE(systemWithTimeout({"./no-such-program", "x"}, 10, &signalNumber, &timedOut, &exitStatus));
    // The return value is true here too, because a child did run and end; the exit status alone
    // shows that the program did not start.
    EXPECT_NE(0, exitStatus);
    EXPECT_NE(std::string::npos,
              tree().read("logs/errorlog.txt").find("Failed to execute program ./no-such-program x - error "));
}

TEST(RunSystemCommand, GivesTheTerminationStatusWithoutAShell) {
    // The result is the raw wait status and needs the W macros: on Linux, exit code 4 arrives as 4
    // * 256 = 1024.
    int status = runSystemCommand({"/bin/sh", "-c", "exit 4"});
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(4, WEXITSTATUS(status));
    // Shell syntax in an argument is not interpreted.
    status = runSystemCommand({"/bin/echo", "a;", "exit 9"});
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ(-1, runSystemCommand({"/no/such/program"}));
    // An empty command has no program name to start and gives the same -1 as a program that does
    // not exist.
    EXPECT_EQ(-1, runSystemCommand({}));
}

class KillProcessTest : public qvtest::ScratchTreeTest {};

TEST_F(KillProcessTest, KillsAndProbesProcesses) {
    pid_t child = startSleeper();
    ASSERT_GT(child, 0);
    EXPECT_TRUE(isProcessRunning(child));
    EXPECT_TRUE(queltoKillProcess(child));
    // Has to come before the next probe, since an unreaped child still has a process ID that
    // accepts signals.
    reap(child);
    EXPECT_FALSE(isProcessRunning(child));
    EXPECT_NE(std::string::npos, tree().read("logs/monitor.log").find("Killed process ID: " + std::to_string(child)));

    EXPECT_FALSE(queltoKillProcess(child));
    EXPECT_NE(std::string::npos,
              tree().read("logs/errorlog.txt").find("Failed to kill process ID: " + std::to_string(child)));
    // IDs that name process groups are refused.
    for (int pid : {0, -1}) {
        EXPECT_FALSE(queltoKillProcess(pid));
        EXPECT_FALSE(isProcessRunning(pid));
    }
    EXPECT_EQ(static_cast<int>(::getpid()), getProcessId());
}

TEST_F(KillProcessTest, UnprivilegedProcessCannotKillOrRaisePriority) {
    // The child runs as another user but writes to the same error log, so it needs access to the
    // tree, the working directory and the log directory.
    for (const char* dir : {"", "bin", "logs"}) qvtest::openToEveryone(tree().path(dir));
    // Each check returns its own number, so the exit code tells which one failed.
    const int code = qvtest::runUnprivileged([] {
        if (!isProcessRunning(1)) return 1;  // not permitted to signal, but running
        if (queltoKillProcess(1)) return 2;
        // Process ID 0 means the calling process here. Priority 10 asks for nice -10, which needs
        // a privilege; -5 in the next check asks for nice 5, which any process may set for itself.
        if (setJobPriority(10, 0)) return 3;  // a lower nice value needs the right to it
        if (!setJobPriority(-5, 0)) return 4;
        return 0;
    });
    if (code == qvtest::kWorkingDirectoryUnreachable) GTEST_SKIP() << "scratch tree closed to other users";
    EXPECT_EQ(0, code);
    EXPECT_NE(std::string::npos, tree().read("logs/errorlog.txt").find("Failed to kill process ID: 1. Error '"));
}

TEST(SetUpForUnixDaemonProcess, DetachesIntoANewSessionIgnoringHangUp) {
    char path[] = "/tmp/qvdaemon.XXXXXX";
    int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const pid_t testSession = ::getsid(0);

    // Output still buffered at the fork would be copied into the child and could be printed twice.
    std::fflush(nullptr);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Returns in the detached process alone. The child forked above ends inside this call,
        // which is why the parent's wait sees exit status 0.
        setUpForUnixDaemonProcess();
        struct sigaction hup;
        ::sigaction(SIGHUP, nullptr, &hup);
        std::ofstream out(path);
        out << ::getpid() << ' ' << ::getsid(0) << ' ' << (hup.sa_handler == SIG_IGN ? 1 : 0) << '\n';
        // _exit runs no destructors, so the stream has to be closed here or its text would be
        // lost.
        out.close();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));  // the first parent leaves with 0

    long pid = 0, session = 0;
    int ignored = 0;
    // The daemon is not a child of the test and cannot be waited for, so its file is polled, up to
    // 200 times at 20 ms, about 4 seconds. A process ID of 0 means nothing has been written yet.
    for (int tries = 0; tries < 200 && pid == 0; ++tries) {
        std::ifstream in(path);
        in >> pid >> session >> ignored;
        if (pid == 0) ::usleep(20000);
    }
    ::unlink(path);
    ASSERT_NE(0, pid);
    EXPECT_NE(testSession, session);
    EXPECT_NE(pid, session);  // not a session leader: it cannot gain a terminal
    // A different process ID from the first child shows that the daemon came out of a further
    // fork.
    EXPECT_NE(static_cast<long>(child), pid);
    EXPECT_EQ(1, ignored);
}

class DaemonSetUpTest : public qvtest::ScratchTreeTest {};

// Takes the place of sigaction and fails with EINVAL, whose text, Invalid argument, is expected in
// the log.
int refusingSigaction(int, const struct sigaction*, struct sigaction*) {
    errno = EINVAL;
    return -1;
}

// A hang-up signal that cannot be ignored is reported with 175; the daemon
// goes on detached.
TEST_F(DaemonSetUpTest, HangUpThatCannotBeIgnoredIsReported) {
    const std::string done = tree().path("data/detached");
    std::fflush(nullptr);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The replacement is made after the fork, so it affects the child and the processes forked
        // from it, while the test process keeps the real call.
        kelvrida_internal::ScopedPosixCalls table;
        table.calls().sigaction = refusingSigaction;
        setUpForUnixDaemonProcess();
        // The temporary stream is destroyed at the end of this statement, which writes the text
        // out before _exit.
        std::ofstream(done) << ::getsid(0) << '\n';
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    EXPECT_EQ(0, WEXITSTATUS(status));
    long session = 0;
    for (int tries = 0; tries < 200 && session == 0; ++tries) {
        std::ifstream(done) >> session;
        if (session == 0) ::usleep(20000);
    }
    EXPECT_NE(static_cast<long>(::getsid(0)), session);
    // The daemon writes its file after the set-up has returned, so once the session has been read
    // the message is already in the log.
    const std::string log = tree().read("logs/errorlog.txt");
    EXPECT_NE(std::string::npos, log.find("M00175")) << log;
    EXPECT_NE(std::string::npos, log.find("Failed to ignore the hang-up signal. Error: Invalid argument")) << log;
}

TEST(GetComputerResources, FillsMemoryAndDiskFigures) {
    COMPUTER_RESOURCES r;
    EXPECT_EQ(0, getComputerResources("/", &r));
    EXPECT_GT(r.totalMemory, 0);
    EXPECT_GE(r.memoryNotActive, 0);
    EXPECT_LE(r.memoryNotActive, r.totalMemory);
    EXPECT_GT(r.diskTotal, 0);
    EXPECT_GE(r.diskFree, 0);
    EXPECT_LE(r.diskFree, r.diskTotal);

    // The structure still holds the disk figures of the first call, so the -1 values below show
    // that a failure overwrites both of them.
    EXPECT_EQ(-1, getComputerResources("/no/such/path", &r));
    EXPECT_GT(r.totalMemory, 0);
    EXPECT_EQ(-1, r.diskTotal);
    EXPECT_EQ(-1, r.diskFree);
}

TEST(CProcessAccountant, CountsCpuOfThisProcessAndWaitedChildrenSinceTheStart) {
    // Sets the point from which CPU and elapsed time are counted, so it must come before the work
    // to be measured.
    CProcessAccountant::startProcess();
    // Burn 0.3 s of CPU here and as much in a child that is waited for.
    burnCpu(0.3);
    pid_t child = ::fork();
    if (child == 0) {
        burnCpu(0.3);
        ::_exit(0);
    }
    reap(child);

    CProcessAccountant a{};
    a.updateCpuUtilisation();
    // Both processes burn 0.3 s, 600 ms together; 560 leaves room for coarse clock ticks. The
    // child's share is included because it was reaped first.
    EXPECT_GE(a.userMilliseconds + a.systemMilliseconds, 560);
    // The parent waits while the child works, so the two spells follow each other and the elapsed
    // time reaches the same bound.
    EXPECT_GE(a.elapsedMilliseconds, 560);
    EXPECT_LT(a.elapsedMilliseconds, 60000);

    // Starts with 100 + 200 ms of its own. The call has to add the process's CPU time to these
    // figures and not replace them, hence the bound of 300 + 560.
    CProcessAccountant b{100, 200, 0};
    b.callFromMainThread();
    EXPECT_GE(b.userMilliseconds + b.systemMilliseconds, 300 + 560);
    EXPECT_GE(b.elapsedMilliseconds, a.elapsedMilliseconds);

    CProcessAccountant c{1, 2, 3};
    CProcessAccountant d{10, 20, 30};
    // Adds the CPU times, 1 + 10 and 2 + 20, and returns the object itself for chaining. Elapsed
    // time stays at 3, since threads run side by side and their durations do not add up.
    EXPECT_EQ(&c, &c.addThread(d));
    EXPECT_EQ(11, c.userMilliseconds);
    EXPECT_EQ(22, c.systemMilliseconds);
    EXPECT_EQ(3, c.elapsedMilliseconds);

    long user = -1, system = -1, elapsed = -1;
    // Passing true starts the count afresh. The second call then reports what has passed since,
    // close to nothing, although the process has already used well over 500 ms.
    CProcessAccountant::processAccounting(true, &user, &system, &elapsed);
    CProcessAccountant::processAccounting(false, &user, &system, &elapsed);
    EXPECT_LT(user + system, 100);
    EXPECT_LT(elapsed, 100);
}

}  // namespace
