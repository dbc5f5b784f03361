// File helpers of the class library.
#include "qv_fileutilities.h"

#include <cerrno>
#include <fnmatch.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "posix_io.h"
#include "qv_error_codes.h"
#include "qv_errs.h"

namespace quelto_varnhal {

namespace {

// Looks up files, waits for a configuration file to appear, sets access rights and lists folders
// by pattern. The look-ups and the rights work directly on a path. A listing is kept in the
// object: findOpen stores the folder, pattern and handle, findNext advances through them, and
// findClose releases the handle. Errors go to an optional error object or come back as a status.
const char* const DEFAULT_VORNIX_DAT = "../config/vornix.dat";
const long POLL_PAUSE_NS = 50L * 1000L * 1000L;  // between two tests for the file

void pauseBeforeNextTest() {
    struct timespec pause = {0, POLL_PAUSE_NS};
    // nanosleep stores the time left in pause, so a sleep broken by a signal resumes with the
    // remainder.
    while (nanosleep(&pause, &pause) == -1 && errno == EINTR) {}
}

}  // namespace

bool qv_fileutilities::doesFileExist(const char* path) {
    if (!path || !path[0]) return false;
    std::string tested(path);
    // A bare drive letter is tested as its root.
    if (tested.size() == 2 && tested[1] == ':') tested += "/";
    struct stat st;
    // Directories count as existing too, and a failed look-up counts as absent whatever its cause.
    return kelvrida_internal::statPath(tested.c_str(), st);
}

time_t qv_fileutilities::getLastModificationTime(const char* path, qv_errs* err) {
    struct stat st;
    if (!path || !kelvrida_internal::statPath(path, st)) {
        if (err) err->setErrorPlusErrno(kErrStatFailed, path ? path : "");
        return 0;
    }
    return st.st_mtime;
}

std::string qv_fileutilities::findVornixDat(const char* name, qv_errs* err, int timeoutSeconds) {
    time_t start = time(nullptr);
    bool firstTest = true;
    // Time is counted in whole seconds and the limit is included, so a timeout of 2 goes on until
    // 3 have been counted. A negative timeout makes no test.
    while (time(nullptr) - start <= timeoutSeconds) {
        if (!firstTest) pauseBeforeNextTest();
        firstTest = false;
        std::string candidate;
        // A given name rules out the default, even while that name is missing.
        if (name && name[0])
            candidate = name;
        else if (doesFileExist(DEFAULT_VORNIX_DAT))
            candidate = DEFAULT_VORNIX_DAT;
        if (!candidate.empty() && doesFileExist(candidate.c_str())) return candidate;
    }
    if (err) err->setError(kErrConfigFileNotFound);
    return std::string();
}

int qv_fileutilities::setAccessRights(const char* path, bool othersWrite, bool execute, bool /*third*/,
                                      const kelvrida_internal::sharedFileRights& rights) {
    extendedStatus_ = 0;
    int result = 0;
    // Example: othersWrite without execute starts at 0640 and becomes 0660; with group -1 the bits
    // for others make it 0666.
    mode_t mode = (execute ? 0700 : 0600) | 040;
    if (othersWrite) mode |= 020;
    if (execute) mode |= 010;

    int group = rights.webUserGroup;
    if (group == -1) {
        mode |= 004;
        if (othersWrite) mode |= 002;
        if (execute) mode |= 001;
    } else if (group != -2) {
        if (!kelvrida_internal::setPathGroup(path, static_cast<gid_t>(group))) result = 5;
    }

    // For directories a configured mode replaces the computed one entirely, whatever the flags
    // asked for.
    if (isDirectory(path) && rights.dirPermDefined) mode = static_cast<mode_t>(rights.dirPerm);

    // The mode is still set after a failed group change; a failure here replaces the 5.
    if (!kelvrida_internal::setPathMode(path, mode)) result = 1;
    return result;
}

bool qv_fileutilities::isDirectory(const char* path) {
    struct stat st;
    return path && path[0] && kelvrida_internal::statPath(path, st) && S_ISDIR(st.st_mode);
}

bool qv_fileutilities::findOpen(const std::string& folder, const std::string& pattern) {
    // Releases a listing still open from an earlier search before its handle is overwritten.
    findClose();
    folder_ = folder;
    pattern_ = pattern;
    dir_ = kelvrida_internal::openFolderListing(folder);
    return dir_ != nullptr;
}

bool qv_fileutilities::findNext(std::string& name) {
    if (!dir_) return false;
    for (;;) {
        struct dirent* entry = kelvrida_internal::readFolderEntry(dir_);
        // The name is left untouched at the end, and the listing stays open until findClose.
        if (!entry) return false;
        if (fnmatch(pattern_.c_str(), entry->d_name, 0) == 0) {
            name = entry->d_name;
            return true;
        }
    }
}

void qv_fileutilities::findClose() {
    if (dir_) {
        // The listing was only read: a close error loses nothing.
        (void)kelvrida_internal::closeFolderListing(dir_);
        dir_ = nullptr;
    }
}

std::string qv_fileutilities::stripLastFolder(const std::string& path) {
    size_t sep = path.find_last_of("/\\");
    if (sep == std::string::npos) return std::string();
    // Both a/b/c and a/b/ give a/b; a path without a separator gives an empty string.
    return path.substr(0, sep);
}

}  // namespace quelto_varnhal
