// Runs a piece of a test in a forked child that has given up root's rights,
// so that permission and limit failures happen as they do for the web
// server's user. The child's result is its exit status: 0 for success, any
// other value names the check that failed.
#pragma once

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace qvtest {

// The user and group the child runs as ("nobody" / "nogroup").
constexpr uid_t kUnprivilegedUid = 65534;
constexpr gid_t kUnprivilegedGid = 65534;
// The child's status when it cannot reach its working directory (a scratch
// tree below a folder closed to other users); such a test is skipped.
constexpr int kWorkingDirectoryUnreachable = 104;

// The child's exit status (101 to 104 when the hand-over failed), or -1 when the child did not exit normally.
// memlockLimit, when not 0, becomes the child's soft and hard locked-memory limit before the rights are given up.
inline int runUnprivileged(const std::function<int()>& body, rlim_t memlockLimit = 0) {
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (memlockLimit != 0) {
            struct rlimit limit = {memlockLimit, memlockLimit};
            if (::setrlimit(RLIMIT_MEMLOCK, &limit) != 0) ::_exit(101);
        }
        if (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedGid) != 0 || ::setuid(kUnprivilegedUid) != 0)
            ::_exit(102);
        if (::geteuid() == 0) ::_exit(103);
        if (::access(".", R_OK | X_OK) != 0) ::_exit(kWorkingDirectoryUnreachable);
        int code = body();
        std::fflush(nullptr);
        ::_exit(code);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Opens a scratch tree folder to every user (the tree is made 0700).
inline void openToEveryone(const std::string& path) { ::chmod(path.c_str(), 0777); }

}  // namespace qvtest
