// The bottom of the platform layer: every plain POSIX descriptor call the
// library makes on files goes through here, checked and retried on EINTR.
// Full-length reads and writes, a close that reports its error, fsync of a
// file or a folder, and the one open helper that says what it expects to find
// (regular file or folder, read or write, may create, may follow a final
// symbolic link) and checks it on the open descriptor before anyone reads.
// The C library is reached only through the table of posix_calls.h, where
// tests inject faults. No descriptor handed out here is ever 0, 1 or 2.
#pragma once

#include <cstddef>
#include <cstdio>
#include <dirent.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace kelvrida_internal {

// Reads until `length` bytes are in `buffer` or the file ends. Answers the
// number of bytes read (less than `length` only at the end of the file), or
// -1 with errno set when a read fails.
ssize_t readFull(int fd, void* buffer, size_t length);

// The same at a fixed offset; the file position does not move.
ssize_t preadFull(int fd, void* buffer, size_t length, off_t offset);

// Writes all `length` bytes, going on after short writes. Answers true when
// every byte was written; false with errno set otherwise (ENOSPC, EFBIG under
// a file-size limit, EIO ...). A write that makes no progress counts as EIO.
bool writeFull(int fd, const void* data, size_t length);

// The same at a fixed offset; the file position does not move.
bool pwriteFull(int fd, const void* data, size_t length, off_t offset);

// One read(2) or write(2), retried on EINTR: for callers whose answer is
// that of a single transfer (the bytes moved, or -1 with errno set).
ssize_t readOnce(int fd, void* buffer, size_t length);
ssize_t writeOnce(int fd, const void* data, size_t length);

// Reads a whole file from the current position to its end into `out`
// (appended). False with errno set when a read fails.
bool readToEnd(int fd, std::string& out);

// Closes the descriptor once. False with errno set when close reports an
// error (EIO: data may not have reached the file). EINTR counts as closed:
// on Linux the descriptor is released either way and must not be closed
// again. A negative descriptor is ignored and answers true.
bool closeFile(int fd);

// fsync, retried on EINTR. False with errno set on failure.
bool syncFile(int fd);

// fsync of a folder, so that a name just created or renamed in it lasts.
// False with errno set when the folder cannot be opened or flushed.
bool syncFolder(const std::string& path);

// open(2) retried on EINTR, always with O_CLOEXEC added: for callers that
// open a file of their own (a lock file) with their own flags. Files
// in the shared folders go through openExpected, logs through
// openLogForAppend.
int openRetrying(const char* path, int flags, mode_t mode = 0);

// The same relative to a folder descriptor (openat; AT_FDCWD for a path).
// Like every descriptor this layer hands out, never 0, 1 or 2: a low one is
// moved above the standard streams (F_DUPFD_CLOEXEC) and the low one closed.
int openAtRetrying(int folderFd, const char* path, int flags, mode_t mode = 0);

// Single calls, each retried on EINTR, each false (or -1) with errno set on
// failure. A path is relative to the working folder, a name to `folderFd`.
bool statDescriptor(int fd, struct stat& st);
bool statPath(const char* path, struct stat& st, bool followFinalLink = true);
bool statAt(int folderFd, const char* name, struct stat& st, bool followFinalLink);
bool removeFile(const char* path);
bool removeFileAt(int folderFd, const char* name);
bool makeFolder(const char* path, mode_t mode);
bool makeFolderAt(int folderFd, const char* name, mode_t mode);
bool renameAt(int fromFolder, const char* from, int toFolder, const char* to);
bool linkAt(int fromFolder, const char* from, int toFolder, const char* to, int flags);
bool truncateFile(int fd, off_t length);
off_t seekFile(int fd, off_t offset, int whence);
bool setFileMode(int fd, mode_t mode);
bool setFileGroup(int fd, gid_t group);
// The same by path, the final link followed as chmod, chown and utime do.
bool setPathMode(const char* path, mode_t mode);
bool setPathGroup(const char* path, gid_t group);
bool setPathTimes(const char* path, time_t accessed, time_t modified);
// fcntl with one argument; F_SETLKW is retried when a signal interrupts the
// wait, other commands answer as the call did.
int controlDescriptor(int fd, int command, long argument = 0);
// flock(2) on the whole file (LOCK_SH, LOCK_EX, LOCK_UN, with LOCK_NB or
// not); a wait that a signal interrupts is taken up again.
bool lockWholeFile(int fd, int operation);

// Memory of the caller's own that no file backs: an anonymous private
// mapping of `length` bytes, readable and writable, or nullptr with errno set.
void* mapAnonymous(size_t length);
// A shared mapping of `length` bytes of an open file from `offset` (a
// multiple of the page size), readable and, when `writable`, writable; its
// pages are the file's own. nullptr with errno set. The caller keeps it
// within the file's current end: a page past the end faults when touched.
void* mapFileShared(int fd, size_t length, off_t offset, bool writable);
// Releases a mapping of this layer (or a part of one); false with errno set.
bool unmapMemory(void* address, size_t length);
// Makes memory of a mapping read-only; false with errno set.
bool protectReadOnly(void* address, size_t length);
// Asks for huge pages on memory of a mapping of the caller's own; a kernel
// that refuses changes nothing (false with errno set).
bool adviseHugePages(void* address, size_t length);
// Gives the memory of whole pages of a private anonymous mapping of the
// caller's own back to the system; read again, they hold zeros. False with
// errno set.
bool discardPages(void* address, size_t length);

// What a caller expects to find at a path.
enum class FileKind {
    regular,  // a regular file
    folder    // a directory
};

enum class FileAccess { read, write, readWrite };

struct OpenExpectation {
    FileKind kind = FileKind::regular;
    FileAccess access = FileAccess::read;
    bool create = false;     // create a missing regular file (O_CREAT)
    bool exclusive = false;  // only a new file will do (O_EXCL, with create)
    bool truncate = false;   // empty the file (O_TRUNC, with write access)
    bool append = false;     // writes go to the end (O_APPEND)
    mode_t mode = 0666;      // permission bits of a created file, before the umask
    // Reading may follow a symbolic link at the last path step when the
    // caller says so. Writing never does: a file opened for writing or
    // created is always opened with O_NOFOLLOW, whatever this says.
    bool followFinalLink = false;
};

// The descriptor, or -1 with the reason in `error` (an errno value):
//   ELOOP    the last path step is a symbolic link that may not be followed
//   EISDIR   a folder where a regular file is meant
//   ENOTDIR  something else where a folder is meant
//   ENXIO    a FIFO, device or socket where a regular file is meant
//   other    what open or fstat reported (ENOENT, EACCES, EEXIST ...)
struct OpenedFile {
    int fd = -1;
    int error = 0;
    explicit operator bool() const { return fd >= 0; }
};

// Opens `path` as `expect` says: always O_CLOEXEC, first O_NONBLOCK so that a
// FIFO or device never blocks the open; then fstat on the descriptor refuses
// anything that is not the expected kind before a byte is read, and
// O_NONBLOCK is cleared again. errno is set to `error` on failure.
OpenedFile openExpected(const std::string& path, const OpenExpectation& expect);

// Opens a log file for appending: a regular file, created (0666 less the
// umask) when missing, opened write-only with O_APPEND, never through a
// symbolic link at the last path step and never waiting on a FIFO; anything
// else is refused as openExpected refuses it. Takes a plain path and
// allocates nothing, so the out-of-memory report can use it too.
OpenedFile openLogForAppend(const char* path);

// A folder opened for reading (for fsync, or as the anchor of *at calls),
// or -1 with errno set (ENOTDIR when the path is not a folder).
int openFolder(const std::string& path, bool followFinalLink = true);

// A listing of a folder (the final link followed, as opendir does) on a
// descriptor of this layer, or nullptr with errno set. closeFolderListing
// ends it.
DIR* openFolderListing(const std::string& path);
// The next entry of a listing, or nullptr: at its end with errno 0, when
// the folder cannot be read with errno set. The entry lasts until the next
// call on the same listing.
struct dirent* readFolderEntry(DIR* listing);
// Ends a listing and releases its descriptor, whatever closedir answers;
// false with errno set when it reports an error (EINTR counts as closed).
// A null listing is ignored and answers true.
bool closeFolderListing(DIR* listing);

// The absolute form of `path` with every symbolic link, "." and ".." step
// resolved (realpath), in `resolved`. False with errno set (ENOENT, ENOTDIR,
// EACCES, ELOOP ...), `resolved` then unchanged.
bool resolvePath(const std::string& path, std::string& resolved);

// A stdio stream for reading the regular file at `path`, opened as
// openExpected opens it (never blocking on a FIFO or device), for readers
// that take a FILE*; nullptr with errno set. closeStream ends it.
FILE* openReadStream(const std::string& path, bool followFinalLink = true);
// Reads up to `length` bytes from a stream into `buffer`, taking up a read
// that a signal interrupts. Answers the bytes read: less than `length` at
// the end of the file, or when a read fails (errno set, the stream's error
// flag too).
size_t readFromStream(FILE* stream, void* buffer, size_t length);
// Reads a line of a stream into `line` as fgets does (at most size - 1
// characters, the line feed kept, NUL-terminated), taking up a read that a
// signal interrupts before any character came. Null at the end of the file
// or when the read fails (errno set, the stream's error flag too).
char* readLineFromStream(FILE* stream, char* line, int size);
// Closes a stream of openReadStream; false with errno set when fclose
// reports an error. A null stream is ignored and answers true.
bool closeStream(FILE* stream);

// openExpected for one name inside a folder already open as `folderFd`
// (openat): the name must be a single path step, without "/" and not "." or
// "..", else EINVAL. The same checks on the opened descriptor; writing never
// follows a final link, reading only when `expect` says so.
OpenedFile openExpectedAt(int folderFd, const std::string& name, const OpenExpectation& expect);

// A folder one step below `folderFd`, never through a symbolic link
// (openat with O_DIRECTORY | O_NOFOLLOW): the anchor for the files created
// or written inside it, so that the folder cannot be swapped for a link
// between a check and a use. -1 with errno set: ELOOP for a link, ENOTDIR
// for anything else that is not a folder, EINVAL for a name that is not one
// path step.
int openFolderAt(int folderFd, const std::string& name);

// Holds one descriptor and closes it when it goes.
class ScopedDescriptor {
public:
    explicit ScopedDescriptor(int fd = -1) : fd_(fd) {}
    ~ScopedDescriptor() { closeFile(fd_); }
    ScopedDescriptor(const ScopedDescriptor&) = delete;
    ScopedDescriptor& operator=(const ScopedDescriptor&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Gives the descriptor up without closing it.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the descriptor now; false with errno set as closeFile says.
    bool close() { return closeFile(release()); }

private:
    int fd_;
};

// While it lives, SIGXFSZ is blocked in the calling thread, so a write
// beyond a file-size limit fails with EFBIG instead of killing the process,
// whatever the host program does with the signal. When it goes, a SIGXFSZ
// that the writes raised meanwhile is discarded and the thread's signal mask
// is restored. A thread that already blocks the signal is left as it is.
// writeFull and pwriteFull hold one for their span; callers that change a
// file's size otherwise (ftruncate to a larger size) hold one themselves.
class FileSizeSignalBlock {
public:
    FileSizeSignalBlock();
    ~FileSizeSignalBlock();
    FileSizeSignalBlock(const FileSizeSignalBlock&) = delete;
    FileSizeSignalBlock& operator=(const FileSizeSignalBlock&) = delete;

private:
    bool blockedHere_ = false;
};

// True when the path names a folder (the last step followed when the caller
// says so), tested on an opened descriptor as openFolder does.
bool isExpectedFolder(const std::string& path, bool followFinalLink = true);

// Process-wide settings. Each is one call, made only where a caller asks for
// it: the program's main, or a library function whose whole purpose is that
// setting (detaching a daemon, locking a file in memory, the standard locale
// of number texts). The signal and limit calls answer false with errno set
// when the call fails.

// Makes the process ignore SIGXFSZ, so that a file-size limit makes write()
// fail with EFBIG (which every writer here reports) instead of killing the
// process half-way through a write of its own. Only the program's main calls
// it; the library itself relies on FileSizeSignalBlock.
bool ignoreFileSizeSignal();

// Makes the process ignore SIGHUP, so that a detached daemon outlives the
// terminal it was started from.
bool ignoreHangUpSignal();

// The process's limit on locked memory (RLIMIT_MEMLOCK): read, and set.
bool readMemoryLockLimit(struct rlimit& limit);
bool setMemoryLockLimit(const struct rlimit& limit);

// The name of the process's locale for all categories, as the system gives
// it (setlocale(LC_ALL, NULL)), or null when it cannot be read. The text is
// the C library's and changes with the next selection: copy it to keep it.
const char* processLocaleName();
// Selects the named locale for all categories; false when the system has no
// such locale, which leaves the locale as it was.
bool selectProcessLocale(const char* name);

// For a child between fork and exec: makes `target` a copy of `fd` (dup2),
// retried on EINTR, with async-signal-safe calls only (no allocation, no
// lock). False with errno set.
bool duplicateDescriptorInChild(int fd, int target);

}  // namespace kelvrida_internal
