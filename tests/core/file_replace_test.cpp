// Whole-file rewrites: mode and group kept, symbolic links handled as
// documented, a failed write (file-size limit) reported with the old file
// whole, and saves killed at many points leaving no temporary file behind
// once the next save has swept. Every case runs with the unnamed temporary
// file and with the named fallback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "file_replace.h"
#include "posix_io.h"
#include "scratch_tree.h"

namespace {

using kelvrida_internal::replaceFileWhole;
using kelvrida_internal::ReplaceOptions;
using kelvrida_internal::ReplaceResult;

struct TemporaryMode {
    const char* name;
    bool unnamed;
};

void PrintTo(const TemporaryMode& m, std::ostream* os) { *os << m.name; }

class FileReplaceTest : public ::testing::TestWithParam<TemporaryMode> {
protected:
    qvtest::ScratchTree tree_;

    ReplaceOptions options() const {
        ReplaceOptions o;
        o.allowUnnamedTemporary = GetParam().unnamed;
        return o;
    }
    std::string path(const char* rel) const { return tree_.path(rel); }
    std::vector<std::string> entries(const char* folder) const { return qvtest::namesIn(tree_.path(folder)); }
};

// A group other than the process's that it may give its files.
gid_t otherGroup() {
    if (geteuid() == 0) return 4242;
    gid_t groups[64];
    const int n = getgroups(64, groups);
    for (int i = 0; i < n; ++i)
        if (groups[i] != getegid()) return groups[i];
    return getegid();
}

struct stat statusOf(const std::string& path, bool follow = true) {
    struct stat st = {};
    if (follow)
        stat(path.c_str(), &st);
    else
        lstat(path.c_str(), &st);
    return st;
}

TEST_P(FileReplaceTest, KeepsModeAndGroupOfTheOldFile) {
    const std::string file = path("config/iam.dat");
    qvtest::writeFile(file, "old contents\n");
    ASSERT_EQ(chmod(file.c_str(), 0604), 0);
    ASSERT_EQ(chown(file.c_str(), static_cast<uid_t>(-1), otherGroup()), 0);

    const ReplaceResult r = replaceFileWhole(file, "new\n", options());
    ASSERT_TRUE(r) << r.step << ": " << strerror(r.error);
    EXPECT_EQ(qvtest::readFile(file), "new\n");
    EXPECT_EQ(statusOf(file).st_mode & 07777, 0604u);
    EXPECT_EQ(statusOf(file).st_gid, otherGroup());
    EXPECT_EQ(entries("config"), std::vector<std::string>{"iam.dat"});

    // Empty contents are a whole file too.
    ASSERT_TRUE(replaceFileWhole(file, "", options()));
    EXPECT_EQ(qvtest::readFile(file), "");
}

TEST_P(FileReplaceTest, NewFileTakesTheUmaskOrTheGivenModeAndGroup) {
    const mode_t mask = umask(027);
    const ReplaceResult plain = replaceFileWhole(path("sessions/a"), "a", options());
    umask(mask);
    ASSERT_TRUE(plain);
    EXPECT_EQ(statusOf(path("sessions/a")).st_mode & 07777, 0640u);

    ReplaceOptions o = options();
    o.newFileMode = 0660;
    o.newFileGroup = otherGroup();
    ASSERT_TRUE(replaceFileWhole(path("sessions/b"), "b", o));
    EXPECT_EQ(statusOf(path("sessions/b")).st_mode & 07777, 0660u);
    EXPECT_EQ(statusOf(path("sessions/b")).st_gid, otherGroup());
    // An existing file keeps its own mode whatever the options say.
    ASSERT_TRUE(replaceFileWhole(path("sessions/a"), "a2", o));
    EXPECT_EQ(statusOf(path("sessions/a")).st_mode & 07777, 0640u);
    EXPECT_EQ(entries("sessions"), (std::vector<std::string>{"a", "b"}));
}

// By default a link at the path is replaced by the new file and what it
// pointed to is never written; when links are followed the link stays and
// its target gets the new contents, keeping the target's mode.
TEST_P(FileReplaceTest, SymbolicLinkAtThePath) {
    qvtest::ScratchTree outside;
    const std::string victim = outside.path("data/victim");
    qvtest::writeFile(victim, "victim\n");
    ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
    const std::string link = path("sessions/s1");
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);

    ASSERT_TRUE(replaceFileWhole(link, "session\n", options()));
    EXPECT_TRUE(S_ISREG(statusOf(link, false).st_mode));
    EXPECT_EQ(qvtest::readFile(link), "session\n");
    EXPECT_EQ(qvtest::readFile(victim), "victim\n");

    // A dangling link is replaced as well, and its target not created.
    const std::string dangling = path("sessions/s2");
    ASSERT_EQ(symlink(outside.path("data/none").c_str(), dangling.c_str()), 0);
    ASSERT_TRUE(replaceFileWhole(dangling, "two\n", options()));
    EXPECT_TRUE(S_ISREG(statusOf(dangling, false).st_mode));
    EXPECT_NE(access(outside.path("data/none").c_str(), F_OK), 0);

    const std::string real = path("config/real.dat");
    qvtest::writeFile(real, "# old\n");
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    const std::string config = path("config/vornix.dat");
    ASSERT_EQ(symlink("real.dat", config.c_str()), 0);
    ReplaceOptions follow = options();
    follow.followFinalLink = true;
    ASSERT_TRUE(replaceFileWhole(config, "# new\n", follow));
    EXPECT_TRUE(S_ISLNK(statusOf(config, false).st_mode));
    EXPECT_EQ(qvtest::readFile(real), "# new\n");
    EXPECT_EQ(statusOf(real).st_mode & 07777, 0640u);
    EXPECT_EQ(entries("config"), (std::vector<std::string>{"real.dat", "vornix.dat"}));
}

TEST_P(FileReplaceTest, FailuresNameTheStepAndLeaveNothing) {
    const ReplaceResult noFolder = replaceFileWhole(path("none/f"), "x", options());
    EXPECT_FALSE(noFolder);
    EXPECT_STREQ(noFolder.step, "cannot create a temporary file");
    EXPECT_EQ(noFolder.error, ENOENT);
    EXPECT_EQ(errno, ENOENT);

    // A folder where the file should be: the rename is refused.
    ASSERT_EQ(mkdir(path("config/sub").c_str(), 0755), 0);
    const ReplaceResult onFolder = replaceFileWhole(path("config/sub"), "x", options());
    EXPECT_FALSE(onFolder);
    EXPECT_STREQ(onFolder.step, "cannot replace the file");
    EXPECT_EQ(entries("config"), std::vector<std::string>{"sub"});
}

// Under a file-size limit the write fails (EFBIG, the signal held off): the
// save says so, the old file is whole and no cut temporary file is left.
TEST_P(FileReplaceTest, FileSizeLimitFailsTheSaveAndKeepsTheOldFile) {
    const std::string file = path("config/vornix.dat");
    const std::string old(100000, 'o');
    qvtest::writeFile(file, old);
    const bool unnamed = GetParam().unnamed;
    const pid_t pid = fork();
    if (pid == 0) {
        // The signal keeps its default action: the library must not be
        // killed by it, whatever its host does.
        signal(SIGXFSZ, SIG_DFL);
        struct rlimit limit = {65536, 65536};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
        ReplaceOptions o;
        o.allowUnnamedTemporary = unnamed;
        const ReplaceResult r = replaceFileWhole(file, std::string(200000, 'n'), o);
        if (r) _exit(3);
        _exit(r.error == EFBIG && std::strcmp(r.step, "cannot write") == 0 ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(qvtest::readFile(file) == old);
    EXPECT_EQ(entries("config"), std::vector<std::string>{"vornix.dat"});
}

// A child saves two large versions in turn without end; it is killed with
// SIGKILL after a spread of delays. The file is always one version whole;
// leftovers of the killed saves are removed by the next save once they are
// older than the stale age (they are aged here instead of waiting), while a
// young one, which a running save may own, is left alone.
TEST_P(FileReplaceTest, SavesKilledAtManyPointsLeaveNothingAfterTheNextSave) {
    const std::string file = path("config/vornix.dat");
    const std::string versionA(1 << 20, 'A');
    const std::string versionB(1 << 20, 'B');
    qvtest::writeFile(file, versionA);
    const bool unnamed = GetParam().unnamed;
    for (int round = 0; round < 40; ++round) {
        const pid_t pid = fork();
        if (pid == 0) {
            ReplaceOptions o;
            o.allowUnnamedTemporary = unnamed;
            for (int i = 0;; ++i) replaceFileWhole(file, i % 2 ? versionA : versionB, o);
        }
        usleep(static_cast<useconds_t>(500 + round * 450));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        const std::string now = qvtest::readFile(file);
        ASSERT_TRUE(now == versionA || now == versionB) << "round " << round << ": " << now.size() << " bytes";
    }

    const std::string young = path("config/.vornix.dat.Young1");
    qvtest::writeFile(young, "a save running now");
    for (const std::string& name : entries("config")) {
        if (name == "vornix.dat" || name == ".vornix.dat.Young1") continue;
        EXPECT_TRUE(kelvrida_internal::isTemporaryNameOf("vornix.dat", name)) << name;
        const std::string aged = path("config/") + name;
        struct timeval times[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
        ASSERT_EQ(utimes(aged.c_str(), times), 0);
    }
    ASSERT_TRUE(replaceFileWhole(file, "final\n", options()));
    EXPECT_EQ(qvtest::readFile(file), "final\n");
    EXPECT_EQ(entries("config"), (std::vector<std::string>{".vornix.dat.Young1", "vornix.dat"}));
}

// The folder is opened once and the save stays in it: a folder swapped for
// a link to an outside folder after the open gets nothing written through
// the link, and leaves no temporary there. A folder path that is a link from
// the start (a top folder an administrator linked elsewhere) is followed.
TEST_P(FileReplaceTest, FolderSwappedForALinkAfterTheOpenKeepsTheSaveInIt) {
    qvtest::ScratchTree outside;
    const std::string outsideFile = outside.path("config/vornix.dat");
    qvtest::writeFile(outsideFile, "outside\n");
    const std::string file = path("config/vornix.dat");
    qvtest::writeFile(file, "old\n");
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);

    ReplaceOptions o = options();
    int swaps = 0;
    o.afterFolderOpened = [&] {
        ++swaps;
        ASSERT_EQ(rename(path("config").c_str(), path("config.away").c_str()), 0);
        ASSERT_EQ(symlink(outside.path("config").c_str(), path("config").c_str()), 0);
    };
    ASSERT_TRUE(replaceFileWhole(file, "new\n", o));
    EXPECT_EQ(swaps, 1);
    EXPECT_EQ(qvtest::readFile(path("config.away/vornix.dat")), "new\n");
    EXPECT_EQ(statusOf(path("config.away/vornix.dat")).st_mode & 07777, 0640u);
    EXPECT_EQ(entries("config.away"), std::vector<std::string>{"vornix.dat"});
    EXPECT_EQ(qvtest::readFile(outsideFile), "outside\n");
    EXPECT_EQ(entries("config"), std::vector<std::string>{"vornix.dat"});

    // The same path now leads through the link: followed as a top folder.
    ASSERT_TRUE(replaceFileWhole(file, "through the link\n", options()));
    EXPECT_EQ(qvtest::readFile(outsideFile), "through the link\n");
    EXPECT_TRUE(S_ISLNK(statusOf(path("config"), false).st_mode));
}

// A new file appears whole under its name or not at all: an existing name
// is never replaced (EEXIST), and creations killed at many points leave
// neither an empty file nor a temporary.
TEST_P(FileReplaceTest, CreateFileWholeNeverShowsAPartOrReplaces) {
    kelvrida_internal::ScopedDescriptor folder(kelvrida_internal::openFolder(path("sessions")));
    ASSERT_TRUE(folder.valid());
    ReplaceOptions o = options();
    o.newFileMode = 0600;
    ASSERT_TRUE(kelvrida_internal::createFileWhole(folder.get(), "s1", "first\n", o));
    EXPECT_EQ(qvtest::readFile(path("sessions/s1")), "first\n");
    EXPECT_EQ(statusOf(path("sessions/s1")).st_mode & 07777, 0600u);
    const ReplaceResult again = kelvrida_internal::createFileWhole(folder.get(), "s1", "second\n", o);
    EXPECT_FALSE(again);
    EXPECT_EQ(again.error, EEXIST);
    EXPECT_EQ(qvtest::readFile(path("sessions/s1")), "first\n");
    EXPECT_EQ(kelvrida_internal::createFileWhole(folder.get(), "../s2", "x", o).error, EINVAL);
    EXPECT_EQ(entries("sessions"), std::vector<std::string>{"s1"});

    const std::string big(1 << 20, 'B');
    for (int round = 0; round < 30; ++round) {
        const pid_t pid = fork();
        if (pid == 0) {
            for (int i = 0;; ++i) {
                const std::string name = "k" + std::to_string(i);
                kelvrida_internal::createFileWhole(folder.get(), name, big, o);
                ::unlinkat(folder.get(), name.c_str(), 0);
            }
        }
        usleep(static_cast<useconds_t>(300 + round * 400));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        for (const std::string& name : entries("sessions")) {
            if (name == "s1") continue;
            // Only the unnamed write leaves nothing at any point; the named
            // fallback may leave its temporary, which a sweep removes.
            if (GetParam().unnamed) {
                ASSERT_EQ(name.compare(0, 1, "k"), 0) << name;
                ASSERT_EQ(qvtest::readFile(path("sessions/") + name).size(), big.size()) << name;
            }
            ::unlinkat(folder.get(), name.c_str(), 0);
        }
    }
}

TEST(TemporaryNameTest, PatternOfOneFile) {
    struct NameCase {
        const char* candidate;
        bool matches;
    };
    const NameCase cases[] = {
        {".vornix.dat.a1B2c3", true},   {".vornix.dat.XXXXXX", true},  {".vornix.dat.a1B2c", false},
        {".vornix.dat.a1B2c3d", false}, {".vornix.dat.a1-2c3", false}, {"vornix.dat.a1B2c3", false},
        {".vornix.dax.a1B2c3", false},  {".vornix.dat_a1B2c3", false}, {".other.dat.a1B2c3", false},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(kelvrida_internal::isTemporaryNameOf("vornix.dat", c.candidate), c.matches) << c.candidate;
}

const TemporaryMode kModes[] = {{"UnnamedTemporary", true}, {"NamedTemporary", false}};

INSTANTIATE_TEST_SUITE_P(Temporaries, FileReplaceTest, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<TemporaryMode>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
