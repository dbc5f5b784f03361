// Whole-file rewrites through a temporary file and rename, and new files
// created whole (see file_replace.h). Everything happens relative to the
// descriptor of the file's folder, opened once. The temporary file is unnamed
// (O_TMPFILE) while it is written, so a save killed at that point leaves
// nothing; it gets a name only for the moment between linkat and the rename.
// Where the file system has no O_TMPFILE it is named from the start. Either
// way, names of this pattern left by a killed save are swept at the next save
// once they are old enough.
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

#include "posix_calls.h"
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
const char kSuffixLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
const int kNameAttempts = 100;

bool isSuffixLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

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

// Six random letters or digits: the secure source where it answers at once,
// else a mix of the process, the clock and a counter (the names are only
// unique, not secret: O_EXCL makes the create safe).
std::string randomSuffix() {
    unsigned char bytes[kSuffixLength];
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        static unsigned counter = 0;
        struct timespec now = {};
        clock_gettime(CLOCK_REALTIME, &now);
        uint64_t mix =
            static_cast<uint64_t>(now.tv_nsec) * 2654435761u ^ static_cast<uint64_t>(getpid()) << 20 ^ ++counter;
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

// A fresh temporary name of the file `base`: "." + base + "." + six letters.
std::string temporaryNameOf(const std::string& base) { return "." + base + "." + randomSuffix(); }

bool isOnePathStep(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// The path that is replaced: the path itself, or, when links are followed
// and the path is a symbolic link that resolves, the file it leads to. A
// dangling link is replaced itself.
std::string replacedPath(const std::string& path, bool followFinalLink) {
    if (!followFinalLink) return path;
    struct stat st;
    if (!statPath(path.c_str(), st, false) || !S_ISLNK(st.st_mode)) return path;
    std::string resolved;
    return resolvePath(path, resolved) ? resolved : path;
}

// Links the open file `fd` under `name` in the folder, failing with EEXIST
// when the name is taken. Through /proc, which an unprivileged process may
// use (AT_EMPTY_PATH needs a capability); ENOENT where /proc is missing.
bool linkDescriptorAt(int fd, int folderFd, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return linkAt(AT_FDCWD, self.c_str(), folderFd, name.c_str(), AT_SYMLINK_FOLLOW);
}

// A new file being written in a folder open as `folderFd`, for the file
// `base` of that folder: unnamed while it is written where the file system
// allows, else under a temporary name of base's pattern. Whatever has not
// been committed is removed when it goes.
class PendingFile {
public:
    PendingFile(int folderFd, const std::string& base) : folderFd_(folderFd), base_(base) {}
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile() { discard(); }

    // An unnamed file in the folder; false when the file system has none.
    bool openUnnamed() {
        fd_ = openAtRetrying(folderFd_, ".", O_TMPFILE | O_WRONLY, 0666);
        return fd_ >= 0;
    }

    // A new file under a temporary name, created with `mode` (before the
    // umask); false with errno set.
    bool openNamed(mode_t mode) {
        OpenExpectation expect;
        expect.access = FileAccess::write;
        expect.create = true;
        expect.exclusive = true;
        expect.mode = mode;
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            const std::string name = temporaryNameOf(base_);
            const OpenedFile opened = openExpectedAt(folderFd_, name, expect);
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

    // Gives the unnamed file a temporary name. linkat cannot replace a
    // name, so the file gets a fresh one that a rename then moves over the
    // target. False with errno set.
    bool nameUnnamed() {
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            const std::string name = temporaryNameOf(base_);
            if (linkDescriptorAt(fd_, folderFd_, name)) {
                name_ = name;
                return true;
            }
            if (errno != EEXIST) return false;
        }
        errno = EEXIST;
        return false;
    }

    int fd() const { return fd_; }
    const std::string& name() const { return name_; }

    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return closeFile(fd);
    }

    // The file now lives under its final name: its temporary name (if any)
    // is no longer removed.
    void committed() { name_.clear(); }

    void discard() {
        const int savedErrno = errno;
        if (fd_ >= 0) closeFile(fd_);
        fd_ = -1;
        if (!name_.empty()) removeFileAt(folderFd_, name_.c_str());
        name_.clear();
        errno = savedErrno;
    }

private:
    int folderFd_;
    std::string base_;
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

ReplaceResult succeeded() {
    ReplaceResult result;
    result.ok = true;
    return result;
}

// Mode and group for the new file: the old file's when there is a regular
// file at the target, else the options'.
void applyModeAndGroup(int fd, const struct stat* old, const ReplaceOptions& options) {
    if (old != nullptr) {
        if (!setFileGroup(fd, old->st_gid)) {
            // Not a member of that group: the file keeps the process's group.
        }
        if (!setFileMode(fd, old->st_mode & 07777)) {
            // Only the owner may change the mode, and the process owns this file.
        }
        return;
    }
    if (options.newFileGroup != static_cast<gid_t>(-1) && !setFileGroup(fd, options.newFileGroup)) {
        // As above: the process's group stays.
    }
    if (options.newFileMode >= 0 && !setFileMode(fd, static_cast<mode_t>(options.newFileMode) & 07777)) {
        // As above.
    }
}

// Writes, sets mode and group, and flushes; the failing step or nullptr.
const char* fillFile(int fd, const std::string& bytes, const struct stat* old, const ReplaceOptions& options) {
    if (!writeFull(fd, bytes.data(), bytes.size())) return kCannotWrite;
    applyModeAndGroup(fd, old, options);
    if (!syncFile(fd)) return kCannotFlush;
    return nullptr;
}

// Removes the temporary files of `base` in the folder last modified more
// than `olderThanSeconds` ago; answers how many went.
int sweepStaleTemporariesIn(int folderFd, const std::string& base, int olderThanSeconds) {
    // A description of the folder of its own, so that reading it leaves
    // the caller's descriptor as it was.
    const int readFd = openAtRetrying(folderFd, ".", O_RDONLY | O_DIRECTORY);
    if (readFd < 0) return 0;
    DIR* dir = posixCalls().fdopendir(readFd);
    if (dir == nullptr) {
        closeFile(readFd);
        return 0;
    }
    const time_t now = ::time(nullptr);
    int removed = 0;
    while (struct dirent* entry = readFolderEntry(dir)) {
        const std::string name = entry->d_name;
        if (!isTemporaryNameOf(base, name)) continue;
        struct stat st;
        if (!statAt(folderFd, name.c_str(), st, false) || !S_ISREG(st.st_mode)) continue;
        if (now - st.st_mtime < olderThanSeconds) continue;
        if (removeFileAt(folderFd, name.c_str())) ++removed;
    }
    closeFolderListing(dir);
    return removed;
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
    const ScopedDescriptor folder(openFolder(split.folder, true));
    if (!folder.valid()) return 0;
    return sweepStaleTemporariesIn(folder.get(), split.base, olderThanSeconds);
}

ReplaceResult replaceFileWhole(const std::string& path, const std::string& bytes, const ReplaceOptions& options) {
    const SplitPath split = splitPath(replacedPath(path, options.followFinalLink));
    // The folder's own path may pass through links (top folders an
    // administrator set up); from here on nothing is looked up by path.
    const ScopedDescriptor folder(openFolder(split.folder, true));
    if (!folder.valid()) return failure(kCannotCreate, errno);
    if (options.afterFolderOpened) options.afterFolderOpened();
    sweepStaleTemporariesIn(folder.get(), split.base, options.staleAfterSeconds);

    struct stat oldStatus;
    const bool hadFile = statAt(folder.get(), split.base.c_str(), oldStatus, false) && S_ISREG(oldStatus.st_mode);
    const struct stat* old = hadFile ? &oldStatus : nullptr;

    PendingFile temp(folder.get(), split.base);
    bool ready = false;
    if (options.allowUnnamedTemporary && temp.openUnnamed()) {
        const char* step = fillFile(temp.fd(), bytes, old, options);
        if (step != nullptr) return failure(step, errno);
        // Without /proc the unnamed file cannot be given a name: write a
        // named one instead.
        ready = temp.nameUnnamed();
        if (!ready) temp.discard();
    }
    if (!ready) {
        if (!temp.openNamed(0666)) return failure(kCannotCreate, errno);
        const char* step = fillFile(temp.fd(), bytes, old, options);
        if (step != nullptr) return failure(step, errno);
    }
    if (!temp.close()) return failure(kCannotClose, errno);
    if (!renameAt(folder.get(), temp.name().c_str(), folder.get(), split.base.c_str()))
        return failure(kCannotReplace, errno);
    temp.committed();
    // The new name lasts a power loss once its folder is flushed; the rename
    // itself has happened whether or not this works.
    syncFile(folder.get());
    return succeeded();
}

ReplaceResult createFileWhole(int folderFd, const std::string& name, const std::string& bytes,
                              const ReplaceOptions& options) {
    if (!isOnePathStep(name)) return failure(kCannotLink, EINVAL);
    PendingFile pending(folderFd, name);
    if (options.allowUnnamedTemporary && pending.openUnnamed()) {
        const char* step = fillFile(pending.fd(), bytes, nullptr, options);
        if (step != nullptr) return failure(step, errno);
        if (linkDescriptorAt(pending.fd(), folderFd, name)) {
            if (!pending.close()) return failure(kCannotClose, errno);
            syncFile(folderFd);
            return succeeded();
        }
        // EEXIST: the name is taken. Without /proc (ENOENT) the unnamed
        // file cannot be linked: write a named one instead.
        if (errno != ENOENT) return failure(kCannotLink, errno);
        pending.discard();
    }
    if (!pending.openNamed(0600)) return failure(kCannotCreate, errno);
    const char* step = fillFile(pending.fd(), bytes, nullptr, options);
    if (step != nullptr) return failure(step, errno);
    if (!pending.close()) return failure(kCannotClose, errno);
    // The temporary name goes either way (pending's destructor); the file
    // stays under `name` when the link worked.
    if (!linkAt(folderFd, pending.name().c_str(), folderFd, name.c_str(), 0)) return failure(kCannotLink, errno);
    pending.discard();
    syncFile(folderFd);
    return succeeded();
}

}  // namespace kelvrida_internal
