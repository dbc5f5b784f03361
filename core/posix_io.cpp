// Plain POSIX descriptor I/O for the whole library (see posix_io.h): every
// call checked, EINTR retried, short transfers continued, and the one open
// helper that checks what it opened before anything reads from it.
#include "posix_io.h"

#include "posix_calls.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvrida_internal {

namespace {

// The bytes of one transfer: an answer below 0 is an error (errno set), 0 is
// the end of the file for a read and no progress for a write.
template <typename Call>
ssize_t retryOnInterrupt(Call call) {
    for (;;) {
        const ssize_t n = call();
        // errno says something only after a negative answer, so n is tested first; a stale EINTR
        // from an earlier call can't cause a repeat of a transfer that worked.
        if (n >= 0 || errno != EINTR) return n;
    }
}

int fstatRetried(int fd, struct stat& st) {
    for (;;) {
        const int rc = posixCalls().fstat(fd, &st);
        if (rc == 0 || errno != EINTR) return rc;
    }
}

// A descriptor that is not 0, 1 or 2: a low one (the process started with a
// standard stream closed) is moved up, so that a stray write meant for a
// standard stream can never land in a file of ours. -1 with errno set when
// the move fails; the low descriptor is closed either way.
int aboveStandardStreams(int fd) {
    if (fd > STDERR_FILENO) return fd;
    // With standard output closed, open may answer 1; F_DUPFD_CLOEXEC with a minimum of 3 then
    // yields the lowest free descriptor from 3 up. The close-on-exec form is needed because a
    // plain duplicate drops that flag.
    const int moved = posixCalls().fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    // close may change errno, and the caller needs the reason the move failed.
    const int savedErrno = errno;
    posixCalls().close(fd);
    errno = savedErrno;
    return moved;
}

int accessFlags(FileAccess access) {
    switch (access) {
    case FileAccess::read: return O_RDONLY;
    case FileAccess::write: return O_WRONLY;
    case FileAccess::readWrite: return O_RDWR;
    }
    return O_RDONLY;
}

// Turns an expectation into open flags. O_NONBLOCK keeps the open itself from hanging on a FIFO
// that has no peer; openCheckedAt clears it again once the kind has been checked. For a folder,
// the access, create, truncate and append wishes are ignored.
int openFlags(const OpenExpectation& expect) {
    int flags = O_CLOEXEC | O_NONBLOCK;
    if (expect.kind == FileKind::folder)
        return flags | O_RDONLY | O_DIRECTORY | (expect.followFinalLink ? 0 : O_NOFOLLOW);
    flags |= accessFlags(expect.access);
    const bool writes = expect.access != FileAccess::read || expect.create;
    // Opening for writing or with create refuses a final link even when followFinalLink is true;
    // that wish counts only for plain reads and folders. The log opened by openLogForAppend
    // therefore gets O_WRONLY, O_NOFOLLOW, O_CREAT and O_APPEND.
    if (writes || !expect.followFinalLink) flags |= O_NOFOLLOW;
    if (expect.create) flags |= O_CREAT;
    // O_EXCL has a defined meaning only together with O_CREAT, and O_TRUNC only with write access,
    // so both wishes are dropped when their partner is absent.
    if (expect.create && expect.exclusive) flags |= O_EXCL;
    if (expect.truncate && expect.access != FileAccess::read) flags |= O_TRUNC;
    if (expect.append) flags |= O_APPEND;
    return flags;
}

// 0 when the status is what the caller expects, else the reason.
int kindMismatch(const struct stat& st, FileKind kind) {
    if (kind == FileKind::folder) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (S_ISREG(st.st_mode)) return 0;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    // Devices, FIFOs and sockets end here. ENXIO is also what open itself reports for a FIFO
    // opened write-only and non-blocking without a reader, so both paths give the caller the same
    // number.
    return ENXIO;
}

// Puts the error both in the result and in errno, because wrappers such as openFolder hand on only
// the descriptor and their callers have just errno to look at.
OpenedFile failed(int error) {
    OpenedFile result;
    result.error = error;
    errno = error;
    return result;
}

}  // namespace

// Reads until length bytes are there or the file ends. With 100 bytes asked and 30 left, the first
// read gives 30, the next gives 0, and the answer is 30; so a short count means end of file. After
// -1 the buffer may already hold some bytes, but their number is not reported.
ssize_t readFull(int fd, void* buffer, size_t length) {
    char* p = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < length) {
        const ssize_t n = retryOnInterrupt([&] { return posixCalls().read(fd, p + done, length - done); });
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

ssize_t preadFull(int fd, void* buffer, size_t length, off_t offset) {
    char* p = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < length) {
        // The position is worked out afresh from the bytes done, since pread neither uses nor
        // moves the descriptor's own offset.
        const off_t at = offset + static_cast<off_t>(done);
        const ssize_t n = retryOnInterrupt([&] { return posixCalls().pread(fd, p + done, length - done, at); });
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

bool writeFull(int fd, const void* data, size_t length) {
    // Past the file size limit, write would raise SIGXFSZ, whose default action ends the process.
    // With the signal blocked, the call fails with EFBIG and the caller gets false.
    const FileSizeSignalBlock noSignal;
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t n = retryOnInterrupt([&] { return posixCalls().write(fd, p, length); });
        if (n < 0) return false;
        // A write that accepts nothing would repeat this loop for ever, and it sets no errno of
        // its own, so it is reported as EIO. On a false answer an earlier part of the data may
        // already be in the file.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// Like writeFull, but at a given position: data pointer, offset and remaining length move together
// after a short write. The descriptor's own offset stays where it was.
bool pwriteFull(int fd, const void* data, size_t length, off_t offset) {
    const FileSizeSignalBlock noSignal;
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t n = retryOnInterrupt([&] { return posixCalls().pwrite(fd, p, length, offset); });
        if (n < 0) return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        p += n;
        offset += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// One transfer, repeated only when interrupted. Unlike readFull it may return fewer bytes before
// the end, which suits a pipe where waiting for a full buffer would block.
ssize_t readOnce(int fd, void* buffer, size_t length) {
    return retryOnInterrupt([&] { return posixCalls().read(fd, buffer, length); });
}

ssize_t writeOnce(int fd, const void* data, size_t length) {
    const FileSizeSignalBlock noSignal;
    return retryOnInterrupt([&] { return posixCalls().write(fd, data, length); });
}

// Appends to out without clearing it first. When a read fails, the bytes gathered so far stay in
// out, so a false answer does not mean out is unchanged.
bool readToEnd(int fd, std::string& out) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = retryOnInterrupt([&] { return posixCalls().read(fd, buffer, sizeof buffer); });
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(buffer, static_cast<size_t>(n));
    }
}

int openRetrying(const char* path, int flags, mode_t mode) { return openAtRetrying(AT_FDCWD, path, flags, mode); }

int openAtRetrying(int folderFd, const char* path, int flags, mode_t mode) {
    for (;;) {
        // Close-on-exec is added here whatever the caller passed, so the descriptor does not leak
        // into a program started later. The mode matters only when the flags create a file.
        const int fd = posixCalls().openat(folderFd, path, flags | O_CLOEXEC, mode);
        if (fd >= 0) return aboveStandardStreams(fd);
        if (errno != EINTR) return fd;
    }
}

namespace {

// Runs a call that answers 0 or -1 until it is not interrupted.
template <typename Call>
bool succeedsRetried(Call call) {
    for (;;) {
        if (call() == 0) return true;
        if (errno != EINTR) return false;
    }
}

int statFlags(bool followFinalLink) { return followFinalLink ? 0 : AT_SYMLINK_NOFOLLOW; }

}  // namespace

bool statDescriptor(int fd, struct stat& st) { return fstatRetried(fd, st) == 0; }

bool statPath(const char* path, struct stat& st, bool followFinalLink) {
    return statAt(AT_FDCWD, path, st, followFinalLink);
}

// A relative name is looked up from folderFd, an absolute one ignores it. AT_FDCWD, as statPath
// passes, means the current working directory.
bool statAt(int folderFd, const char* name, struct stat& st, bool followFinalLink) {
    return succeedsRetried([&] { return posixCalls().fstatat(folderFd, name, &st, statFlags(followFinalLink)); });
}

bool removeFile(const char* path) { return removeFileAt(AT_FDCWD, path); }

bool removeFileAt(int folderFd, const char* name) {
    // With flags 0, unlinkat removes a name that is not a folder; removing a folder would need
    // AT_REMOVEDIR. A link is removed itself, not its target.
    return succeedsRetried([&] { return posixCalls().unlinkat(folderFd, name, 0); });
}

bool makeFolder(const char* path, mode_t mode) { return makeFolderAt(AT_FDCWD, path, mode); }

bool makeFolderAt(int folderFd, const char* name, mode_t mode) {
    return succeedsRetried([&] { return posixCalls().mkdirat(folderFd, name, mode); });
}

bool renameAt(int fromFolder, const char* from, int toFolder, const char* to) {
    return succeedsRetried([&] { return posixCalls().renameat(fromFolder, from, toFolder, to); });
}

bool linkAt(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    return succeedsRetried([&] { return posixCalls().linkat(fromFolder, from, toFolder, to, flags); });
}

bool truncateFile(int fd, off_t length) {
    return succeedsRetried([&] { return posixCalls().ftruncate(fd, length); });
}

off_t seekFile(int fd, off_t offset, int whence) { return posixCalls().lseek(fd, offset, whence); }

void* mapAnonymous(size_t length) {
    void* const at = posixCalls().mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure as MAP_FAILED, which is not a null pointer, so it is translated for
    // callers that test for null.
    return at == MAP_FAILED ? nullptr : at;
}

// MAP_SHARED makes stores through the mapping reach the file and other processes that map it. The
// offset must be a multiple of the page size, and a writable mapping needs a descriptor opened for
// reading and writing.
void* mapFileShared(int fd, size_t length, off_t offset, bool writable) {
    const int protection = writable ? PROT_READ | PROT_WRITE : PROT_READ;
    void* const at = posixCalls().mmap(nullptr, length, protection, MAP_SHARED, fd, offset);
    return at == MAP_FAILED ? nullptr : at;
}

bool unmapMemory(void* address, size_t length) { return posixCalls().munmap(address, length) == 0; }

bool protectReadOnly(void* address, size_t length) { return posixCalls().mprotect(address, length, PROT_READ) == 0; }

bool adviseHugePages(void* address, size_t length) {
#ifdef MADV_HUGEPAGE
    return posixCalls().madvise(address, length, MADV_HUGEPAGE) == 0;
#else
    (void)address;
    (void)length;
    // Where the platform headers lack the advice, the answer is the error the kernel gives for
    // advice it does not know, so callers handle one case.
    errno = EINVAL;
    return false;
#endif
}

// After MADV_DONTNEED the contents of a private anonymous mapping are gone and the next read finds
// zeros; the address range itself stays mapped.
bool discardPages(void* address, size_t length) { return posixCalls().madvise(address, length, MADV_DONTNEED) == 0; }

bool setFileMode(int fd, mode_t mode) {
    return succeedsRetried([&] { return posixCalls().fchmod(fd, mode); });
}

bool setFileGroup(int fd, gid_t group) {
    // An owner of -1 tells fchown to leave the user as it is, so only the group changes.
    return succeedsRetried([&] { return posixCalls().fchown(fd, static_cast<uid_t>(-1), group); });
}

bool setPathMode(const char* path, mode_t mode) {
    return succeedsRetried([&] { return posixCalls().fchmodat(AT_FDCWD, path, mode, 0); });
}

bool setPathGroup(const char* path, gid_t group) {
    return succeedsRetried([&] { return posixCalls().fchownat(AT_FDCWD, path, static_cast<uid_t>(-1), group, 0); });
}

bool setPathTimes(const char* path, time_t accessed, time_t modified) {
    if (path == nullptr) {  // utimensat would change the folder's times
        errno = EFAULT;
        return false;
    }
    // The order is fixed by utimensat: access time first, then modification time. Both are set to
    // whole seconds.
    const struct timespec times[2] = {{accessed, 0}, {modified, 0}};
    return succeedsRetried([&] { return posixCalls().utimensat(AT_FDCWD, path, times, 0); });
}

// Returns fcntl's own answer, because for commands such as F_GETFL it is a value and not just
// success. An interrupted call is repeated only for F_SETLKW, the command that waits for a lock;
// for others EINTR goes back to the caller.
int controlDescriptor(int fd, int command, long argument) {
    for (;;) {
        const int rc = posixCalls().fcntl(fd, command, argument);
        if (rc != -1 || errno != EINTR || command != F_SETLKW) return rc;
    }
}

// Without LOCK_NB the wait starts again after a signal. With it, a lock held elsewhere gives false
// at once with EWOULDBLOCK. The lock belongs to the open file, so duplicates of the descriptor
// share it.
bool lockWholeFile(int fd, int operation) {
    return succeedsRetried([&] { return posixCalls().flock(fd, operation); });
}

bool closeFile(int fd) {
    if (fd < 0) return true;
    // On Linux the descriptor is already released when close reports EINTR. Calling close again
    // could hit a descriptor that another thread has just been given the same number for, so the
    // interruption counts as success.
    if (posixCalls().close(fd) == 0 || errno == EINTR) return true;
    return false;
}

bool syncFile(int fd) {
    for (;;) {
        if (posixCalls().fsync(fd) == 0) return true;
        if (errno != EINTR) return false;
    }
}

// Syncing the folder makes its entries durable, such as a file just created or renamed in it;
// syncing the file alone does not promise that. errno is kept across the close so it still
// explains a failed sync.
bool syncFolder(const std::string& path) {
    const int fd = openFolder(path, true);
    if (fd < 0) return false;
    const bool synced = syncFile(fd);
    const int savedErrno = errno;
    closeFile(fd);
    errno = savedErrno;
    return synced;
}

namespace {

// The body of openExpected and openExpectedAt: `folderFd` is AT_FDCWD for a
// path.
OpenedFile openCheckedAt(int folderFd, const char* path, const OpenExpectation& expect) {
    const int flags = openFlags(expect);
    const int fd = openAtRetrying(folderFd, path, flags, expect.mode);
    if (fd < 0) {
        // A folder opened without following a final link: open reports
        // ENOTDIR for the link itself; say that a link was refused.
        int error = errno;
        if (error == ENOTDIR && expect.kind == FileKind::folder && !expect.followFinalLink) {
            struct stat st;
            if (posixCalls().fstatat(folderFd, path, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
                error = ELOOP;
        }
        return failed(error);
    }
    struct stat st;
    // The status is read from the open descriptor, not from the path, so what is checked is what
    // will be read even if the name is replaced meanwhile.
    int error = fstatRetried(fd, st) == 0 ? kindMismatch(st, expect.kind) : errno;
    if (error == 0) {
        // The kind is right, so the O_NONBLOCK from openFlags has done its work and is taken off;
        // the other status flags, such as O_APPEND, are read first and written back.
        const int current = posixCalls().fcntl(fd, F_GETFL, 0);
        if (current < 0 || posixCalls().fcntl(fd, F_SETFL, current & ~O_NONBLOCK) < 0) error = errno;
    }
    if (error != 0) {
        closeFile(fd);
        return failed(error);
    }
    OpenedFile result;
    result.fd = fd;
    return result;
}

// A name for openExpectedAt must stay directly inside its folder: "data.txt" passes, while "a/b"
// and ".." are refused. An embedded NUL is refused because c_str() would end there and another
// name would be opened.
bool isSinglePathStep(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

OpenedFile openExpected(const std::string& path, const OpenExpectation& expect) {
    return openCheckedAt(AT_FDCWD, path.c_str(), expect);
}

OpenedFile openLogForAppend(const char* path) {
    // A null or empty path is answered before the open, with the ENOENT that an empty path gives
    // anyway.
    if (path == nullptr || path[0] == '\0') return failed(ENOENT);
    OpenExpectation expect;
    expect.access = FileAccess::write;
    expect.create = true;
    expect.append = true;
    // The process umask narrows this mode when the file is created: with 022 it becomes 0644. An
    // existing file keeps its mode.
    expect.mode = 0666;
    return openCheckedAt(AT_FDCWD, path, expect);
}

OpenedFile openExpectedAt(int folderFd, const std::string& name, const OpenExpectation& expect) {
    if (!isSinglePathStep(name)) return failed(EINVAL);
    return openCheckedAt(folderFd, name.c_str(), expect);
}

FILE* openReadStream(const std::string& path, bool followFinalLink) {
    OpenExpectation expect;
    expect.kind = FileKind::regular;
    expect.access = FileAccess::read;
    expect.followFinalLink = followFinalLink;
    const OpenedFile opened = openExpected(path, expect);
    if (!opened) return nullptr;
    FILE* const stream = posixCalls().fdopen(opened.fd, "r");
    // On success the stream owns the descriptor and fclose closes it. After a failed fdopen it is
    // still ours, so it is closed here, with the reason kept in errno.
    if (stream == nullptr) {
        const int error = errno;
        closeFile(opened.fd);
        errno = error;
    }
    return stream;
}

// The stream is gone after the call even when the answer is false; false then means that closing
// reported an error.
bool closeStream(FILE* stream) { return stream == nullptr || posixCalls().fclose(stream) == 0; }

int openFolderAt(int folderFd, const std::string& name) {
    OpenExpectation expect;
    expect.kind = FileKind::folder;
    expect.followFinalLink = false;
    return openExpectedAt(folderFd, name, expect).fd;
}

int openFolder(const std::string& path, bool followFinalLink) {
    OpenExpectation expect;
    expect.kind = FileKind::folder;
    expect.followFinalLink = followFinalLink;
    return openExpected(path, expect).fd;
}

DIR* openFolderListing(const std::string& path) {
    const int fd = openFolder(path, true);
    if (fd < 0) return nullptr;
    DIR* listing = posixCalls().fdopendir(fd);
    // fdopendir takes the descriptor over on success, and closedir releases it; after a failure it
    // has to be closed here.
    if (listing == nullptr) {
        const int savedErrno = errno;
        closeFile(fd);
        errno = savedErrno;
    }
    return listing;
}

struct dirent* readFolderEntry(DIR* listing) {
    // readdir gives null both at the end and on an error, and leaves errno alone at the end.
    // Clearing it first lets the caller tell them apart: null with errno 0 is the end.
    errno = 0;
    return posixCalls().readdir(listing);
}

bool closeFolderListing(DIR* listing) {
    if (listing == nullptr) return true;
    return posixCalls().closedir(listing) == 0 || errno == EINTR;
}

bool resolvePath(const std::string& path, std::string& resolved) {
    // Given no buffer, realpath allocates the result with malloc, so it is released with free,
    // even if the copy into resolved throws. On failure resolved is left as it was.
    const std::unique_ptr<char, void (*)(void*)> real(posixCalls().realpath(path.c_str(), nullptr), std::free);
    if (!real) return false;
    resolved = real.get();
    return true;
}

size_t readFromStream(FILE* stream, void* buffer, size_t length) {
    char* const bytes = static_cast<char*>(buffer);
    size_t total = 0;
    while (total < length) {
        errno = 0;
        // fread may deliver some bytes before a signal stops it. They are counted, and the next
        // round asks for the rest: 40 of 100 received leads to a request for 60 at offset 40.
        total += posixCalls().fread(bytes + total, 1, length - total, stream);
        if (total == length || errno != EINTR || std::feof(stream)) break;
        // The interrupted read left the stream's error flag set; it is cleared before the next try
        // so that it does not pass for a real failure.
        std::clearerr(stream);
    }
    return total;
}

char* readLineFromStream(FILE* stream, char* line, int size) {
    for (;;) {
        errno = 0;
        char* const read = posixCalls().fgets(line, size, stream);
        if (read != nullptr || errno != EINTR || std::feof(stream)) return read;
        std::clearerr(stream);
    }
}

// The folder is really opened, so one that the process may not read answers false as well.
bool isExpectedFolder(const std::string& path, bool followFinalLink) {
    const int fd = openFolder(path, followFinalLink);
    if (fd < 0) return false;
    closeFile(fd);
    return true;
}

FileSizeSignalBlock::FileSizeSignalBlock() {
    sigset_t fileSize;
    sigemptyset(&fileSize);
    sigaddset(&fileSize, SIGXFSZ);
    sigset_t before;
    if (::pthread_sigmask(SIG_BLOCK, &fileSize, &before) != 0) return;
    // Remembers whether the signal was unblocked before this guard. Inside an outer guard, or when
    // the caller had it blocked, the destructor then leaves the mask alone.
    blockedHere_ = sigismember(&before, SIGXFSZ) == 0;
}

FileSizeSignalBlock::~FileSizeSignalBlock() {
    if (!blockedHere_) return;
    // The guard ends after the writing function has set errno for its caller, so the calls below
    // must not disturb it.
    const int savedErrno = errno;
    sigset_t fileSize;
    sigemptyset(&fileSize);
    sigaddset(&fileSize, SIGXFSZ);
    sigset_t pending;
    // A signal raised by the write is still pending and would be delivered the moment it is
    // unblocked, so it is taken off first. The zero timeout keeps sigtimedwait from waiting.
    if (::sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1) {
        const struct timespec now = {0, 0};
        while (::sigtimedwait(&fileSize, nullptr, &now) < 0 && errno == EINTR) {}
    }
    ::pthread_sigmask(SIG_UNBLOCK, &fileSize, nullptr);
    errno = savedErrno;
}

namespace {

bool ignoreSignal(int number) {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    return posixCalls().sigaction(number, &ignore, nullptr) == 0;
}

}  // namespace

bool ignoreFileSizeSignal() { return ignoreSignal(SIGXFSZ); }

bool ignoreHangUpSignal() { return ignoreSignal(SIGHUP); }

bool readMemoryLockLimit(struct rlimit& limit) { return posixCalls().getrlimit(RLIMIT_MEMLOCK, &limit) == 0; }

bool setMemoryLockLimit(const struct rlimit& limit) { return posixCalls().setrlimit(RLIMIT_MEMLOCK, &limit) == 0; }

// A null locale name only asks and changes nothing. The text belongs to the C library, and a later
// setlocale call may overwrite it, so copy it if it must last.
const char* processLocaleName() { return posixCalls().setlocale(LC_ALL, nullptr); }

bool selectProcessLocale(const char* name) { return posixCalls().setlocale(LC_ALL, name) != nullptr; }

// Meant for the time between fork and exec, so it does nothing but dup2, which is allowed there.
// The duplicate lacks close-on-exec and survives exec; when fd equals target, dup2 changes nothing
// and the flag stays.
bool duplicateDescriptorInChild(int fd, int target) {
    int result;
    while ((result = posixCalls().dup2(fd, target)) < 0 && errno == EINTR) {}
    return result >= 0;
}

}  // namespace kelvrida_internal
