// Runs a function in a forked child process with its standard output caught,
// so that tests can watch what a numbered message shows, logs and whether it
// ends the process.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace qvtest {

struct ChildResult {
    int status = -1;  // exit status, or 128 + signal number
    std::string out;  // what the child wrote to standard output
};

// The child runs `body` and then exits with status 0 (unless body ends the
// process itself). Standard output goes to a temporary file read afterwards.
inline ChildResult runInChild(const std::function<void()>& body) {
    ChildResult result;
    char outName[] = "/tmp/qvchild.XXXXXX";
    int outFd = mkstemp(outName);
    if (outFd < 0) return result;
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(outFd, STDOUT_FILENO);
        close(outFd);
        body();
        fflush(stdout);
        _exit(0);
    }
    int status = 0;
    while (pid > 0 && waitpid(pid, &status, 0) == -1) {}
    if (pid > 0) result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    lseek(outFd, 0, SEEK_SET);
    char buf[4096];
    ssize_t n;
    while ((n = read(outFd, buf, sizeof buf)) > 0) result.out.append(buf, static_cast<size_t>(n));
    close(outFd);
    unlink(outName);
    return result;
}

}  // namespace qvtest
