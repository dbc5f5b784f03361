// Process helpers of the common runtime.
#include "quelto_utils.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "error_messages.h"
#include "posix_io.h"
#include "sherror.h"

// Gathers process and machine helpers: it measures memory and disk, splits accession lists, and
// starts, waits for, kills and detaches processes. Both command runners turn a word list into an
// argument vector and start the program directly, without a shell, then collect it through the
// same wait helper. One of them polls against a time limit, while the other blocks until the child
// ends. Callers get results through return values and output parameters, and many failures are
// also reported as messages.
extern char** environ;

namespace {

const char* const kUnit = "utils";
const long long kMiB = 1024LL * 1024LL;

// Rounds down to whole MiB, so 1.5 MiB gives 1, and caps the result at the largest int instead of
// letting the cast overflow.
int toMiB(long long bytes) {
    long long mib = bytes / kMiB;
    return mib > 0x7fffffffLL ? 0x7fffffff : static_cast<int>(mib);
}

// The "Active:" figure of /proc/meminfo in KiB; 0 when it cannot be read.
long long activeMemoryKiB() {
    const int fd = kelvrida_internal::openRetrying("/proc/meminfo", O_RDONLY);
    if (fd < 0) return 0;
    char buffer[1024];
    // One byte is held back for the terminator that strstr needs, so the label is looked for in at
    // most the first 1023 bytes.
    const ssize_t got = kelvrida_internal::readFull(fd, buffer, sizeof buffer - 1);
    kelvrida_internal::closeFile(fd);
    if (got <= 0) return 0;
    buffer[got] = '\0';
    // The match is case-sensitive and includes the colon, so neither "Inactive:" nor
    // "Active(anon):" is taken for this line.
    const char* p = std::strstr(buffer, "Active:");
    if (!p) return 0;
    p += std::strlen("Active:");
    while (*p == ' ' || *p == '\t') ++p;
    long long value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + (*p - '0');
        ++p;
    }
    return value;
}

// The words are joined without quoting, which is enough for messages; the text is never executed.
std::string commandText(const std::vector<std::string>& command) {
    std::string text;
    for (const std::string& word : command) {
        if (!text.empty()) text += ' ';
        text += word;
    }
    return text;
}

// The pointers borrow the strings of `command`, which must stay alive and unchanged while the
// vector is in use. The closing null pointer is how exec and spawn find the end.
std::vector<char*> argumentVector(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    return argv;
}

void sleepSeconds(unsigned int seconds) {
    struct timespec ts = {static_cast<time_t>(seconds), 0};
    // nanosleep stores the unslept time back in ts, so a signal only splits the sleep and does not
    // shorten it.
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
}

// Retries when a signal interrupts the wait. With WNOHANG, 0 means the child is still running.
pid_t waitForChild(pid_t pid, int* status, int options) {
    pid_t r;
    do {
        r = ::waitpid(pid, status, options);
    } while (r < 0 && errno == EINTR);
    return r;
}

// Creates a child for detaching; the parent leaves at once.
void forkAndLeaveParent() {
    // Buffered output is flushed before the fork, or parent and child could each write the same
    // text.
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) {
        showErrorMessagePlusErrno(ERR_FAIL_FORK, __LINE__, kUnit, "Forking for daemon");
        return;
    }
    if (pid > 0) ::_exit(0);
}

}  // namespace

// Fields that cannot be determined stay -1. The return value reflects the disk query alone: a
// failed sysinfo still gives 0 if statvfs succeeds.
int getComputerResources(const char* path, COMPUTER_RESOURCES* r) {
    r->totalMemory = r->memoryNotActive = r->totalSwap = r->freeSwap = r->diskTotal = r->diskFree = -1;

    struct sysinfo info;
    if (::sysinfo(&info) == 0) {
        const long long unit = info.mem_unit ? info.mem_unit : 1;
        const long long active = activeMemoryKiB();
        r->totalMemory = toMiB(static_cast<long long>(info.totalram) * unit);
        // With 8 GiB in total and 2097152 KiB active, this gives 8192 - 2048 = 6144 MiB. An active
        // figure of 0 means unknown, so the field keeps its -1.
        if (active != 0) r->memoryNotActive = toMiB(static_cast<long long>(info.totalram) * unit - active * 1024);
        if (info.totalswap != 0) {
            r->totalSwap = toMiB(static_cast<long long>(info.totalswap) * unit);
            r->freeSwap = toMiB(static_cast<long long>(info.freeswap) * unit);
        }
    }

    struct statvfs fs;
    if (!path || ::statvfs(path, &fs) != 0) return -1;
    r->diskTotal = toMiB(static_cast<long long>(fs.f_frsize) * static_cast<long long>(fs.f_blocks));
    r->diskFree = toMiB(static_cast<long long>(fs.f_frsize) * static_cast<long long>(fs.f_bfree));
    return 0;
}

// Removes one slash or backslash at most: "a//" becomes "a/", and "/" becomes empty.
void removeTrailingSlash(char* path) {
    if (!path) return;
    size_t n = std::strlen(path);
    if (n > 0 && (path[n - 1] == '/' || path[n - 1] == '\\')) path[n - 1] = '\0';
}

// Splits the list in place, so it must be writable, and *state must be null on the first call,
// which also fixes the quoted mode. Each separator or closing quote is overwritten with a
// terminator and remembered in *state; the next call starts one past it. For "A, B" the calls
// return "A", "B", then null. An empty item also returns null.
char* getNextAccession(char* list, char** state, bool* quoted) {
    char* p;
    if (*state == nullptr) {
        if (!list) return nullptr;
        p = list;
        while (*p == ' ' || *p == '\t') ++p;
        *quoted = (*p == '"');
    } else if (*state == ACCESSION_LIST_DONE) {
        return nullptr;
    } else {
        p = *state + 1;
    }

    char* accession;
    if (*quoted) {
        char* open = std::strchr(p, '"');
        if (!open) return nullptr;
        accession = open + 1;
        char* close = std::strchr(accession, '"');
        if (!close) return nullptr;
        *close = '\0';
        *state = close;
    } else {
        while (*p == ' ' || *p == '\t' || *p == ',') ++p;
        accession = p;
        char* end = std::strpbrk(p, " \t,");
        if (end) {
            *end = '\0';
            *state = end;
        } else {
            *state = ACCESSION_LIST_DONE;
        }
    }
    return *accession ? accession : nullptr;
}

bool setJobPriority(int priority, int pid) {
    // Clamping before the negation keeps the smallest int from overflowing. Higher priority means
    // lower nice value: 20 becomes -20, while -20 becomes 20 and is cut to 19.
    priority = std::max(-20, std::min(20, priority));
    const int niceValue = std::max(-20, std::min(19, -priority));
    return ::setpriority(PRIO_PROCESS, static_cast<id_t>(pid), niceValue) == 0;
}

// Returns true once the child has ended, however it ended, so callers must look at *signalNumber
// and *exitStatus too: death by signal leaves the exit status at 0, and a program that could not
// be executed shows as 127.
bool systemWithTimeout(const std::vector<std::string>& command, int timeoutSeconds, int* signalNumber, bool* timedOut,
                       int* exitStatus) {
    *exitStatus = -1;
    *timedOut = false;
    *signalNumber = 0;
    const std::string text = commandText(command);
    if (command.empty()) {
        errno = EINVAL;
        showErrorMessagePlusErrno(ERR_FAIL_SYSTEM_COMMAND, __LINE__, kUnit, text.c_str());
        return false;
    }
    std::vector<char*> argv = argumentVector(command);

    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) {
        showErrorMessagePlusErrno(ERR_FAIL_FORK, __LINE__, kUnit, text.c_str());
        return false;
    }
    if (pid == 0) {
        ::execvp(argv[0], argv.data());
        showErrorMessagePlusErrno(ERR_FAIL_SYSTEM_COMMAND, __LINE__, kUnit, text.c_str());
        // _exit does not flush stdio, so the child's message has to be flushed first.
        std::fflush(nullptr);
        ::_exit(127);
    }

    const time_t start = std::time(nullptr);
    for (;;) {
        int status = 0;
        if (waitForChild(pid, &status, WNOHANG) == pid) {
            if (WIFEXITED(status)) {
                *exitStatus = WEXITSTATUS(status);
            } else if (WIFSIGNALED(status)) {
                *exitStatus = 0;
                *signalNumber = WTERMSIG(status);
                char reason[64];
                std::snprintf(reason, sizeof reason, "Process was killed by signal %d", *signalNumber);
                ShowError(ERR_FAIL_SYSTEM_COMMAND, -1, __LINE__, kUnit, text.c_str(), reason);
            } else {
                *exitStatus = 0;
                char reason[64];
                std::snprintf(reason, sizeof reason, "Unexpected exit status: %x", static_cast<unsigned>(status));
                ShowError(ERR_FAIL_SYSTEM_COMMAND, -1, __LINE__, kUnit, text.c_str(), reason);
            }
            return true;
        }
        sleepSeconds(1);
        // A limit below 1 means no limit. The comparison is strict on whole seconds, so a limit of
        // 5 expires when the difference reaches 6.
        if (timeoutSeconds >= 1 && std::difftime(std::time(nullptr), start) > timeoutSeconds) {
            *timedOut = true;
            char reason[300];
            if (::kill(pid, SIGKILL) == 0) {
                std::snprintf(reason, sizeof reason, "Timed out (Process %d killed)", static_cast<int>(pid));
                int status = 0;
                // Collects the killed child so that it does not remain as a zombie.
                waitForChild(pid, &status, 0);
            } else {
                std::snprintf(reason, sizeof reason, "Timed out (Process %d not killed - %s)", static_cast<int>(pid),
                              std::strerror(errno));
            }
            ShowError(ERR_FAIL_SYSTEM_COMMAND, -1, __LINE__, kUnit, text.c_str(), reason);
            return false;
        }
    }
}

bool queltoKillProcess(int pid) {
    // 0 and negative IDs name process groups (-1: every process); this helper
    // kills one process only.
    const int result = pid > 0 ? ::kill(static_cast<pid_t>(pid), SIGKILL) : (errno = ESRCH, -1);
    if (result == 0) {
        ShowError(ERR_KILL_PROCESS_TERMINATE, -1, __LINE__, kUnit, static_cast<long>(pid));
        return true;
    }
    // Saved at once, because the formatting calls below may change errno.
    const int savedErrno = errno;
    char pidText[32];
    std::snprintf(pidText, sizeof pidText, "%d", pid);
    ShowError(ERR_FAIL_KILL_PROCESS, -1, __LINE__, kUnit, pidText, std::strerror(savedErrno));
    return false;
}

bool isProcessRunning(int pid) {
    if (pid <= 0) return false;
    // Signal 0 delivers nothing and only tests for existence; EPERM means the process exists but
    // may not be signalled by this one.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// The first fork ensures the survivor is not a group leader, which setsid requires. The second
// leaves a process that is not a session leader and so cannot acquire a controlling terminal. The
// process ID changes on the way, and failures are reported without stopping.
void setUpForUnixDaemonProcess() {
    forkAndLeaveParent();
    if (::setsid() < 0) ShowError(ERR_FAIL_SETSID, -1, __LINE__, kUnit, std::strerror(errno));
    forkAndLeaveParent();
    if (!kelvrida_internal::ignoreHangUpSignal())
        ShowError(ERR_FAIL_IGNORE_SIGHUP, -1, __LINE__, kUnit, std::strerror(errno));
}

void setCurrentProcessToRunOnCPU(int /*cpu*/) {}

int getProcessId() { return static_cast<int>(::getpid()); }

// Returns the raw wait status, not the exit code: on Linux, exit code 3 comes back as 768. An
// empty command, a failed spawn or a failed wait gives -1.
int runSystemCommand(const std::vector<std::string>& command) {
    if (command.empty()) return -1;
    std::vector<char*> argv = argumentVector(command);
    std::fflush(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitForChild(pid, &status, 0) != pid) return -1;
    return status;
}

void queltoSleep(unsigned long milliseconds) {
    // Only whole seconds count: 2500 sleeps for 2 seconds, and anything below 1000 returns at
    // once.
    const unsigned long seconds = milliseconds / 1000;
    if (seconds > 0) sleepSeconds(static_cast<unsigned int>(std::min<unsigned long>(seconds, 0xffffffffUL)));
}
