// The Options section: value forms with their checks and warnings, the
// write-back of lines as read, setters mirrored into the lines, defaults,
// copies, and the order dependence of MaxSequenceLen and MaxNumPeptides.
#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstdio>
#include <functional>
#include <iomanip>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "qv_datfile.h"
#include "qv_vornixoptions.h"
#include "error_list.h"
#include "process_state.h"
#include "section_io.h"

using namespace quelto_varnhal;

namespace {

// A configuration object that reads one Options section from a text.
struct OptionsReader {
    qv_datfile dat;
    std::string rest;  // what the reader left in the stream

    // The body must bring its own "end" line, with nothing added here, so that a test can place
    // text after it and check what the reader left. The header is not part of the body, because
    // reading starts after it.
    explicit OptionsReader(const std::string& body) {
        // The name has to be set before the read, since warnings quote it and lineWarning expects
        // exactly "vornix.dat".
        dat.setFileName("vornix.dat");
        rest = qvtest::readSection(dat, &qv_datfile::get_options, body);
    }
    const qv_vornixoptions& opts() const { return *dat.getVornixOptions(); }
    qv_vornixoptions& opts() { return *dat.getVornixOptions(); }
    std::string saved() { return qvtest::writeSection(dat, &qv_datfile::save_options); }
    std::vector<int> codes() const { return qvtest::errorCodes(dat); }
    std::string errorText(int n) const { return qvtest::errorText(dat, n); }
};

// Repeats the complete text of warning 1542, with the configuration line at its end as it was
// read.
std::string lineWarning(const std::string& line) {
    return "Error in line in Options section of the configuration file vornix.dat: " + line;
}

using Field = std::function<std::string(const qv_vornixoptions&)>;

std::string num(long long v) { return std::to_string(v); }
// Independent of whatever locale an earlier test in this process left.
std::string real(double v) {
    // A new stream takes the global C++ locale, so the classic one is set before the number is
    // written. With 17 digits two different doubles never give the same text: the float 0.1 prints
    // as 0.10000000149011612, while 0.25 stays "0.25".
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << std::setprecision(17) << v;
    return text.str();
}

// field picks the one getter that the line affects and turns its result into text, so values of
// different types fit in one table.
struct ValueCase {
    const char* line;
    Field field;
    std::string expected;
    int warning;  // 0: none
};

}  // namespace

// One row per value form and check: the field's value, the warning, and the
// line written back exactly as it was read.
TEST(OptionsSection, ValueFormsChecksAndWarnings) {
    // Out-of-range input is treated by key, not by one common rule. MailTransport 7 falls back to
    // 2 with a warning, MinPepLenInPepSummary 12 falls back to 5 without one, and MaxQueries 5 is
    // raised to 10 silently. Text that is no number mostly leaves the default without a warning,
    // but Mudpit and MinPepLenInSearch do warn. For flags a number other than 1 means off and a
    // word keeps the default, which is why the rows use one flag that starts on and one that
    // starts off.
    const ValueCase cases[] = {
        // word
        {"ErrorLogFile /var/log/err.txt second", [](auto& o) { return o.getErrorLogFile(); }, "/var/log/err.txt", 0},
        {"ErrorLogFile", [](auto& o) { return o.getErrorLogFile(); }, "../logs/errorlog.txt", 1542},
        {"EmailService", [](auto& o) { return o.getEmailService(); }, "", 0},
        {"FormVersion 1234567890123456789012", [](auto& o) { return o.getFormVersion(); }, "1234567890123456789", 0},
        {"ErrorLogFile:x.txt", [](auto& o) { return o.getErrorLogFile(); }, "../logs/errorlog.txt", 1542},
        // rest of line
        {"EmailProfile two words", [](auto& o) { return o.getEmailProfile(); }, "two words", 0},
        {"NTMonitorGroup: Web Admins", [](auto& o) { return o.getNTMonitorGroup(); }, "Web Admins", 0},
        {"NTIUserGroup", [](auto& o) { return o.getNTIUserGroup(); }, "Guests", 1542},
        // token
        {"ICATLight:light_tag", [](auto& o) { return o.getICATLight(); }, "light_tag", 0},
        {"TaxBrowserURL http://tax.example/x", [](auto& o) { return o.getTaxBrowserUrl(); }, "http", 0},
        {"ICATFilter", [](auto& o) { return o.getICATFilter(); }, "C", 1568},
        {"ICATFilter K", [](auto& o) { return o.getICATFilter(); }, "K", 0},
        // quoted text
        {"EmailFromTextName \"Vornix Server\"", [](auto& o) { return o.getEmailFromTextName(); }, "Vornix Server", 0},
        {"EmailFromTextName 'Vornix Server'", [](auto& o) { return o.getEmailFromTextName(); }, "Vornix Server", 0},
        {"EmailFromTextName \"Vornix Server'", [](auto& o) { return o.getEmailFromTextName(); }, "Vornix Server", 0},
        {"EmailFromTextName Vornix Server", [](auto& o) { return o.getEmailFromTextName(); }, "Vornix Server", 0},
        // integer
        {"MassDecimalPlaces 4", [](auto& o) { return num(o.getMassDecimalPlaces()); }, "4", 0},
        {"MassDecimalPlaces four", [](auto& o) { return num(o.getMassDecimalPlaces()); }, "2", 0},
        {"MailTransport 7", [](auto& o) { return num(o.getMailTransport()); }, "2", 1542},
        {"MailTransport", [](auto& o) { return num(o.getMailTransport()); }, "2", 0},
        {"MailTransport 0", [](auto& o) { return num(o.getMailTransport()); }, "0", 0},
        {"UniqueJobStartNumber -5", [](auto& o) { return num(o.getUniqueJobStartNumber()); }, "1", 1542},
        {"MaxQueries 5", [](auto& o) { return num(o.getMaxQueries()); }, "10", 0},
        {"MaxQueries 11", [](auto& o) { return num(o.getMaxQueries()); }, "11", 0},
        {"MaxQueries 99999999999999", [](auto& o) { return num(o.getMaxQueries()); }, num(INT_MAX), 0},
        {"MinPepLenInPepSummary 12", [](auto& o) { return num(o.getMinPepLenInPepSummary()); }, "5", 0},
        {"ProteinsInResultsFile 4", [](auto& o) { return num(o.getProteinsInResultsFile()); }, "2", 1542},
        {"MinPeakIteration 11", [](auto& o) { return num(o.getMinPeakIteration()); }, "1", 1542},
        {"Mudpit many", [](auto& o) { return num(o.getMudpit()); }, "1000", 1542},
        {"Mudpit -3", [](auto& o) { return num(o.getMudpit()); }, "-3", 0},
        {"MinPepLenInSearch many", [](auto& o) { return num(o.getMinPepLenInSearch()); }, "3", 1542},
        {"MinPepLenInSearch 7", [](auto& o) { return num(o.getMinPepLenInSearch()); }, "7", 0},
        {"UnixWebUserGroup +33", [](auto& o) { return num(o.getUnixWebUserGroup()); }, "33", 0},
        // flag
        {"SaveEveryLastQueryAsc yes", [](auto& o) { return num(o.isSaveEveryLastQueryAsc()); }, "1", 0},
        {"SaveEveryLastQueryAsc 2", [](auto& o) { return num(o.isSaveEveryLastQueryAsc()); }, "0", 0},
        {"SaveLastQueryAsc yes", [](auto& o) { return num(o.isSaveLastQueryAsc()); }, "0", 0},
        {"SaveLastQueryAsc 1", [](auto& o) { return num(o.isSaveLastQueryAsc()); }, "1", 0},
        {"AutoSelectCharge 0", [](auto& o) { return num(o.getAutoSelectCharge()); }, "0", 0},
        // single precision
        {"CentroidWidth 0.1", [](auto& o) { return real(o.getCentroidWidth()); }, real(static_cast<double>(0.1f)), 0},
        {"CentroidWidth 10", [](auto& o) { return real(o.getCentroidWidth()); }, "0.25", 1542},
        {"CentroidWidth 0", [](auto& o) { return real(o.getCentroidWidth()); }, "0.25", 1542},
        {"CentroidWidth wide", [](auto& o) { return real(o.getCentroidWidth()); }, "0.25", 0},
        {"CentroidWidth nan", [](auto& o) { return real(o.getCentroidWidth()); }, "0.25", 0},
        // beyond a float, or too small to be anything but zero: no number
        {"CentroidWidth 3.5e38", [](auto& o) { return real(o.getCentroidWidth()); }, "0.25", 0},
        {"CentroidWidth 1e-46", [](auto& o) { return real(o.getCentroidWidth()); }, "0.25", 0},
        {"CentroidWidth +.5e0x", [](auto& o) { return real(o.getCentroidWidth()); }, "0.5", 0},
        {"Vmemory -0.5", [](auto& o) { return num(o.getVmemory()); }, "0", 0},
        {"Vmemory -1.5", [](auto& o) { return num(o.getVmemory()); }, "-1", 1542},
        {"Vmemory 100000001", [](auto& o) { return num(o.getVmemory()); }, "100000000", 0},
        {"Vmemory 1e30", [](auto& o) { return num(o.getVmemory()); }, num(LLONG_MAX), 0},
        {"Vmemory inf", [](auto& o) { return num(o.getVmemory()); }, "-1", 0},
        {"ScoreThresholdForAuto -1", [](auto& o) { return real(o.getScoreThresholdForAuto()); }, "0", 1542},
        {"FeatureTableMinScore 0", [](auto& o) { return real(o.getFeatureTableMinScore()); }, "13", 1542},
        // double precision
        {"IgnoreIonsScoreBelow 0.1", [](auto& o) { return real(o.getIgnoreIonsScoreBelow()); }, real(0.1), 0},
        {"IgnoreIonsScoreBelow -2", [](auto& o) { return real(o.getIgnoreIonsScoreBelow()); }, "0", 1542},
        {"IgnoreIonsScoreBelow 1e999", [](auto& o) { return real(o.getIgnoreIonsScoreBelow()); }, "0", 0},
        {"IgnoreIonsScoreBelow 1e-400", [](auto& o) { return real(o.getIgnoreIonsScoreBelow()); }, "0", 0},
        {"IgnoreIonsScoreBelow 0x10", [](auto& o) { return real(o.getIgnoreIonsScoreBelow()); }, "0", 0},
        // octal
        {"UnixDirPerm 755", [](auto& o) { return num(o.getUnixDirPerm()) + (o.isUnixDirPermDefined() ? "d" : ""); },
         num(0755) + "d", 0},
        {"UnixDirPerm +7508", [](auto& o) { return num(o.getUnixDirPerm()) + (o.isUnixDirPermDefined() ? "d" : ""); },
         num(0750) + "d", 0},
        {"UnixDirPerm", [](auto& o) { return num(o.getUnixDirPerm()) + (o.isUnixDirPermDefined() ? "d" : ""); },
         num(0777) + "d", 0},
        // a key must stand at the start of its line and match with case
        {"  MailTransport 1", [](auto& o) { return num(o.getMailTransport()); }, "2", 0},
        {"mailtransport 1", [](auto& o) { return num(o.getMailTransport()); }, "2", 0},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.line);
        // A new object for each row, so a default expected in one row cannot be a value left by
        // the row before.
        OptionsReader r(std::string(c.line) + "\nend\n");
        // Some expected values follow from the type a number passes through. Vmemory is read as a
        // float, and near 100 million neighbouring floats are 8 apart, so 100000001 becomes
        // 100000000. Its fraction is then cut towards zero: -0.5 gives 0 and passes, while -1.5
        // gives a warning. 1e30 does not fit the integer and ends at LLONG_MAX. The octal reader
        // stops at the first digit that is not octal, so +7508 gives 0750.
        EXPECT_EQ(c.field(r.opts()), c.expected);
        const std::vector<int> codes = r.codes();
        if (c.warning == 0) {
            EXPECT_TRUE(codes.empty());
        } else {
            // ASSERT, because the text of error 1 is asked for next and exists only if there was a
            // warning.
            ASSERT_EQ(codes, std::vector<int>{c.warning});
            // The other code in the table, 1568, has a different text and is checked by its number
            // alone.
            if (c.warning == 1542) {
                EXPECT_EQ(r.errorText(1), lineWarning(c.line));
            }
        }
        // A warning does not make the object invalid, so a program can run on with the corrected
        // values.
        EXPECT_TRUE(r.dat.isValid());
        // Stored and written back as read, leading blanks included.
        EXPECT_EQ(r.saved(), "Options\n" + std::string(c.line) + "\nend\n");
    }
}

TEST(OptionsSection, NumbersDoNotDependOnTheCallersLocale) {
    qvtest::LocaleGuard processLocale;
    // setlocale answers null and changes nothing if the system lacks this locale. The test is then
    // skipped, because under the old locale it would pass without testing anything.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no de_DE locale";
    OptionsReader r("CentroidWidth 0.5\nIgnoreIonsScoreBelow 2.5\nend\n");
    // German number format uses a decimal comma. A reader that followed the process locale would
    // stop at the point and take 0.5 as 0.
    EXPECT_DOUBLE_EQ(r.opts().getCentroidWidth(), 0.5);
    EXPECT_DOUBLE_EQ(r.opts().getIgnoreIonsScoreBelow(), 2.5);
    r.opts().setCentroidWidth(0.75);
    r.opts().setPrecursorCutOutLowerLimit(1.5);
    // Writing must use the point as well, or a later read could not understand the saved line. The
    // width is written with seven decimals, the cut-out limits with two.
    EXPECT_EQ(r.opts().getPropValStringByName("CentroidWidth"), "0.7500000");
    EXPECT_EQ(r.opts().getPropValStringByName("PrecursorCutOut"), "1.50,-1.00");
    // A null second argument only asks for the current setting. The check shows that reading and
    // writing numbers did not leave the process in another locale.
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "de_DE.UTF-8");
    std::setlocale(LC_ALL, "C");
}

TEST(OptionsSection, MaxNumPeptidesFollowsMaxSequenceLenInFileOrder) {
    // A MaxSequenceLen line also sets MaxNumPeptides to a quarter of its value, rounded down: 1003
    // / 4 gives 250. An earlier MaxNumPeptides is therefore lost and a later one wins. A refused
    // MaxNumPeptides falls back to the quarter of the current length, so after MaxSequenceLen 2000
    // it becomes 500 and not 12500.
    struct Case {
        const char* body;
        int sequenceLen, numPeptides;
        std::vector<int> codes;
    } cases[] = {
        {"MaxSequenceLen 1003\n", 1003, 250, {}},
        {"MaxNumPeptides 100\nMaxSequenceLen 1003\n", 1003, 250, {}},
        {"MaxSequenceLen 1003\nMaxNumPeptides 100\n", 1003, 100, {}},
        {"MaxSequenceLen 0\n", 50000, 12500, {1542}},
        {"MaxSequenceLen 2000\nMaxNumPeptides 0\n", 2000, 500, {1542}},
        {"MaxNumPeptides -4\n", 50000, 12500, {1542}},
        {"MaxSequenceLen x\n", 50000, 12500, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // The bodies already end in a newline, so "end" follows directly; one more newline would
        // add a blank line to the saved text.
        OptionsReader r(std::string(c.body) + "end\n");
        EXPECT_EQ(r.opts().getMaxSequenceLen(), c.sequenceLen);
        EXPECT_EQ(r.opts().getMaxNumPeptides(), c.numPeptides);
        EXPECT_EQ(r.codes(), c.codes);
        // The derived number of peptides is not written: a section with only MaxSequenceLen is
        // saved without a MaxNumPeptides line.
        EXPECT_EQ(r.saved(), std::string("Options\n") + c.body + "end\n");
    }
}

// Only a line whose first three characters are "end", in lower case, ends
// the section; "End" is an ordinary line.
TEST(OptionsSection, OnlyLowerCaseEndEndsTheSection) {
    // "endless" begins with the three letters and so closes the section; MassDecimalPlaces before
    // it is read and IonsDecimalPlaces after it is not.
    OptionsReader r("MaxQueries 50\nEnd\nEND of limits\nMassDecimalPlaces 4\nendless\nIonsDecimalPlaces 5\n");
    EXPECT_EQ(r.opts().getMaxQueries(), 50);
    EXPECT_EQ(r.opts().getMassDecimalPlaces(), 4);
    EXPECT_EQ(r.opts().getIonsDecimalPlaces(), 2);
    // The reader stops right after the closing line, so whatever reads the next section finds the
    // stream at its first line.
    EXPECT_EQ(r.rest, "IonsDecimalPlaces 5\n");
    // The closing line is not stored as read. The writer puts a plain "end" in place of "endless".
    EXPECT_EQ(r.saved(), "Options\nMaxQueries 50\nEnd\nEND of limits\nMassDecimalPlaces 4\nend\n");
}

TEST(OptionsSection, SectionWithOnlyEndKeepsDefaultsAndNoLines) {
    OptionsReader r("end\n");
    // Available means that the section was present, not that it held any lines; a new object
    // answers false here.
    EXPECT_TRUE(r.opts().isSectionAvailable());
    EXPECT_EQ(r.opts().getNumberOfProperties(), 0);
    EXPECT_EQ(r.opts().getErrorLogFile(), "../logs/errorlog.txt");
    EXPECT_EQ(r.saved(), "Options\nend\n");
}

// Comments, blank lines and unknown keys come back; trailing blanks and CR
// are removed; a line far longer than the line buffers is kept whole and
// does not end the section.
TEST(OptionsSection, EveryLineIsWrittenBackAsRead) {
    // VornixMessage keeps all 3000 characters both as value and as line, unlike the keys with a
    // length limit in the next test.
    const std::string longMessage(3000, 'm');
    const std::string body =
        "# paths\r\n"
        "ErrorLogFile\t../logs/e.txt   \r\n"
        "\n"
        "SomeFutureKey 12\n"
        "VornixMessage " +
        longMessage +
        "\n"
        "MailTransport 7\n"
        "end\n";
    OptionsReader r(body);
    EXPECT_EQ(r.opts().getErrorLogFile(), "../logs/e.txt");
    EXPECT_EQ(r.opts().getVornixMessage(), longMessage);
    // The line after the long one is still read as a line of its own: the 7 is refused and the
    // default 2 remains.
    EXPECT_EQ(r.opts().getMailTransport(), 2);
    // The CR after "# paths" and the blanks after e.txt are gone, while the tab inside the line,
    // the empty line and the unknown key stay.
    EXPECT_EQ(r.saved(),
              "Options\n# paths\nErrorLogFile\t../logs/e.txt\n\nSomeFutureKey 12\n"
              "VornixMessage " +
                  longMessage + "\nMailTransport 7\nend\n");
}

TEST(OptionsSection, ValuesLongerThanTheirLimitAreCut) {
    const std::string longWord(400, 'w');
    const std::string longProxy(1200, 'p');
    // Each value is longer than the limit of its key: 255 characters for EmailProfile and
    // ErrorLogFile, 999 for proxy_server and 499 for ICATHeavy. The value keeps its beginning and
    // loses the rest.
    OptionsReader r("EmailProfile " + longWord + "\nErrorLogFile " + longWord + "\nproxy_server " + longProxy +
                    "\nICATHeavy " + std::string(600, 'h') + "\nend\n");
    EXPECT_EQ(r.opts().getEmailProfile(), std::string(255, 'w'));
    EXPECT_EQ(r.opts().getErrorLogFile(), std::string(255, 'w'));
    EXPECT_EQ(r.opts().getProxyServer(), std::string(999, 'p'));
    EXPECT_EQ(r.opts().getICATHeavy(), std::string(499, 'h'));
}

// Neither a password nor a proxy user name shows in an error text, whatever
// the lines around it hold.
TEST(OptionsSection, PasswordsNeverAppearInWarnings) {
    // The first four lines are password lines in several forms: with a value, with extra text,
    // without a value, and joined to the key by a colon. None of them gives a warning. The two
    // warnings counted below come from MailTransport 9 and the empty ErrorLogFile.
    OptionsReader r(
        "EmailPassword s3cretMail\n"
        "proxy_password s3cretProxy extra\n"
        "proxy_password\n"
        "EmailPassword:s3cretGlued\n"
        "MailTransport 9\n"
        "ErrorLogFile\n"
        "end\n");
    // The later line wins. In "EmailPassword:s3cretGlued" no blank follows the key, so the line
    // counts as having no value and replaces the password read first with an empty one.
    EXPECT_EQ(r.opts().getEmailPassword(), "");
    EXPECT_EQ(r.codes(), (std::vector<int>{1542, 1542}));
    // Error texts are numbered from 1. Searching for "s3cret" finds a part of any of the passwords
    // above.
    for (int i = 1; i <= 2; ++i) {
        EXPECT_EQ(r.errorText(i).find("s3cret"), std::string::npos) << r.errorText(i);
    }
    // The counterpart: well-formed lines do store both passwords, so the empty one above comes
    // from the form of its line and not from passwords being ignored.
    OptionsReader kept("EmailPassword s3cretMail\nproxy_password s3cretProxy\nend\n");
    EXPECT_EQ(kept.opts().getEmailPassword(), "s3cretMail");
    EXPECT_EQ(kept.opts().getProxyPassword(), "s3cretProxy");
    EXPECT_TRUE(kept.codes().empty());
}

TEST(OptionsSection, DefaultsOfANewObject) {
    // Never read from a text, so it has no section and no lines, yet each getter already answers a
    // usable default.
    const qv_vornixoptions o;
    EXPECT_FALSE(o.isSectionAvailable());
    EXPECT_EQ(o.getNumberOfProperties(), 0);
    // This is what stands between key and value when a setter has to append a new line.
    EXPECT_EQ(o.getDefaultDelimiter(), " ");
    const std::pair<std::string, std::string> texts[] = {
        {o.getLastQueryAscFile(), "../logs/lastquery.asc"},
        {o.getErrorLogFile(), "../logs/errorlog.txt"},
        {o.getSearchLogFile(), "../logs/searches.log"},
        {o.getMonitorLogFile(), "../logs/monitor.log"},
        {o.getInterFileBasePath(), "C:/InetPub/Vornix/data"},
        {o.getInterFileRelPath(), "../data"},
        {o.getVornixCmdLine(), "../cgi/nph-vornix.exe"},
        {o.getTestDirectory(), "../data/test"},
        {o.getVornixControlFile(), "../data/vornix.control"},
        {o.getVornNodeCtrlFile(), "../data/vornixnode.control"},
        {o.getVornixJobIdFile(), "../data/vornix.job"},
        {o.getGetSeqJobIdFile(), "../data/getseq.job"},
        {o.getResultsPerlScript(), "../cgi/master_results.pl"},
        {o.getNoResultsScript(), "../cgi/master_results.pl"},
        {o.getLogoImageFile(), "../images/88x31_logo_white.gif"},
        {o.getSendmailPath(), "/usr/lib/sendmail"},
        {o.getMailTempFile(), "C:/TEMP/MXXXXXX"},
        {o.getNTMonitorGroup(), "Administrators"},
        {o.getNTIUserGroup(), "Guests"},
        {o.getFormVersion(), "1.01"},
        {o.getMonitorPidFile(), "../bin/monitor.pid"},
        {o.getICATLight(), "ICAT_light"},
        {o.getICATHeavy(), "ICAT_heavy"},
        {o.getICATFilter(), "C"},
        {o.getEmailPassword(), ""},
        {o.getProxyPassword(), ""},
        {o.getTaxBrowserUrl(), ""},
    };
    for (const auto& t : texts) EXPECT_EQ(t.first, t.second);
    // Only the start and the path are checked, because the host between them is not fixed by this
    // test. rfind with position 0 can match only at the beginning.
    EXPECT_EQ(o.getResultsFullURL().rfind("http://", 0), 0u);
    EXPECT_NE(o.getResultsFullURL().find("/cgi/master_results.pl"), std::string::npos);
    // Flags, ints and 64-bit values are widened to one type so that a single loop can compare
    // them. The directory permission has the default 0777 while its defined flag is 0, so a caller
    // can tell the default from a value that was read.
    const std::pair<long long, long long> numbers[] = {
        {o.isSaveLastQueryAsc(), 0},
        {o.isSaveEveryLastQueryAsc(), 1},
        {o.getUniqueJobStartNumber(), 1},
        {o.getMassDecimalPlaces(), 2},
        {o.getMailTransport(), 2},
        {o.getEmailTimeOutPeriod(), 120},
        {o.getMonitorEmailCheckFreq(), 300},
        {o.getMonitorTestTimeout(), 1200},
        {o.getUnixWebUserGroup(), -1},
        {o.getSeparateLockMem(), 0},
        {o.getMaxSequenceLen(), 50000},
        {o.getMaxConcurrentSearches(), 10},
        {o.getMaxDescriptionLen(), 100},
        {o.getMaxNumPeptides(), 12500},
        {o.getVmemory(), -1},
        {o.getMinPepLenInPepSummary(), 5},
        {o.getMaxQueries(), 10000},
        {o.isStoreModPermutations(), 1},
        {o.getProteinsInResultsFile(), 2},
        {o.getSplitNumberOfQueries(), 1000},
        {o.getSplitDataFileSize(), 10000000},
        {o.isMoveOldDbToOldDir(), 1},
        {o.isRemoveOldIndexFiles(), 1},
        {o.getFeatureTableLength(), 30000},
        {o.getMinPeakIteration(), 1},
        {o.getUnixDirPerm(), 0777},
        {o.isUnixDirPermDefined(), 0},
        {o.getMudpit(), 1000},
        {o.getAutoSelectCharge(), 1},
        {o.getMinPepLenInSearch(), 3},
        {o.isEncryptURL(), 0},
    };
    for (const auto& n : numbers) EXPECT_EQ(n.first, n.second);
    EXPECT_DOUBLE_EQ(o.getCentroidWidth(), 0.25);
    EXPECT_DOUBLE_EQ(o.getFeatureTableMinScore(), 13);
}

// A setter changes the first line of its key in place (name and delimiter
// as written) or appends "key value" at the end.
TEST(OptionsSection, SettersMirrorIntoTheLines) {
    // Setters store what they are given without the reader's checks: MaxQueries 3 stays 3,
    // although a 3 read from a file would be raised to 10. UnixDirPerm is written in octal with a
    // blank before the three digits, so two blanks follow the key. The widths and sizes use fixed
    // decimals or plain digits, never an exponent.
    struct Case {
        std::function<void(qv_vornixoptions&)> set;
        const char* line;
    } cases[] = {
        {[](auto& o) { o.setErrorLogFile("/x/err.log"); }, "ErrorLogFile /x/err.log"},
        {[](auto& o) { o.setMailTransport(3); }, "MailTransport 3"},
        {[](auto& o) { o.setEncryptURL(true); }, "EncryptURL 1"},
        {[](auto& o) { o.setCentroidWidth(0.5); }, "CentroidWidth 0.5000000"},
        {[](auto& o) { o.setVmemory(5000000000LL); }, "Vmemory 5000000000"},
        {[](auto& o) { o.setUnixDirPerm(0755); }, "UnixDirPerm  755"},
        {[](auto& o) { o.setTaxBrowserUrl("http://tax/"); }, "TaxBrowserURL http://tax/"},
        {[](auto& o) { o.setVornNodeCtrlFile("n.ctl"); }, "VornixNodeControlFile n.ctl"},
        {[](auto& o) { o.setProxyPassword("pw"); }, "proxy_password pw"},
        {[](auto& o) { o.setMaxQueries(3); }, "MaxQueries 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Starts each row without the key, so the setter has to append its line after the comment.
        OptionsReader r("# head\nend\n");
        c.set(r.opts());
        EXPECT_EQ(r.saved(), std::string("Options\n# head\n") + c.line + "\nend\n");
    }
    // The setter finds its line without regard to case, while the reader needs the exact spelling.
    // It therefore changes "errorlogfile:", keeps that spelling and the colon with the tab, and
    // leaves the second line alone.
    OptionsReader r("errorlogfile:\told.txt\nErrorLogFile second.txt\nend\n");
    r.opts().setErrorLogFile("new.txt");
    r.opts().setUnixDirPerm(0700);
    EXPECT_EQ(r.opts().getErrorLogFile(), "new.txt");
    // The flag records that a permission was read from a section. Setting one changes the value
    // and the line but not the flag.
    EXPECT_FALSE(r.opts().isUnixDirPermDefined());
    EXPECT_EQ(r.opts().getMaxQueries(), 10000);
    EXPECT_EQ(r.saved(), "Options\nerrorlogfile:\tnew.txt\nErrorLogFile second.txt\nUnixDirPerm  700\nend\n");
}

TEST(OptionsSection, CopiesAreDeepAndReplaceTheTarget) {
    // Covers the parts that a shallow copy would share or miss: two lists, the accession record, a
    // text, the defined flag and the stored lines.
    OptionsReader src(
        "ReportNumberChoices 5,10\nIgnoreDupeAccessions A B\nErrorLogFile e.txt\n"
        "GetSeqBlastAccession (>),(|),(4)\nUnixDirPerm 750\nend\n");
    qv_vornixoptions dst;
    // Gives the target more choices than the source has, so a copy that only overwrote or appended
    // entries would leave a count other than 2.
    dst.appendReportNumberChoice(99);
    dst.appendReportNumberChoice(98);
    dst.appendReportNumberChoice(97);
    dst.copyFrom(&src.opts());
    EXPECT_EQ(dst.getNumberOfReportNumberChoices(), 2);
    EXPECT_EQ(dst.getReportNumberChoice(1), 10);
    EXPECT_EQ(dst.getNumberOfIgnoreDupeAccessions(), 2);
    EXPECT_EQ(dst.getErrorLogFile(), "e.txt");
    EXPECT_STREQ(dst.getGetSeqBlastAccession()->getStart(), ">");
    EXPECT_EQ(dst.getGetSeqBlastAccession()->getMinLength(), 4);
    EXPECT_TRUE(dst.isUnixDirPermDefined());
    EXPECT_TRUE(dst.isSectionAvailable());
    // Exactly the five lines of the source. The ReportNumberChoices line that the appends above
    // created in the target is replaced, so its text is "5,10" and not "99,98,97".
    EXPECT_EQ(dst.getNumberOfProperties(), 5);
    EXPECT_EQ(dst.getPropValStringByName("ReportNumberChoices"), "5,10");

    qv_vornixoptions copy(dst);
    // Assigning an object to itself must not clear its lines before they are copied.
    copy = copy;
    EXPECT_EQ(copy.getNumberOfProperties(), 5);
    // Changing the original after the copy shows that the two share no text.
    dst.setErrorLogFile("changed");
    EXPECT_EQ(copy.getErrorLogFile(), "e.txt");

    // Brings a used object back to the state of a new one: the lines are dropped, and the
    // accession list returns to its one built-in entry rather than becoming empty.
    dst.defaultValues();
    EXPECT_EQ(dst.getNumberOfProperties(), 0);
    EXPECT_EQ(dst.getNumberOfReportNumberChoices(), 0);
    EXPECT_EQ(dst.getNumberOfIgnoreDupeAccessions(), 1);
    EXPECT_FALSE(dst.isUnixDirPermDefined());
}

// Every key of the section in one file: read and written back unchanged,
// corrections included.
TEST(OptionsSection, FullSectionRoundTrip) {
    // The order matters where keys depend on each other: MaxNumPeptides 9000 stands after
    // MaxSequenceLen 40000, which would otherwise set it to 10000. The lines have no trailing
    // blanks, because those would not come back and the comparison of the whole text would fail.
    const std::string body =
        "SaveLastQueryAsc 1\nSaveEveryLastQueryAsc 0\nLastQueryAscFile ../logs/lq.asc\n"
        "ErrorLogFile ../logs/err.txt\nSearchLogFile ../logs/s.log\nMonitorLogFile ../logs/m.log\n"
        "InterFileBasePath /srv/vornix/data\nInterFileRelPath ../data\nVornixCmdLine ../cgi/nph-vornix.exe\n"
        "TestDirectory ../data/test\nVornixControlFile ../data/vornix.control\n"
        "VornixNodeControlFile ../data/node.control\nVornixJobIdFile ../data/vornix.job\n"
        "GetSeqJobIdFile ../data/getseq.job\nUniqueJobStartNumber -1\nResultsPerlScript ../cgi/r.pl\n"
        "NoResultsScript ../cgi/n.pl\nResultsFullURL http://host/cgi/master_results.pl\n"
        "LogoImageFile ../images/logo.gif\nMassDecimalPlaces 3\nIonsDecimalPlaces 1\nIntensitySigFigs 4\n"
        "EmailUsersEnabled 1\nEmailErrorsEnabled 1\nMailTransport 1\nEmailService smtp.example\n"
        "EmailPassword hush\nEmailProfile My Profile\nsendmailPath /usr/sbin/sendmail\n"
        "EmailFromUser vornix@example.org\nEmailFromTextName \"Vornix Daemon\"\nEmailTimeOutPeriod 0\n"
        "MonitorEmailCheckFreq 60\nMailTempFile /tmp/MXXXXXX\nErrMessageEmailTo admin@example.org\n"
        "MonitorTestTimeout 600\nNTMonitorGroup Administrators\nNTIUserGroup Guests\n"
        "UnixWebUserGroup 33\nForkForUnixApache 1\nSeparateLockMem 1\nFormVersion 2.0\n"
        "MaxSequenceLen 40000\nMaxConcurrentSearches 5\nMaxSearchesPerUser 2\nCentroidWidth 0.2\n"
        "MaxDescriptionLen 120\nMaxNumPeptides 9000\nVmemory 2000000\nReportNumberChoices 5,10,AUTO\n"
        "ReviewColWidths 7,8,8,27,30,100,32,25,6,13,2,4,6,16,7\nproxy_server proxy:3128\n"
        "proxy_username user\nproxy_password pass\nMinPepLenInPepSummary 6\nMaxQueries 20000\n"
        "ShowSubsets 1\nRequireBoldRed 1\nScoreThresholdForAuto 1.5\nErrTolMaxAccessions 3\n"
        "IgnoreIonsScoreBelow 0.5\nMonitorPidFile ../bin/m.pid\nStoreModPermutations 0\n"
        "ProteinsInResultsFile 3\nVornixMessage Back at 5pm: maintenance\nSplitNumberOfQueries 500\n"
        "SplitDataFileSize 5000000\nMoveOldDbToOldDir 0\nRemoveOldIndexFiles 0\nFeatureTableLength 100\n"
        "FeatureTableMinScore 20\nICATLight L\nICATHeavy H\nICATFilter XC\nIgnoreDupeAccessions A,B\n"
        "GetSeqBlastAccession REGEX\nMinPeakIteration 2\nEncryptURL 1\nUnixDirPerm 775\nMudpit 500\n"
        "PrecursorCutOut 300,3000\nAutoSelectCharge 0\nTaxBrowserURL browser\nMinPepLenInSearch 5\n";
    OptionsReader r(body + "end\n");
    // One stored line for each key in the body. A key added to the body has to be counted here
    // too.
    EXPECT_EQ(r.opts().getNumberOfProperties(), 84);
    // -1 is refused as a start number and 0 as a time-out. The object then works with 1 and 120.
    EXPECT_EQ(r.codes(), (std::vector<int>{1542, 1542}));  // UniqueJobStartNumber, EmailTimeOutPeriod
    // The two refused values are saved as they stood in the text, so a save does not alter what
    // the administrator wrote.
    EXPECT_EQ(r.saved(), "Options\n" + body + "end\n");
    const qv_vornixoptions& o = r.opts();
    EXPECT_EQ(o.getUniqueJobStartNumber(), 1);
    EXPECT_EQ(o.getEmailTimeOutPeriod(), 120);
    EXPECT_EQ(o.getEmailFromTextName(), "Vornix Daemon");
    EXPECT_EQ(o.getMaxNumPeptides(), 9000);
    EXPECT_EQ(o.getVornixMessage(), "Back at 5pm: maintenance");
    // The colon survives here because this key takes the whole word up to the next blank.
    // TaxBrowserURL is read as a token that ends at a colon, so its value in this body has none.
    EXPECT_EQ(o.getProxyServer(), "proxy:3128");
    // The digits 775 are read as octal, which gives decimal 509.
    EXPECT_EQ(o.getUnixDirPerm(), 0775);
    EXPECT_DOUBLE_EQ(o.getPrecursorCutOutUpperLimit(), 3000);
    EXPECT_TRUE(o.getGetSeqBlastAccession()->isUseRegex());
    EXPECT_FALSE(o.getAutoSelectCharge());
    EXPECT_EQ(o.getTaxBrowserUrl(), "browser");
}
