// File helpers: existence, directories with parents (also made by two
// processes at once), access rights per group setting, record locks between
// processes, the configuration file search and the path helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "forked_child.h"
#include "planted_log.h"
#include "qv_datfile.h"
#include "qv_errs.h"
#include "qv_fileutil.h"
#include "qv_fileutilities.h"
#include "qv_globals.h"
#include "scratch_tree.h"
#include "section_io.h"

namespace {

using quelto_varnhal::qv_errs;
using quelto_varnhal::qv_fileutilities;
using quelto_varnhal::qv_vornixoptions;
using qvtest::runInChild;

// Helpers are called with relative paths, so the working directory matters: it is the bin folder
// of the scratch tree. That is why tree().write("bin/plain") can be opened as "plain", and
// tree().write("data/f.txt") as "../data/f.txt".
class FileHelperTest : public qvtest::ScratchTreeTest {
protected:
    std::string root() { return tree().root(); }
};

// The mask 07777 drops the file type bits and keeps the permission, set-id and sticky bits. A path
// that cannot be examined gives -1, which no real mode equals, so a comparison with an expected
// mode then fails.
int modeOf(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return -1;
    return static_cast<int>(st.st_mode & 07777);
}

// The path must exist, because the result of stat is not looked at. The access rights test calls
// this only for items it has just created.
gid_t groupOf(const std::string& path) {
    struct stat st;
    stat(path.c_str(), &st);
    return st.st_gid;
}

// The steady clock is used because a change of the system time during a test must not alter the
// measured wait.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A group other than the file's own that this process may give its files.
gid_t otherGroup() {
    // Root may give a file to a group number that has no entry in the group database, so a fixed
    // number will do.
    if (geteuid() == 0) return 4242;
    gid_t groups[64];
    // With more than 64 groups getgroups returns -1. The loop then does not run and the fallback
    // below applies.
    int n = getgroups(64, groups);
    for (int i = 0; i < n; ++i)
        if (groups[i] != getegid()) return groups[i];
    // With no second group the process's own is returned. The modes are still checked then, but
    // the group comparison no longer proves that a change took place.
    return getegid();
}

TEST_F(FileHelperTest, DoesFileExist) {
    tree().write("data/f.txt", "x");
    EXPECT_TRUE(doesFileExist("../data/f.txt"));
    // Existence covers directories as well as files; isDirectory is the helper that tells them
    // apart.
    EXPECT_TRUE(doesFileExist("../data"));
    EXPECT_FALSE(doesFileExist("../data/none"));
    EXPECT_FALSE(doesFileExist(""));
    EXPECT_FALSE(doesFileExist(nullptr));
    // A bare drive letter is tested as its root; anything longer as written.
    ASSERT_EQ(mkdir("C:", 0755), 0);
    EXPECT_TRUE(qv_fileutilities::doesFileExist("C:"));
    EXPECT_FALSE(qv_fileutilities::doesFileExist("C:x"));
    EXPECT_FALSE(qv_fileutilities::doesFileExist("D:"));
}

TEST_F(FileHelperTest, MkdirMakesEveryMissingLevel) {
    EXPECT_TRUE(queltoMkdir("a/b/c"));
    EXPECT_TRUE(isDirectory("a/b/c"));
    // Asking again for a directory that is already there counts as success, so callers need not
    // check first.
    EXPECT_TRUE(queltoMkdir("a/b/c"));
    // A trailing slash adds no empty level: the result is a/b/d.
    EXPECT_TRUE(queltoMkdir("a/b/d/"));
    EXPECT_TRUE(isDirectory("a/b/d"));
    std::string absolute = root() + "/x/y";
    EXPECT_TRUE(queltoMkdir(absolute.c_str()));
    EXPECT_TRUE(isDirectory(absolute.c_str()));
    // Empty, null and a bare root name no level that could be made, and the answer is false even
    // though the root exists.
    EXPECT_FALSE(queltoMkdir(""));
    EXPECT_FALSE(queltoMkdir(nullptr));
    EXPECT_FALSE(queltoMkdir("/"));
    // On a network share the server and the share are never made.
    EXPECT_TRUE(queltoMkdir("\\\\srv\\shr\\dir\\sub"));
    EXPECT_TRUE(isDirectory("\\\\srv\\shr\\dir"));
    EXPECT_FALSE(doesFileExist("\\\\srv"));
    EXPECT_FALSE(doesFileExist("\\\\srv\\shr"));
    // A level that is a file stops the walk: nothing below it is tried.
    tree().write("bin/plain", "x");
    // The file lies in the working directory, so "plain" is the first level of this path. The next
    // check shows that a file at the last level is a failure too, unlike an existing directory.
    EXPECT_FALSE(queltoMkdir("plain/b/c"));
    EXPECT_FALSE(queltoMkdir("plain"));
}

// Another process can create a level between one process's check and its own mkdir. The loser of
// that race must treat the level as made and go on, so four children have to report success on the
// same path.
TEST_F(FileHelperTest, TwoProcessesMakingTheSamePathBothSucceed) {
    // Each round uses a new top directory, so all seven levels are missing at the start and the
    // children can collide at each of them.
    for (int round = 0; round < 20; ++round) {
        std::string path = "race" + std::to_string(round) + "/p/q/r/s/t/u";
        // The pipe is a starting gate. No byte is ever written to it: the children block in read
        // until the last write end is closed, and then read returns 0.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        std::vector<pid_t> pids;
        for (int c = 0; c < 4; ++c) {
            pid_t pid = fork();
            if (pid == 0) {
                char go;
                // Without this close the child would hold a write end itself, and its read would
                // never see the end of the pipe.
                close(ready[1]);
                // End of pipe gives 0 and lets the child go on; only a read error ends it with 3.
                // _exit keeps the child from running the test program's own cleanup.
                if (read(ready[0], &go, 1) < 0) _exit(3);
                _exit(queltoMkdir(path.c_str()) ? 0 : 1);
            }
            pids.push_back(pid);
        }
        close(ready[0]);
        close(ready[1]);  // releases all children at once
        for (pid_t pid : pids) {
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << path;
        }
        EXPECT_TRUE(isDirectory(path.c_str()));
    }
}

// The access-rights mode table for the three kinds of group setting.
TEST_F(FileHelperTest, AccessRightsFollowTheGroupSetting) {
    const gid_t realGroup = otherGroup();
    // With -1 everybody may read; with -2 or a real group, others get nothing and the group takes
    // their place. othersWrite adds write for those admitted, and execute adds the execute bits:
    // 0644 becomes 0755 and 0660 becomes 0770. A real group has the same modes as -2 but also
    // changes the file's group.
    const struct {
        int group;
        bool directory;
        bool othersWrite;
        bool execute;
        int mode;
    } cases[] = {
        {-1, false, false, false, 0644},
        {-1, false, true, false, 0666},
        {-1, false, false, true, 0755},
        {-1, true, true, true, 0777},
        {-2, false, false, false, 0640},
        {-2, false, true, false, 0660},
        {-2, true, true, true, 0770},
        {static_cast<int>(realGroup), false, false, false, 0640},
        {static_cast<int>(realGroup), false, true, false, 0660},
        {static_cast<int>(realGroup), true, true, true, 0770},
    };
    int n = 0;
    for (const auto& c : cases) {
        // The counter moves on here, so the file branch below has to use n - 1 to name the same
        // item: the first pass makes item0 in both forms.
        std::string path = root() + "/data/item" + std::to_string(n++);
        if (c.directory)
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
        else
            tree().write("data/item" + std::to_string(n - 1), "x");
        // This must be read before the call, since for the negative settings the test is that the
        // group stays what it was.
        gid_t before = groupOf(path);
        qv_vornixoptions options;
        options.setUnixWebUserGroup(c.group);
        qv_fileutilities util;
        SCOPED_TRACE(path + " group " + std::to_string(c.group));
        EXPECT_EQ(util.setAccessRights(path.c_str(), c.othersWrite, c.execute, true, &options), 0);
        EXPECT_EQ(modeOf(path), c.mode);
        EXPECT_EQ(groupOf(path), c.group >= 0 ? realGroup : before);
        EXPECT_EQ(util.getSARExtendedErrorCode(), 0);
    }
}

TEST_F(FileHelperTest, DirectoryPermissionSettingReplacesTheModeOfDirectoriesOnly) {
    quelto_varnhal::qv_datfile config;
    // The setting goes through the configuration reader, not a setter, which also checks that its
    // digits are taken as octal: "750" must come out as 0750.
    qvtest::readSection(config, &quelto_varnhal::qv_datfile::get_options, "UnixDirPerm 750\nend\n");
    const qv_vornixoptions* options = config.getVornixOptions();
    ASSERT_TRUE(options->isUnixDirPermDefined());
    std::string dir = root() + "/data/d";
    std::string file = root() + "/data/f";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    tree().write("data/f", "x");
    qv_fileutilities util;
    // Both flags are on, which by the table for group -1 would give 0777. The configured value
    // wins, so the flags have no effect on this directory.
    EXPECT_EQ(util.setAccessRights(dir.c_str(), true, true, false, options), 0);
    EXPECT_EQ(modeOf(dir), 0750);
    // The file keeps to the table: with the default group setting and write for others it gets
    // 0666, the same as group -1.
    EXPECT_EQ(util.setAccessRights(file.c_str(), true, false, false, options), 0);
    EXPECT_EQ(modeOf(file), 0666);
}

TEST_F(FileHelperTest, FailedAccessRightsAreReportedExceptForTheErrorLog) {
    qv_vornixoptions options;
    qv_fileutilities util;
    // The method reports failure through its return value, 1 for a path that does not exist. The
    // free function used below turns a failure into -1 and a message.
    EXPECT_EQ(util.setAccessRights("missing", false, false, false, &options), 1);

    // Through the process-wide options: message 359 is shown, logged and
    // written to the monitor log; for the error log's own path nothing is.
    qvtest::ChildResult r =
        runInChild([] { printf("RESULT %d\n", makeFileReadWriteForOthers("missing", 1, 0, false)); });
    EXPECT_NE(r.out.find("Failed to set permissions for file (missing). Error: No such file or directory [M00359]<BR>\n"
                         "RESULT -1\n"),
              std::string::npos)
        << r.out;
    // The search text includes the separator before the message, which differs between the two
    // logs: three spaces and a dash here, one space and a dash in the monitor log.
    EXPECT_NE(tree().read("logs/errorlog.txt").find("   - Failed to set permissions for file (missing)"),
              std::string::npos);
    EXPECT_NE(tree().read("logs/monitor.log").find(" - Failed to set permissions for file (missing)"),
              std::string::npos);
    // The first child left its message in this log. It has to be emptied, or the check for silence
    // below would find the old text.
    tree().write("logs/errorlog.txt", "");
    r = runInChild([] {
        // The option is changed inside the child, so the parent's process-wide options keep their
        // value. The folder logs/gone does not exist, so setting the rights has to fail.
        Options.setErrorLogFile("../logs/gone/errorlog.txt");
        printf("RESULT %d\n", makeFileReadWriteForOthers("../logs/gone/errorlog.txt", 1, 0, false));
    });
    EXPECT_EQ(r.out, "RESULT -1\n");
    EXPECT_EQ(tree().read("logs/errorlog.txt"), "");

    tree().write("data/shared", "x");
    EXPECT_EQ(makeFileReadWriteForOthers("../data/shared", 1, 0, false), 0);
    EXPECT_EQ(modeOf(root() + "/data/shared"), 0666);
}

// Result 5 means that the group could not be changed. Root may change to any group, so the test
// either uses a group the ordinary user lacks or lets a child give up its root rights first.
TEST_F(FileHelperTest, GroupChangeRefusedGivesFive) {
    if (geteuid() != 0) {
        // Without root rights: a group this process is not in.
        qv_vornixoptions options;
        options.setUnixWebUserGroup(0);
        tree().write("data/mine", "x");
        qv_fileutilities util;
        if (getegid() == 0) GTEST_SKIP() << "process runs in group 0";
        EXPECT_EQ(util.setAccessRights((root() + "/data/mine").c_str(), false, false, false, &options), 5);
        return;
    }
    std::string dir = root() + "/data/open";
    ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
    // mkdir applies the umask to its mode, so chmod is needed to make the directory writable for
    // the unprivileged child.
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    // The child runs as another user and needs search permission on the scratch root to reach the
    // directory.
    ASSERT_EQ(chmod(root().c_str(), 0755), 0);
    qvtest::ChildResult r = runInChild([&] {
        // The order matters: once setuid has dropped root, the process may no longer change its
        // groups. Exit codes 90, 91 and 92 tell which stage failed.
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(90);
        std::string file = dir + "/f";
        FILE* fp = fopen(file.c_str(), "w");
        if (!fp) _exit(91);
        fclose(fp);
        qv_vornixoptions options;
        options.setUnixWebUserGroup(4242);
        qv_fileutilities util;
        int result = util.setAccessRights(file.c_str(), true, false, false, &options);
        // The mode is still set when only the group change fails.
        _exit(result == 5 && modeOf(file) == 0660 ? 0 : 92);
    });
    EXPECT_EQ(r.status, 0);
}

// A write lock held by one process blocks another until it is released.
TEST_F(FileHelperTest, WriteLockBlocksAnotherProcess) {
    tree().write("data/lockme", "0123456789");
    int fd = open("../data/lockme", O_RDWR);
    ASSERT_GE(fd, 0);
    // The descriptor is open for reading and writing, so this takes the exclusive kind of lock, on
    // bytes 0 to 3.
    ASSERT_EQ(lockFile(fd, 0, 4, false), 0);
    int toParent[2];
    ASSERT_EQ(pipe(toParent), 0);
    pid_t pid = fork();
    if (pid == 0) {
        // The child works with a descriptor of its own. Record locks are not inherited through
        // fork, so it has to compete for the range like any other process.
        close(fd);
        int own = open("../data/lockme", O_RDWR);
        char c = 'w';
        // This byte is sent just before the blocking call, so the parent starts its timed check
        // only when the child is about to ask for the lock.
        if (write(toParent[1], &c, 1) != 1) _exit(2);
        int rc = lockFile(own, 0, 4, false);  // waits for the parent
        c = rc == 0 ? 'L' : 'F';
        if (write(toParent[1], &c, 1) != 1) _exit(2);
        unlockFile(own, 0, 4);
        _exit(0);
    }
    // With the parent's write end closed, a child that dies early makes the reads below return 0,
    // and the assertion fails instead of hanging.
    close(toParent[1]);
    char c = 0;
    ASSERT_EQ(read(toParent[0], &c, 1), 1);
    EXPECT_EQ(c, 'w');
    // The child is waiting: nothing arrives while the lock is held.
    struct pollfd pfd = {toParent[0], POLLIN, 0};
    // A result of 0 means that 400 ms passed without a byte, so the child has not got the lock.
    EXPECT_EQ(poll(&pfd, 1, 400), 0);
    EXPECT_EQ(unlockFile(fd, 0, 4), 0);
    ASSERT_EQ(read(toParent[0], &c, 1), 1);
    EXPECT_EQ(c, 'L');
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    close(toParent[0]);
    close(fd);
}

// Locks on descriptors opened for reading are shared.
TEST_F(FileHelperTest, ReadLocksAreShared) {
    tree().write("data/shared", "0123");
    int fd = open("../data/shared", O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(lockFile(fd, 0, 4, false), 0);
    auto start = std::chrono::steady_clock::now();
    // A second process is needed because record locks held by the same process do not conflict
    // with each other.
    qvtest::ChildResult r = runInChild([] {
        // If the shared lock were made to wait, the alarm would end the child, so the test fails
        // instead of hanging.
        alarm(5);
        int own = open("../data/shared", O_RDONLY);
        int rc = lockFile(own, 0, 4, false);
        // The same range cannot be taken for writing meanwhile.
        int rw = open("../data/shared", O_RDWR);
        struct flock fl = {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_len = 4;
        // F_SETLK does not wait but returns -1 on a conflict. The child's own read lock does not
        // count against it, so the refusal comes from the parent's lock.
        int probe = fcntl(rw, F_SETLK, &fl);
        printf("%d %d\n", rc, probe);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "0 -1\n");
    EXPECT_LT(secondsSince(start), 3.0);
    close(fd);
}

TEST_F(FileHelperTest, FailedUnlockIsReportedQuietly) {
    qvtest::ChildResult r = runInChild([] { printf("%d %d\n", lockFile(-1, 0, 4, true), unlockFile(-1, 0, 4)); });
    EXPECT_EQ(r.out, "-1 -1\n");  // category 11: hidden
    std::string log = tree().read("logs/errorlog.txt");
    // The first full message must also be the last place where the shorter text occurs, so the
    // lock failure is logged once. Both searches would agree if nothing were found, so the next
    // check is needed as well.
    EXPECT_EQ(log.find("Failed to lock file - error  Bad file descriptor"), log.rfind("Failed to lock file"));
    EXPECT_NE(log.find("Failed to lock file - error  Bad file descriptor"), std::string::npos) << log;
}

TEST_F(FileHelperTest, FindVornixDatWaitsUpToItsTimeOut) {
    qv_errs errs;
    auto start = std::chrono::steady_clock::now();
    // No configuration file exists yet, so the search runs its full second before it gives up with
    // error 1537. The upper limit leaves room for a slow machine.
    EXPECT_EQ(qv_fileutilities::findVornixDat("", &errs, 1), "");
    double waited = secondsSince(start);
    EXPECT_GE(waited, 1.0);
    EXPECT_LT(waited, 2.6);
    EXPECT_EQ(errs.getLastError(), 1537);

    qv_errs none;
    start = std::chrono::steady_clock::now();
    // A negative time-out means a single look without waiting, and the error is still recorded.
    EXPECT_EQ(qv_fileutilities::findVornixDat("x.dat", &none, -1), "");
    EXPECT_LT(secondsSince(start), 0.5);
    EXPECT_EQ(none.getLastError(), 1537);
    EXPECT_EQ(qv_fileutilities::findVornixDat("x.dat", nullptr, 0), "");

    tree().write("config/vornix.dat", "");
    // Null and empty both mean that no name was given, and then the default place is searched.
    EXPECT_EQ(qv_fileutilities::findVornixDat(nullptr, nullptr, 0), "../config/vornix.dat");
    EXPECT_EQ(qv_fileutilities::findVornixDat("", nullptr, 0), "../config/vornix.dat");
    // A name given is the only candidate.
    EXPECT_EQ(qv_fileutilities::findVornixDat("other.dat", nullptr, 0), "");
}

TEST_F(FileHelperTest, FindVornixDatFindsAFileThatAppearsWhileWaiting) {
    // The file has to appear while the parent is inside the search, so the child is forked
    // directly and runs alongside it. It creates the file after 0.3 s, well within the 3 s limit.
    pid_t pid = fork();
    if (pid == 0) {
        usleep(300 * 1000);
        FILE* fp = fopen("late.dat", "w");
        if (fp) fclose(fp);
        _exit(0);
    }
    EXPECT_EQ(qv_fileutilities::findVornixDat("late.dat", nullptr, 3), "late.dat");
    int status = 0;
    waitpid(pid, &status, 0);
}

TEST_F(FileHelperTest, ModificationTimes) {
    tree().write("data/t", "x");
    EXPECT_TRUE(setFileModificationTime("../data/t", 1000000000));
    EXPECT_EQ(getFileModificationTime("../data/t"), 1000000000);
    qv_errs errs;
    EXPECT_EQ(qv_fileutilities::getLastModificationTime("../data/t", &errs), 1000000000);
    // A missing file gives time 0, and the error object tells the reason. The object may also be
    // null, as the call after next shows.
    EXPECT_EQ(qv_fileutilities::getLastModificationTime("../data/none", &errs), 0);
    EXPECT_EQ(errs.getLastError(), 258);
    EXPECT_EQ(qv_fileutilities::getLastModificationTime("../data/none", nullptr), 0);
    qvtest::ChildResult r = runInChild([] {
        // Both calls finish before printf writes its line, so the message of the failing setter
        // comes before "0 0" in the output.
        printf("%ld %d\n", static_cast<long>(getFileModificationTime("../data/none")),
               setFileModificationTime("../data/none", 5) ? 1 : 0);
    });
    // 263 is hidden; 295 is shown.
    EXPECT_EQ(r.out,
              "Error trying to set last modification time in file ../data/none - error code 'No such file or "
              "directory' [M00295]<BR>\n0 0\n");
    std::string log = tree().read("logs/errorlog.txt");
    // Hidden concerns only the screen: the message of the failed query still reaches the error
    // log.
    EXPECT_NE(log.find("Failed to stat '../data/none' - error code 'No such file or directory'"), std::string::npos);
    EXPECT_NE(log.find("Error trying to set last modification time in file ../data/none"), std::string::npos);
}

TEST_F(FileHelperTest, LengthsAndDirectories) {
    tree().write("data/len", std::string(12345, 'x'));
    EXPECT_EQ(getFileLength("../data/len"), 12345);
    EXPECT_EQ(getFileLength("../data/none"), 0);
    EXPECT_TRUE(isDirectory("../data"));
    EXPECT_FALSE(isDirectory("../data/len"));
    EXPECT_FALSE(isDirectory("../data/none"));
    qv_fileutilities util;
    EXPECT_TRUE(util.isDirectory("../data"));
    EXPECT_FALSE(util.isDirectory("../data/len"));
}

TEST_F(FileHelperTest, OpenFileReportsAndEndsTheProcessWhenAsked) {
    // With the last argument false the caller gets null and has to handle it. With true the
    // process ends with status 12, so that case runs in a child.
    EXPECT_EQ(open_file("../data/none", "r", false), nullptr);
    qvtest::ChildResult r = runInChild([] { open_file("../data/none", "r", true); });
    EXPECT_EQ(r.status, 12);
    EXPECT_NE(r.out.find("Can't open ../data/none for \"r\". Error No such file or directory [M00012]"),
              std::string::npos);
    r = runInChild([] { openFastaDatabase("../data/none", true); });
    EXPECT_EQ(r.status, 12);
    EXPECT_NE(r.out.find("for \"reading\""), std::string::npos);
}

// The helpers that create or write a file take only a regular file of its
// own: a FIFO or a symbolic link at the path is refused at once as a file
// that cannot be opened (with the usual report), and nothing is written or
// created through the link. Reading is as before, links followed.
TEST_F(FileHelperTest, WritingOpensRefuseFifosAndLinks) {
    for (const qvtest::PlantedLogCase& p : qvtest::kPlantedLogs) {
        // These modes can all write. "r+" creates nothing, but it could still change an existing
        // target through a link.
        for (const char* mode : {"w", "ab", "r+", "a+"}) {
            SCOPED_TRACE(std::string(p.name) + ", mode " + mode);
            qvtest::LogPlant plant(p.what, tree().path("data/out"));
            qvtest::ChildResult r = runInChild([&] {
                // Opening a FIFO for writing alone normally waits for a reader. If the helper did
                // that, the alarm would end the child and the status check would fail.
                alarm(qvtest::kLogAlarmSeconds);
                printf(open_file("../data/out", mode, false) ? "OPENED\n" : "REFUSED\n");
            });
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, "REFUSED\n");
            EXPECT_TRUE(plant.untouched());
        }
        SCOPED_TRACE(p.name);
        qvtest::LogPlant plant(p.what, tree().path("data/out"));
        qvtest::ChildResult r = runInChild([] {
            alarm(qvtest::kLogAlarmSeconds);
            openFastaDatabase("../data/out", false);
        });
        // openFastaDatabase has no flag for carrying on: a refused path ends the process with 12,
        // where open_file above returned null.
        EXPECT_EQ(r.status, 12);
        EXPECT_NE(r.out.find("Can't open ../data/out for \"writing\""), std::string::npos) << r.out;
        EXPECT_TRUE(plant.untouched());
    }

    FILE* f = open_file("../data/new", "w", true);
    ASSERT_NE(f, nullptr);
    fputs("ab", f);
    fclose(f);
    f = open_file("../data/new", "a", true);
    ASSERT_NE(f, nullptr);
    fputs("cd", f);
    fclose(f);
    EXPECT_EQ(tree().read("data/new"), "abcd");
    // The link target is relative to the folder that holds the link, so it names data/new.
    ASSERT_EQ(symlink("new", tree().path("data/link").c_str()), 0);
    f = open_file("../data/link", "r", true);
    ASSERT_NE(f, nullptr);
    char text[8] = {};
    // One byte less than the buffer is read, so the zero from the initialiser stays behind the
    // text and it can be compared as a string.
    EXPECT_EQ(fread(text, 1, sizeof text - 1, f), 4u);
    fclose(f);
    EXPECT_STREQ(text, "abcd");
}

TEST(PathHelpers, ExpandEnvironmentVariable) {
    setenv("QVHOME", "/h", 1);
    unsetenv("QVNONE");
    setenv("QVA", "1", 1);
    setenv("QVB", "2", 1);
    // Only the first %name% pair is replaced: x%QVA%y%QVB%z becomes x1y%QVB%z. An unset variable
    // or a single percent sign leaves the text as it was.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a%QVHOME%b", "a/hb"}, {"a%QVNONE%b", "a%QVNONE%b"}, {"x%QVA%y%QVB%z", "x1y%QVB%z"}, {"no vars", "no vars"},
        {"50%", "50%"},
    };
    for (const auto& c : cases) {
        // The function is not told the size of the buffer, so the caller has to provide enough
        // room for the expanded text.
        char out[256];
        EXPECT_STREQ(expandEnvironmentVbl(c.in, out), c.out);
    }
}

TEST(PathHelpers, StripLastFolder) {
    EXPECT_EQ(qv_fileutilities::stripLastFolder("a/b/c"), "a/b");
    // Slash and backslash both separate folders, and the cut is made at whichever comes last.
    EXPECT_EQ(qv_fileutilities::stripLastFolder("a/b\\c"), "a/b");
    // Without a separator nothing remains. "/c" also gives an empty string, not the root.
    EXPECT_EQ(qv_fileutilities::stripLastFolder("c"), "");
    EXPECT_EQ(qv_fileutilities::stripLastFolder("/c"), "");
}

TEST_F(FileHelperTest, GetFullPathLeavesTheWorkingDirectoryAlone) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    char out[4096];
    char real[4096];
    // The scratch root may itself be reached through a link, so the expected value is resolved the
    // same way before comparing.
    ASSERT_NE(realpath((root() + "/data").c_str(), real), nullptr);
    // The result is the absolute folder of the file, without the file name. The file need not
    // exist, but its folder must: "../none/file.txt" gives null below.
    EXPECT_STREQ(getFullPath(out, "../data/file.txt", sizeof out), real);
    EXPECT_STREQ(getFullPath(out, "file.txt", sizeof out), cwd);
    EXPECT_STREQ(getFullPath(out, "", sizeof out), cwd);
    EXPECT_EQ(getFullPath(out, "/file.txt", sizeof out), nullptr);
    EXPECT_EQ(getFullPath(out, "../none/file.txt", sizeof out), nullptr);
    EXPECT_EQ(getFullPath(out, "../data/file.txt", 5), nullptr);
    // The directory is compared after the failing calls too, so an early return must not leave it
    // changed.
    char now[4096];
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    EXPECT_STREQ(now, cwd);
}

TEST_F(FileHelperTest, DirectoryScans) {
    for (const char* name : {"a.txt", "b.txt", "c.dat"}) tree().write(std::string("data/") + name, "x");
    QUELTO_FIND_DATA state;
    // The odd starting value shows that the first call sets the counter itself and does not add to
    // what it finds there.
    int counter = -5;
    const char* name = nullptr;
    std::vector<std::string> found;
    int rc = queltoFindFirst("../data/*.txt", &state, &counter, 0, &name);
    EXPECT_EQ(counter, 1);
    while (rc == 0) {
        found.push_back(name);
        rc = queltoFindNext(&state, &counter, &name);
    }
    queltoFindClose(&state);
    // Closing a search that is already closed has to be harmless; the method pair below is tested
    // the same way.
    queltoFindClose(&state);
    // Directory entries come in no fixed order, so the names are sorted before comparing.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"a.txt", "b.txt"}));
    // The counter goes up with the call that finds nothing more as well: 1 for the first name, 2
    // for the second, 3 at the end. It is one more than the number of matches.
    EXPECT_EQ(counter, 3);
    EXPECT_EQ(queltoFindFirst("../none/*", &state, &counter, 0, &name), 1);
    EXPECT_EQ(counter, 0);
    queltoFindClose(&state);

    qv_fileutilities util;
    EXPECT_FALSE(util.findOpen("../none", "*"));
    util.findClose();
    ASSERT_TRUE(util.findOpen("../data", "?.dat"));
    std::string entry;
    ASSERT_TRUE(util.findNext(entry));
    EXPECT_EQ(entry, "c.dat");
    EXPECT_FALSE(util.findNext(entry));
    util.findClose();
    util.findClose();
}

TEST_F(FileHelperTest, ResolveSymbolicLinksInDirectories) {
    ASSERT_EQ(mkdir("e", 0755), 0);
    ASSERT_EQ(symlink("e", "d"), 0);
    ASSERT_EQ(symlink("/x/y", "abs"), 0);
    ASSERT_EQ(mkdir("sub", 0755), 0);
    // The target of a relative link counts from the link's own folder, so sub/ln/f becomes sub/e/f
    // and not e/f. An absolute target such as that of abs replaces the whole folder part.
    ASSERT_EQ(symlink("e", "sub/ln"), 0);
    ASSERT_EQ(symlink("e", "lastlink"), 0);
    // A return of 1 does not mean that the path changed: "../f" comes back as it was. 0 is given
    // for a name without a folder and for a folder that does not exist, and the output then still
    // holds the input.
    const struct {
        const char* in;
        const char* out;
        int rc;
    } cases[] = {
        {"d/f", "e/f", 1},          {"abs/f", "/x/y/f", 1},          {"./d/f", "./e/f", 1},
        {"sub/ln/f", "sub/e/f", 1}, {"e/lastlink", "e/lastlink", 1}, {"plain", "plain", 0},
        {"../f", "../f", 1},        {"missing/f", "missing/f", 0},
    };
    for (const auto& c : cases) {
        char out[1024];
        // printf reads the text behind out only after its arguments have been evaluated, so it
        // prints what the call has stored there.
        qvtest::ChildResult r = runInChild([&] { printf("%d %s", resolveSymbolicLinks(c.in, out, sizeof out), out); });
        EXPECT_EQ(r.out, std::to_string(c.rc) + " " + c.out) << c.in;
    }
}

TEST_F(FileHelperTest, ReadLinesOfASequenceFile) {
    tree().write("data/seq", "ab\r\ncd");
    int fd = openFastaDatabase("../data/seq", true);
    ASSERT_GE(fd, 0);
    char buf[64];
    int ended = -1;
    int eof = -1;
    // The return value is the length without the line ending, and CR LF counts as one ending.
    // ended tells whether an ending was seen, which is 0 for the last line "cd".
    EXPECT_EQ(readlnFasta(fd, buf, sizeof buf, &ended, false, &eof), 2);
    EXPECT_STREQ(buf, "ab");
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(readlnFasta(fd, buf, sizeof buf, &ended, false, &eof), 2);
    EXPECT_STREQ(buf, "cd");
    EXPECT_EQ(ended, 0);
    // The end of the file is reported only by the next read, which returns nothing. A loop
    // therefore has to stop on eof and not on a missing line ending.
    EXPECT_EQ(eof, 0);
    EXPECT_EQ(readlnFasta(fd, buf, sizeof buf, &ended, false, &eof), 0);
    EXPECT_EQ(eof, 1);
    closeFastaDatabase(fd);

    tree().write("data/seq2", "\n\nx\r");
    fd = openFastaDatabase("../data/seq2", true);
    // The fifth argument skips empty lines, so both leading LFs are passed over. A CR alone also
    // ends a line.
    EXPECT_EQ(readlnFasta(fd, buf, sizeof buf, &ended, true, &eof), 1);
    EXPECT_STREQ(buf, "x");
    EXPECT_EQ(ended, 1);
    // Four bytes are used up: two LFs, the x and the CR.
    EXPECT_EQ(ltellFasta(fd), 4);
    lseekFasta(fd, 0, 0);
    // Without skipping, the empty first line comes back as length 0 with ended set. Length 0 alone
    // therefore does not mean the end of the file.
    EXPECT_EQ(readlnFasta(fd, buf, sizeof buf, &ended, false, &eof), 0);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(eof, 0);
    closeFastaDatabase(fd);

    // A CR at the end of one read and its LF in the next.
    tree().write("data/seq3", "abc\r\ndef\n");
    fd = openFastaDatabase("../data/seq3", true);
    // Five bytes hold four characters and the final zero, so "abc" and the CR fill the buffer. The
    // LF left over must not come back as an empty line in the next read.
    char small[5];
    EXPECT_EQ(readlnFasta(fd, small, sizeof small, &ended, false, &eof), 3);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(readlnFasta(fd, small, sizeof small, &ended, false, &eof), 3);
    EXPECT_STREQ(small, "def");
    // A line longer than the buffer comes back in pieces.
    lseekFasta(fd, 0, 0);
    // Two characters and the final zero fit. ended stays 0 to tell the caller that the line goes
    // on.
    char tiny[3];
    EXPECT_EQ(readlnFasta(fd, tiny, sizeof tiny, &ended, false, &eof), 2);
    EXPECT_STREQ(tiny, "ab");
    EXPECT_EQ(ended, 0);
    closeFastaDatabase(fd);

    fd = openFastaDatabase("../data/out", false);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(writeFasta(fd, "hello", 5));
    // Origin 2 counts from the end of the file: 5 - 2 = 3. The read below asks for 10 bytes and
    // gets the 2 that are left, so a file opened for writing can also be read.
    EXPECT_EQ(lseekFasta(fd, -2, 2), 3);
    EXPECT_EQ(readFasta(fd, buf, 10), 2);
    closeFastaDatabase(fd);
    // A file created this way is readable and writable for its owner only, until its rights are
    // widened by another call.
    EXPECT_EQ(modeOf(root() + "/data/out"), 0600);
    EXPECT_EQ(tree().read("data/out"), "hello");
}

}  // namespace
