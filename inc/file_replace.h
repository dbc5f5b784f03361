// Whole-file rewrites: the one way the library replaces a file that other
// processes share and read whole (the configuration file, the cluster role
// file, the security files, session files). Readers see the old file or the
// new one, never a part of either; a failed or killed save leaves the old file
// as it was and no temporary file that piles up.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

namespace kelvrida_internal {

struct ReplaceOptions {
    // Symbolic link at the path: by default the name itself is replaced, so
    // a link becomes a regular file and whatever it pointed to is never
    // written. With followFinalLink the link is resolved and its target is
    // replaced in the target's own folder; the link stays as it is. Only the
    // configuration file does this: an administrator may keep it elsewhere
    // and link to it from config/, which other users cannot write.
    bool followFinalLink = false;

    // A new file (nothing there before) gets these permission bits; -1 means
    // what a plain create gives (0666 less the umask). An existing file
    // always keeps its own mode.
    int newFileMode = -1;
    // Group of a new file; -1 keeps the process's group. An existing file
    // keeps its group when the process may give it (else the process's).
    gid_t newFileGroup = static_cast<gid_t>(-1);

    // Temporary files of this path older than this are removed at each save
    // (left by a save that was killed before it finished). Younger ones may
    // belong to a save running at this moment and are left alone.
    int staleAfterSeconds = 300;

    // Write through an unnamed temporary file (O_TMPFILE) where the file
    // system has it; tests switch it off to exercise the named fallback.
    bool allowUnnamedTemporary = true;

    // Called once the file's folder is open, before the old file is looked
    // at or anything is written: tests change the folder's path here to show
    // that the rest of the save stays in the folder that was opened.
    std::function<void()> afterFolderOpened;
};

// Result of a rewrite. On failure `error` is the errno value and `step` says
// what failed, in words fit for a message: "cannot create a temporary file",
// "cannot write", "cannot flush", "cannot close", "cannot replace the file".
struct ReplaceResult {
    bool ok = false;
    int error = 0;
    const char* step = "";
    explicit operator bool() const { return ok; }
};

// Replaces the file at `path` with `bytes`: written to a temporary file in
// the same folder, given the old file's mode and group (or those of the
// options for a new file), flushed to disk, then renamed over the old name.
// The folder is opened once (its path may be or pass through symbolic links:
// the server's top folders may be links) and every later step works
// relative to that descriptor, so a folder swapped for a link meanwhile
// cannot send the write elsewhere. errno is set to result.error on failure.
ReplaceResult replaceFileWhole(const std::string& path, const std::string& bytes,
                               const ReplaceOptions& options = ReplaceOptions());

// Creates the file `name` (one path step) in the folder open as `folderFd`,
// holding exactly `bytes`, never replacing anything: the bytes are written
// whole into an unnamed temporary file in that folder, given the options'
// mode and group, flushed, and only then linked under `name`, which fails
// when the name exists. So the name never shows an empty or partly written
// file, and a creation killed at any point leaves nothing behind. Where the
// file system has no unnamed temporaries, a named one of this name's pattern
// is written, linked and removed. On failure `error` is EEXIST when the name
// is taken (a caller drawing names draws another), else the failing step's.
ReplaceResult createFileWhole(int folderFd, const std::string& name, const std::string& bytes,
                              const ReplaceOptions& options = ReplaceOptions());

// The name pattern of this path's temporary files: "." + file name + "." and
// six letters or digits, in the file's folder. Exposed for tests and sweeps.
bool isTemporaryNameOf(const std::string& fileName, const std::string& candidate);

// Removes the temporary files of `path` last modified more than
// `olderThanSeconds` ago. replaceFileWhole calls it; answers how many went.
int sweepStaleTemporaries(const std::string& path, int olderThanSeconds);

}  // namespace kelvrida_internal
