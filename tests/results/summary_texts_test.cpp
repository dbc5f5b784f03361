// Fields of the error-tolerant modification, neutral-loss, variable
// modification and tag texts of a match, as the summary base reads them.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "search_file_fixture.h"
#include "test_summary.h"

namespace {

using qvtest::TestSummary;

// Checks how the summary base turns the texts of a match into numbers, names and readable lines. A
// test puts a text into one of the TestSummary maps under a query and rank, calls the getter that
// reads it, and compares the value and often the error recorded in the results file. The summary
// and the test share that file, so errors left from earlier calls are cleared with newError before
// a call is judged. SetUp gives each test a new file and summary.
class SummaryTextsTest : public qvtest::SummaryFileTest {
protected:
    void SetUp() override {
        qvtest::SummaryFileTest::SetUp();
        // The two delta lines supply the names that digits 1 and 2 of a variable-modification
        // string stand for in the readable texts.
        file = openWithQueries(2, {{"HEADER", {"version=2.1.0", "queries=2"}},
                                   {"MASSES", {"delta1=15.994915,Oxidation (M)", "delta2=0.984016,Deamidated (NQ)"}}});
        summary.reset(new TestSummary(*file));
    }
    void TearDown() override {
        // The summary is built on *file, so it has to go while the file still exists.
        summary.reset();
        file.reset();
        qvtest::SummaryFileTest::TearDown();
    }

    // The code of the error recorded since the last call, 0 for none.
    int newError() {
        // The last error is asked for only when the count is above 0; clearing afterwards lets the
        // next call be judged alone.
        const int code = file->getNumberOfErrors() > 0 ? file->getLastError() : 0;
        file->clearAllErrors();
        return code;
    }

    std::unique_ptr<quelto_varnhal::qv_vornixresfile> file;
    std::unique_ptr<TestSummary> summary;
};

// The text splits at its first two commas and the name keeps any later ones. A number counts only
// when a comma follows it: "0.984" fails for all three fields, while "0.984,17.03" lacks just the
// name. Empty fields and an empty text read as 0 or "" without error.
TEST_F(SummaryTextsTest, ErrorTolerantModificationFields) {
    const struct {
        const char* text;
        double delta;
        int deltaError;
        double neutralLoss;
        int neutralLossError;
        const char* name;
        int nameError;
    } cases[] = {
        {"0.984,0,Deamidated (NQ)", 0.984, 0, 0.0, 0, "Deamidated (NQ)", 0},
        {"-17.03,17.03,Name, with, commas", -17.03, 0, 17.03, 0, "Name, with, commas", 0},
        {"0.984,17.03", 0.984, 0, 17.03, 0, "", 15},
        {"0.984,17.03,", 0.984, 0, 17.03, 0, "", 0},
        {"0.984", 0.0, 15, 0.0, 15, "", 15},
        {",,", 0.0, 0, 0.0, 0, "", 0},
        {"", 0.0, 0, 0.0, 0, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        summary->errTolMods[{1, 2}] = c.text;
        newError();
        EXPECT_DOUBLE_EQ(summary->getErrTolModDelta(1, 2), c.delta);
        EXPECT_EQ(newError(), c.deltaError);
        EXPECT_DOUBLE_EQ(summary->getErrTolModNeutralLoss(1, 2), c.neutralLoss);
        EXPECT_EQ(newError(), c.neutralLossError);
        EXPECT_EQ(summary->getErrTolModName(1, 2), c.name);
        EXPECT_EQ(newError(), c.nameError);
    }
    summary->errTolMods[{1, 2}] = "0.984";
    summary->getErrTolModName(1, 2);
    EXPECT_EQ(file->getLastErrorString(), "Malformed error tolerant value: [0.984] in file");
    // A warning: the file stays valid.
    EXPECT_TRUE(file->isValid());
}

// One trailing comma is accepted, but an empty entry ends the reading: the losses before it are
// kept and the message quotes the unread rest. For "97.98,,80.0" that gives 97.98 and the rest
// ",80.0".
TEST_F(SummaryTextsTest, NeutralLossLists) {
    const struct {
        const char* text;
        std::vector<double> losses;
        const char* errorText;  // nullptr: no error
    } cases[] = {
        {"97.98,80.0", {97.98, 80.0}, nullptr},
        {"97.98", {97.98}, nullptr},
        {"97.98,", {97.98}, nullptr},
        {"1,2,3", {1, 2, 3}, nullptr},
        {"", {}, nullptr},
        {"97.98,,80.0", {97.98}, "Malformed error tolerant value: [,80.0] in file"},
        {",97.98", {}, "Malformed error tolerant value: [,97.98] in file"},
        {"97.98,,", {97.98}, "Malformed error tolerant value: [,] in file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        summary->masterLosses[{2, 1}] = c.text;
        // Master and slave texts sit under different ranks, so a getter that read the wrong map
        // would find no text and return an empty list.
        summary->slaveLosses[{2, 3}] = c.text;
        for (int slave = 0; slave <= 1; ++slave) {
            newError();
            const std::vector<double> losses =
                slave ? summary->getErrTolModSlaveNeutralLoss(2, 3) : summary->getErrTolModMasterNeutralLoss(2, 1);
            EXPECT_EQ(losses, c.losses) << (slave ? "slave" : "master");
            if (c.errorText) {
                EXPECT_EQ(file->getLastError(), 15);
                EXPECT_EQ(file->getLastErrorString(), c.errorText);
            } else {
                EXPECT_EQ(file->getNumberOfErrors(), 0);
            }
        }
    }
}

// An entry is found by the number it begins with, not by its position, and an absent tag gives -1
// without error. A malformed entry passed on the way records error 26 in each call, yet the search
// goes on: "x:1,2:5:6:7" still yields 5, 6 and 7 for tag 2. A tag number too big for an int
// saturates to 2147483647.
TEST_F(SummaryTextsTest, TagFields) {
    const char* const twoTags = "1:3:7:2,2:8:12:1";
    const struct {
        const char* text;
        int tag;
        int start;
        int end;
        int series;
        int error;  // recorded by each of the three calls
    } cases[] = {
        {twoTags, 1, 3, 7, 2, 0},
        {twoTags, 2, 8, 12, 1, 0},
        {twoTags, 3, -1, -1, -1, 0},
        {"1:3:7:2", 2, -1, -1, -1, 0},
        {"", 1, -1, -1, -1, 0},
        {" 1: 3: 7: 2", 1, 3, 7, 2, 0},
        {"-1:-3:-7:-2", -1, -3, -7, -2, 0},
        {"x:1,2:5:6:7", 2, 5, 6, 7, 26},
        {"1:3:7:2,", 5, -1, -1, -1, 26},
        {"99999999999:4:5:6", 2147483647, 4, 5, 6, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " tag " << c.tag);
        summary->tags[{1, 1}] = c.text;
        newError();
        EXPECT_EQ(summary->getTagStart(1, 1, c.tag), c.start);
        EXPECT_EQ(newError(), c.error);
        EXPECT_EQ(summary->getTagEnd(1, 1, c.tag), c.end);
        EXPECT_EQ(newError(), c.error);
        EXPECT_EQ(summary->getTagSeries(1, 1, c.tag), c.series);
        EXPECT_EQ(newError(), c.error);
    }
}

TEST_F(SummaryTextsTest, ShortTagEntryIsMalformedOnlyForTheFieldsItLacks) {
    summary->tags[{1, 1}] = "1:3,2:8:12:1";
    newError();
    // The start is the second field, which "1:3" has; the end is the third, so only the next
    // getter stumbles over that entry on its way to tag 2.
    EXPECT_EQ(summary->getTagStart(1, 1, 2), 8);
    EXPECT_EQ(newError(), 0);
    EXPECT_EQ(summary->getTagEnd(1, 1, 2), 12);
    EXPECT_EQ(file->getLastErrorString(), "Malformed tag match string: [1:3,2:8:12:1] in file");
    EXPECT_TRUE(file->isValid());
}

// Equal characters are counted wherever they stand, and a count above 1 goes in front of the name.
// Digits come first in the order of their delta numbers, then X with the error-tolerant name and
// its signed delta: "01100X0" has two 1s and one X, and 0.984 at two decimals prints as +0.98.
TEST_F(SummaryTextsTest, ReadableVariableModifications) {
    const struct {
        const char* varMods;
        const char* errTol;
        int decimals;
        const char* text;
    } cases[] = {
        {"0000000", "", 2, ""},
        {"", "", 2, ""},
        {"0120000", "", 2, "Oxidation (M); Deamidated (NQ)"},
        {"2100000", "", 2, "Oxidation (M); Deamidated (NQ)"},
        {"01100X0", "0.984,0,Deamidated", 2, "2 Oxidation (M); Deamidated [+0.98]"},
        {"XX", "-17.0266,0,Pyro-glu", 3, "2 Pyro-glu [-17.027]"},
        {"X", "0,0,Nothing", 1, "Nothing [+0.0]"},
        {"1X11", "15.9949,0,Oxidation", 0, "3 Oxidation (M); Oxidation [+16]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.varMods);
        // A new summary for each case keeps the matches of earlier cases out of its table.
        summary.reset(new TestSummary(*file));
        summary->store(qvtest::makeMatch(1, 1, 30.0, c.varMods));
        summary->errTolMods[{1, 1}] = c.errTol;
        EXPECT_EQ(summary->getReadableVarMods(1, 1, c.decimals), c.text);
    }
    // No stored match: nothing to read.
    EXPECT_EQ(summary->getReadableVarMods(2, 1, 2), "");
}

TEST_F(SummaryTextsTest, ReadableModificationsIgnoreTheLocale) {
    // Copied into a string because a later setlocale call may overwrite the buffer it returns.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // German writes a decimal comma, so locale-bound conversion could read "0.984" as 0 or print
    // "+0,98". A failed setlocale changes nothing, so skipping here needs no restore.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    struct restore {
        std::string name;
        // The locale belongs to the whole process; restoring it in a destructor keeps it from
        // reaching later tests however this one ends.
        ~restore() { std::setlocale(LC_ALL, name.c_str()); }
    } restoreLocale{saved};
    summary->store(qvtest::makeMatch(1, 1, 30.0, "1X"));
    summary->errTolMods[{1, 1}] = "0.984,0,Deamidated";
    EXPECT_EQ(summary->getReadableVarMods(1, 1, 2), "Oxidation (M); Deamidated [+0.98]");
    EXPECT_DOUBLE_EQ(summary->getErrTolModDelta(1, 1), 0.984);
}

}  // namespace
