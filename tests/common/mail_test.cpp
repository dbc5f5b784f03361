// Mail through the mail program: the message file and argument vectors of
// both transports, addresses that arrive as one argument or are refused, the
// message file's name and removal, results notices, encoded names, and the
// settings under which nothing is mailed. A recording program stands in for
// the mail program.
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>

#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "encrypt.h"
#include "mailit.h"
#include "posix_calls.h"
#include "qv_globals.h"
#include "process_state.h"
#include "scratch_tree.h"
#include "sherror.h"

namespace {

const char* const kAdmin = "admin@example.org";
const char* const kAlertSubject = "Serious problem on web site - urgent";

// The mail program is a recorder that runs as a process of its own, so what it was given is read
// back from files in recordDir: "runs", "args", "stdin" and "file". A test sets the mail options
// with enableMail, sends something, then compares these files and the leftovers in tempDir with
// what it expects.
class MailTest : public qvtest::ScratchTreeTest {
    // The tests change the process-wide Options and the recorder's folder.
    qvtest::GlobalConfigGuard globals_;
    qvtest::EnvGuard recordDirSetting_{"QV_MAIL_RECORD_DIR"};

protected:
    void SetUp() override {
        qvtest::ScratchTreeTest::SetUp();
        recordDir = tree().path("data/mailrecord");
        tempDir = tree().path("data/tmp");
        ASSERT_EQ(mkdir(recordDir.c_str(), 0700), 0);
        ASSERT_EQ(mkdir(tempDir.c_str(), 0700), 0);
        // The recorder learns its folder from the environment it inherits, so this has to be set
        // before the first message is sent.
        setenv("QV_MAIL_RECORD_DIR", recordDir.c_str(), 1);
        // Each test starts from the default options, so a setting changed by one test does not
        // decide the outcome of another.
        Options.defaultValues();
    }
    // Fills in the settings a message needs. Transport 2 hands the program the address as its
    // argument and the message on its input, transport 3 hands it the message file and the headers
    // as arguments. Tests that need one odd setting change it after this call, and a second call
    // puts the address and the error mail switch back.
    void enableMail(int transport) {
        Options.setSendmailPath(qvtest::builtProgram("qv-mail-recorder").c_str());
        Options.setErrMessageEmailTo(kAdmin);
        Options.setEmailErrorsEnabled(true);
        Options.setMailTransport(transport);
        Options.setEmailFromUser("vornix@example.org");
        Options.setEmailFromTextName("Vornix server");
        // The run of X is replaced by a random suffix for each message. The template lies in
        // tempDir, so tempFiles() shows an error message file that was left behind.
        Options.setMailTempFile((tempDir + "/MXXXXXX").c_str());
        // A results notice does not use the template: its message file is this path, a slash, the
        // results file name and ".mail".
        Options.setInterFileBasePath(tree().path("data").c_str());
    }
    // Each run counts for four bytes of the file, so a length of 8 means two runs. The count grows
    // over a whole test unless the file is removed, and a removed file has to read as empty to
    // give 0.
    int runs() { return static_cast<int>(qvtest::readFile(recordDir + "/runs").size() / 4); }
    std::vector<std::string> args() {
        const std::string raw = qvtest::readFile(recordDir + "/args");
        std::vector<std::string> list;
        size_t start = 0;
        // A NUL ends each argument, so empty arguments are kept and bytes after the last NUL are
        // ignored. For "a\0b\0" the first round takes "a" and moves start to 2, the second takes
        // "b" and moves it to 4, where no further NUL is found. Element 0 is the program itself.
        for (size_t end; (end = raw.find('\0', start)) != std::string::npos; start = end + 1)
            list.push_back(raw.substr(start, end - start));
        return list;
    }
    std::string input() { return qvtest::readFile(recordDir + "/stdin"); }
    std::string namedFile() { return qvtest::readFile(recordDir + "/file"); }
    // Names left in tempDir, without "." and ".." and other names that begin with a dot. A folder
    // that cannot be opened gives an empty list.
    std::vector<std::string> tempFiles() {
        std::vector<std::string> names;
        if (DIR* dir = opendir(tempDir.c_str())) {
            while (dirent* entry = readdir(dir))
                if (entry->d_name[0] != '.') names.push_back(entry->d_name);
            closedir(dir);
        }
        return names;
    }
    std::string errorLog() { return tree().read("logs/errorlog.txt"); }

    std::string recordDir;
    std::string tempDir;
};

// The full text expected for a message, ended by a line holding a single dot. The sender is
// written out here and has to match the address and name that enableMail sets.
std::string message(const std::string& toName, const std::string& to, const std::string& subject,
                    const std::string& body) {
    return "To: " + toName + " <" + to + ">\nSubject: " + subject + "\nFrom: vornix@example.org (Vornix server)\n" +
           body + "\n.\n";
}

TEST_F(MailTest, SettingsThatMailNothing) {
    // Defaults: no address, error mail off.
    Options.setSendmailPath(qvtest::builtProgram("qv-mail-recorder").c_str());
    // The program is configured at this point, so the 0 is due to the missing address and the
    // disabled error mail, not to a missing program.
    EXPECT_EQ(sendErrorMessageByMail("text"), 0);

    // Each row departs in one setting from the combination that does send: an address, error mail
    // enabled and transport 2. Only transport 1 also leaves a message in the log.
    struct Case {
        const char* address;
        bool enabled;
        int transport;
        bool showsMessage65;
    } cases[] = {
        {"", true, 2, false},    {kAdmin, false, 2, false}, {kAdmin, true, 0, false},
        {kAdmin, true, 1, true}, {kAdmin, true, 7, false},  {kAdmin, true, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transport);
        enableMail(c.transport);
        Options.setErrMessageEmailTo(c.address);
        Options.setEmailErrorsEnabled(c.enabled);
        // The log is emptied for each row. Otherwise the text logged for transport 1 would still
        // be found in the rows for 7 and -1.
        tree().write("logs/errorlog.txt", "");
        EXPECT_EQ(sendErrorMessageByMail("text"), 0);
        EXPECT_EQ(errorLog().find("Failed to open the MAPI DLL") != std::string::npos, c.showsMessage65);
    }
    enableMail(2);
    // With a working transport, an empty or null recipient is enough to stop a results notice.
    EXPECT_EQ(sendResultsByMail("user", "", "title", "db", "F1.dat"), 0);
    EXPECT_EQ(sendResultsByMail("user", nullptr, "title", "db", "F1.dat"), 0);
    // The recorder's count covers every send of this test, the loop included.
    EXPECT_EQ(runs(), 0);
    EXPECT_TRUE(tempFiles().empty());
}

TEST_F(MailTest, SendmailStyleGetsTheAddressAndTheMessageOnItsInput) {
    enableMail(2);
    EXPECT_EQ(sendErrorMessageByMail("First line\nsecond line"), 1);
    EXPECT_EQ(runs(), 1);
    // The vector is compared whole, so an extra option before or after the address would fail
    // here.
    EXPECT_EQ(args(), (std::vector<std::string>{qvtest::builtProgram("qv-mail-recorder"), kAdmin}));
    EXPECT_EQ(input(), message("Vornix administrator", kAdmin, kAlertSubject, "First line\nsecond line"));
    // The message file is already gone when the call returns, although the program read its input
    // from it.
    EXPECT_TRUE(tempFiles().empty());
}

// The message reaches the mail program's input through a copy made in the
// child between fork and exec: an interrupted copy is made again, and a child
// whose copy fails ends without running the program (the message file goes).
int dup2Failures = 0;
int dup2Error = 0;
// Fails as many calls as dup2Failures says, then passes on to the real dup2. It asks the system
// table for it because the active table holds this function. After fork the countdown runs in the
// child's copy of the counter, so the parent's value stays as it was set.
int dup2StandIn(int fd, int target) {
    if (dup2Failures > 0) {
        --dup2Failures;
        errno = dup2Error;
        return -1;
    }
    return kelvrida_internal::systemPosixCalls().dup2(fd, target);
}

TEST_F(MailTest, InputCopyInTheChildIsRetriedOrEndsTheChild) {
    enableMail(2);
    // With two EINTR failures the third attempt succeeds and the program runs once. A single EBADF
    // is not retried, so the program does not run at all.
    struct Case {
        int failures;
        int error;
        int runs;
    } cases[] = {{2, EINTR, 1}, {1, EBADF, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        ::unlink((recordDir + "/runs").c_str());
        ::unlink((recordDir + "/stdin").c_str());
        kelvrida_internal::ScopedPosixCalls table;
        table.calls().dup2 = dup2StandIn;
        dup2Failures = c.failures;
        dup2Error = c.error;
        // The result is 1 in both rows, so it does not tell whether the mail program itself was
        // reached.
        EXPECT_EQ(sendErrorMessageByMail("Body"), 1);
        EXPECT_EQ(runs(), c.runs);
        EXPECT_EQ(input(), c.runs ? message("Vornix administrator", kAdmin, kAlertSubject, "Body") : "");
        EXPECT_TRUE(tempFiles().empty());
    }
}

TEST_F(MailTest, BlatStyleGetsTheMessageFileAndTheHeadersAsArguments) {
    enableMail(3);
    EXPECT_EQ(sendErrorMessageByMail("Body"), 1);
    const std::vector<std::string> got = args();
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(got[0], qvtest::builtProgram("qv-mail-recorder"));
    // The prefix is the folder plus two characters, "/M". The size check below adds the six that
    // replace the X, which makes eight.
    EXPECT_EQ(got[1].substr(0, tempDir.size() + 2), tempDir + "/M");
    EXPECT_EQ(got[1].size(), tempDir.size() + 8);  // the six X replaced
    // The run of X became random letters and digits (which may include an X).
    const std::string suffix = got[1].substr(tempDir.size() + 2);
    EXPECT_NE(suffix, "XXXXXX");
    for (char c : suffix) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << suffix;
    // The program and the random file name are checked above, so the comparison starts at the
    // third argument. The order of the options counts too.
    EXPECT_EQ((std::vector<std::string>(got.begin() + 2, got.end())),
              (std::vector<std::string>{"-to", kAdmin, "-subject", kAlertSubject, "-from", "vornix@example.org"}));
    // This is the recorder's own copy of the file named in its argument, taken while it ran, since
    // the original has been removed by now.
    EXPECT_EQ(namedFile(), message("Vornix administrator", kAdmin, kAlertSubject, "Body"));
    EXPECT_TRUE(tempFiles().empty());
}

TEST_F(MailTest, AddressesArriveAsOneArgumentOrAreRefused) {
    enableMail(2);
    // Holds a space, quotes and shell characters. Passed through a shell or split at blanks, it
    // would arrive as several arguments or run the touch command.
    const std::string odd = "a b;touch hacked|$(id)`x` 'q'@example.org";
    Options.setErrMessageEmailTo(odd.c_str());
    EXPECT_EQ(sendErrorMessageByMail("Body"), 1);
    ASSERT_EQ(args().size(), 2u);
    EXPECT_EQ(args()[1], odd);
    // The tests run in the tree's bin folder, where the touch command would have put its file.
    EXPECT_FALSE(tree().exists("bin/hacked"));

    // A leading dash would make the mail program read the address as an option. A carriage return
    // or line feed could start a header line of its own, such as the Bcc here, and a lone one at
    // the end is refused as well.
    for (const char* refused : {"-oQ/tmp/x", "-t", "a@b.org\r\nBcc: c@d.org", "a@b.org\nBcc: c@d.org", "a@b\r"}) {
        SCOPED_TRACE(refused);
        Options.setErrMessageEmailTo(refused);
        EXPECT_EQ(sendErrorMessageByMail("Body"), 0);
        EXPECT_EQ(sendResultsByMail("user", refused, "t", "db", "F1.dat"), 0);
    }
    // The one run is that of the odd address above: the refused ones added none, by either way of
    // sending.
    EXPECT_EQ(runs(), 1);
    EXPECT_TRUE(tempFiles().empty());
}

TEST_F(MailTest, ResultsNoticeWithScrambledLinkAndEncodedName) {
    enableMail(3);
    Options.setEncryptURL(true);
    Options.setResultsFullURL("http://www.example.org/cgi/master_results.pl");
    // The message file is created beside the results file, so the dated folder has to exist before
    // the send.
    ASSERT_EQ(mkdir(tree().path("data/20261217").c_str(), 0700), 0);
    const char* results = "../data/20261217/F981234.dat";
    EXPECT_EQ(sendResultsByMail("J\xf6rg M\xfcller", "user@example.org", "", "SwissProt", results), 1);

    const std::vector<std::string> got = args();
    ASSERT_EQ(got.size(), 8u);
    // The results name is appended to the base path as it stands, with its "../data" part kept.
    EXPECT_EQ(got[1], tree().path("data") + "/" + results + ".mail");
    EXPECT_EQ(got[5], "Vornix Search Results");
    // Only the digits between "F" and ".dat" are scrambled; folder and extension stay readable in
    // the link.
    const std::string link = std::string("../data/20261217/F") + encryptNumber("981234") + ".dat";
    // The name holds bytes outside ASCII, so it is encoded as a whole: \xf6 becomes =F6, \xfc
    // becomes =FC and the blank =20. The empty title is replaced by a fixed text in the body.
    EXPECT_EQ(namedFile(), message("=?iso-8859-1?Q?J=F6rg=20M=FCller?=", "user@example.org", "Vornix Search Results",
                                   "Results for your search : (Search with no title)\nOn database: SwissProt\n"
                                   "You disconnected your browser before the results of your\n"
                                   "Vornix search were available. You can see the results at\n"
                                   "http://www.example.org/cgi/master_results.pl?file=" +
                                       link));
    EXPECT_FALSE(tree().exists("data/20261217/F981234.dat.mail"));

    Options.setEncryptURL(false);
    Options.setMailTransport(2);
    // With scrambling off the link carries the plain file name. Transport 2 is used this time, so
    // the text is found in the program's input.
    EXPECT_EQ(sendResultsByMail("Ann", "ann@example.org", "My search", "NCBInr", results), 1);
    const std::string text = input();
    EXPECT_EQ(text.substr(0, text.find('\n')), "To: Ann <ann@example.org>");
    EXPECT_NE(text.find("Results for your search : My search\nOn database: NCBInr\n"), std::string::npos);
    EXPECT_NE(text.find("?file=../data/20261217/F981234.dat\n.\n"), std::string::npos);
}

TEST_F(MailTest, AMessageFileThatExistsAlreadyIsNeitherUsedNorRemoved) {
    enableMail(2);
    tree().write("data/F42.dat.mail", "someone else's");
    // The file has to be newly created for the message, so an existing one makes the send fail
    // before the program is started.
    EXPECT_EQ(sendResultsByMail("Ann", "ann@example.org", "t", "db", "F42.dat"), 0);
    EXPECT_EQ(tree().read("data/F42.dat.mail"), "someone else's");
    EXPECT_EQ(runs(), 0);
    EXPECT_NE(errorLog().find("Failed to write temporary file (" + tree().path("data") + "/F42.dat.mail) for mail"),
              std::string::npos);

    // A template without X names one file, which must not exist yet either.
    Options.setMailTempFile((tempDir + "/fixed").c_str());
    tree().write("data/tmp/fixed", "keep");
    EXPECT_EQ(sendErrorMessageByMail("Body"), 0);
    EXPECT_EQ(tree().read("data/tmp/fixed"), "keep");
    EXPECT_EQ(runs(), 0);
}

TEST_F(MailTest, NamesAreEncodedWhenTheyNeedItAndCutBeforeEncoding) {
    // One character that needs it causes the whole text to be wrapped and encoded. "Plain Name"
    // keeps its blank, while in "John Smith <js>" the angle brackets force encoding and the blanks
    // become =20. Line ends turn into =0D=0A, so a name cannot begin a new header line.
    struct Case {
        const char* text;
        const char* encoded;
    } cases[] = {
        {"", ""},
        {"Plain Name", "Plain Name"},
        {"a@b", "=?iso-8859-1?Q?a=40b?="},
        {"John Smith <js>", "=?iso-8859-1?Q?John=20Smith=20=3Cjs=3E?="},
        {"a!*+-/_b;", "=?iso-8859-1?Q?a!*+-/_b=3B?="},
        {"x,y", "=?iso-8859-1?Q?x=2Cy?="},
        {"\xe9t\xe9", "=?iso-8859-1?Q?=E9t=E9?="},
        {"del\x7f", "=?iso-8859-1?Q?del=7F?="},
        {"Evil\r\nBcc: x", "=?iso-8859-1?Q?Evil=0D=0ABcc=3A=20x?="},
    };
    for (const Case& c : cases) EXPECT_EQ(escapeString_RFC2047(c.text), c.encoded) << c.text;
    EXPECT_EQ(escapeString_RFC2047(nullptr), "");

    enableMail(2);
    // Of the 60 characters 27 are kept, and each becomes the three characters =40. Cutting after
    // the encoding could split such a group or lose the closing "?=".
    const std::string name(60, '@');
    EXPECT_EQ(sendResultsByMail(name.c_str(), "u@example.org", "t", "db", "F1.dat"), 1);
    std::string encoded = "=?iso-8859-1?Q?";
    for (int i = 0; i < 27; ++i) encoded += "=40";
    encoded += "?=";
    const std::string text = input();
    EXPECT_EQ(text.substr(0, text.find('\n')), "To: " + encoded + " <u@example.org>");
}

TEST_F(MailTest, MessagesOfAMailingCategoryReachTheMailProgram) {
    enableMail(2);
    // Here the mail is caused by reporting an error, not by a direct call, and the arguments given
    // to ShowError have to appear in the mailed text.
    ShowError(ERR_NO_REGEX_MATCH, -1, 42, "accession.cpp", ">line", "rule");
    EXPECT_EQ(runs(), 1);
    EXPECT_NE(input().find("Could not find description / accession number in >line using rule: rule"),
              std::string::npos);
    EXPECT_NE(input().find("Subject: Serious problem on web site - urgent\n"), std::string::npos);
}

}  // namespace
