// Whole-file rewrites through a temporary file and rename (see
// file_replace.h). The temporary file is unnamed (O_TMPFILE) while it is
// written, so a save killed at that point leaves nothing; it gets a name only
// for the moment between linkat and rename. Where the file system has no
// O_TMPFILE it is named from the start. Either way, names of this pattern
// left by a killed save are swept at the next save once they are old enough.
#include "file_replace.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "posix_io.h"

namespace kelvrida_internal {

namespace {

const char kCannotCreate[] = "cannot create a temporary file";
const char kCannotWrite[] = "cannot write";
const char kCannotFlush[] = "cannot flush";
const char kCannotClose[] = "cannot close";
const char kCannotReplace[] = "cannot replace the file";
const char kCannotLink[] = "cannot create the file";

const size_t kSuffixLength = 6;
const char kSuffixLetters[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
const int kNameAttempts = 100;

bool isSuffixLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

struct SplitPath {
    std::string folder;  // "." when the path has no folder part
    std::string base;
};

SplitPath splitPath(const std::string& path) {
    SplitPath split;
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        split.folder = ".";
        split.base = path;
    } else {
        split.folder = slash == 0 ? std::string("/") : path.substr(0, slash);
        split.base = path.substr(slash + 1);
    }
    return split;
}

std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder == "/") return "/" + name;
    return folder + "/" + name;
}

// Six random letters or digits: the secure source where it answers at once,
// else a mix of the process, the clock and a counter (the names are only
// unique, not secret: O_EXCL makes the create safe).
std::string randomSuffix() {
    unsigned char bytes[kSuffixLength];
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        static unsigned counter = 0;
        struct timespec now = {};
        clock_gettime(CLOCK_REALTIME, &now);
        uint64_t mix = static_cast<uint64_t>(now.tv_nsec) * 2654435761u ^
                       static_cast<uint64_t>(getpid()) << 20 ^ ++counter;
        for (unsigned char& b : bytes) {
            b = static_cast<unsigned char>(mix);
            mix = mix * 6364136223846793005ull + 1442695040888963407ull;
            b ^= static_cast<unsigned char>(mix >> 33);
        }
    }
    std::string suffix;
    for (unsigned char b : bytes) suffix += kSuffixLetters[b % (sizeof kSuffixLetters - 1)];
    return suffix;
}

std::string temporaryName(const SplitPath& split) {
    return joinPath(split.folder, "." + split.base + "." + randomSuffix());
}

// The path that is replaced: the path itself, or, when links are followed
// and the path is a symbolic link that resolves, the file it leads to. A
// dangling link is replaced itself.
std::string replacedPath(const std::string& path, bool followFinalLink) {
    if (!followFinalLink) return path;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return path;
    std::string resolved = real;
    std::free(real);
    return resolved;
}

// A temporary file being written: its descriptor and, once it has one, its
// name. Whatever is not committed is removed when it goes.
class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() { discard(); }

    // An unnamed file in the folder; false when the file system has none.
    bool openUnnamed(const std::string& folder) {
        for (;;) {
            fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
            if (fd_ >= 0 || errno != EINTR) break;
        }
        return fd_ >= 0;
    }

    // A new named file of the pattern; false with errno set.
    bool openNamed(const SplitPath& split) {
        OpenExpectation expect;
        expect.access = FileAccess::write;
        expect.create = true;
        expect.exclusive = true;
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            const std::string name = temporaryName(split);
            const OpenedFile opened = openExpected(name, expect);
            if (opened) {
                fd_ = opened.fd;
                name_ = name;
                return true;
            }
            if (opened.error != EEXIST) return false;
        }
        errno = EEXIST;
        return false;
    }

    // Gives an unnamed file a name of the pattern. linkat cannot replace a
    // name, so the new file gets a fresh name that rename then moves over
    // the target. False with errno set.
    bool linkUnnamed(const SplitPath& split) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            const std::string name = temporaryName(split);
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                name_ = name;
                return true;
            }
            if (errno != EEXIST && errno != EINTR) return false;
        }
        errno = EEXIST;
        return false;
    }

    bool named() const { return !name_.empty(); }
    int fd() const { return fd_; }
    const std::string& name() const { return name_; }

    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return closeFile(fd);
    }

    void committed() { name_.clear(); }

    void discard() {
        const int savedErrno = errno;
        if (fd_ >= 0) closeFile(fd_);
        fd_ = -1;
        if (!name_.empty()) ::unlink(name_.c_str());
        name_.clear();
        errno = savedErrno;
    }

private:
    int fd_ = -1;
    std::string name_;
};

ReplaceResult failure(const char* step, int error) {
    ReplaceResult result;
    result.error = error != 0 ? error : EIO;
    result.step = step;
    errno = result.error;
    return result;
}

// Mode and group for the new file: the old file's when there is a regular
// file at the target, else the options'.
void applyModeAndGroup(int fd, const struct stat* old, const ReplaceOptions& options) {
    if (old != nullptr) {
        if (::fchown(fd, static_cast<uid_t>(-1), old->st_gid) != 0) {
            // Not a member of that group: the file keeps the process's group.
        }
        if (::fchmod(fd, old->st_mode & 07777) != 0) {
            // Only the owner may change the mode, and the process owns this file.
        }
        return;
    }
    if (options.newFileGroup != static_cast<gid_t>(-1) &&
        ::fchown(fd, static_cast<uid_t>(-1), options.newFileGroup) != 0) {
        // As above: the process's group stays.
    }
    if (options.newFileMode >= 0 && ::fchmod(fd, static_cast<mode_t>(options.newFileMode) & 07777) != 0) {
        // As above.
    }
}

// Writes, sets mode and group, and flushes; the failing step or nullptr.
const char* fillTemporary(TemporaryFile& temp, const std::string& bytes, const struct stat* old,
                          const ReplaceOptions& options) {
    if (!writeFull(temp.fd(), bytes.data(), bytes.size())) return kCannotWrite;
    applyModeAndGroup(temp.fd(), old, options);
    if (!syncFile(temp.fd())) return kCannotFlush;
    return nullptr;
}

}  // namespace

bool isTemporaryNameOf(const std::string& fileName, const std::string& candidate) {
    if (candidate.size() != fileName.size() + 2 + kSuffixLength) return false;
    if (candidate[0] != '.' || candidate.compare(1, fileName.size(), fileName) != 0) return false;
    if (candidate[fileName.size() + 1] != '.') return false;
    for (size_t i = fileName.size() + 2; i < candidate.size(); ++i) {
        if (!isSuffixLetter(candidate[i])) return false;
    }
    return true;
}

int sweepStaleTemporaries(const std::string& path, int olderThanSeconds) {
    const SplitPath split = splitPath(path);
    const int folderFd = openFolder(split.folder, true);
    if (folderFd < 0) return 0;
    DIR* dir = ::fdopendir(folderFd);
    if (dir == nullptr) {
        closeFile(folderFd);
        return 0;
    }
    const time_t now = ::time(nullptr);
    int removed = 0;
    while (struct dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!isTemporaryNameOf(split.base, name)) continue;
        struct stat st;
        if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (now - st.st_mtime < olderThanSeconds) continue;
        if (::unlinkat(folderFd, name.c_str(), 0) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

ReplaceResult replaceFileWhole(const std::string& path, const std::string& bytes,
                               const ReplaceOptions& options) {
    const std::string target = replacedPath(path, options.followFinalLink);
    const SplitPath split = splitPath(target);
    sweepStaleTemporaries(target, options.staleAfterSeconds);

    struct stat oldStatus;
    const bool hadFile = ::lstat(target.c_str(), &oldStatus) == 0 && S_ISREG(oldStatus.st_mode);
    const struct stat* old = hadFile ? &oldStatus : nullptr;

    TemporaryFile temp;
    bool ready = false;
    if (options.allowUnnamedTemporary && temp.openUnnamed(split.folder)) {
        const char* step = fillTemporary(temp, bytes, old, options);
        if (step != nullptr) return failure(step, errno);
        // Without /proc the unnamed file cannot be given a name: write a
        // named one instead.
        ready = temp.linkUnnamed(split);
        if (!ready) temp.discard();
    }
    if (!ready) {
        if (!temp.openNamed(split)) return failure(kCannotCreate, errno);
        const char* step = fillTemporary(temp, bytes, old, options);
        if (step != nullptr) return failure(step, errno);
    }
    if (!temp.close()) return failure(kCannotClose, errno);
    if (::rename(temp.name().c_str(), target.c_str()) != 0) return failure(kCannotReplace, errno);
    temp.committed();
    // The new name lasts a power loss once its folder is flushed; the rename
    // itself has happened whether or not this works.
    syncFolder(split.folder);
    ReplaceResult result;
    result.ok = true;
    return result;
}

namespace {

// An unnamed temporary file in the folder, or -1 (no O_TMPFILE there).
int openUnnamedAt(int folderFd) {
    for (;;) {
        const int fd = ::openat(folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

// A new named temporary file of `base`'s pattern in the folder; its name in
// `name`. -1 with errno set.
int openNamedAt(int folderFd, const std::string& base, std::string& name) {
    OpenExpectation expect;
    expect.access = FileAccess::write;
    expect.create = true;
    expect.exclusive = true;
    expect.mode = 0600;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        name = "." + base + "." + randomSuffix();
        const OpenedFile opened = openExpectedAt(folderFd, name, expect);
        if (opened) return opened.fd;
        if (opened.error != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

// Writes, sets mode and group, flushes; the failing step or nullptr.
const char* fillNewFile(int fd, const std::string& bytes, const ReplaceOptions& options) {
    if (!writeFull(fd, bytes.data(), bytes.size())) return kCannotWrite;
    applyModeAndGroup(fd, nullptr, options);
    if (!syncFile(fd)) return kCannotFlush;
    return nullptr;
}

ReplaceResult succeeded() {
    ReplaceResult result;
    result.ok = true;
    return result;
}

}  // namespace

ReplaceResult createFileWhole(int folderFd, const std::string& name, const std::string& bytes,
                              const ReplaceOptions& options) {
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return failure(kCannotLink, EINVAL);
    if (options.allowUnnamedTemporary) {
        ScopedDescriptor unnamed(openUnnamedAt(folderFd));
        if (unnamed.valid()) {
            const char* step = fillNewFile(unnamed.get(), bytes, options);
            if (step != nullptr) return failure(step, errno);
            const std::string self = "/proc/self/fd/" + std::to_string(unnamed.get());
            if (::linkat(AT_FDCWD, self.c_str(), folderFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                if (!unnamed.close()) return failure(kCannotClose, errno);
                syncFile(folderFd);
                return succeeded();
            }
            // EEXIST: the name is taken. Without /proc (ENOENT) the unnamed
            // file cannot be linked: write a named one instead.
            if (errno != ENOENT) return failure(kCannotLink, errno);
        }
    }
    std::string temporary;
    ScopedDescriptor named(openNamedAt(folderFd, name, temporary));
    if (!named.valid()) return failure(kCannotCreate, errno);
    struct RemoveName {
        int folder;
        const std::string& name;
        ~RemoveName() {
            const int savedErrno = errno;
            ::unlinkat(folder, name.c_str(), 0);
            errno = savedErrno;
        }
    } removeTemporary{folderFd, temporary};
    const char* step = fillNewFile(named.get(), bytes, options);
    if (step != nullptr) return failure(step, errno);
    if (!named.close()) return failure(kCannotClose, errno);
    if (::linkat(folderFd, temporary.c_str(), folderFd, name.c_str(), 0) != 0)
        return failure(kCannotLink, errno);
    syncFile(folderFd);
    return succeeded();
}

}  // namespace kelvrida_internal
