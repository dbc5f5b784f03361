// File helpers of the common runtime.
#include "qv_fileutil.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fnmatch.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core_hooks.h"
#include "posix_calls.h"
#include "posix_io.h"
#include "qv_fileutilities.h"
#include "sherror.h"

namespace {

// Plain functions over POSIX files: opening streams, making directories, reading and setting times
// and rights, searching by pattern, resolving links, locking ranges and reading FASTA files line
// by line. Failures come back as return values, and several functions also report them, turning
// errno into text before the report can disturb it. A search runs queltoFindFirst, queltoFindNext,
// queltoFindClose over one state the caller owns. The FASTA functions share only the descriptor
// and its file offset, so readlnFasta must leave that offset just behind the line it returned.
const char* const UNIT = "qv_fileutil";

// Refuses a null or empty path before the system is asked, so isDirectory and getFileLength can
// pass on whatever they are given.
bool statOk(const char* path, struct stat* st) { return path && path[0] && kelvrida_internal::statPath(path, *st); }

// Makes one directory; a directory that is already there (made by another
// process a moment ago, say) counts as made.
bool makeOneDirectory(const std::string& path) {
    if (kelvrida_internal::makeFolder(path.c_str(), 0777)) return true;
    // The look-up below may overwrite errno; the caller should see why the making failed, not why
    // the look-up did.
    int err = errno;
    struct stat st;
    if (kelvrida_internal::statPath(path.c_str(), st) && S_ISDIR(st.st_mode)) return true;
    errno = err;
    return false;
}

// Where the scan for separators of queltoMkdir starts.
size_t firstSeparatorToMake(const std::string& path) {
    if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
        // A network share: the server and the share's name are not made;
        // the first directory made is the first one below the share.
        size_t pos = 1;
        // Starting at the second backslash, three searches pass the ends of the server, the share
        // and the first directory. For \\srv\share\d1\d2 they stop at 5, 11 and 14, so the first
        // prefix is \\srv\share\d1. With fewer separators the result is npos, and queltoMkdir
        // makes just the whole path.
        for (int skip = 0; skip < 3 && pos != std::string::npos; ++skip) pos = path.find_first_of("/\\", pos + 1);
        return pos;
    }
    // The search starts behind a leading slash, since the prefix in front of it would be empty:
    // /a/b gives 2 and the prefix /a.
    if (path[0] == '/' && path.size() > 1) return path.find_first_of("/\\", 1);
    return path.find_first_of("/\\");
}

// F_SETLKW waits until the range is free instead of failing. A length of 0 reaches to the end of
// the file, however far it grows. These locks belong to the process, and closing any of its
// descriptors for the file drops them.
int fcntlLock(int fd, short type, int start, int length) {
    struct flock fl;
    memset(&fl, 0, sizeof(fl));
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(start);
    fl.l_len = static_cast<off_t>(length);
    // The wrapper takes its argument as a long, so the address of the lock description travels as
    // one.
    return kelvrida_internal::controlDescriptor(fd, F_SETLKW, reinterpret_cast<long>(&fl));
}

// Makes one request and does not loop to fill the buffer, so callers must go by the returned
// count.
ssize_t readRetrying(int fd, void* buf, size_t count) { return kelvrida_internal::readOnce(fd, buf, count); }

// What an fopen mode that writes asks of the file: "w" empties or creates
// it, "a" appends to or creates it, "r+" updates an existing one; "+" adds
// reading, "x" wants a new file. False for a mode that only reads, or one
// fopen would refuse.
bool writingOpenOf(const char* mode, kelvrida_internal::OpenExpectation& expect) {
    using kelvrida_internal::FileAccess;
    // The fields are set while the mode is examined, so expect is meaningful only after a true
    // result. For example, w+x gives create, truncate, exclusive and readWrite, while r+ sets
    // neither create nor truncate.
    if (!mode) return false;
    const bool update = strchr(mode, '+') != nullptr;
    switch (mode[0]) {
    case 'w':
        expect.create = true;
        expect.truncate = true;
        break;
    case 'a':
        expect.create = true;
        expect.append = true;
        break;
    case 'r':
        if (!update) return false;
        break;
    default: return false;
    }
    expect.access = update ? FileAccess::readWrite : FileAccess::write;
    expect.exclusive = strchr(mode, 'x') != nullptr;
    expect.mode = 0666;
    return true;
}

// A stream on a file opened for writing as the shared files are: a regular
// file, never through a symbolic link at the last step, never a FIFO.
FILE* openStreamForWriting(const char* path, const char* mode, const kelvrida_internal::OpenExpectation& expect) {
    const kelvrida_internal::OpenedFile opened = kelvrida_internal::openExpected(path, expect);
    if (!opened) return nullptr;
    // fdopen does not empty a file, not even for a w mode; that has to come from expect when the
    // descriptor is opened. On success the stream owns the descriptor, and fclose closes both.
    FILE* fp = fdopen(opened.fd, mode);
    if (!fp) {
        // Without a stream the descriptor still belongs to this function. It is closed here, with
        // errno kept from the failed fdopen.
        int err = errno;
        kelvrida_internal::closeFile(opened.fd);
        errno = err;
    }
    return fp;
}

// A stream on a file opened for reading as fopen opens it (a final link
// followed); the descriptor is the platform layer's.
FILE* openStreamForReading(const char* path, const char* mode) {
    // Also the end of the road for whatever open_file could not treat as writing: a null path
    // gives EFAULT, a null or unknown mode EINVAL.
    if (!path || !mode || mode[0] != 'r' || strchr(mode, '+') != nullptr) {
        errno = path ? EINVAL : EFAULT;
        return nullptr;
    }
    const int fd = kelvrida_internal::openRetrying(path, O_RDONLY);
    if (fd < 0) return nullptr;
    FILE* fp = fdopen(fd, mode);
    if (!fp) {
        int err = errno;
        kelvrida_internal::closeFile(fd);
        errno = err;
    }
    return fp;
}

}  // namespace

FILE* open_file(const char* path, const char* mode, bool report) {
    kelvrida_internal::OpenExpectation expect;
    // The path is tested first, so a null path skips the mode and is refused by
    // openStreamForReading. The condition also fills expect, which the writing branch then uses.
    FILE* fp = path && writingOpenOf(mode, expect) ? openStreamForWriting(path, mode, expect)
                                                   : openStreamForReading(path, mode);
    if (!fp && report) {
        // The text is copied at once, because later calls may change errno or reuse the buffer of
        // strerror.
        std::string systemText = strerror(errno);
        ShowError(ERR_OPEN_FILE, -1, __LINE__, UNIT, path, mode, systemText.c_str());
    }
    return fp;
}

bool doesFileExist(const char* path) { return quelto_varnhal::qv_fileutilities::doesFileExist(path); }

bool queltoMkdir(const char* path) {
    if (!path || !path[0]) return false;
    std::string copy(path);
    // Works from the outermost directory inwards, as a parent must exist before its child. For
    // /a/b/c the loop handles /a and /a/b, and the call after it makes the full path.
    for (size_t sep = firstSeparatorToMake(copy); sep != std::string::npos; sep = copy.find_first_of("/\\", sep + 1)) {
        std::string prefix = copy.substr(0, sep);
        struct stat st;
        if (!prefix.empty() && kelvrida_internal::statPath(prefix.c_str(), st)) {
            // A plain file in the place of a parent ends the work; directories made before that
            // point stay.
            if (!S_ISDIR(st.st_mode)) return false;
            continue;
        }
        if (!makeOneDirectory(prefix)) return false;
    }
    // A path ending in a separator was already made by the loop; makeOneDirectory then finds the
    // directory there and still returns true.
    return makeOneDirectory(copy);
}

time_t getFileModificationTime(const char* path) {
    struct stat st;
    if (!kelvrida_internal::statPath(path, st)) {
        showErrorMessagePlusErrno(ERR_FAIL_STAT, __LINE__, UNIT, path);
        // 0 stands for failure, so a file really dated at the epoch looks the same to the caller.
        return 0;
    }
    return st.st_mtime;
}

bool setFileModificationTime(const char* path, time_t when) {
    if (!kelvrida_internal::setPathTimes(path, when, when)) {
        showErrorMessagePlusErrno(ERR_SETTING_UTIME, __LINE__, UNIT, path);
        return false;
    }
    return true;
}

// Only the value 1 switches othersWrite or execute on; other numbers count as off. Every failure
// returns -1, and the kind of failure shows only in the report.
int makeFileReadWriteForOthers(const char* path, int othersWrite, int execute, bool third) {
    quelto_varnhal::qv_fileutilities util;
    int result =
        util.setAccessRights(path, othersWrite == 1, execute == 1, third, kelvrida_internal::sharedFileRightsSetting());
    if (result == 0) return 0;
    // A report about the error log itself would write to that very file.
    bool isErrorLog = kelvrida_internal::errorLogFilePath() == path;
    if (!isErrorLog) {
        // 5 means that only the group change failed. If setting the mode fails as well,
        // setAccessRights returns 1 and the mode is what gets reported.
        if (result == 5)
            showErrorMessagePlusErrno(ERR_FAIL_CHOWN, __LINE__, UNIT, path);
        else
            showErrorMessagePlusErrno(ERR_FAIL_CHMOD, __LINE__, UNIT, path);
    }
    return -1;
}

char* expandEnvironmentVbl(const char* input, char* output) {
    // Working on a copy lets input and output be the same buffer.
    std::string in(input ? input : "");
    std::string result = in;
    size_t first = in.find('%');
    size_t second = first == std::string::npos ? std::string::npos : in.find('%', first + 1);
    // Only the first pair of percent signs is expanded: with HOME set to /u, %HOME%/%X% becomes
    // /u/%X%. An unset variable or a lone percent sign leaves the text as it was.
    if (second != std::string::npos) {
        std::string name = in.substr(first + 1, second - first - 1);
        const char* value = getenv(name.c_str());
        if (value) result = in.substr(0, first) + value + in.substr(second + 1);
    }
    // No size is passed in, so output must have room for the expanded text and its terminator.
    memcpy(output, result.c_str(), result.size() + 1);
    return output;
}

int queltoFindFirst(const char* pathAndPattern, QUELTO_FIND_DATA* state, int* counter, int /*ignored*/,
                    const char** foundName) {
    *counter = 0;
    // The old value is overwritten unseen, so state may arrive uninitialised, but an earlier
    // search in it must have been closed. Null also keeps queltoFindClose harmless if the folder
    // cannot be opened.
    state->dir = nullptr;
    std::string path(pathAndPattern ? pathAndPattern : "");
    size_t slash = path.rfind('/');
    // A path without a directory part scans the working directory.
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    // For a name directly below the root, such as /x*, the part before the slash is empty, and the
    // root itself must be scanned.
    if (slash == 0) folder = "/";
    std::string pattern = slash == std::string::npos ? path : path.substr(slash + 1);
    // A pattern longer than the field is cut to fit, leaving one byte for the terminator.
    size_t len = pattern.size() < sizeof(state->pattern) - 1 ? pattern.size() : sizeof(state->pattern) - 1;
    memcpy(state->pattern, pattern.c_str(), len);
    state->pattern[len] = '\0';
    state->dir = kelvrida_internal::openFolderListing(folder);
    if (!state->dir) return 1;
    return queltoFindNext(state, counter, foundName);
}

int queltoFindNext(QUELTO_FIND_DATA* state, int* counter, const char** foundName) {
    // Counts calls, not matches: the call that finds nothing more is counted too.
    ++*counter;
    if (!state->dir) return 1;
    for (;;) {
        struct dirent* entry = kelvrida_internal::readFolderEntry(state->dir);
        if (!entry) return 1;
        // With flags 0 a star also matches names that begin with a dot. The name handed out lies
        // in the directory entry, so copy it before the next read or the close. At the end the
        // listing stays open until queltoFindClose.
        if (fnmatch(state->pattern, entry->d_name, 0) == 0) {
            *foundName = entry->d_name;
            return 0;
        }
    }
}

void queltoFindClose(QUELTO_FIND_DATA* state) {
    if (state->dir) {
        // The listing was only read: a close error loses nothing.
        (void)kelvrida_internal::closeFolderListing(state->dir);
        state->dir = nullptr;
    }
}

int resolveSymbolicLinks(const char* input, char* output, int outputSize) {
    // Cuts text to the buffer and always terminates it: size 5 turns abcdefg into abcd. A size of
    // 0 or less writes nothing.
    auto giveBack = [&](const char* text) {
        if (outputSize <= 0) return;
        size_t len = strlen(text);
        if (len >= static_cast<size_t>(outputSize)) len = static_cast<size_t>(outputSize) - 1;
        memcpy(output, text, len);
        output[len] = '\0';
    };
    std::string in(input ? input : "");
    size_t lastSlash = in.rfind('/');
    if (lastSlash == std::string::npos) {
        giveBack(in.c_str());
        return 0;
    }
    // The leading run of '.' and '/' stays as written.
    size_t pos = in.find_first_not_of("./");
    if (pos == std::string::npos) pos = in.size();
    // Only dots and slashes precede the last name, as in ../f, so there is no directory name to
    // examine.
    if (pos > lastSlash) {
        giveBack(in.c_str());
        return 1;
    }
    std::string out = in.substr(0, pos);
    // Rebuilds the path one directory at a time. With b linking to c, /a/b/f grows from / to /a/,
    // then /a/c/, and ends as /a/c/f. As pos is not beyond lastSlash, the search for the next
    // slash always succeeds.
    while (pos <= lastSlash) {
        size_t slash = in.find('/', pos);
        out += in.substr(pos, slash - pos);
        struct stat st;
        if (!kelvrida_internal::statPath(out.c_str(), st, false)) {
            showErrorMessagePlusErrno(ERR_FAIL_STAT, __LINE__, UNIT, out.c_str());
            giveBack(in.c_str());
            return 0;
        }
        if (S_ISLNK(st.st_mode)) {
            char link[1024];
            ssize_t n = readlink(out.c_str(), link, sizeof(link) - 1);
            if (n < 0) {
                showErrorMessagePlusErrno(ERR_READ_LINK, __LINE__, UNIT, out.c_str());
                giveBack(in.c_str());
                return 0;
            }
            // readlink does not terminate its result; the buffer was offered one byte short to
            // leave room for this.
            link[n] = '\0';
            // An absolute target replaces all that was collected so far; a relative one replaces
            // only the link's own name.
            if (link[0] == '/') {
                out = link;
            } else {
                size_t cut = out.rfind('/');
                out = cut == std::string::npos ? std::string(link) : out.substr(0, cut + 1) + link;
            }
        }
        out += '/';
        pos = slash + 1;
    }
    // The last name is added as written, even if it is a link itself.
    out += in.substr(lastSlash + 1);
    giveBack(out.c_str());
    return 1;
}

int lockFile(int fd, int start, int length, bool quiet) {
    int flags = kelvrida_internal::controlDescriptor(fd, F_GETFL);
    short type = F_RDLCK;
    // An exclusive lock needs a descriptor open for writing and a shared one needs reading, so the
    // type follows the open mode. If the flags cannot be read, the shared lock is tried.
    if (flags != -1 && ((flags & O_ACCMODE) == O_WRONLY || (flags & O_ACCMODE) == O_RDWR)) type = F_WRLCK;
    int rc = fcntlLock(fd, type, start, length);
    if (rc != 0 && !quiet) {
        std::string systemText = strerror(errno);
        ShowError(ERR_FAIL_LOCK_FILE, -1, __LINE__, UNIT, "", systemText.c_str());
    }
    return rc;
}

int unlockFile(int fd, int start, int length) {
    // Releases just the given range; the rest of a larger lock stays held.
    int rc = fcntlLock(fd, F_UNLCK, start, length);
    if (rc != 0) {
        std::string systemText = strerror(errno);
        ShowError(ERR_FAIL_LOCK_FILE, -1, __LINE__, UNIT, "", systemText.c_str());
    }
    return rc;
}

int openFastaDatabase(const char* path, bool forReading) {
    int fd;
    if (forReading) {
        fd = kelvrida_internal::openRetrying(path, O_RDONLY);
    } else {
        // Written as the shared files are: a regular file, never through a
        // symbolic link at the last step, never a FIFO.
        kelvrida_internal::OpenExpectation expect;
        expect.access = kelvrida_internal::FileAccess::readWrite;
        expect.create = true;
        // Opening for writing empties an existing database; 0600 keeps a new one to its owner.
        expect.truncate = true;
        expect.mode = 0600;
        fd = kelvrida_internal::openExpected(path ? path : "", expect).fd;
    }
    if (fd == -1) {
        std::string systemText = strerror(errno);
        ShowError(ERR_OPEN_FILE, -1, __LINE__, UNIT, path, forReading ? "reading" : "writing", systemText.c_str());
    }
    return fd;
}

int readlnFasta(int fd, char* buffer, int size, int* lineEnded, bool skipEmptyLines, int* endOfFile) {
    *lineEnded = 0;
    buffer[0] = '\0';
    // One byte goes to the terminator, so below 2 nothing can be read. The buffer must still hold
    // one byte.
    if (size < 2) {
        *endOfFile = 0;
        return 0;
    }
    for (;;) {
        // The read below usually goes past the line, so its starting offset is needed to step
        // back; the descriptor must be seekable.
        off_t start = kelvrida_internal::seekFile(fd, 0, SEEK_CUR);
        ssize_t got = readRetrying(fd, buffer, static_cast<size_t>(size - 1));
        if (got <= 0) {
            // End of file, or a read error, which ends the reading the same way.
            *endOfFile = 1;
            buffer[0] = '\0';
            return 0;
        }
        *endOfFile = 0;
        ssize_t len = 0;
        while (len < got && buffer[len] != '\r' && buffer[len] != '\n') ++len;
        // Counts the line and its ending: from AB, CR, LF, CD the text is 2 long and 4 bytes are
        // consumed. If no ending fits in size - 1 bytes, lineEnded stays 0 and the next call
        // continues the line.
        off_t consumed = len;
        if (len < got) {
            *lineEnded = 1;
            if (buffer[len] == '\n') {
                consumed += 1;
            } else if (len + 1 < got) {
                consumed += buffer[len + 1] == '\n' ? 2 : 1;
            } else {
                // The CR was the last byte read: see whether an LF follows.
                char next;
                ssize_t more = readRetrying(fd, &next, 1);
                consumed += (more == 1 && next == '\n') ? 2 : 1;
            }
        }
        buffer[len] = '\0';
        if (kelvrida_internal::seekFile(fd, start + consumed, SEEK_SET) == -1) return static_cast<int>(len);
        if (len == 0 && *lineEnded && skipEmptyLines) {
            *lineEnded = 0;
            // The offset is already behind the empty line. Clearing lineEnded first matters when
            // the next read meets the end of the file.
            continue;
        }
        return static_cast<int>(len);
    }
}

int64_t lseekFasta(int fd, int64_t offset, int origin) {
    // 1 is the current position, 2 the end; other values count from the start.
    int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    return static_cast<int64_t>(kelvrida_internal::seekFile(fd, static_cast<off_t>(offset), whence));
}

int64_t ltellFasta(int fd) { return static_cast<int64_t>(kelvrida_internal::seekFile(fd, 0, SEEK_CUR)); }

ssize_t readFasta(int fd, void* buffer, size_t count) { return readRetrying(fd, buffer, count); }

bool writeFasta(int fd, const void* buffer, size_t count) {
    const ssize_t n = kelvrida_internal::writeOnce(fd, buffer, count);
    // A partial write counts as failure, though its bytes are in the file and the offset has
    // moved.
    return n >= 0 && static_cast<size_t>(n) == count;
}

int closeFastaDatabase(int fd) { return kelvrida_internal::closeFile(fd) ? 0 : -1; }

// Gives the resolved directory of path without the last name: data/x.fa in /w yields /w/data. An
// empty path yields the working directory.
char* getFullPath(char* output, const char* path, int outputSize) {
    if (!output || outputSize <= 0) return nullptr;
    if (!path || !path[0]) return kelvrida_internal::posixCalls().getcwd(output, static_cast<size_t>(outputSize));
    if (strlen(path) > static_cast<size_t>(outputSize)) return nullptr;
    std::string p(path);
    size_t sep = p.rfind('/');
    if (sep == std::string::npos) sep = p.rfind('\\');
    std::string dir;
    if (sep == std::string::npos) {
        char cwd[PATH_MAX];
        if (!kelvrida_internal::posixCalls().getcwd(cwd, sizeof(cwd))) return nullptr;
        dir = cwd;
    } else {
        dir = p.substr(0, sep);
        if (dir.empty()) return nullptr;
    }
    // The directory is resolved as a change into it would see it, without
    // changing the process's working directory.
    std::string resolved;
    if (!kelvrida_internal::resolvePath(dir, resolved)) return nullptr;
    // Keeps the result within what system calls accept as a path.
    if (resolved.size() >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    struct stat st;
    if (!kelvrida_internal::statPath(resolved.c_str(), st) || !S_ISDIR(st.st_mode)) return nullptr;
    // Equal length is too long as well, because of the terminator: /w/data has 7 characters and
    // needs a size of 8.
    if (resolved.size() >= static_cast<size_t>(outputSize)) return nullptr;
    memcpy(output, resolved.c_str(), resolved.size() + 1);
    return output;
}

bool isDirectory(const char* path) {
    struct stat st;
    return statOk(path, &st) && S_ISDIR(st.st_mode);
}

int64_t getFileLength(const char* path) {
    struct stat st;
    // 0 means either an empty file or a failed look-up; nothing is reported.
    if (!statOk(path, &st)) return 0;
    return static_cast<int64_t>(st.st_size);
}

// POSIX streams make no difference between text and binary, so there is nothing to switch.
void setStdInToBinaryMode() {}
