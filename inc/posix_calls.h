// The C library calls under the platform layer, reached through one table of
// function pointers. posix_io.cpp and file_replace.cpp call the C library
// only through this table, so a test can swap one entry for a stand-in that
// fails at a chosen call (EINTR, a short transfer, EIO, ENOSPC, EFBIG) and
// watch what the layer and its callers make of it. The normal path costs one
// indirect call. Nothing but the layer and its tests uses the table.
#pragma once

#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace kelvrida_internal {

struct PosixCalls {
    // open(2) relative to a folder (AT_FDCWD for a path).
    int (*openat)(int folderFd, const char* path, int flags, mode_t mode);
    ssize_t (*read)(int fd, void* buffer, size_t length);
    ssize_t (*pread)(int fd, void* buffer, size_t length, off_t offset);
    ssize_t (*write)(int fd, const void* data, size_t length);
    ssize_t (*pwrite)(int fd, const void* data, size_t length, off_t offset);
    off_t (*lseek)(int fd, off_t offset, int whence);
    int (*close)(int fd);
    int (*fsync)(int fd);
    int (*ftruncate)(int fd, off_t length);
    int (*fstat)(int fd, struct stat* st);
    int (*fstatat)(int folderFd, const char* path, struct stat* st, int flags);
    // fcntl(2) with one integer or pointer argument (0 when it takes none).
    int (*fcntl)(int fd, int command, long argument);
    int (*fchmod)(int fd, mode_t mode);
    int (*fchown)(int fd, uid_t owner, gid_t group);
    int (*fchmodat)(int folderFd, const char* path, mode_t mode, int flags);
    int (*fchownat)(int folderFd, const char* path, uid_t owner, gid_t group, int flags);
    int (*utimensat)(int folderFd, const char* path, const struct timespec times[2], int flags);
    int (*renameat)(int fromFolder, const char* from, int toFolder, const char* to);
    int (*linkat)(int fromFolder, const char* from, int toFolder, const char* to, int flags);
    int (*unlinkat)(int folderFd, const char* path, int flags);
    int (*mkdirat)(int folderFd, const char* path, mode_t mode);
    // Memory mappings: anonymous buffers of the library's own.
    void* (*mmap)(void* address, size_t length, int protection, int flags, int fd, off_t offset);
    int (*munmap)(void* address, size_t length);
    int (*mprotect)(void* address, size_t length, int protection);
    int (*madvise)(void* address, size_t length, int advice);
    // A stdio stream on an open descriptor, and its close.
    FILE* (*fdopen)(int fd, const char* mode);
    int (*fclose)(FILE* stream);
    // An advisory lock on a whole open file (flock(2)).
    int (*flock)(int fd, int operation);
    // Process-wide settings, made only where a caller asks for one: a
    // signal's disposition, a resource limit, the locale of all categories.
    int (*sigaction)(int number, const struct sigaction* action, struct sigaction* previous);
    int (*getrlimit)(int resource, struct rlimit* limit);
    int (*setrlimit)(int resource, const struct rlimit* limit);
    char* (*setlocale)(int category, const char* name);
    // A descriptor copied onto a chosen number (a child's standard input).
    int (*dup2)(int fd, int target);
    // Folder listings: one made on an open folder descriptor, its next
    // entry, its end.
    DIR* (*fdopendir)(int fd);
    struct dirent* (*readdir)(DIR* listing);
    int (*closedir)(DIR* listing);
    // A path with every symbolic link, "." and ".." step resolved.
    char* (*realpath)(const char* path, char* resolved);
    // A read from a stdio stream of the layer.
    size_t (*fread)(void* buffer, size_t size, size_t count, FILE* stream);
    // A line (or its first size - 1 characters) from a stdio stream of the
    // layer.
    char* (*fgets)(char* line, int size, FILE* stream);
    // The process's working folder.
    char* (*getcwd)(char* path, size_t size);
};

// The table in use. Defined in posix_calls.cpp with the C library's calls.
extern PosixCalls g_posixCalls;

inline PosixCalls& posixCalls() { return g_posixCalls; }

// The C library's own calls, as the table holds them at start-up.
const PosixCalls& systemPosixCalls();

// For tests: keeps the table as it is when made and puts it back when it
// goes, so that entries changed meanwhile last only for one scope.
class ScopedPosixCalls {
public:
    ScopedPosixCalls() : saved_(g_posixCalls) {}
    ~ScopedPosixCalls() { g_posixCalls = saved_; }
    ScopedPosixCalls(const ScopedPosixCalls&) = delete;
    ScopedPosixCalls& operator=(const ScopedPosixCalls&) = delete;
    PosixCalls& calls() { return g_posixCalls; }

private:
    PosixCalls saved_;
};

}  // namespace kelvrida_internal
