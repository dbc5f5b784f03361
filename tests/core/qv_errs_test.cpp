// The error list: severity filter, folding of repeats, queries, the
// comma-separated log file and the bounded formatter.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "forked_child.h"
#include "planted_log.h"
#include "qv_errors.h"
#include "qv_errs.h"
#include "scratch_tree.h"

using quelto_varnhal::qv_errors;
using quelto_varnhal::qv_errs;

namespace {

// Returns what the formatter wrote into a buffer of the given size, with 16 bytes of '#' behind it
// as a guard. The size must be at least 1: with 0 no terminator is written, and building the
// string would run off the buffer. Size 0 is tested through rawFormat.
std::string fmt(unsigned size, const char* format, ...) {
    std::vector<char> buf(size + 16, '#');
    va_list ap;
    va_start(ap, format);
    my_vsnprintf(buf.data(), size, format, ap);
    va_end(ap);
    // Nothing past the given size is touched.
    for (size_t i = size; i < buf.size(); ++i) EXPECT_EQ(buf[i], '#') << "byte " << i;
    return std::string(buf.data());
}

// Hands back the formatter's return value, which fmt drops, and leaves the buffer to the caller,
// so that a size of 0 can be tried.
int rawFormat(char* buf, unsigned size, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const int n = my_vsnprintf(buf, size, format, ap);
    va_end(ap);
    return n;
}

// A newline at the end of the text adds no empty last element, so the size of the result is the
// number of records in a log whose records each end in one newline.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The seven names match the seven fields of a record in order. The header has a space after each
// comma, the records have none.
const char* const kHeader = "Date, IP_address, Error_number, Severity, session_name, user_id, message";

}  // namespace

// Entries are numbered from 1, and -1 stands for the newest. A number without an entry gives 0, an
// empty text or MSG_WARNING, so a caller can't tell a missing entry from a warning by the severity
// alone.
TEST(QvErrs, NewListAndOutOfRangeQueries) {
    qv_errs list;
    EXPECT_TRUE(list.isValid());
    EXPECT_EQ(list.getNumberOfErrors(), 0);
    EXPECT_EQ(list.getLastError(), 0);
    EXPECT_EQ(list.getLastErrorString(), "");
    EXPECT_EQ(list.getErrorSeverity(-1), qv_errs::MSG_WARNING);
    EXPECT_EQ(list.getErrorRepeats(-1), 0);

    list.setError(1542, "f", "l");
    // With one entry in the list only 1 and -1 name it; these are the nearest misses on both sides
    // and one far beyond the end.
    for (int n : {0, -2, 2, 100}) {
        EXPECT_EQ(list.getErrorNumber(n), 0) << n;
        EXPECT_EQ(list.getErrorString(n), "") << n;
        EXPECT_EQ(list.getErrorSeverity(n), qv_errs::MSG_WARNING) << n;
        EXPECT_EQ(list.getErrorRepeats(n), 0) << n;
    }
    EXPECT_EQ(list.getErrorNumber(1), 1542);
    EXPECT_EQ(list.getErrorNumber(-1), 1542);
}

// A higher severity number means a less serious message. The default level lets warnings, severity
// 2, through and drops 3, 4 and 6, and the form that takes a session name and user id before the
// code is filtered in the same way.
TEST(QvErrs, SeverityFilterAppliesToSetErrorButNotToSetErrorPlusErrno) {
    qv_errs list;                       // default level: warnings
    list.setError(4608, "u", 1, 2, 1);  // severity 3
    list.setError(4363);                // severity 4
    list.setError(4864, 3);             // severity 6
    list.setError(std::string("s"), 7, 4864, 3);
    EXPECT_EQ(list.getNumberOfErrors(), 0);

    // These two go in although setError has just dropped the same codes, so a caller of
    // setErrorPlusErrno gets an entry whatever the level is.
    list.setErrorPlusErrno(4864, 3);
    list.setErrorPlusErrno(4363);
    ASSERT_EQ(list.getNumberOfErrors(), 2);
    EXPECT_EQ(list.getErrorNumber(1), 4864);
    EXPECT_EQ(list.getErrorSeverity(1), qv_errs::MSG_DEBUG);
    EXPECT_EQ(list.getErrorSeverity(2), qv_errs::MSG_NOTICE);

    // An empty path still sets the level. With MSG_DEBUG the severity 6 message now passes; it
    // follows a 4363, so it makes a third entry and is not folded.
    list.setLoggingFile("", qv_errs::MSG_DEBUG);
    list.setError(4864, 5);
    EXPECT_EQ(list.getNumberOfErrors(), 3);
}

// Two equal codes in a row stay two entries; from the third on, the repeat is counted on the
// second of them. Any other code in between starts the run afresh. For A, B, A, A, A the last A
// finds two A entries before it, so there are four entries and the fourth has one repeat.
TEST(QvErrs, FoldingOfRepeatedCodes) {
    struct Case {
        std::vector<int> codes;
        std::vector<int> expectCodes;
        std::vector<int> expectRepeats;
    };
    const int A = 1542, B = 1566;
    const Case cases[] = {
        {{A, A}, {A, A}, {0, 0}},
        {{A, A, A}, {A, A}, {0, 1}},
        {{A, A, A, A}, {A, A}, {0, 2}},
        {{A, B, A, A}, {A, B, A, A}, {0, 0, 0, 0}},
        {{A, B, A, A, A}, {A, B, A, A}, {0, 0, 0, 1}},
        {{A, A, A, B, B, B, A}, {A, A, B, B, A}, {0, 1, 0, 1, 0}},
    };
    for (const auto& c : cases) {
        qv_errs list;
        // The second argument differs on each call, so the folding seen here goes by the code and
        // not by the text.
        for (size_t i = 0; i < c.codes.size(); ++i) list.setError(c.codes[i], "file", std::to_string(i));
        ASSERT_EQ(list.getNumberOfErrors(), static_cast<int>(c.expectCodes.size()));
        for (size_t i = 0; i < c.expectCodes.size(); ++i) {
            EXPECT_EQ(list.getErrorNumber(static_cast<int>(i) + 1), c.expectCodes[i]);
            EXPECT_EQ(list.getErrorRepeats(static_cast<int>(i) + 1), c.expectRepeats[i]);
        }
    }
}

TEST(QvErrs, FoldedEntryKeepsFirstTextAndCountsOccurrences) {
    qv_errs list;
    list.setError(1542, "f", "one");
    list.setError(1542, "f", "two");
    list.setError(1542, "f", "three");
    // The text counts occurrences while getErrorRepeats counts the folded ones: after "two" and
    // "three" the text says 2 times and the repeat count is 1. The first entry of the run, "one",
    // takes no part in this.
    EXPECT_EQ(list.getErrorString(2),
              "Error in line in Options section of the configuration file f: two (Error repeated 2 times)");
    list.setError(1542, "f", "four");
    EXPECT_EQ(list.getLastErrorString(),
              "Error in line in Options section of the configuration file f: two (Error repeated 3 times)");
    EXPECT_EQ(list.getErrorString(1), "Error in line in Options section of the configuration file f: one");
    // Folding also works for entries recorded without the filter.
    qv_errs other;
    other.setErrorPlusErrno(4864, 1);
    other.setErrorPlusErrno(4864, 2);
    other.setErrorPlusErrno(4864, 3);
    EXPECT_EQ(other.getNumberOfErrors(), 2);
    EXPECT_EQ(other.getErrorRepeats(2), 1);
}

// An entry alone does not make the list invalid: 1566 leaves it valid and 256 does not. The debug
// level is set first, and the 4864 at the end proves it is still in force, since the default level
// would drop that message.
TEST(QvErrs, ValidityAndClearing) {
    qv_errs list;
    list.setLoggingFile("", qv_errs::MSG_DEBUG);
    list.setError(1566, "f", "x");
    EXPECT_TRUE(list.isValid());
    list.setError(256, "f", "reading");
    EXPECT_FALSE(list.isValid());
    list.clearAllErrors();
    EXPECT_TRUE(list.isValid());
    EXPECT_EQ(list.getNumberOfErrors(), 0);
    // The level survives clearing.
    list.setError(4864, 1);
    EXPECT_EQ(list.getNumberOfErrors(), 1);
}

// The source holds "a", then "b" with one repeat for "c", then 4864, which makes three entries to
// copy.
TEST(QvErrs, AppendErrorsCopiesEntriesAsTheyAre) {
    qv_errs src;
    src.setError(1542, "f", "a");
    src.setError(1542, "f", "b");
    src.setError(1542, "f", "c");
    src.setErrorPlusErrno(4864, 1);
    ASSERT_EQ(src.getNumberOfErrors(), 3);

    qv_errs dst;
    dst.setError(1542, "g", "z");
    dst.setError(1542, "g", "y");
    // Folding would have merged the source's first 1542 into the two already here. Instead all
    // three are added behind them, so source entry 2 becomes entry 4 with its repeat count and
    // text.
    dst.appendErrors(src);  // no folding, no filter
    ASSERT_EQ(dst.getNumberOfErrors(), 5);
    EXPECT_EQ(dst.getErrorRepeats(4), 1);
    EXPECT_EQ(dst.getErrorString(4), src.getErrorString(2));
    EXPECT_EQ(dst.getErrorNumber(5), 4864);
    EXPECT_EQ(dst.getErrorSeverity(5), qv_errs::MSG_DEBUG);

    // The list being read is also the one that grows, so only the five entries present at the
    // start may be copied. Entry 4 then appears again as entry 9.
    dst.appendErrors(dst);  // appending a list to itself doubles it
    EXPECT_EQ(dst.getNumberOfErrors(), 10);
    EXPECT_EQ(dst.getErrorString(9), dst.getErrorString(4));
}

TEST(QvErrs, SetErrorPlusErrnoAppendsSystemText) {
    // A real failing call sets errno. It has to keep that value until setErrorPlusErrno reads it,
    // so no call that may change errno belongs in between.
    ASSERT_LT(open("/nonexistent/dir/file", O_RDONLY), 0);
    ASSERT_EQ(errno, ENOENT);
    qv_errs list;
    list.setErrorPlusErrno(256, std::string("/nonexistent/dir/file"), "reading");
    EXPECT_EQ(list.getLastErrorString(), std::string("Failed to open file /nonexistent/dir/file for reading. "
                                                     "OS returned the following error: ") +
                                             strerror(ENOENT));
}

// A text of 5000 characters is cut at the end, so the start of the message, "User name (", is
// still there.
TEST(QvErrs, TextsAreBoundedTo2047Characters) {
    const std::string longText(5000, 'x');
    qv_errs list;
    list.setError(4101, longText);
    EXPECT_EQ(list.getLastErrorString().size(), 2047u);
    EXPECT_EQ(list.getLastErrorString().compare(0, 11, "User name ("), 0);
    // Gives the call a system text to append; message and system text together still stay within
    // 2047 characters.
    errno = ENOENT;
    list.setErrorPlusErrno(4101, longText.c_str());
    EXPECT_EQ(list.getLastErrorString().size(), 2047u);
}

TEST(QvErrs, WideAndNullArguments) {
    qv_errs list;
    list.setLoggingFile("", qv_errs::MSG_DEBUG);
    // Neither number fits in 32 bits, so an argument cut to an int would show up in the text. The
    // test counts on a 64-bit long.
    long before = 3000000000L, after = -5000000000L;
    list.setError(4611, 12, std::string("ann"), before, after);
    EXPECT_EQ(list.getLastErrorString(),
              "Update user password for user id 12, name ann. Old p/w expiry=3000000000. "
              "New p/w expiry=-5000000000");
    // A typed variable is passed because a bare nullptr would have a type of its own instead of
    // const char*.
    const char* none = nullptr;
    list.setError(4101, none);
    EXPECT_EQ(list.getLastErrorString(), "User name (NULL) not found");
    // An array is taken as a C string up to its terminator. This is the second 4101 in a row; a
    // third would be folded and getLastErrorString would still show "arr".
    char buf[16] = "arr";
    list.setError(4101, buf);
    EXPECT_EQ(list.getLastErrorString(), "User name (arr) not found");
}

// Each object has a list of its own. Appending b to a copies the entry, so b still answers 2050
// after a has been cleared.
TEST(QvErrors, ForwardsToTheHeldList) {
    struct Derived : qv_errors {};
    Derived a, b;
    EXPECT_TRUE(a.isValid());
    EXPECT_EQ(a.getLastError(), 0);
    a.getErrorHandler()->setError(1566, "f", "x");
    b.getErrorHandler()->setError(2050);
    a.appendErrors(b);
    EXPECT_FALSE(a.isValid());
    EXPECT_EQ(a.getLastError(), 2050);
    EXPECT_EQ(a.getLastErrorString(), "XML document doesn't contain a root element");
    EXPECT_EQ(a.getErrorHandler()->getNumberOfErrors(), 2);
    a.clearAllErrors();
    EXPECT_TRUE(a.isValid());
    EXPECT_EQ(a.getLastErrorString(), "");
    // Reads through a const reference, so the const form of getErrorHandler is used as well.
    const Derived& c = b;
    EXPECT_EQ(c.getErrorHandler()->getLastError(), 2050);
}

// ---------------------------------------------------------------------------
// The comma-separated log file.

using QvErrsLog = qvtest::ScratchTreeTest;

TEST_F(QvErrsLog, HeaderOnceThenOneLinePerMessageWithLocalhost) {
    // Without this variable the address field reads "localhost". Another test in this process may
    // have set it, so it is cleared here.
    unsetenv("REMOTE_ADDR");
    const std::string path = tree().path("logs/security.log");
    qv_errs list;
    list.setLoggingFile(path, qv_errs::MSG_INFO);
    // A message given without a session is logged with an empty session name and user id -1.
    list.setError(1537);
    list.setError(std::string("sess1"), 42, 4612, "grp", 7);
    list.setError(4864, 1);  // severity 6: above the level, not logged

    qv_errs second;  // a second writer appends without a new header
    second.setLoggingFile(path, qv_errs::MSG_WARNING);
    second.setError(4101, "bob");

    const auto l = lines(qvtest::readFile(path));
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[0], kHeader);
    // Only the first record's time is matched in full; for the other two, 24 characters between
    // quotes are enough.
    const std::regex time("\"[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}\"");
    const std::string t = "(\"[^\"]{24}\")";
    std::smatch m;
    ASSERT_TRUE(std::regex_match(
        l[1], m,
        std::regex(t + ",\"localhost\",1537,1,\"\",-1,\"Cannot find file 'vornix.dat'. It contains the most "
                       "important configuration parameters\"")));
    EXPECT_TRUE(std::regex_match(m[1].str(), time)) << m[1];
    EXPECT_TRUE(
        std::regex_match(l[2], std::regex(t + ",\"localhost\",4612,3,\"sess1\",42,\"Add group: name=grp, id=7\"")));
    EXPECT_TRUE(
        std::regex_match(l[3], std::regex(t + ",\"localhost\",4101,2,\"\",-1,\"User name \\(bob\\) not found\"")));
}

TEST_F(QvErrsLog, ClientAddressFromRemoteAddr) {
    // The value stays in the environment after this test, which is why tests that expect
    // "localhost" unset it first.
    setenv("REMOTE_ADDR", "192.0.2.7", 1);
    const std::string path = tree().path("logs/sec.log");
    qv_errs list;
    list.setLoggingFile(path, qv_errs::MSG_WARNING);
    list.setError(4101, "eve");
    const auto l = lines(qvtest::readFile(path));
    ASSERT_EQ(l.size(), 2u);
    EXPECT_NE(l[1].find(",\"192.0.2.7\",4101,2,\"\",-1,"), std::string::npos) << l[1];
}

TEST_F(QvErrsLog, FieldsAreEscapedSoEachMessageStaysOneRecord) {
    // The quote is doubled, the carriage return and line feed are dropped, and the comma may stay
    // because the field is quoted. The session name and the message get the same treatment. A line
    // feed let through would split the record and make more than two lines.
    setenv("REMOTE_ADDR", "1.2.3.4\"\r\n,x", 1);
    const std::string path = tree().path("logs/sec.log");
    qv_errs list;
    list.setLoggingFile(path, qv_errs::MSG_WARNING);
    list.setError(std::string("s\"1\n"), 3, 4101, "a\"b\r\nc,d");
    const auto l = lines(qvtest::readFile(path));
    ASSERT_EQ(l.size(), 2u);
    EXPECT_NE(l[1].find(",\"1.2.3.4\"\",x\",4101,2,\"s\"\"1\",3,\"User name (a\"\"bc,d) not found\""),
              std::string::npos)
        << l[1];
    // The entry itself keeps the text unchanged.
    EXPECT_EQ(list.getLastErrorString(), "User name (a\"b\r\nc,d) not found");
}

TEST_F(QvErrsLog, FoldedRepeatsAndUnfilteredEntriesFollowTheLevel) {
    unsetenv("REMOTE_ADDR");
    const std::string path = tree().path("logs/sec.log");
    qv_errs list;
    list.setLoggingFile(path, qv_errs::MSG_WARNING);
    // The third message is folded into the second entry but still gets a line of its own in the
    // log, which makes three lines under the header. The list ends up with three entries: two for
    // 4101 and one for 4864.
    for (const char* who : {"a", "b", "c"}) list.setError(4101, who);
    list.setErrorPlusErrno(4864, 9);  // recorded, but above the level: no line
    EXPECT_EQ(list.getNumberOfErrors(), 3);
    const auto l = lines(qvtest::readFile(path));
    ASSERT_EQ(l.size(), 4u);
    EXPECT_NE(l[3].find("User name (c) not found\""), std::string::npos);  // the new text
}

TEST_F(QvErrsLog, UnopenableLogFileStillRecords) {
    qv_errs list;
    list.setLoggingFile(tree().path("logs"), qv_errs::MSG_WARNING);  // a directory
    list.setError(4101, "x");
    // The parent directory does not exist, and logging must not create it or the file.
    list.setLoggingFile(tree().path("nodir/x.log"), qv_errs::MSG_WARNING);
    list.setError(4101, "y");
    EXPECT_EQ(list.getNumberOfErrors(), 2);
    EXPECT_FALSE(tree().exists("nodir/x.log"));
}

// A log file that is a FIFO or a symbolic link is skipped like one that
// cannot be opened: no wait on the FIFO, nothing written through the link,
// and the entry is recorded all the same.
TEST_F(QvErrsLog, LogThatIsNotARegularFileIsSkippedWithoutBlocking) {
    for (const qvtest::PlantedLogCase& p : qvtest::kPlantedLogs) {
        SCOPED_TRACE(p.name);
        const std::string path = tree().path("logs/security.log");
        qvtest::LogPlant plant(p.what, path);
        const auto start = std::chrono::steady_clock::now();
        // Runs in a child because opening a FIFO can block. The alarm would then end the child,
        // and the test fails instead of hanging.
        const qvtest::ChildResult r = qvtest::runInChild([&] {
            alarm(qvtest::kLogAlarmSeconds);
            qv_errs list;
            list.setLoggingFile(path, qv_errs::MSG_WARNING);
            list.setError(4101, "x");
            printf("%d %d\n", list.getNumberOfErrors(), list.getLastError());
        });
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "1 4101\n");
        EXPECT_LT(took.count(), qvtest::kLogAnswerSeconds);
        EXPECT_TRUE(plant.untouched());
    }
}

// ---------------------------------------------------------------------------
// The bounded formatter.

TEST(MyVsnprintf, Conversions) {
    // The cast gives the argument the pointer type that %s reads from a variable argument list.
    EXPECT_EQ(fmt(100, "a%sb", static_cast<const char*>(nullptr)), "aNULLb");
    EXPECT_EQ(fmt(100, "100%%"), "100%");
    EXPECT_EQ(fmt(100, "%d|%5d|%-4d|%05d", -3, 42, 7, 12), "-3|   42|7   |00012");
    EXPECT_EQ(fmt(100, "%ld %lld", 5000000000L, -9000000000LL), "5000000000 -9000000000");
    EXPECT_EQ(fmt(100, "%lu %zu", 4294967296UL, static_cast<size_t>(1) << 40), "4294967296 1099511627776");
    // The values wrap to the size the modifier names: 70000 - 65536 is 4464 and 300 - 256 is 44.
    EXPECT_EQ(fmt(100, "%hd %hhu", 70000, 300), "4464 44");
    EXPECT_EQ(fmt(100, "%x %X %o %u", 255, 255, 8, 3000000000U), "ff FF 10 3000000000");
    // The nearest double to 1.005 lies just below it, so two decimals give 1.00.
    EXPECT_EQ(fmt(100, "%.2f %e %g", 1.005, 12345.0, 0.5), "1.00 1.234500e+04 0.5");
    EXPECT_EQ(fmt(100, "[%c%c]", 'o', 'k'), "[ok]");
    EXPECT_EQ(fmt(100, "%10s|%.1s", "ab", "cd"), "ab|cd");  // width and precision ignored
    // Each star takes an int argument before the value: 4 is the width for 7, and 1 the precision
    // for 2.25. That value is an exact tie, which rounds to the even digit, 2.2.
    EXPECT_EQ(fmt(100, "%*d|%.*f", 4, 7, 1, 2.25), "   7|2.2");
    EXPECT_EQ(fmt(100, "%Gd", 5), "5");                     // stray letters do not change the argument read
    EXPECT_EQ(fmt(100, "abc%"), "abc");                     // format ends inside a conversion directive
    EXPECT_EQ(fmt(100, "x%123456789012345678d", 1), "xd");  // 19 characters: dropped
    // Starts at a value that %n can't store. After "abc" it becomes 3, and the %s behind it still
    // finds its own argument.
    int count = -1;
    EXPECT_EQ(fmt(100, "abc%n%s", &count, "de"), "abcde");
    EXPECT_EQ(count, 3);
}

TEST(MyVsnprintf, NeverWritesPastTheBuffer) {
    // A size of 10 leaves room for nine characters and the terminator. The same holds for plain
    // text, for a string argument and for the digits of a number, which may be cut in the middle:
    // seven letters leave room for "12" of 123456.
    EXPECT_EQ(fmt(10, "0123456789abc"), "012345678");
    EXPECT_EQ(fmt(10, "%s", "0123456789abc"), "012345678");
    EXPECT_EQ(fmt(10, "abcdefg%d", 123456), "abcdefg12");
    EXPECT_EQ(fmt(1, "%s", "x"), "");
    EXPECT_EQ(fmt(100, "%0200d", 1).size(), 99u);  // one conversion: at most 99 characters
    char none[1] = {'#'};
    // With no room at all, the result is the count of format characters not read, here all three.
    EXPECT_EQ(rawFormat(none, 0, "abc"), 3);  // size 0: nothing written
    EXPECT_EQ(none[0], '#');
    char small[4];
    // The result is not the full length that vsnprintf would give, which is 9 here. "abc" fills
    // the buffer, which counts 3, and the "xyz" still unread in the format counts 3 more; the lost
    // "def" is not counted.
    EXPECT_EQ(rawFormat(small, sizeof small, "ab%sxyz", "cdef"), 3 + 3);  // written + unread
}
