// Numbered messages: what each category shows, logs, keeps and whether it
// ends the process, watched in forked children inside a scratch server tree.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "forked_child.h"
#include "planted_log.h"
#include "qv_globals.h"
#include "scratch_tree.h"
#include "sherror.h"

namespace {

using qvtest::ChildResult;
using qvtest::runInChild;

// Has no capture group, and must not get one: the test with concurrent writers puts it between its
// own groups and refers to them by number.
const char* const TIME_RE = R"([A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d \d{4})";

class MessageTest : public qvtest::ScratchTreeTest {
protected:
    // These read the logs in the parent after the child has ended, so they see what is really in
    // the files and nothing that was only buffered in the child.
    std::string errorLog() { return tree().read("logs/errorlog.txt"); }
    std::string monitorLog() { return tree().read("logs/monitor.log"); }
    std::string ipcLog() { return tree().read("logs/IPC.log"); }
};

// Passes its arguments on as a va_list, the form calculateMessageLength takes.
int estimate(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = calculateMessageLength(format, args);
    va_end(args);
    return n;
}

// Prints to the same stream as the page, so the place of this line in the output shows when the
// hook ran.
void printExitHook(int num) { printf("HOOK %d\n", num); }

TEST_F(MessageTest, Message412IsLoggedShownInThreeLinesAndKept) {
    ChildResult r = runInChild([] {
        // The job number, line and source file come before the arguments of the message. They show
        // up in the log entry as "Job -1", "X00123" and the base name of the file.
        ShowError(ERR_IN_CONFIGURATION_FILE_QUIET, -1, 123, "C:\\src\\qv_uniquetask.cpp", "../config/vornix.dat");
        // Kept texts are numbered from 0 and have neither the [M00412] tag nor the line break
        // markup that the page adds.
        printf("KEPT %d [%s]\n", GetNumErrorsForIntermediateFile(), GetErrorForIntermediateFile(0));
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "Warning:<BR>\n"
              "There is an error in a configuration file: ../config/vornix.dat [M00412]<BR>\n"
              "Your search is continuing...<BR>\n"
              "KEPT 1 [There is an error in a configuration file: ../config/vornix.dat]\n");
    // The whole log has to match, so a second entry or stray text around this one fails the test
    // too.
    std::regex entry(std::string(R"(Error \[M00412 - Job -1 - X00123:qv_uniquetask\] - )") + TIME_RE +
                     "\n   - There is an error in a configuration file: \\.\\./config/vornix\\.dat\n\n");
    EXPECT_TRUE(std::regex_match(errorLog(), entry)) << errorLog();
    EXPECT_EQ(monitorLog(), "");
    EXPECT_EQ(ipcLog(), "");
}

// What each category does with a text handed to DisplayError.
struct CategoryCase {
    int category;
    int number;  // a message of that category
    // The next four flags are independent of each other: category 10 writes to the page and two
    // logs, category 19 to the IPC log alone.
    bool shown;
    bool errorLog;
    bool monitorLog;
    bool ipcLog;
    // Whether the text can be fetched again through GetErrorForIntermediateFile.
    bool kept;
    // For most ending categories this is the message number. An exit status holds only 8 bits, so
    // 363 would come out as 107; the row for category 21 expects 255 instead.
    int exitStatus;    // 0: the process goes on
    const char* page;  // exact page output when shown
};

// Each row takes one message to stand for its category; there is no row for category 2. On the
// page the text is followed by its number, except in category 16, which shows the text alone.
const CategoryCase categoryCases[] = {
    {0, 5, true, true, false, false, false, 5,
     "<BR>Sorry, your search could not be performed due to the following mistake entering data.<BR>\n"
     "probe [M00005]<BR>\n"
     "Please press the back button on your browser, correct the fault and retry the search.<BR>\n"},
    {1, 7, true, true, false, false, true, 0, "Warning:<BR>\nprobe [M00007]<BR>\nYour search is continuing...<BR>\n"},
    {3, 13, true, true, false, false, false, 13,
     "The following serious error has occured:<BR>\nprobe [M00013]<BR>\nPlease try again later<BR>\n"},
    {4, 218, true, true, false, false, false, 218,
     "The following serious system error has occured:<BR>\nprobe [M00218]<BR>\n"
     "The Vornix administrator has been mailed, please try again<BR>\n"},
    {5, 176, true, true, false, false, false, 176,
     "The following serious system error has occured:<BR>\nprobe [M00176]<BR>\n"},
    {6, 2, false, true, false, false, false, 0, ""},
    {7, 3, true, true, false, false, false, 3,
     "The following serious error has occured.<BR>\nprobe [M00003]<BR>\n"
     "The Vornix administrator has been mailed - please try again later<BR>\n"},
    {8, 14, true, true, false, false, false, 14,
     "The following error has occured getting your search details:<BR>\nprobe [M00014]<BR>\n"
     "Have you tried the <A HREF=\"browser.pl\">browser compatibility</A> test page?<BR>\n"},
    {9, 54, true, true, false, false, false, 54,
     "The following error has occured getting your search details:<BR>\nprobe [M00054]<BR>\n"
     "Have you tried the <A HREF=\"browser.pl\">browser compatibility</A> test page?<BR>\n"},
    {10, 297, true, true, true, false, false, 0, "probe [M00297]<BR>\n"},
    {11, 65, false, true, false, false, false, 0, ""},
    {12, 38, true, true, false, false, false, 0, "probe [M00038]<BR>\n"},
    {13, 74, true, false, true, false, false, 0, "probe [M00074]<BR>\n"},
    {14, 97, true, true, false, false, false, 97, "probe [M00097]<BR>\n"},
    {15, 95, true, true, false, false, false, 0, "probe [M00095]<BR>\n"},
    {16, 381, true, false, false, false, false, 0, "probe<BR>\n"},
    {17, 287, false, false, true, false, false, 0, ""},
    {18, 110, true, false, false, false, false, 110,
     "The following serious system error has occured:<BR>\nprobe [M00110]<BR>\n"},
    {19, 191, false, false, false, true, false, 0, ""},
    {20, 189, false, true, false, true, false, 0, ""},
    {21, 363, true, true, false, false, false, 255, "probe [M00363]<BR>\nPlease try again in a few minutes<BR>\n"},
};

TEST_F(MessageTest, EachCategoryCarriesOutItsActions) {
    for (const CategoryCase& c : categoryCases) {
        SCOPED_TRACE("category " + std::to_string(c.category));
        // Checks the row itself first. If a message is moved to another category, the test stops
        // here and does not report wrong actions for the old one.
        ASSERT_EQ(errors[c.number].category, c.category);
        // The logs are emptied for each row, because the searches below would also find "probe"
        // from an earlier category.
        tree().write("logs/errorlog.txt", "");
        tree().write("logs/monitor.log", "");
        tree().write("logs/IPC.log", "");
        ChildResult r = runInChild([&] {
            // DisplayError takes a finished text, while ShowError fills the format of the message.
            // In a category that ends the process, the line after this call is never reached.
            DisplayError(c.number, 4, 77, "/src/cattest.cpp", "probe");
            printf("KEPT %d\n", GetNumErrorsForIntermediateFile());
        });
        EXPECT_EQ(r.status, c.exitStatus);
        std::string expectedOut = c.page;
        // The count is printed only if the process went on, so its absence is part of the expected
        // output for the others.
        if (c.exitStatus == 0) expectedOut += c.kept ? "KEPT 1\n" : "KEPT 0\n";
        EXPECT_EQ(r.out, expectedOut);
        // Both sides are bool, so an entry that should not be there fails as well as a missing
        // one. The error log ends an entry with a blank line, the monitor log with a single
        // newline.
        EXPECT_EQ(errorLog().find("   - probe\n\n") != std::string::npos, c.errorLog) << errorLog();
        EXPECT_EQ(monitorLog().find(" - probe\n") != std::string::npos, c.monitorLog) << monitorLog();
        if (c.ipcLog) {
            // In the IPC log the job number is padded with spaces and the source line is not,
            // unlike the X00077 form in the error log.
            std::regex line(std::string(TIME_RE) + " Job     4  cattest 77 - probe\n");
            EXPECT_TRUE(std::regex_match(ipcLog(), line)) << ipcLog();
        } else {
            EXPECT_EQ(ipcLog(), "");
        }
    }
}

// A log that is a FIFO or a symbolic link is skipped as an unopenable one
// is: the message is still shown and its other logs written, nothing blocks
// (a FIFO without a reader used to hang the process), and nothing is written
// or created through the link.
TEST_F(MessageTest, LogsThatAreNotRegularFilesAreSkippedWithoutBlocking) {
    struct LogCase {
        const char* log;
        int number;
        const char* page;
        // Set where the message also goes to the error log while another log is blocked, so that
        // the entry there can be looked for.
        bool alsoErrorLog;
    };
    // One message for each log. None of them ends the process, so "DONE" has to follow in each
    // case.
    const LogCase logCases[] = {
        {"logs/errorlog.txt", 7, "Warning:<BR>\nprobe [M00007]<BR>\nYour search is continuing...<BR>\n", false},
        {"logs/monitor.log", 452, "probe [M00452]<BR>\n", true},
        {"logs/IPC.log", 189, "", true},
    };
    for (const LogCase& c : logCases) {
        for (const qvtest::PlantedLogCase& p : qvtest::kPlantedLogs) {
            SCOPED_TRACE(std::string(c.log) + " as a " + p.name);
            // The logs are emptied before the plant is set up. Writing to the path afterwards
            // would go into the FIFO or through the link.
            for (const char* log : {"logs/errorlog.txt", "logs/monitor.log", "logs/IPC.log"}) tree().write(log, "");
            qvtest::LogPlant plant(p.what, tree().path(c.log));
            const auto start = std::chrono::steady_clock::now();
            ChildResult r = runInChild([&] {
                // If opening the log waits for a reader, the alarm ends the child and the status
                // is no longer 0.
                alarm(qvtest::kLogAlarmSeconds);
                DisplayError(c.number, 4, 77, "/src/logtest.cpp", "probe");
                printf("DONE\n");
            });
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, std::string(c.page) + "DONE\n");
            EXPECT_LT(took.count(), qvtest::kLogAnswerSeconds);
            EXPECT_TRUE(plant.untouched());
            if (c.alsoErrorLog) {
                EXPECT_NE(errorLog().find("X00077:logtest] - "), std::string::npos) << errorLog();
            }
        }
    }
}

// With error mail set up, a mailing category hands the message to the mail
// code, which runs the mail program; other categories mail nothing. The time
// keeps its own line end, so a blank line follows it.
TEST_F(MessageTest, MailingCategoryHandsTheMessageToTheMailProgram) {
    std::string program = tree().path("bin/fake-sendmail");
    // Stands in for the mail program: it appends its arguments and then its standard input to a
    // file named after itself with ".out" added. Because it appends, a second mail would lengthen
    // the file and break the full match below.
    tree().write("bin/fake-sendmail", "#!/bin/sh\necho \"ARGS $*\" >> \"$0.out\"\ncat >> \"$0.out\"\n");
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    // The six X at the end are the part that the mkstemp family of calls replaces to get a unique
    // name.
    std::string tempTemplate = tree().path("data/MXXXXXX");
    // The options are set inside the child, so the settings of the test process and of later tests
    // stay as they are.
    ChildResult r = runInChild([&] {
        Options.setEmailErrorsEnabled(true);
        Options.setErrMessageEmailTo("admin@example.org");
        Options.setMailTransport(2);
        Options.setSendmailPath(program.c_str());
        Options.setMailTempFile(tempTemplate.c_str());
        Options.setEmailFromUser("vornix@example.org");
        // The only one of the three messages that is mailed. Its angle brackets reach the mail
        // unchanged, whereas the error log escapes them.
        DisplayError(ERR_WRITING_FILE_1, 5, 61, "/src/mailtest.cpp", "disk <full>");
        DisplayError(ERR_IN_CONFIGURATION_FILE_QUIET, 5, 62, "/src/mailtest.cpp", "not mailed");
        DisplayError(ERR_KILL_PROCESS_TERMINATE, 5, 63, "/src/mailtest.cpp", "not mailed either");
    });
    EXPECT_EQ(r.status, 0);
    std::string mailed = tree().read("bin/fake-sendmail.out");
    // In the mail the message number and source line are padded with spaces, as in "M0 297" and "X
    // 61". The text ends with a dot on a line of its own.
    std::regex expected(std::string("ARGS admin@example\\.org\n"
                                    "To: Vornix administrator <admin@example\\.org>\n"
                                    "Subject: Serious problem on web site - urgent\n"
                                    "From: vornix@example\\.org \\(.*\\)\n"
                                    "Error \\[M0 297 - Job 5 - X  61:mailtest\\] - ") +
                        TIME_RE + "\n\ndisk <full>\n\n\n\\.\n");
    EXPECT_TRUE(std::regex_match(mailed, expected)) << mailed;
}

TEST_F(MessageTest, TerminatingMessageRunsTheHookThenExitsWithItsNumber) {
    struct {
        int number;
        int status;
    } cases[] = {{ERR_OPEN_FILE, 12}, {ERR_NO_QV_MONITOR, 255}, {ERR_FAILED_TO_MALLOC, 255}};
    // The hook gets the message number itself, also where the exit status is 255 because the
    // number is not used as the status.
    for (const auto& c : cases) {
        ChildResult r = runInChild([&] {
            setShowErrorOnExitFunction(printExitHook);
            DisplayError(c.number, -21, 1, "qv_uniquetask", "gone");
            printf("RETURNED\n");
        });
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.out.find("gone [M"), std::string::npos);
        EXPECT_NE(r.out.find("HOOK " + std::to_string(c.number) + "\n"), std::string::npos) << r.out;
        // The hook returns normally, and the process must still end before this line could be
        // printed.
        EXPECT_EQ(r.out.find("RETURNED"), std::string::npos);
        // The page is complete before the hook runs.
        EXPECT_LT(r.out.find("gone [M"), r.out.find("HOOK"));
    }
}

// The three arguments fill the three %s in order. The quotes are part of the fixed format and
// appear on the page as they are.
TEST_F(MessageTest, OpenFileMessageFillsItsFormatAndEndsTheProcess) {
    ChildResult r = runInChild([] { ShowError(ERR_OPEN_FILE, -1, 9, "qv_fileutil", "a.txt", "r", "No such file"); });
    EXPECT_EQ(r.status, 12);
    EXPECT_EQ(r.out,
              "The following serious error has occured:<BR>\n"
              "Can't open a.txt for \"r\". Error No such file [M00012]<BR>\n"
              "Please try again later<BR>\n");
}

TEST_F(MessageTest, ArgumentsAreEscapedOnThePageButFixedTextsAreNot) {
    ChildResult r = runInChild([] {
        // Escaping is done on the argument before it goes into the message, which is why the kept
        // text is escaped too. On the page '&' is escaped as well as the angle brackets; the log
        // starts from the plain text and shows "x&y".
        ShowError(ERR_IN_CONFIGURATION_FILE_QUIET, -1, 1, "t", "<b>x&y</b>");
        printf("KEPT [%s]\n", GetErrorForIntermediateFile(0));
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("There is an error in a configuration file: &lt;b&gt;x&amp;y&lt;/b&gt; [M00412]<BR>\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("KEPT [There is an error in a configuration file: &lt;b&gt;x&amp;y&lt;/b&gt;]"),
              std::string::npos);
    // The error log escapes the angle brackets of the whole text only.
    EXPECT_NE(errorLog().find("   - There is an error in a configuration file: &lt;b&gt;x&y&lt;/b&gt;\n\n"),
              std::string::npos)
        << errorLog();

    // A character argument is escaped the same way.
    r = runInChild([] { ShowError(ERR_INVALID_SEQ_CHAR, -1, 1, "t", '<', "P1"); });
    EXPECT_EQ(r.out, "Invalid character '&lt;' in sequence P1 [M00107]<BR>\n");

    // A text with markup handed over whole is shown as it is and escaped in the log.
    r = runInChild([] { DisplayError(ERR_DEBUG_STRING, -1, 1, "t", "<I>note</I>"); });
    EXPECT_EQ(r.out, "<I>note</I> [M00038]<BR>\n");
    EXPECT_NE(errorLog().find("   - &lt;I&gt;note&lt;/I&gt;\n\n"), std::string::npos);
}

TEST_F(MessageTest, LengthModifiersReadTheirFullArgument) {
    ChildResult r = runInChild([] {
        // The value needs more than 32 bits. Read as an int it would be logged as another number.
        ShowError(ERR_KILL_PROCESS_TERMINATE, -1, 1, "utils", 123456789012L);
        // Three numbers in a row show that each is read at its own place: a wrong size for one
        // would shift those after it.
        ShowError(ERR_FAIL_SOCKWRITE, -1, 2, "m_socket", 5, 100, 7);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(monitorLog().find(" - Killed process ID: 123456789012\n"), std::string::npos) << monitorLog();
    EXPECT_NE(ipcLog().find(" - Error number: 5 trying to write 100 bytes to socket - wrote 7\n"), std::string::npos)
        << ipcLog();
}

// The text of 6000 characters is cut, but the start of the message is still shown and logged. The
// limit of 5200 leaves room for the lines around the text.
TEST_F(MessageTest, OverlongMessageIsCutAndItsActionsStillHappen) {
    std::string huge(6000, 'q');
    ChildResult r = runInChild([&] { ShowError(ERR_IN_CONFIGURATION_FILE_QUIET, -1, 1, "t", huge.c_str()); });
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("There is an error in a configuration file: qqq"), std::string::npos);
    EXPECT_LT(r.out.size(), 5200u);
    std::string log = errorLog();
    EXPECT_NE(log.find("   - There is an error in a configuration file: qqq"), std::string::npos);
    EXPECT_LT(log.size(), 5200u);

    // Here the long argument comes first, so two more arguments follow after the limit has been
    // passed. The process must still end with 12.
    r = runInChild([&] { ShowError(ERR_OPEN_FILE, -1, 1, "t", huge.c_str(), "r", "x"); });
    EXPECT_EQ(r.status, 12);
}

TEST_F(MessageTest, AtMostOneHundredTextsAreKept) {
    ChildResult r = runInChild([] {
        // The 101st text, "text 100", is the one that is dropped: the first hundred stay and
        // nothing older makes room for it. Each message is also shown on the page, so the summary
        // line is searched for in the output.
        for (int i = 0; i < 101; ++i) DisplayError(ERR_TOO_MANY_SEQ, -1, 1, "t", ("text " + std::to_string(i)).c_str());
        printf("COUNT %d FIRST [%s] LAST [%s] BEYOND %s BELOW %s\n", GetNumErrorsForIntermediateFile(),
               GetErrorForIntermediateFile(0), GetErrorForIntermediateFile(99),
               GetErrorForIntermediateFile(100) ? "text" : "null", GetErrorForIntermediateFile(-1) ? "text" : "null");
    });
    EXPECT_NE(r.out.find("COUNT 100 FIRST [text 0] LAST [text 99] BEYOND null BELOW null\n"), std::string::npos);
}

TEST_F(MessageTest, TerminalModeShowsOnlyTerminatingMessages) {
    ChildResult r = runInChild([] {
        // In this mode the warning is left off the page but still reaches the error log. The
        // ending message gets a plain heading with its number in place of the usual first line,
        // and the closing advice is dropped.
        setErrorHandlerMode(true);
        ShowError(ERR_IN_CONFIGURATION_FILE_QUIET, -1, 1, "t", "quiet");
        ShowError(ERR_OPEN_FILE, -1, 1, "t", "f", "r", "e");
    });
    EXPECT_EQ(r.status, 12);
    EXPECT_EQ(r.out, "FATAL_ERROR: M00012\nCan't open f for \"r\". Error e [M00012]<BR>\n");
    EXPECT_NE(errorLog().find("quiet"), std::string::npos);
}

TEST_F(MessageTest, UnknownNumberIsShownAndLoggedWithoutEndingTheProcess) {
    // 456 lies just past 455, which the HTML dump still lists, and -1 lies below the first number.
    // Both are answered with a text and not with null.
    EXPECT_STREQ(getErrorString(456), "Unknown error number");
    EXPECT_STREQ(getErrorString(-1), "Unknown error number");
    EXPECT_STREQ(getErrorString(12), "Can't open %s for \"%s\". Error %s");
    // Number 500 has no format, so the argument is not used. The page still shows the number asked
    // for, which makes the faulty call easy to find.
    ChildResult r = runInChild([] { ShowError(500, -1, 1, "t", "ignored"); });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Unknown error number [M00500]<BR>\n");
    EXPECT_NE(errorLog().find("   - Unknown error number\n\n"), std::string::npos);
}

// If the path has a backslash, the name starts after the last one and a later slash stays in it,
// so "a/b\c/d.cpp" gives "c/d"; otherwise it starts after the last slash. It ends at the first
// dot, so "mmapfile.tar.gz" gives "mmapfile".
TEST_F(MessageTest, LogsShowTheBaseNameOfTheSourceFile) {
    const struct {
        const char* file;
        const char* base;
    } cases[] = {
        {"C:\\vornix\\src\\qv_uniquetask.cpp", "qv_uniquetask"},
        {"/home/build/common/utils.cpp", "utils"},
        {"nodelist", "nodelist"},
        {"mmapfile.tar.gz", "mmapfile"},
        {"a/b\\c/d.cpp", "c/d"},
    };
    for (const auto& c : cases) {
        // The returned text is the log entry without its closing blank line, with the angle
        // brackets already escaped.
        std::string msg = GetErrorMsg(ERR_FAILED_TO_CLOSE_FILE, 3, 45, c.file, "<f>");
        std::regex expected(std::string(R"(Error \[M00039 - Job 3 - X00045:)") + c.base + R"(\] - )" + TIME_RE +
                            "\n   - Failed to close file &lt;f&gt;");
        EXPECT_TRUE(std::regex_match(msg, expected)) << msg;
    }
    // For an unknown number the text comes alone, without the heading that carries job, line and
    // time.
    EXPECT_EQ(GetErrorMsg(456, 1, 1, "x"), "Unknown error number");
}

TEST_F(MessageTest, LengthEstimateCountsStringArguments) {
    EXPECT_EQ(estimate("abc"), 103);
    // The estimate is the length of the format, plus 100, plus the length of each string argument:
    // 9 + 100 + 5 + 3 is 117.
    EXPECT_EQ(estimate("%s and %s", "hello", "you"), 9 + 100 + 5 + 3);
    // Numbers add nothing of their own, since the 100 is there for them, but they have to be
    // stepped over with the right type or %s would read the wrong argument. The format has 14
    // characters, with "%%" counted as two.
    EXPECT_EQ(estimate("%d %5.2f %s %%", 7, 1.5, "xyz"), 14 + 100 + 3);
    EXPECT_EQ(estimate("%ld %s", 1L, "ab"), 6 + 100 + 2);
}

// Several processes append at once: every entry arrives whole.
TEST_F(MessageTest, ConcurrentWritersLeaveEveryErrorLogEntryWhole) {
    const int children = 6;
    const int perChild = 30;
    std::vector<pid_t> pids;
    for (int c = 0; c < children; ++c) {
        pid_t pid = fork();
        if (pid == 0) {
            // The page output of the children is not looked at here and would otherwise mix with
            // the output of the test program.
            freopen("/dev/null", "w", stdout);
            // Each child fills its text with one letter, 'a' for job 0 up to 'f' for job 5, so a
            // piece from another writer can be seen. At 4800 characters the text is long but is
            // still logged uncut.
            std::string payload(4800, static_cast<char>('a' + c));
            for (int i = 0; i < perChild; ++i)
                ShowError(ERR_IN_CONFIGURATION_FILE_QUIET, c, i, "writer", payload.c_str());
            // Leaves the child at once. A normal exit would run the exit handlers inherited from
            // the test program and flush its buffers a second time.
            _exit(0);
        }
        ASSERT_GT(pid, 0);
        pids.push_back(pid);
    }
    // The log is read only after every child has ended, since an entry still being written would
    // look torn.
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::string log = errorLog();
    // Group 1 is the job and group 2 the first letter of the text; the same letter must then come
    // 4799 more times, which makes 4800.
    std::regex entry(std::string(R"(Error \[M00412 - Job (\d) - X\d{5}:writer\] - )") + TIME_RE +
                     "\n   - There is an error in a configuration file: ([a-z])\\2{4799}\n\n");
    int count = 0;
    auto begin = std::sregex_iterator(log.begin(), log.end(), entry);
    size_t covered = 0;
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
        // Each entry must begin exactly where the one before it ended. The search skips text that
        // does not match, so without this check a broken entry would go unnoticed here.
        EXPECT_EQ(static_cast<size_t>(it->position()), covered) << "torn entry before entry " << count;
        covered = it->position() + it->length();
        // Ties the letter to the job in the heading: job 2 must have written 'c'. A heading from
        // one process with a text from another fails here.
        EXPECT_EQ((*it)[2].str()[0], 'a' + std::stoi((*it)[1].str()));
        ++count;
    }
    // Catches text left over after the last whole entry, which the loop does not see. The count
    // then shows that none of the 180 entries was lost.
    EXPECT_EQ(covered, log.size());
    EXPECT_EQ(count, children * perChild);
}

TEST(MessageDumps, PrintAllErrorMessagesReplacesConversionsByArgumentNames) {
    ChildResult r = runInChild([] { printAllErrorMessages(); });
    // A search backwards from position 0 can only match at the start, so this asks whether the
    // output begins with the text.
    EXPECT_EQ(r.out.rfind("<HTML>\n<HEAD><TITLE>Vornix Errors</TITLE></HEAD>\n<BODY>\n", 0), 0u);
    // The HTML list leaves out number 0, while the message file written by outputMessagesToMsgFile
    // includes it.
    EXPECT_EQ(r.out.find("<H1>M00000</H1>"), std::string::npos);
    EXPECT_NE(r.out.find("<H1>M00012</H1>\n<H2>Can't open [file name] for \"[open mode]\". Error [detailed "
                         "message]</H2>\n<H3>Further help:</H3>\n"),
              std::string::npos);
    // The expected text runs on into the heading of message 13, so it also proves that nothing
    // else stands between the two messages.
    EXPECT_NE(r.out.find("<LI>Show message to end user</LI>\n<LI>Terminate search</LI>\n"
                         "<LI>Message put into errorlog.txt file</LI>\n"
                         "<LI>Message not put into monitor.log file</LI>\n"
                         "<LI>Message not emailed to the Vornix administrator</LI>\n"
                         "<LI>Message not put into the search results file</LI>\n</UL>\n<HR>\n<H1>M00013</H1>"),
              std::string::npos);
    EXPECT_EQ(r.out.find("XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX"), std::string::npos);
    EXPECT_NE(r.out.find("<H1>M00455</H1>"), std::string::npos);
    // The last 16 characters are the two closing tags with a newline after each, 8 characters
    // apiece, so the page is complete to its end.
    EXPECT_EQ(r.out.substr(r.out.size() - 16), "</BODY>\n</HTML>\n");
}

TEST(MessageDumps, MessageFileListsEveryRowWithArgumentsAndSeverity) {
    ChildResult r = runInChild([] { outputMessagesToMsgFile(); });
    // Here the message keeps its %s directives; the names of the arguments follow in separate
    // REP_TEXT lines, in the order of the directives.
    EXPECT_NE(r.out.find("<ID> 00012\n    <MSG> Can't open %s for \"%s\". Error %s </MSG>\n    <HELP>\n"),
              std::string::npos);
    size_t at = r.out.find("<ID> 00012\n");
    // Cuts out the block of this one message, so that the argument names and severity of another
    // can't satisfy the check.
    std::string block = r.out.substr(at, r.out.find("</ID>", at) - at);
    EXPECT_NE(block.find("    <REP_TEXT> [file name] </REP_TEXT>\n    <REP_TEXT> [open mode] </REP_TEXT>\n"
                         "    <REP_TEXT> [detailed message] </REP_TEXT>\n    <SEVERITY> fatal </SEVERITY>\n"),
              std::string::npos)
        << block;
    EXPECT_NE(r.out.find("<ID> 00000\n"), std::string::npos);
    EXPECT_NE(r.out.find("<ID> 00412\n"), std::string::npos);
    // Help lines are wrapped at 70 characters.
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        // Help text is told from the other lines by its indent of eight spaces, which is not
        // counted in the 70 characters.
        if (line.rfind("        ", 0) == 0) {
            EXPECT_LE(line.size(), 8u + 70u) << line;
        }
    }
}

}  // namespace
