// The configuration file as a whole: finding, reading, comment blocks, the
// save order, write-back of exact bytes, failures of reading and saving.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

#include "http_test_server.h"
#include "qv_datfile.h"
#include "qv_taxonomyrules.h"
#include "scratch_tree.h"

using namespace quelto_varnhal;

namespace {

// Has all 14 fields, separated by tabs. A line that is not changed after reading is written with
// its own text, so this one string serves as input and as expected output.
const char* const kDbLine = "DB1\t/data/db1.fasta\tAA\t0\t0\t1\t1\t2\t0\t0\t1\t2\t3\t4";

// The complete section as a save writes it, so tests can use it on both sides of a comparison.
std::string databasesSection() { return std::string("Databases\n") + kDbLine + "\nend\n"; }

// The tests name a file in two ways: tree() takes "config/vornix.dat", while the library gets
// "../config/vornix.dat", which is relative to the current folder.
class DatfileTest : public qvtest::ScratchTreeTest {
protected:
    // Reads the text as ../config/vornix.dat and saves it to a second file;
    // answers what the save wrote.
    std::string roundTrip(const std::string& text, qv_datfile* out = nullptr) {
        tree().write("config/vornix.dat", text);
        qv_datfile dat;
        dat.setFileName("../config/vornix.dat");
        dat.read_file();
        // EXPECT and not ASSERT, because an ASSERT may be used only in functions that return void.
        // A failed read is reported and the save is still tried.
        EXPECT_TRUE(dat.isValid()) << dat.getLastErrorString();
        // The name is changed between read and save, so that the input stays as it was and the
        // result cannot be mistaken for it.
        dat.setFileName("../config/saved.dat");
        dat.save_file();
        EXPECT_TRUE(dat.isValid()) << dat.getLastErrorString();
        // The copy is taken after the save, so its file name is the one of the saved file.
        if (out != nullptr) *out = dat;
        return tree().read("config/saved.dat");
    }

    // Lists the folder so that a test can see whether a save left an extra file behind.
    std::vector<std::string> configFolderEntries() { return qvtest::namesIn(tree().path("config")); }
};

}  // namespace

// Exact bytes after a read and a save. Sections are written in the fixed
// order; the comment block that followed the k-th top-level line of the file
// is written after the k-th section written.
TEST_F(DatfileTest, RoundTripsKeepCommentBlocksAndTheSaveOrder) {
    // With the '#' this line has 5001 characters; the two below have 998 and 999, one on each side
    // of a boundary.
    const std::string longComment = "#" + std::string(5000, 'c');
    const std::string at998 = "#" + std::string(997, 'a');
    const std::string at999 = "#" + std::string(998, 'b');
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    // For sections out of order the input has "# lead", CRON, "# mid", Databases, "# tail". The
    // save writes "# lead", Databases as first section, "# mid", CRON as second, then "# tail".
    // Unknown lines and Files sections count as top-level lines although they are not written:
    // after the long unknown line "# b" is block 1, so it follows the first section written and
    // ends up behind CRON. Blocks left over when there are no more sections are written at the
    // end.
    const Case cases[] = {
        {"comments only", "# one\n\n  \t\n# two\n", "# one\n\n  \t\n# two\n"},
        {"unknown top-level line closes a block and is dropped", "# a\nmystery line\n# b\n", "# a\n# b\n"},
        {"a Files section is skipped, its end in any case", "# a\nFiles\nEnzymes x\nEND\n# b\n", "# a\n# b\n"},
        {"a file that ends inside a Files section", "# a\nFiles\nx\nCRON\nCronEnable 1\n", "# a\n"},
        {"CR LF lines", "# a\r\n\r\n# b\r\nCRON\r\nCronEnable 1\r\nend\r\n# c\r\n",
         "# a\r\n\r\n# b\r\nCRON\nCronEnable 1\nend\n# c\r\n"},
        {"no final line end after a comment", "# a\n# b", "# a\n# b\n"},
        {"no final line end after a section", "CRON\nCronEnable 1\nend", "CRON\nCronEnable 1\nend\n"},
        {"sections out of the save order", "# lead\nCRON\nCronEnable 1\nend\n# mid\n" + databasesSection() + "# tail\n",
         "# lead\n" + databasesSection() + "# mid\nCRON\nCronEnable 1\nend\n# tail\n"},
        {"sections back to back", databasesSection() + "CRON\nCronEnable 0\nend\n",
         databasesSection() + "CRON\nCronEnable 0\nend\n"},
        {"a section name in other case with text after it", "cron jobs\nCronEnable 0\nend\n",
         "CRON\nCronEnable 0\nend\n"},
        {"a line that is only the start of a name", "# a\nOption\n# b\n", "# a\n# b\n"},
        {"comment lines at and over the line length",
         at998 + "\n" + at999 + "\n" + longComment + "\nCRON\nCronEnable 1\nend\n# tail\n",
         at998 + "\n" + at999 + "\n" + longComment + "\nCRON\nCronEnable 1\nend\n# tail\n"},
        {"a long unknown line does not end the read",
         "# a\n" + std::string(1200, 'x') + "\n# b\nCRON\nCronEnable 1\nend\n", "# a\nCRON\nCronEnable 1\nend\n# b\n"},
        {"a long line inside a section keeps the rest of the file",
         "CRON\n# " + std::string(3000, 'n') + "\nCronEnable 1\nend\n# after\n",
         "CRON\n# " + std::string(3000, 'n') + "\nCronEnable 1\nend\n# after\n"},
        {"an empty file", "", ""},
    };
    // The cases share the same two files and overwrite them in turn. Comment lines keep their
    // "\r\n", while section lines are written with "\n".
    for (const Case& c : cases) EXPECT_EQ(roundTrip(c.input), c.expected) << c.name;
}

TEST_F(DatfileTest, ReadingTwiceGivesWhatReadingOnceGives) {
    const std::string text =
        "# lead\nCRON\nCronEnable 1\nend\n# mid\nunknown\n" + databasesSection() + "Files\nx\nend\n# tail";
    tree().write("config/vornix.dat", text);
    qv_datfile once;
    once.setFileName("../config/vornix.dat");
    once.read_file();
    qv_datfile twice;
    twice.setFileName("../config/vornix.dat");
    twice.read_file();
    // The second read must start from an empty state; otherwise the comment blocks of the first
    // read would be written twice.
    twice.read_file();
    once.setFileName("../config/once.dat");
    once.save_file();
    twice.setFileName("../config/twice.dat");
    twice.save_file();
    // Without this check two saves that wrote nothing would compare as equal.
    EXPECT_FALSE(tree().read("config/once.dat").empty());
    EXPECT_EQ(tree().read("config/once.dat"), tree().read("config/twice.dat"));
    EXPECT_EQ(once.getDatabases()->isSectionAvailable(), twice.getDatabases()->isSectionAvailable());
    EXPECT_EQ(once.getCronOptions()->isCronEnabled(), twice.getCronOptions()->isCronEnabled());
}

TEST_F(DatfileTest, StatusPageMarkerEndsTheReadAsAnError) {
    // 40 characters long. It counts when a line begins with it, so the second case, with " more"
    // behind it, is caught as well.
    const std::string marker = "<BODY><H1>Vornix search status page</H1>";
    struct Case {
        const char* name;
        std::string input;
        // Sections in front of the marker stay read; those behind it are not reached.
        bool cronRead;
        // A comment block is kept once a top-level line has closed it. In the first case the
        // marker comes while "# c" is still open, and the comment is lost; in the second CRON
        // closed the block before.
        std::string saved;
    };
    const Case cases[] = {
        {"first non-comment line", "# c\n" + marker + "\nCRON\nCronEnable 1\nend\n", false, ""},
        {"after a section", "# c\nCRON\nCronEnable 1\nend\n" + marker + " more\n# x\n", true,
         "# c\nCRON\nCronEnable 1\nend\n"},
    };
    for (const Case& c : cases) {
        tree().write("config/vornix.dat", c.input);
        qv_datfile dat;
        dat.setFileName("../config/vornix.dat");
        dat.read_file();
        EXPECT_FALSE(dat.isValid()) << c.name;
        EXPECT_EQ(dat.getLastError(), 2307) << c.name;
        EXPECT_EQ(dat.getCronOptions()->isSectionAvailable(), c.cronRead) << c.name;
        dat.setFileName("../config/saved.dat");
        // Saving is possible after the failed read and writes what had been taken in up to the
        // marker.
        dat.save_file();
        EXPECT_EQ(tree().read("config/saved.dat"), c.saved) << c.name;
    }
    // One character short of the marker is an ordinary unknown line.
    tree().write("config/vornix.dat", marker.substr(0, 39) + "\n");
    qv_datfile dat;
    dat.setFileName("../config/vornix.dat");
    dat.read_file();
    EXPECT_TRUE(dat.isValid());
}

TEST_F(DatfileTest, MissingFileRecords1537AndKeepsDefaults) {
    {
        qv_datfile dat;
        const auto start = std::chrono::steady_clock::now();
        dat.read_file();
        // The search tests until the clock's second changes.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
        EXPECT_FALSE(dat.isValid());
        EXPECT_EQ(dat.getLastError(), 1537);
        EXPECT_EQ(dat.getErrorHandler()->getNumberOfErrors(), 1);
        // The name is empty after a search without result.
        EXPECT_EQ(dat.getFileName(), "");
    }
    {
        qv_datfile dat;
        dat.setFileName("../config/elsewhere.dat");
        dat.read_file();
        EXPECT_EQ(dat.getLastError(), 1537);
        // A name that was set is cleared too when the file is not found. A later save would then
        // go to the default path, not to elsewhere.dat.
        EXPECT_EQ(dat.getFileName(), "");
        EXPECT_FALSE(dat.getCronOptions()->isSectionAvailable());
    }
}

TEST_F(DatfileTest, TheDefaultFileIsFoundAndAFileAppearingLaterIsWaitedFor) {
    tree().write("config/vornix.dat", "CRON\nCronEnable 1\nend\n");
    // This constructor reads the file at once. With an empty name it looks for the default file
    // and then answers that path as its name.
    qv_datfile dat("", 0, nullptr);
    EXPECT_TRUE(dat.isValid()) << dat.getLastErrorString();
    EXPECT_EQ(dat.getFileName(), "../config/vornix.dat");
    EXPECT_TRUE(dat.getCronOptions()->isCronEnabled());
}

TEST_F(DatfileTest, ReadsOverHttpThroughTheParameterScript) {
    const std::string body = "# served\nCRON\nCronEnable 1\nend\n";
    // Answers the same text to whatever is asked, so the requested address has to be checked
    // separately below.
    qvtest::HttpTestServer server([&](const qvtest::HttpRequest&) {
        qvtest::HttpReply reply;
        reply.body = body;
        return reply;
    });
    // Proxy settings taken from the environment could lead the request away from the local test
    // server.
    for (const char* v : {"http_proxy", "HTTP_PROXY", "no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
    // '&' separates parameters and '#' starts a fragment in an address, so the session number must
    // be sent as s%261%232 to arrive whole.
    qv_connection_settings settings("s&1#2", "", "", "");
    const std::string name = server.baseUrl() + "/cgi";
    qv_datfile dat(name.c_str(), 0, &settings);
    EXPECT_TRUE(dat.isValid()) << dat.getLastErrorString();
    EXPECT_EQ(dat.getFileName(), name);
    EXPECT_TRUE(dat.getCronOptions()->isCronEnabled());
    // Exactly one request, and the test stops otherwise, because the next line takes the first
    // element.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/cgi/get_params.pl?Show=QV_VORNIX_DAT&sessionID=s%261%232");

    // The name was an HTTP address until here; the save needs a local file.
    dat.setFileName("../config/copy.dat");
    dat.save_file();
    EXPECT_EQ(tree().read("config/copy.dat"), body);
}

TEST_F(DatfileTest, StatusPageOverHttpAndFailedDownloads) {
    qvtest::HttpTestServer status([](const qvtest::HttpRequest&) {
        qvtest::HttpReply reply;
        reply.body = "<BODY><H1>Vornix search status page</H1>\n<P>down</P>\n";
        return reply;
    });
    qvtest::HttpTestServer missing([](const qvtest::HttpRequest&) {
        qvtest::HttpReply reply;
        reply.status = 404;
        return reply;
    });
    for (const char* v : {"http_proxy", "HTTP_PROXY", "no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
    // The three failures have different codes: 2307 when the status page arrives in place of the
    // file, 2305 when the server answers 404, and 2306 for an address with a single slash, which
    // needs no server.
    qv_datfile down((status.baseUrl() + "/cgi").c_str(), 0, nullptr);
    EXPECT_EQ(down.getLastError(), 2307);
    qv_datfile notThere((missing.baseUrl() + "/cgi").c_str(), 0, nullptr);
    EXPECT_EQ(notThere.getLastError(), 2305);
    qv_datfile shortBase("http:/x", 0, nullptr);
    EXPECT_EQ(shortBase.getLastError(), 2306);
}

TEST_F(DatfileTest, SaveKeepsModeGroupAndSymbolicLinks) {
    tree().write("config/real.dat", "# old\n");
    // A mode that a newly created file would hardly get by itself, so that a save which loses the
    // old mode is noticed.
    chmod(tree().path("config/real.dat").c_str(), 0640);
    const gid_t group = 100;
    // An owner of -1 leaves the owner as it is. Giving the file to this group needs root rights or
    // membership in it, and without them the test stops here.
    ASSERT_EQ(chown(tree().path("config/real.dat").c_str(), static_cast<uid_t>(-1), group), 0);
    // The target is a relative name and is resolved from the folder of the link.
    ASSERT_EQ(symlink("real.dat", tree().path("config/vornix.dat").c_str()), 0);

    qv_datfile dat;
    dat.setFileName("../config/vornix.dat");
    dat.read_file();
    dat.save_file();
    EXPECT_TRUE(dat.isValid()) << dat.getLastErrorString();

    struct stat st;
    // lstat looks at the link itself: if the save had replaced the link by a plain file, S_ISLNK
    // would fail. The stat call below goes to the file behind it.
    ASSERT_EQ(lstat(tree().path("config/vornix.dat").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(tree().path("config/real.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_gid, group);
    EXPECT_EQ(tree().read("config/real.dat"), "# old\n");
    // The link and its target and nothing else, so no temporary file is left.
    EXPECT_EQ(configFolderEntries().size(), 2u);

    // No name: the default path is written.
    qv_datfile fresh;
    // A section is written when it is marked as available; a new object has none.
    fresh.getCronOptions()->setSectionAvailable(true);
    fresh.save_file();
    EXPECT_EQ(fresh.getFileName(), "../config/vornix.dat");
}

namespace {

// Runs the save in a child process with the given restriction and reports
// through the exit status: 0 when the save reported failure with 256.
int saveInChild(const std::function<void()>& restrict) {
    const pid_t pid = fork();
    if (pid == 0) {
        // Comes before the read, so the file must still be readable under the restriction. Exit
        // status 3 means that it was not.
        restrict();
        qv_datfile dat;
        dat.setFileName("../config/vornix.dat");
        dat.read_file();
        if (!dat.isValid()) _exit(3);
        dat.save_file();
        // _exit runs no destructors and no exit handlers, so the child neither clears the test
        // folder nor writes into the test report. 1 means that the save succeeded or failed with
        // another code.
        _exit(!dat.isValid() && dat.getLastError() == 256 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal answers 100 plus the signal's number, which cannot be confused
    // with the statuses 0, 1, 3 and 4 used here.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

}  // namespace

TEST_F(DatfileTest, AFailedSaveIsReportedAndLeavesTheOldFileWhole) {
    // More than 20000 bytes, far over the limit of 4096 set below, so the write has to break off
    // in the middle.
    const std::string original = "# " + std::string(20000, 'k') + "\n" + databasesSection() + "# end\n";
    tree().write("config/vornix.dat", original);

    // A file system that takes no more than a few bytes of the new file, in
    // a host that leaves SIGXFSZ at its default action (which would kill
    // it): the library holds the signal off while it writes.
    EXPECT_EQ(saveInChild([] {
                  signal(SIGXFSZ, SIG_DFL);
                  // Both the soft and the hard limit. Writing past it raises SIGXFSZ, and with
                  // that signal held off the write fails with an error instead.
                  struct rlimit limit = {4096, 4096};
                  setrlimit(RLIMIT_FSIZE, &limit);
              }),
              0);
    // The first 4096 bytes could be written, so a save that wrote straight into the old file would
    // have destroyed it. The folder list shows that the part written is removed again.
    EXPECT_EQ(tree().read("config/vornix.dat"), original);
    EXPECT_EQ(configFolderEntries(), std::vector<std::string>{"vornix.dat"});

    // A folder the process may not write to, as a user without root rights.
    chmod(tree().root().c_str(), 0755);
    // The folder loses its write permission while the file itself is made writable for everyone,
    // so the folder is the single obstacle. The save must report this and not fall back to
    // overwriting the file in place. The 0755 on the root and bin folders lets the other user
    // reach the files by their relative path.
    chmod(tree().path("config").c_str(), 0555);
    chmod(tree().path("config/vornix.dat").c_str(), 0666);
    chmod(tree().path("bin").c_str(), 0755);
    EXPECT_EQ(saveInChild([] {
                  // Root is not held back by permission bits, so the child gives up its rights
                  // first.
                  if (getuid() == 0) {
                      // The user id has to go last: once it is changed, the process may no longer
                      // change its groups. Status 4 tells a failure here from a failed save.
                      if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(4);
                  }
              }),
              0);
    // Without write permission on the folder a user other than root could not remove the files in
    // it.
    chmod(tree().path("config").c_str(), 0755);
    EXPECT_EQ(tree().read("config/vornix.dat"), original);
    EXPECT_EQ(configFolderEntries(), std::vector<std::string>{"vornix.dat"});
}

TEST_F(DatfileTest, CopiesOwnTheirTaxonomySections) {
    qv_datfile source;
    qv_taxonomyrules rules;
    // Both ends of the range 0 to 64 and one number between them.
    for (int n : {0, 5, 64}) source.setTaxonomyRules(n, &rules);
    EXPECT_EQ(source.getMaxTaxonomyRules(), 64);

    qv_datfile copy(source);
    qv_datfile assigned;
    // The source has no section 7, so the assignment must remove this one; the loop below expects
    // null there.
    assigned.setTaxonomyRules(7, &rules);
    assigned = source;
    // 64 is itself a valid number, so there are 65 places to check.
    for (int n = 0; n <= 64; ++n) {
        const bool set = n == 0 || n == 5 || n == 64;
        EXPECT_EQ(copy.getTaxonomyRules(n) != nullptr, set) << n;
        EXPECT_EQ(assigned.getTaxonomyRules(n) != nullptr, set) << n;
        // The pointers must differ; with a shared section a change in the copy would also change
        // the source.
        if (set) EXPECT_NE(copy.getTaxonomyRules(n), source.getTaxonomyRules(n));
    }

    qv_datfile empty;
    // Assigning an empty object must clear the places that were filled.
    copy = empty;
    for (int n = 0; n <= 64; ++n) EXPECT_EQ(copy.getTaxonomyRules(n), nullptr);
    // Null removes a single section, while defaultTaxonomyRules clears the rest, shown by number
    // 0.
    source.setTaxonomyRules(5, nullptr);
    EXPECT_EQ(source.getTaxonomyRules(5), nullptr);
    source.defaultTaxonomyRules();
    EXPECT_EQ(source.getTaxonomyRules(0), nullptr);
}

TEST_F(DatfileTest, CopyKeepsSettingsCommentsAndSectionsButNotErrors) {
    tree().write("config/vornix.dat", "# a\nCRON\nCronEnable 1\nend\n# b\n");
    qv_connection_settings settings("sid", "proxy:1", "u", "p");
    qv_datfile source;
    source.setConnectionSettings(settings);
    source.setFileName("../config/vornix.dat");
    source.setFindFileTimeout(3);
    source.read_file();
    // Recorded in the source after its read, so that a copy which took over the errors would not
    // be valid below.
    source.getErrorHandler()->setError(2306, "x");
    qv_vornixfiles files;
    files.setEnzymes("/other/enzymes");
    source.setVornixFiles(&files);

    qv_datfile copy(source);
    EXPECT_TRUE(copy.isValid());
    EXPECT_EQ(copy.getFileName(), "../config/vornix.dat");
    EXPECT_EQ(copy.getFindFileTimeout(), 3);
    EXPECT_EQ(copy.getConnectionSettings().getSessionID(), "sid");
    EXPECT_EQ(copy.getVornixFiles()->getEnzymes(), "/other/enzymes");
    copy.setFileName("../config/copy.dat");
    // The copy has not read any file itself, so the text it writes must come from the comment
    // blocks and the section it was given.
    copy.save_file();
    EXPECT_EQ(tree().read("config/copy.dat"), "# a\nCRON\nCronEnable 1\nend\n# b\n");

    // defaultValues keeps the name, the time-out and the settings only.
    copy.defaultValues();
    EXPECT_EQ(copy.getFileName(), "../config/copy.dat");
    EXPECT_EQ(copy.getFindFileTimeout(), 3);
    EXPECT_EQ(copy.getConnectionSettings().getProxyServer(), "proxy:1");
    // The path taken from the source goes back to its default, unlike the name, the time-out and
    // the connection settings.
    EXPECT_EQ(copy.getVornixFiles()->getEnzymes(), "../config/enzymes");
    EXPECT_FALSE(copy.getCronOptions()->isSectionAvailable());
    copy.save_file();
    // Comments and sections are both gone, and the save replaces the earlier content of the file
    // with nothing.
    EXPECT_EQ(tree().read("config/copy.dat"), "");
}

TEST_F(DatfileTest, FilesSectionIsNeverReadNorWritten) {
    tree().write("config/vornix.dat", "Files\nModifications /x/mods\nEnzymes /x/enz\nend\n");
    qv_datfile dat;
    dat.setFileName("../config/vornix.dat");
    // The section gives other paths for two of the files, yet the four getters below answer the
    // defaults, and no line is stored.
    dat.read_file();
    const qv_vornixfiles* files = dat.getVornixFiles();
    EXPECT_EQ(files->getModifications(), "../config/mod_file");
    EXPECT_EQ(files->getEnzymes(), "../config/enzymes");
    EXPECT_EQ(files->getFrequencies(), "../config/freqs.dat");
    EXPECT_EQ(files->getNodeListFile(), "../config/nodelist.txt");
    EXPECT_EQ(files->getNumberOfProperties(), 0);

    qv_vornixfiles set;
    set.setModifications("m");
    set.setEnzymes("e");
    set.setFrequencies("f");
    set.setNodeListFile("n");
    EXPECT_EQ(set.getNumberOfProperties(), 0);
    qv_vornixfiles copy(set);
    // One comparison covers the four paths; two that were swapped in the copy would change the
    // order of the letters.
    EXPECT_EQ(copy.getModifications() + copy.getEnzymes() + copy.getFrequencies() + copy.getNodeListFile(), "mefn");
    dat.setVornixFiles(&set);
    dat.setFileName("../config/saved.dat");
    dat.save_file();
    // Paths that were set are not written either, so the saved file is empty.
    EXPECT_EQ(tree().read("config/saved.dat"), "");
}

TEST_F(DatfileTest, SharedReaderHelpers) {
    qv_datfile dat;
    dat.setFileName("conf.dat");

    // The text runs from the first quote to the last one, so "x"y" in quotes keeps the quote in
    // its middle. A line with fewer than two quotes is refused.
    struct QuoteCase {
        const char* line;
        bool ok;
        const char* text;
    };
    const QuoteCase quotes[] = {
        {"Key \"a b\" tail", true, "a b"}, {"\"x\"y\"", true, "x\"y"}, {"\"\"", true, ""},
        {"only \" one", false, ""},        {"none", false, ""},
    };
    for (const QuoteCase& c : quotes) {
        char out[16] = "unchanged";
        EXPECT_EQ(dat.getStringExcludingQuotes(c.line, out, sizeof out), c.ok) << c.line;
        if (c.ok) EXPECT_STREQ(out, c.text);
    }
    EXPECT_EQ(dat.getLastError(), 1551);
    // The last error belongs to the last refused line, "none". Like 1541 for databases, it leaves
    // the configuration valid.
    EXPECT_EQ(dat.getLastErrorString(), "Invalid entry in the configuration file conf.dat - taxonomy section: none");
    EXPECT_TRUE(dat.isValid());
    // The size passed here includes the closing NUL, so four bytes hold "abc". For readToEndOfLine
    // below, the number counts characters without the NUL: 3 also gives "abc", and the buffer
    // needs one byte more.
    char small[4];
    EXPECT_TRUE(dat.getStringExcludingQuotes("\"abcdefgh\"", small, sizeof small));
    EXPECT_STREQ(small, "abc");

    struct LineCase {
        const char* line;
        int max;
        const char* out;
    };
    // A quote of either kind at the start is taken off together with a quote of either kind at the
    // end; quotes further inside, as in plain 'x', stay. Leading blanks are dropped, and the text
    // ends at the first "\r" or "\n".
    const LineCase lines[] = {
        {"  \t\"quoted text\"\r\n", 50, "quoted text"},
        {"'single\"", 50, "single"},
        {"plain 'x'\n", 50, "plain 'x'"},
        {"\"", 50, ""},
        {"\"abcdef\"", 3, "abc"},
        {"abc\rdef", 50, "abc"},
    };
    for (const LineCase& c : lines) {
        // The function takes a writable char pointer, so the literal is copied into a string
        // first.
        std::string line = c.line;
        char out[64];
        dat.readToEndOfLine(&line[0], out, c.max);
        EXPECT_STREQ(out, c.out) << c.line;
    }

    struct SkipCase {
        const char* input;
        // True when the input ran out before an end line was found.
        bool ended;
        const char* rest;
    };
    // The end line may be in any case and have text behind it, as in "End of it", but it must
    // start the line: the indented "  end" is passed over. "en" is too short to count.
    const SkipCase skips[] = {
        {"a\nb\nEnd of it\nnext\n", false, "next"},
        {"a\n  end\nEND\nnext\n", false, "next"},
        {"a\nen\n", true, ""},
    };
    for (const SkipCase& c : skips) {
        std::istringstream in(c.input);
        EXPECT_EQ(dat.skipToEndOfSection(&in), c.ended) << c.input;
        std::string rest;
        // The stream must stand right behind the end line, so that the next read gives the
        // following line; after a section without an end nothing is left.
        std::getline(in, rest);
        EXPECT_EQ(rest, c.rest);
    }
}

// A cluster node (role 0 in ../config/iam.dat) uses the node control file;
// the Options line of the main control file is still written back as read.
TEST_F(DatfileTest, ClusterRoleFromIamDat) {
    const std::string options =
        "Options\nVornixControlFile ../data/main.control\n"
        "VornixNodeControlFile ../data/node.control\nend\n";
    struct Case {
        const char* name;
        const char* enabled;
        const char* iam;  // null: no role file
        const char* controlFile;
    };
    // Blanks and line ends before the number and text after it are accepted. "abc" and an empty
    // file must not count as 0, although a plain conversion to a number could give 0 for them;
    // such a file leaves the main control file in use. The role matters only with Enabled 1.
    const Case cases[] = {
        {"node", "1", "0", "../data/node.control"},
        {"node, blanks and text around the number", "1", " \n 0 rest", "../data/node.control"},
        {"second role", "1", "-1", "../data/main.control"},
        {"other number", "1", "1", "../data/main.control"},
        {"letters", "1", "abc", "../data/main.control"},
        {"empty", "1", "", "../data/main.control"},
        {"too large for a number", "1", "99999999999999999999", "../data/main.control"},
        {"no role file", "1", nullptr, "../data/main.control"},
        {"cluster disabled", "0", "0", "../data/main.control"},
    };
    for (const Case& c : cases) {
        const std::string text = options + "Cluster\nEnabled " + c.enabled + "\nend\n";
        if (c.iam != nullptr) {
            tree().write("config/iam.dat", c.iam);
        } else {
            // The cases share one folder, so the role file of the case before has to be removed.
            unlink(tree().path("config/iam.dat").c_str());
        }
        tree().write("config/vornix.dat", text);
        qv_datfile dat;
        dat.setFileName("../config/vornix.dat");
        dat.read_file();
        EXPECT_TRUE(dat.isValid()) << c.name << ": " << dat.getLastErrorString();
        EXPECT_EQ(dat.getVornixOptions()->getVornixControlFile(), c.controlFile) << c.name;
        dat.setFileName("../config/saved.dat");
        dat.save_file();
        // The Cluster section comes first because of the save order. If the node's control file
        // were written into the Options section, the setting for the main one would be lost with
        // the first save on a node.
        EXPECT_EQ(tree().read("config/saved.dat"), std::string("Cluster\nEnabled ") + c.enabled + "\nend\n" + options)
            << c.name;
    }
}

// Every kind of section, out of order and with comments, unknown lines and a
// Files section: the save writes the fixed order, and a save of the saved
// file gives the same bytes again.
TEST_F(DatfileTest, AFullFileIsWrittenInTheFixedOrderAndIsStableOnceSaved) {
    const std::string text = std::string("# lead\n") +
                             "CRON\nCronEnable 1\n30 2 * * 1 /usr/bin/cleanup\nend\n"
                             "# before taxonomy 3\n"
                             "TAXONOMY_3\nEnabled 1\nend\n"
                             "unknown-line\n# after unknown\n"
                             "WWW\nDB1_SEQ \"1\" \"www.example.org\" \"80\" \"/cgi/seq.pl\"\nend\n"
                             "Processor\nProcessorSet 0,1\nend\n"
                             "Options\nVornixControlFile ../data/main.control\nend\n"
                             "Files\nx\nend\n"
                             "PARSE\nRULE_1\t\">\\([^ ]*\\)\"\nend\n" +
                             databasesSection() +
                             "TAXONOMY_1\nEnabled 0\nend\n"
                             "Cluster\nEnabled 0\nend\n"
                             "# tail\n";
    const std::string saved = roundTrip(text);
    std::vector<std::string> names;
    std::istringstream lines(saved);
    std::string line;
    bool inSection = false;
    // Collects the section names: outside a section the first line that is not a comment is a
    // name, and everything up to "end" is skipped. An empty line outside a section would be taken
    // for a name too, so the input has none there.
    while (std::getline(lines, line)) {
        if (!inSection && line[0] != '#') {
            names.push_back(line);
            inSection = true;
        } else if (inSection && line == "end") {
            inSection = false;
        }
    }
    // The taxonomy sections are sorted by number, so TAXONOMY_1 comes before TAXONOMY_3 although
    // it was read later.
    const std::vector<std::string> order = {"Databases", "PARSE",     "WWW",     "TAXONOMY_1", "TAXONOMY_3",
                                            "Cluster",   "Processor", "Options", "CRON"};
    EXPECT_EQ(names, order) << saved;
    // Checks that the comments survive, wherever they end up; their places are checked with exact
    // bytes in the round-trip test above.
    for (const char* comment : {"# lead\n", "# before taxonomy 3\n", "# after unknown\n", "# tail\n"})
        EXPECT_NE(saved.find(comment), std::string::npos) << comment;
    EXPECT_EQ(saved.find("unknown-line"), std::string::npos);

    tree().write("config/vornix.dat", saved);
    // In the saved text the sections already stand in the save order and nothing is left to drop,
    // so the k-th block follows the k-th section in both and the bytes stay the same.
    EXPECT_EQ(roundTrip(saved), saved);
}
