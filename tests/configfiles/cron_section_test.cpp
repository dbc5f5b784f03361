// The CRON section: the field codec, job lines, the switch, the job limit,
// and the lines kept for write-back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qv_cronoptions.h"
#include "qv_datfile.h"
#include "error_list.h"
#include "section_io.h"

using namespace quelto_varnhal;
using qvtest::errorCodes;
using qvtest::readSection;
using qvtest::writeSection;

namespace {

// Checks the CRON section from the single field up to the whole section. The first two tests take
// the field codec in both directions: parseIntoArray fills a table of flags from text such as
// "1-5,10", and getStringIntervals turns flags back into text. The section tests read lines into a
// new configuration and compare the jobs, the reported codes and the lines written back. A line
// that cannot become a job is still kept as text, and copies hold jobs of their own.
std::vector<int> selected(const bool* set, int first, int last) {
    std::vector<int> values;
    for (int v = first; v <= last; ++v) {
        // The flag for value v sits at set[v], not at v - first, so slot 0 is not looked at when a
        // range starts at 1.
        if (set[v]) values.push_back(v);
    }
    return values;
}

// The caller owns the result and wraps it in a unique_ptr. The file name is set because the
// messages compared below quote it.
qv_datfile* newConfig() {
    qv_datfile* df = new qv_datfile();
    df->setFileName("../config/vornix.dat");
    return df;
}

std::vector<int> range(int from, int to) {
    std::vector<int> values;
    for (int v = from; v <= to; ++v) values.push_back(v);
    return values;
}

}  // namespace

TEST(CronFields, ParseIntoArrayTable) {
    struct Case {
        const char* text;
        int first;
        int last;
        // Decides what "*" does: refused with 1558, the whole range, or no value at all.
        STAR_MEANS star;
        int error;  // 0: none
        std::vector<int> values;
    };
    const Case cases[] = {
        {"0,15,30,45", 0, 59, STAR_NOT_ALLOWED, 0, {0, 15, 30, 45}},
        {"1-5,10", 0, 59, STAR_NOT_ALLOWED, 0, {1, 2, 3, 4, 5, 10}},
        {"5-1", 0, 59, STAR_NOT_ALLOWED, 0, {}},
        {"1-", 0, 59, STAR_NOT_ALLOWED, 0, {}},
        {"1-", 1, 31, STAR_MEANS_NONE, 1557, {}},
        {"007", 0, 59, STAR_NOT_ALLOWED, 0, {7}},
        {"59", 0, 59, STAR_NOT_ALLOWED, 0, {59}},
        {"60", 0, 59, STAR_NOT_ALLOWED, 1557, {}},
        {"99999999999999999999999", 0, 59, STAR_NOT_ALLOWED, 1557, {}},
        {"70-80", 0, 59, STAR_NOT_ALLOWED, 1557, {}},
        {"*", 0, 59, STAR_NOT_ALLOWED, 1558, {}},
        {"*", 0, 23, STAR_MEANS_ALL, 0, range(0, 23)},
        {"*/5", 0, 23, STAR_MEANS_ALL, 0, range(0, 23)},
        {"*", 1, 31, STAR_MEANS_NONE, 0, {}},
        {"0", 1, 12, STAR_MEANS_ALL, 1557, {}},
        {"12", 1, 12, STAR_MEANS_ALL, 0, {12}},
        {"1,,2", 0, 59, STAR_NOT_ALLOWED, 1559, {1}},
        {",1", 0, 59, STAR_NOT_ALLOWED, 1559, {}},
        {"-3", 0, 59, STAR_NOT_ALLOWED, 1560, {}},
        {"1--3", 0, 59, STAR_NOT_ALLOWED, 1560, {}},
        {"1;2", 0, 59, STAR_NOT_ALLOWED, 1556, {}},
        {"1/2", 0, 23, STAR_MEANS_ALL, 1556, {}},
        {"mon", 0, 6, STAR_MEANS_NONE, 1556, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::unique_ptr<qv_datfile> df(newConfig());
        // 60 flags are enough for the widest field, minutes 0 to 59. They start cleared, so
        // selected() reports just what this call set.
        bool set[60] = {};
        const char* line = "the whole job line";
        const bool ok = df->parseIntoArray(c.text, set, c.first, c.last, c.star, line);
        EXPECT_EQ(ok, c.error == 0);
        EXPECT_EQ(selected(set, c.first, c.last), c.values);
        if (c.error == 0) {
            EXPECT_TRUE(errorCodes(*df).empty());
        } else {
            EXPECT_EQ(errorCodes(*df), std::vector<int>{c.error});
            EXPECT_NE(df->getLastErrorString().find("of ../config/vornix.dat. Line is: the whole job line"),
                      std::string::npos);
        }
    }
}

// A star is written in just two cases: for a full range where it means all, and for an empty set
// where it means none. Otherwise a full range is spelled out, as "0-59", and an empty set gives
// "". Two neighbours already form an interval: {1, 2} becomes "1-2".
TEST(CronFields, GetStringIntervalsTable) {
    struct Case {
        std::vector<int> values;
        int first;
        int last;
        STAR_MEANS star;
        const char* text;
    };
    const Case cases[] = {
        {range(0, 23), 0, 23, STAR_MEANS_ALL, "*"},
        {{}, 0, 23, STAR_MEANS_ALL, ""},
        {{1, 2, 3, 5}, 1, 31, STAR_MEANS_NONE, "1-3,5"},
        {{}, 0, 6, STAR_MEANS_NONE, "*"},
        {range(0, 6), 0, 6, STAR_MEANS_NONE, "0-6"},
        {range(0, 59), 0, 59, STAR_NOT_ALLOWED, "0-59"},
        {{}, 0, 59, STAR_NOT_ALLOWED, ""},
        {{0, 59}, 0, 59, STAR_NOT_ALLOWED, "0,59"},
        {{1, 2}, 1, 12, STAR_MEANS_ALL, "1-2"},
        {{12}, 1, 12, STAR_MEANS_ALL, "12"},
        {range(1, 12), 1, 12, STAR_MEANS_ALL, "*"},
        {{0, 1, 2, 4, 6, 7, 8}, 0, 23, STAR_MEANS_ALL, "0-2,4,6-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        bool set[60] = {};
        for (int v : c.values) set[v] = true;
        EXPECT_EQ(getStringIntervals(set, c.first, c.last, c.star), c.text);
    }
}

TEST(CronSection, JobLineIsReadAndWrittenBackUnchanged) {
    std::unique_ptr<qv_datfile> df(newConfig());
    const std::string body =
        "CronEnable 1\n"
        "# nightly\n"
        "0 2 * * 1 /usr/local/bin/backup --all  \n"
        "\n"
        "0,30\t8-17\t1,15\t1-6\t*\t  two leading blanks\r\n";
    readSection(*df, &qv_datfile::get_cron_job_list, body + "end\n");
    const qv_cronoptions* cron = df->getCronOptions();
    EXPECT_TRUE(cron->isSectionAvailable());
    EXPECT_TRUE(cron->isCronEnabled());
    EXPECT_TRUE(errorCodes(*df).empty());
    ASSERT_EQ(cron->getNumberOfCronJobs(), 2);

    const qv_cronjob* job = cron->getCronJob(0);
    // The command loses its trailing blanks, though the line kept for saving does not.
    EXPECT_EQ(job->getCommandStr(), "/usr/local/bin/backup --all");
    EXPECT_EQ(job->getStringValue(), "0 2 * * 1 /usr/local/bin/backup --all");
    for (int m = 0; m < 60; ++m) EXPECT_EQ(job->isMinute(m), m == 0);
    for (int h = 0; h < 24; ++h) EXPECT_EQ(job->isHour(h), h == 2);
    // Here "*" selects no day, whereas the "*" for the month selects all twelve. Days and months
    // count from 1.
    for (int d = 1; d < 32; ++d) EXPECT_FALSE(job->isDayOfMonth(d));
    for (int mo = 1; mo < 13; ++mo) EXPECT_TRUE(job->isMonthOfYear(mo));
    for (int w = 0; w < 7; ++w) EXPECT_EQ(job->isDayOfWeek(w), w == 1);

    const qv_cronjob* second = cron->getCronJob(1);
    EXPECT_EQ(second->getCommandStr(), "  two leading blanks");  // after the one TAB
    EXPECT_TRUE(second->isDayOfMonth(15));
    EXPECT_TRUE(second->isHour(17));
    EXPECT_FALSE(second->isDayOfWeek(6));  // "*" selects no day of the week
    EXPECT_FALSE(second->isMonthOfYear(7));

    // Lines are written back with their own tabs and blanks; just the carriage return is lost.
    EXPECT_EQ(writeSection(*df, &qv_datfile::save_cron_job_list),
              "CRON\n"
              "CronEnable 1\n"
              "# nightly\n"
              "0 2 * * 1 /usr/local/bin/backup --all  \n"
              "\n"
              "0,30\t8-17\t1,15\t1-6\t*\t  two leading blanks\n"
              "end\n");
}

TEST(CronSection, SettersRebuildTheJobLine) {
    std::unique_ptr<qv_datfile> df(newConfig());
    readSection(*df, &qv_datfile::get_cron_job_list, "0 2 * * 1 cmd\nend\n");
    ASSERT_EQ(df->getCronOptions()->getNumberOfCronJobs(), 1);
    qv_cronjob* job = df->getCronOptions()->getCronJob(0);
    job->setHour(3, true);
    // After a setter the text is formed anew from the flags with tabs between the fields, so hours
    // 2 and 3 show as "2-3" and the blanks of the read line are gone.
    EXPECT_EQ(job->getStringValue(), "0\t2-3\t*\t*\t1\tcmd");
    job->setDayOfMonth(31, true);
    job->setMonthOfYear(12, false);
    job->setDayOfWeek(1, false);
    EXPECT_EQ(job->getStringValue(), "0\t2-3\t31\t1-11\t*\tcmd");
    job->setMinute(60, true);  // outside the set: nothing changes
    job->setHour(-1, true);
    EXPECT_FALSE(job->isMinute(60));
    EXPECT_FALSE(job->isHour(-1));
    // Without a command there is no job text at all, even with the fields set.
    job->setCommandStr("");
    EXPECT_EQ(job->getStringValue(), "");

    // The stored line changes only through the section.
    EXPECT_EQ(writeSection(*df, &qv_datfile::save_cron_job_list), "CRON\n0 2 * * 1 cmd\nend\n");
}

// A line needs five fields and a command; one that ends early is dropped without a message, while
// a faulty field gives a warning. In both cases no job is made and the line is written back as
// read. The indented "#" does not start a comment: it is parsed as a minute field and fails with
// 1556.
TEST(CronSection, FaultyAndIncompleteLinesMakeNoJobAndAreKept) {
    struct Case {
        const char* line;
        int error;  // 0: dropped without a message
    };
    const Case cases[] = {
        {"0 2 * *", 0},
        {"0 2 * * 1", 0},
        {"0 2 * * 1 ", 0},
        {"* 2 * * 1 cmd", 1558},
        {"60 2 * * 1 cmd", 1557},
        {"0 24 * * 1 cmd", 1557},
        {"0 2 0 * 1 cmd", 1557},
        {"0 2 * 13 1 cmd", 1557},
        {"0 2 * * 7 cmd", 1557},
        {"0 2 * * mon cmd", 1556},
        {"0 2,,3 * * 1 cmd", 1559},
        {"0 -2 * * 1 cmd", 1560},
        // A minute, hour or month set that selects nothing would make a job
        // that never runs: warning 1557, the line is kept.
        {"5-1 2 * * 1 cmd", 1557},
        {"1- 2 * * 1 cmd", 1557},
        {"0 3-2 * * 1 cmd", 1557},
        {"0 2 * 9-3 1 cmd", 1557},
        {"  # indented comment", 1556},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::unique_ptr<qv_datfile> df(newConfig());
        readSection(*df, &qv_datfile::get_cron_job_list, std::string(c.line) + "\nend\n");
        EXPECT_EQ(df->getCronOptions()->getNumberOfCronJobs(), 0);
        if (c.error == 0) {
            EXPECT_TRUE(errorCodes(*df).empty());
        } else {
            EXPECT_EQ(errorCodes(*df), std::vector<int>{c.error});
            // The message quotes the line without trailing blanks, so these are cut from the
            // expected text; the saved line keeps them.
            EXPECT_NE(
                df->getLastErrorString().find(std::string("Line is: ") +
                                              std::string(c.line).erase(std::string(c.line).find_last_not_of(' ') + 1)),
                std::string::npos);
            EXPECT_TRUE(df->isValid());
        }
        EXPECT_EQ(writeSection(*df, &qv_datfile::save_cron_job_list), "CRON\n" + std::string(c.line) + "\nend\n");
    }
    // An empty day-of-month or day-of-week set is a job ("*" stands for none).
    std::unique_ptr<qv_datfile> df(newConfig());
    // 5-1 and 3-1 both select nothing, the same result as "*" in these two fields.
    readSection(*df, &qv_datfile::get_cron_job_list, "0 2 5-1 * 3-1 cmd\nend\n");
    EXPECT_EQ(df->getCronOptions()->getNumberOfCronJobs(), 1);
    EXPECT_TRUE(errorCodes(*df).empty());
}

// Only the number 1 behind a blank or tab switches on, and the last line wins when there are
// several. No form here gives a warning or is taken for a job line.
TEST(CronSection, CronEnableSwitch) {
    struct Case {
        const char* lines;
        bool enabled;
    };
    const Case cases[] = {
        {"CronEnable 1\n", true},
        {"cronenable\t1\n", true},
        {"CronEnable 1 # on\n", true},
        {"CronEnable 2\n", false},
        {"CronEnable\n", false},
        {"CronEnable yes\n", false},
        {"CronEnable=1\n", false},
        {"CronEnable 1\nCronEnable 0\n", false},
        {"CronEnable 0\nCronEnable 1\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        std::unique_ptr<qv_datfile> df(newConfig());
        readSection(*df, &qv_datfile::get_cron_job_list, std::string(c.lines) + "END\n");
        EXPECT_EQ(df->getCronOptions()->isCronEnabled(), c.enabled);
        EXPECT_TRUE(errorCodes(*df).empty());
        EXPECT_EQ(df->getCronOptions()->getNumberOfCronJobs(), 0);
    }
}

TEST(CronSection, The257thJobIsRefusedAndItsLineKept) {
    std::string body;
    // i % 60 keeps the minute valid, so the limit is the sole reason for refusing a line: job60
    // has minute 0 again.
    for (int i = 0; i < 258; ++i) body += std::to_string(i % 60) + " 1 * * * job" + std::to_string(i) + "\n";
    std::unique_ptr<qv_datfile> df(newConfig());
    readSection(*df, &qv_datfile::get_cron_job_list, body + "end\n");
    const qv_cronoptions* cron = df->getCronOptions();
    ASSERT_EQ(cron->getNumberOfCronJobs(), 256);
    EXPECT_EQ(cron->getCronJob(255)->getCommandStr(), "job255");
    ASSERT_EQ(errorCodes(*df), (std::vector<int>{1545, 1545}));
    EXPECT_EQ(df->getLastErrorString(),
              "Too many cron jobs in the configuration file ../config/vornix.dat. The limit is 256");
    EXPECT_EQ(writeSection(*df, &qv_datfile::save_cron_job_list), "CRON\n" + body + "end\n");

    // A second CRON section counts against the same limit.
    readSection(*df, &qv_datfile::get_cron_job_list, "0 1 * * * more\nend\n");
    // cron was fetched before this read and still shows the current list, so it is used without
    // being fetched again.
    EXPECT_EQ(cron->getNumberOfCronJobs(), 256);
    EXPECT_EQ(df->getErrorHandler()->getErrorRepeats(-1), 1);
}

// The command has 5010 characters. Were its line read in pieces, the remainder would be parsed as
// a line of its own; finding "after" as the second of two jobs shows that the next line starts
// where it should.
TEST(CronSection, LongLinesAreReadWhole) {
    const std::string command = "/bin/echo " + std::string(5000, 'x');
    std::unique_ptr<qv_datfile> df(newConfig());
    readSection(*df, &qv_datfile::get_cron_job_list, "0 1 * * * " + command + "\n0 2 * * * after\nend\n");
    const qv_cronoptions* cron = df->getCronOptions();
    ASSERT_EQ(cron->getNumberOfCronJobs(), 2);
    EXPECT_EQ(cron->getCronJob(0)->getCommandStr(), command);
    EXPECT_EQ(cron->getCronJob(1)->getCommandStr(), "after");
}

TEST(CronSection, SectionSettersKeepTheLinesInStep) {
    std::unique_ptr<qv_datfile> df(newConfig());
    readSection(*df, &qv_datfile::get_cron_job_list, "# jobs\nCronEnable\t0\n0 2 * * 1 one\n30 4 1 * * two\nend\n");
    qv_cronoptions* cron = df->getCronOptions();
    // The value changes inside its line, so the tab after the key stays.
    cron->setCronEnabled(true);
    EXPECT_EQ(writeSection(*df, &qv_datfile::save_cron_job_list),
              "CRON\n# jobs\nCronEnable\t1\n0 2 * * 1 one\n30 4 1 * * two\nend\n");

    // A new job has no flag set, so a minute, an hour and a month have to be chosen. The days stay
    // empty here and are written as "*".
    qv_cronjob job;
    job.setMinute(15, true);
    job.setHour(6, true);
    job.setMonthOfYear(1, true);
    job.setCommandStr("three");
    cron->appendCronJob(&job);
    EXPECT_EQ(cron->getNumberOfCronJobs(), 3);
    EXPECT_EQ(writeSection(*df, &qv_datfile::save_cron_job_list),
              "CRON\n# jobs\nCronEnable\t1\n0 2 * * 1 one\n30 4 1 * * two\n15\t6\t*\t1\t*\tthree\nend\n");

    // Comments go together with the jobs, and the remaining switch line is written anew, with a
    // blank where the tab was.
    cron->clearCronJobs();
    EXPECT_EQ(cron->getNumberOfCronJobs(), 0);
    EXPECT_EQ(writeSection(*df, &qv_datfile::save_cron_job_list), "CRON\nCronEnable 1\nend\n");

    qv_cronoptions fresh;
    fresh.setCronEnabled(false);
    EXPECT_EQ(fresh.getPropertyName(0) + fresh.getDelimiterByNumber(0) + fresh.getPropValStringByNumber(0),
              "CronEnable 0");
}

TEST(CronSection, CopiesOwnTheirJobs) {
    qv_cronoptions a;
    a.setSectionAvailable(true);
    a.setCronEnabled(true);
    qv_cronjob job;
    job.setMinute(1, true);
    job.setHour(1, true);
    job.setMonthOfYear(1, true);
    job.setCommandStr("x");
    a.appendCronJob(&job);

    qv_cronoptions b(a);
    qv_cronoptions c;
    c.appendCronJob(&job);
    c.appendCronJob(&job);
    // The two jobs c already holds have to give way to the single one of a.
    c = a;
    // Self-assignment must not release the jobs before copying them.
    c = c;
    // Emptying a afterwards shows whether b and c still depend on its jobs.
    a.clearCronJobs();
    a.defaultValues();
    for (const qv_cronoptions* copy : {&b, &c}) {
        EXPECT_TRUE(copy->isSectionAvailable());
        EXPECT_TRUE(copy->isCronEnabled());
        ASSERT_EQ(copy->getNumberOfCronJobs(), 1);
        EXPECT_EQ(copy->getCronJob(0)->getStringValue(), "1\t1\t*\t1\t*\tx");
        EXPECT_EQ(copy->getNumberOfProperties(), 2);
    }
    qv_cronjob copied(*b.getCronJob(0));
    EXPECT_TRUE(copied.isMinute(1));
    EXPECT_EQ(copied.getCommandStr(), "x");
}
