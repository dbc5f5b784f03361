// A whole configuration file holding every kind of section: read without a
// warning, written back byte for byte, and changed through the WWW,
// Processor and CRON setters without touching any other line.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "qv_datfile.h"
#include "scratch_tree.h"
#include "error_list.h"

using namespace quelto_varnhal;
using qvtest::errorCodes;

namespace {

// Every section in the order the save writes them, a comment block after each.
const char kWholeConfig[] =
    "# Vornix server configuration\n"
    "\n"
    "Databases\n"
    "## name path type . . mmap blast threads lock ref acc desc refacc tax\n"
    "SwissProt\t../sequence/SwissProt/current/SwissProt_*.fasta\tAA\t0\t0\t1\t1\t2\t0\t1\t2\t3\t4\t0\n"
    "# NCBInr ../sequence/NCBInr/current/NCBInr_*.fasta AA 0 0 1 1 1 0 0 2 2 2\n"
    "contaminants  ../sequence/cont/cont_*.fasta  AA 0 0 0 1 4 0 0 3 3 3 -1\n"
    "end\n"
    "# rules\n"
    "PARSE\n"
    "RULE_2\t\">sp|\\([^|]*\\)\"\n"
    "RULE_3\t\">\\(.*\\)\"\n"
    "RULE_4\t\">[^ ]* \\(.*\\)\"\n"
    "end\n"
    "# web links\n"
    "WWW\n"
    "# database pages\n"
    "SwissProt_SEQ\t\"2\"\t\"www.example.org\"\t\"80\"\t\"/cgi/getseq.pl?db=SwissProt&id=\"\n"
    "SwissProt_REP\t\"3\"\t\"localhost\"\t\"8080\"\t\"/cgi/report.pl\"\n"
    "\n"
    "contaminants_SEQ\t\"-1\"\t\"localhost\"\t\"80\"\t\"\"\n"
    "end\n"
    "# taxonomy\n"
    "TAXONOMY_0\n"
    "Identifier\tSwissProt taxonomy\n"
    "Enabled\t1\n"
    "TaxID 9606\n"
    "end\n"
    "# cluster\n"
    "Cluster\n"
    "Enabled 0\n"
    "IPCTimeout 20\n"
    "end\n"
    "# processors\n"
    "Processor\n"
    "# cpus the searches may use\n"
    "ProcessorSet=0,1,2,3\n"
    "SwissProt=0,1\n"
    "contaminants 2, 3\n"
    "end\n"
    "# options\n"
    "Options\n"
    "MaxQueries 50\n"
    "VornixControlFile ../data/vornix.control\n"
    "end\n"
    "# scheduled jobs\n"
    "CRON\n"
    "CronEnable 1\n"
    "# minute hour day-of-month month day-of-week command\n"
    "0 2 * * 1 ../bin/nightly_update.pl --all\n"
    "15,45\t8-17\t1,15\t*\t*\t../bin/tidy.pl\n"
    "end\n"
    "# the end of the file\n";

// Points the object at the new name first, so it keeps that name afterwards and the original input
// file stays as it was. The failure check is an EXPECT because gtest's ASSERT macros need a
// function that returns void; after a failed save the caller still compares whatever could be
// read.
std::string saveAs(qv_datfile& dat, const char* name) {
    dat.setFileName(name);
    dat.save_file();
    EXPECT_TRUE(dat.isValid()) << dat.getLastErrorString();
    return qvtest::readFile(name);
}

// Blank lines stay as empty strings, and the newline at the end of the text adds no extra element,
// so index i is line i + 1 of the file.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

}  // namespace

class WholeConfigRoundTrip : public qvtest::ScratchTreeTest {};

TEST_F(WholeConfigRoundTrip, EverySectionIsReadAndWrittenBackByteForByte) {
    tree().write("config/vornix.dat", kWholeConfig);
    qv_datfile dat("../config/vornix.dat", 0, nullptr);
    EXPECT_TRUE(dat.isValid());
    EXPECT_TRUE(errorCodes(dat).empty()) << dat.getLastErrorString();

    // SwissProt_SEQ, SwissProt_REP and contaminants_SEQ; the comment and the blank line between
    // them are kept as lines but are not entries.
    EXPECT_EQ(dat.getWWWOptions()->getNumberOfEntries(), 3);
    ASSERT_NE(dat.getWWWOptions()->getRepEntryByName("SwissProt"), nullptr);
    // The SwissProt_SEQ line has port 80, so 8080 shows that the lookup took the report page and
    // not the first line with that name.
    EXPECT_EQ(dat.getWWWOptions()->getRepEntryByName("SwissProt")->getPortNumber(), 8080);
    EXPECT_EQ(dat.getProcessors()->getNumberOfProcessors(), 4);
    ASSERT_EQ(dat.getProcessors()->getNumberOfDatabases(), 2);
    // The line reads "contaminants 2, 3", with a blank instead of "=" and another after the comma.
    // The value is normalised to "2,3", yet the save below must still give the line back as it was
    // typed.
    EXPECT_EQ(dat.getProcessors()->getDatabase(1)->getStringValue(), "2,3");
    EXPECT_TRUE(dat.getCronOptions()->isCronEnabled());
    EXPECT_EQ(dat.getCronOptions()->getNumberOfCronJobs(), 2);
    ASSERT_NE(dat.getTaxonomyRules(0), nullptr);
    // Only SwissProt and contaminants are active lines, so the expected 3 includes a database that
    // is commented out.
    EXPECT_EQ(dat.getDatabases()->getNumberOfDatabases(), 3);

    EXPECT_EQ(saveAs(dat, "../config/out.dat"), kWholeConfig);

    // Reading the saved file and saving it again shows that the output is itself a stable input,
    // not just equal once.
    qv_datfile again("../config/out.dat", 0, nullptr);
    EXPECT_TRUE(errorCodes(again).empty()) << again.getLastErrorString();
    EXPECT_EQ(saveAs(again, "../config/out2.dat"), kWholeConfig);

    // The copy has to carry comments, blank lines and separators as well as the parsed values, or
    // its save would differ.
    qv_datfile copy(dat);
    EXPECT_EQ(saveAs(copy, "../config/copy.dat"), kWholeConfig);
}

TEST_F(WholeConfigRoundTrip, SetterChangesRewriteOnlyTheirOwnLines) {
    tree().write("config/vornix.dat", kWholeConfig);
    qv_datfile dat("../config/vornix.dat", 0, nullptr);
    ASSERT_TRUE(errorCodes(dat).empty()) << dat.getLastErrorString();

    // The key this entry forms, contaminants_SEQ, already has a line in the file, so appending
    // must rewrite that line in place rather than add a second one.
    qv_wwwentry page;
    page.setName("contaminants");
    page.setType(WWW_SEQ);
    page.setParseRule(3);
    page.setHostName("seq.example.org");
    page.setPortNumber(443);
    page.setPath("/seq");
    dat.getWWWOptions()->appendEntry(&page);

    dat.getProcessors()->appendProcessor(7);
    // Appending a database that is already listed replaces its processors: SwissProt goes from 0,1
    // to 6,7, not to 0,1,6,7. Processor 7 was added to the set just above.
    qv_dbprocessors cpus;
    cpus.setName("SwissProt");
    cpus.appendThreadProcessorID(6);
    cpus.appendThreadProcessorID(7);
    dat.getProcessors()->appendDatabase(&cpus);

    dat.getCronOptions()->setCronEnabled(false);
    qv_cronjob job;
    job.setMinute(5, true);
    job.setHour(23, true);
    job.setMonthOfYear(12, true);
    job.setDayOfWeek(0, true);
    job.setCommandStr("../bin/yearly.pl");
    dat.getCronOptions()->appendCronJob(&job);

    const std::vector<std::string> before = linesOf(kWholeConfig);
    const std::vector<std::string> after = linesOf(saveAs(dat, "../config/changed.dat"));
    // This has to be an ASSERT, because the loop below indexes both vectors and relies on exactly
    // one extra line.
    ASSERT_EQ(after.size(), before.size() + 1);  // only the new CRON job adds a line

    const std::vector<std::pair<std::string, std::string>> changes = {
        {"contaminants_SEQ\t\"-1\"\t\"localhost\"\t\"80\"\t\"\"",
         "contaminants_SEQ\t\"3\"\t\"seq.example.org\"\t\"443\"\t\"/seq\""},
        {"ProcessorSet=0,1,2,3", "ProcessorSet=0,1,2,3,7"},
        {"SwissProt=0,1", "SwissProt=6,7"},
        {"CronEnable 1", "CronEnable 0"},
    };
    // i walks the original lines and j the saved ones. They run level until the new job, found
    // just before the "end" that closes CRON, is skipped; from there j stays one ahead.
    size_t j = 0;
    for (size_t i = 0; i < before.size(); ++i, ++j) {
        if (before[i] == "end" && after[j] == "5\t23\t*\t12\t0\t../bin/yearly.pl") ++j;
        std::string expected = before[i];
        // Changes are matched on the full text of the original line, so a line in the table must
        // occur only once in the configuration. A line that is not in the table has to come back
        // identical.
        for (const auto& change : changes) {
            if (change.first == before[i]) expected = change.second;
        }
        EXPECT_EQ(after[j], expected) << "line " << i + 1;
    }

    qv_datfile back("../config/changed.dat", 0, nullptr);
    EXPECT_TRUE(errorCodes(back).empty()) << back.getLastErrorString();
    EXPECT_EQ(back.getWWWOptions()->getSeqEntryByName("contaminants")->getPortNumber(), 443);
    // The four processors of the original set plus the appended 7.
    EXPECT_EQ(back.getProcessors()->getNumberOfProcessors(), 5);
    EXPECT_EQ(back.getProcessors()->getDatabase(0)->getStringValue(), "6,7");
    EXPECT_FALSE(back.getCronOptions()->isCronEnabled());
    // Two jobs from the file plus the new one; the next check reads index 2, so a smaller count
    // must stop the test.
    ASSERT_EQ(back.getCronOptions()->getNumberOfCronJobs(), 3);
    EXPECT_TRUE(back.getCronOptions()->getCronJob(2)->isDayOfWeek(0));
}
