// The table of C library calls under the platform layer (see posix_calls.h).
#include "posix_calls.h"

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvrida_internal {

namespace {

// openat and fcntl take a variable argument list in the C library; these
// give them the fixed signature the table holds.
int systemOpenat(int folderFd, const char* path, int flags, mode_t mode) {
    return ::openat(folderFd, path, flags, mode);
}

int systemFcntl(int fd, int command, long argument) { return ::fcntl(fd, command, argument); }

constexpr PosixCalls kSystemCalls = {
    systemOpenat, ::read,      ::pread,   ::write,     ::pwrite,    ::lseek,     ::close,     ::fsync,
    ::ftruncate,  ::fstat,     ::fstatat, systemFcntl, ::fchmod,    ::fchown,    ::fchmodat,  ::fchownat,
    ::utimensat,  ::renameat,  ::linkat,  ::unlinkat,  ::mkdirat,   ::mmap,      ::munmap,    ::mprotect,
    ::madvise,    ::fdopen,    ::fclose,  ::flock,     ::sigaction, ::getrlimit, ::setrlimit, ::setlocale,
    ::dup2,       ::fdopendir, ::readdir, ::closedir,  ::realpath,  ::fread,     ::fgets,     ::getcwd,
};

}  // namespace

PosixCalls g_posixCalls = kSystemCalls;

const PosixCalls& systemPosixCalls() { return kSystemCalls; }

}  // namespace kelvrida_internal
