// What a save writes for a section line: a line that no setter changed is
// written back byte for byte (NUL bytes and invalid UTF-8 included), and a
// line that a setter changed is written from the start of the line, so that
// a new read finds what the program set.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "config_values.h"
#include "qv_datfile.h"
#include "qv_parserule.h"
#include "qv_taxonomyrules.h"
#include "qv_wwwentry.h"
#include "scratch_tree.h"

using quelto_varnhal::qv_datfile;
using namespace std::string_literals;

namespace {

// Saves the object under another name and answers the file written.
std::string saveAs(qvtest::ScratchTree& tree, qv_datfile& dat, const char* name) {
    // The object takes a path relative to the working directory and the scratch tree one relative
    // to its own root, so "../config/saved.dat" here and "config/saved.dat" in the read below name
    // the same file.
    dat.setFileName((std::string("../config/") + name).c_str());
    dat.save_file();
    // EXPECT rather than ASSERT, because ASSERT macros return without a value and so do not
    // compile in a function that returns a string. After a failed save the read still runs and the
    // callers' comparisons fail as well.
    EXPECT_TRUE(dat.isValid()) << dat.getLastErrorString();
    return tree.read(std::string("config/") + name);
}

// The newline on both sides makes this a whole-line match: "Enabled 1" is not found inside "
// Enabled 1". The first line of a file has no newline before it, so a caller that may look for
// that line has to put one in front of the text.
bool holdsLine(const std::string& file, const std::string& line) {
    return file.find("\n" + line + "\n") != std::string::npos;
}

// The texts are std::string and not const char*, because a C string would end at the first NUL and
// the bytes under test would be lost.
struct KeptBytesCase {
    const char* name;
    std::string config;
    std::string keptLine;  // written back exactly so
};

// GoogleTest finds this through the namespace of the type, so it has to stay in the same
// namespace. A failing case is then shown by its name and not by its raw bytes.
void PrintTo(const KeptBytesCase& c, std::ostream* os) { *os << c.name; }

// Has to be defined before the table below: objects in one source file are initialised in order of
// definition, and the DatabaseLine row builds its text from this string.
const std::string kDatabaseLine = "SwissProt\t../sequence/sp_*.fasta\tAA\t0\t0\t1\t1\t2\t0\t1\t2\t3\t4\t0";

// Each literal needs the s suffix to keep what follows its NUL. The character after \0 must not be
// an octal digit, or it would become part of the escape. In the invalid UTF-8 row, \xc3 announces
// a continuation byte but "(" follows. No line ends in a blank or CR and each file ends with "end"
// and a newline, since the test compares the saved file with the whole config text.
const KeptBytesCase kKeptBytesCases[] = {
    {"OptionsValue", "Options\nErrMessageEmailTo a\0b@example.org\nMaxQueries 50\nend\n"s,
     "ErrMessageEmailTo a\0b@example.org"s},
    {"OptionsBlanksBeforeNul", "Options\nMaxQueries 50  \0tail\nend\n"s, "MaxQueries 50  \0tail"s},
    {"OptionsName", "Options\nMax\0Queries 50\nend\n"s, "Max\0Queries 50"s},
    {"OptionsIndentedNul", "Options\n  \0 MaxQueries 50\nend\n"s, "  \0 MaxQueries 50"s},
    {"OptionsInvalidUtf8", "Options\nErrMessageEmailTo \xff\xfe\xc3(@example.org\nend\n"s,
     "ErrMessageEmailTo \xff\xfe\xc3(@example.org"s},
    {"ClusterValue", "Cluster\nIPCLogfile ../logs/a\0b.log\nDefaultPort 1234\nend\n"s, "IPCLogfile ../logs/a\0b.log"s},
    {"ClusterComment", "Cluster\n# a \0 comment\nend\n"s, "# a \0 comment"s},
    {"ParseRule", "PARSE\nRULE_2 \">\\(.*\\)\" \0 note\nend\n"s, "RULE_2 \">\\(.*\\)\" \0 note"s},
    {"WWWComment", "WWW\n# host \0 old\nend\n"s, "# host \0 old"s},
    {"ProcessorSet", "Processor\nProcessorSet=0,1\0,7\nend\n"s, "ProcessorSet=0,1\0,7"s},
    {"CronJob", "CRON\nCronEnable 1\n0 2 * * 1 ../bin/nightly.pl \0--all\nend\n"s,
     "0 2 * * 1 ../bin/nightly.pl \0--all"s},
    {"TaxonomyValue", "TAXONOMY_1\nEnabled 1\nTaxID 9606\0 human\nend\n"s, "TaxID 9606\0 human"s},
    {"DatabaseLine", "Databases\n"s + kDatabaseLine + "\t\0note\nend\n"s, kDatabaseLine + "\t\0note"s},
    {"TopLevelComment", "# top \0 comment\nOptions\nMaxQueries 50\nend\n"s, "# top \0 comment"s},
};

}  // namespace

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the one the scratch tree fixture already has.
class UnchangedLinesKeepTheirBytes : public qvtest::ScratchTreeTest,
                                     public ::testing::WithParamInterface<KeptBytesCase> {};

TEST_P(UnchangedLinesKeepTheirBytes, OnSaveAndAgainAfterANewRead) {
    const KeptBytesCase& c = GetParam();
    tree().write("config/vornix.dat", c.config);
    qv_datfile first("../config/vornix.dat", 0, nullptr);
    // Taken before the object is renamed and saved, so the later comparison is with what the read
    // alone gave.
    const std::string values = configvalues::valuesOf(first);

    const std::string saved = saveAs(tree(), first, "saved.dat");
    // The added newline lets the TopLevelComment row match, as its kept line is the first of the
    // file.
    EXPECT_TRUE(holdsLine("\n" + saved, c.keptLine)) << saved;
    EXPECT_EQ(saved, c.config);

    qv_datfile again("../config/saved.dat", 0, nullptr);
    EXPECT_EQ(configvalues::valuesOf(again), values);
    // Saving the object read from the saved file must give the same bytes again, so repeated saves
    // do not drift.
    EXPECT_EQ(saveAs(tree(), again, "saved2.dat"), saved);
}

INSTANTIATE_TEST_SUITE_P(Sections, UnchangedLinesKeepTheirBytes, ::testing::ValuesIn(kKeptBytesCases),
                         [](const ::testing::TestParamInfo<KeptBytesCase>& info) {
                             // GoogleTest takes only letters, digits and underscores here and
                             // needs a different name for each row, which limits what the name
                             // field may hold.
                             return std::string(info.param.name);
                         });

class LineWriteBack : public qvtest::ScratchTreeTest {};

// The value is read from the text before the NUL; the line keeps the rest.
TEST_F(LineWriteBack, ANulInsideAnOptionsValueIsWrittenBackAndReadAsBefore) {
    tree().write("config/vornix.dat", "Options\nErrMessageEmailTo a\0b@example.org\nend\n"s);
    qv_datfile first("../config/vornix.dat", 0, nullptr);
    EXPECT_EQ(first.getVornixOptions()->getErrMessageEmailTo(), "a");

    const std::string saved = saveAs(tree(), first, "saved.dat");
    EXPECT_EQ(saved, "Options\nErrMessageEmailTo a\0b@example.org\nend\n"s);
    qv_datfile again("../config/saved.dat", 0, nullptr);
    EXPECT_EQ(again.getVornixOptions()->getErrMessageEmailTo(), "a");
}

namespace {

// change runs on the object read from config. valueAfterRead is then asked twice, once on that
// object and once on a new one read from the saved file. In the table, droppedLine is the new
// value behind the old indentation, so finding it means that the setter kept the leading blanks.
struct SetterCase {
    const char* name;
    std::string config;
    std::function<void(qv_datfile&)> change;
    std::string writtenLine;    // the changed line as saved
    std::string droppedLine;    // the line as read, gone after the save
    std::string unchangedLine;  // another indented line, kept as read
    std::function<std::string(const qv_datfile&)> valueAfterRead;
    std::string expectedValue;
};

void PrintTo(const SetterCase& c, std::ostream* os) { *os << c.name; }

// Flags, ints and wider integers all widen to long long, so one helper serves the numeric getters;
// a flag comes out as "1" or "0".
std::string asText(long long v) { return std::to_string(v); }

// The changed key is indented in each row and therefore not active when read. That is why
// appendProcessor(2) on "  ProcessorSet=4" gives "ProcessorSet=2" and not "4,2".
// ClusterEnabledSetToZero sets the value the object already has and still expects the line to be
// rewritten. ClusterLoneIndentedKey has neither value nor delimiter after the key, so the setter
// has to supply the blank in "IPCTimeout 33".
const SetterCase kSetterCases[] = {
    {"ClusterEnabled", "Cluster\n  Enabled 7\n  DefaultPort 99\nIPCTimeout 20\nend\n",
     [](qv_datfile& d) { d.getClusterParams()->setEnabled(true); }, "Enabled 1", "  Enabled 1", "  DefaultPort 99",
     [](const qv_datfile& d) { return asText(d.getClusterParams()->isEnabled()); }, "1"},
    {"ClusterEnabledSetToZero", "Cluster\n  Enabled 7\nend\n",
     [](qv_datfile& d) { d.getClusterParams()->setEnabled(false); }, "Enabled 0", "  Enabled 0", "",
     [](const qv_datfile& d) { return asText(d.getClusterParams()->isEnabled()); }, "0"},
    {"ClusterLoneIndentedKey", "Cluster\n\tIPCTimeout\nend\n",
     [](qv_datfile& d) { d.getClusterParams()->setIPCTimeout(33); }, "IPCTimeout 33", "\tIPCTimeout 33", "",
     [](const qv_datfile& d) { return asText(d.getClusterParams()->getIPCTimeout()); }, "33"},
    {"OptionsMaxQueries", "Options\n\tMaxQueries 5000\n  Mudpit 77\nend\n",
     [](qv_datfile& d) { d.getVornixOptions()->setMaxQueries(500); }, "MaxQueries 500", "\tMaxQueries 500",
     "  Mudpit 77", [](const qv_datfile& d) { return asText(d.getVornixOptions()->getMaxQueries()); }, "500"},
    {"OptionsText", "Options\n ErrMessageEmailTo old@example.org\nend\n",
     [](qv_datfile& d) { d.getVornixOptions()->setErrMessageEmailTo("new@example.org"); },
     "ErrMessageEmailTo new@example.org", " ErrMessageEmailTo new@example.org", "",
     [](const qv_datfile& d) { return d.getVornixOptions()->getErrMessageEmailTo(); }, "new@example.org"},
    {"CronEnable", "CRON\n  CronEnable 0\nend\n", [](qv_datfile& d) { d.getCronOptions()->setCronEnabled(true); },
     "CronEnable 1", "  CronEnable 1", "",
     [](const qv_datfile& d) { return asText(d.getCronOptions()->isCronEnabled()); }, "1"},
    {"ProcessorSet", "Processor\n  ProcessorSet=4\nend\n", [](qv_datfile& d) { d.getProcessors()->appendProcessor(2); },
     "ProcessorSet=2", "  ProcessorSet=2", "",
     [](const qv_datfile& d) { return asText(d.getProcessors()->getProcessor(0)); }, "2"},
    {"TaxonomyTaxId", "TAXONOMY_1\nEnabled 1\n\tTaxID 9606\nend\n",
     [](qv_datfile& d) { d.getTaxonomyRules(1)->setDBLevelTaxId(10090); }, "TaxID 10090", "\tTaxID 10090", "",
     [](const qv_datfile& d) { return asText(d.getTaxonomyRules(1)->getDBLevelTaxId()); }, "10090"},
    {"ParseRule", "PARSE\n  RULE_2 \"old\"\nRULE_3 \">\\(.*\\)\"\nend\n",
     [](qv_datfile& d) {
         // The rule is destroyed when this lambda returns, while valueAfterRead asks for its text
         // later, so the test relies on setParseRule keeping its own copy.
         quelto_varnhal::qv_parserule rule;
         rule.setRuleStr(">\\([^ ]*\\)");
         rule.setAvailable(true);
         // Number 2 selects the RULE_2 line. The quotes around the rule in the saved line are
         // added on writing; getRuleStr answers the text without them.
         d.getParseOptions()->setParseRule(2, &rule);
     },
     "RULE_2 \">\\([^ ]*\\)\"", "  RULE_2 \">\\([^ ]*\\)\"", "",
     [](const qv_datfile& d) { return d.getParseOptions()->getParseRule(2)->getRuleStr(); }, ">\\([^ ]*\\)"},
};

}  // namespace

class SetterChangedLines : public qvtest::ScratchTreeTest, public ::testing::WithParamInterface<SetterCase> {};

TEST_P(SetterChangedLines, AreWrittenAtTheStartOfTheLineAndReadBackAsSet) {
    const SetterCase& c = GetParam();
    tree().write("config/vornix.dat", c.config);
    qv_datfile first("../config/vornix.dat", 0, nullptr);
    c.change(first);
    // Stops here if the setter did not change the object, since the saved file would then prove
    // nothing.
    ASSERT_EQ(c.valueAfterRead(first), c.expectedValue);

    const std::string saved = saveAs(tree(), first, "saved.dat");
    EXPECT_TRUE(holdsLine(saved, c.writtenLine)) << saved;
    EXPECT_FALSE(holdsLine(saved, c.droppedLine)) << saved;
    // An empty text means the row has no such line. Without this test holdsLine would search for
    // an empty line, which these configs do not contain, and fail.
    if (!c.unchangedLine.empty()) {
        EXPECT_TRUE(holdsLine(saved, c.unchangedLine)) << saved;
    }

    qv_datfile again("../config/saved.dat", 0, nullptr);
    EXPECT_EQ(c.valueAfterRead(again), c.expectedValue);
    // Compares all the listed values and not just the changed one, so a save that made another
    // indented line active would show up here.
    EXPECT_EQ(configvalues::valuesOf(again), configvalues::valuesOf(first));
}

INSTANTIATE_TEST_SUITE_P(Sections, SetterChangedLines, ::testing::ValuesIn(kSetterCases),
                         [](const ::testing::TestParamInfo<SetterCase>& info) { return std::string(info.param.name); });
