// Input queries: the values of a query section, its peak lists, terms and
// tolerance, and the repeat-search text built from them.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "qv_inputquery.h"
#include "search_file_fixture.h"

using quelto_varnhal::qv_inputquery;
using quelto_varnhal::qv_vornixresfile;
using qvtest::ResultsSection;

namespace {

// Checks how the values of one query section are read and how the repeat-search text is built from
// them. The fixture writes a small results file from named sections, and a qv_inputquery is built
// on that open file with a 1-based query number. Its getters give the title, charge, peaks, terms
// and tolerance, with empty or zero values where nothing is stored. The repeat-search text is
// asked of the file object instead, which joins values of the SUMMARY section with those of the
// query section and records an error for a query number out of range.
class InputQueryTest : public qvtest::SearchFileTest {};

TEST_F(InputQueryTest, QuerySectionValuesAreRead) {
    // The keys are written in mixed case on purpose (Ions1, ions3, Seq20), as a key is found
    // whatever its letters' case.
    auto file = open({ResultsSection{"HEADER", {"queries=1"}},
                      ResultsSection{"QUERY1",
                                     {"title=abc%2Fdef", "charge=2+", "mass_min=100.25", "mass_max=1500.5",
                                      "num_vals=5", "num_used=3", "Ions1=100.5:2000,200.25:10,300", "Ions2=,,50:1,,",
                                      "ions3=7:0.5", "int_min=0.5", "int_max=2000", "seq1=b-PEP", "Seq20=y-TIDE",
                                      "Seq21=not read", "Comp2=C[2]", "Tag1=t:1,2,3", "PepTol=2,Da"}}});
    ASSERT_TRUE(file->isValid()) << file->getLastErrorString();
    const qv_inputquery q(*file, 1);

    // The raw title keeps its escapes; the repeat-search text prints this stored form, not the
    // decoded one.
    EXPECT_EQ(q.getRawTitle(), "abc%2Fdef");
    EXPECT_EQ(q.getTitle(), "abc/def");
    EXPECT_EQ(q.getCharge(), "2+");
    EXPECT_DOUBLE_EQ(q.getMassMin(), 100.25);
    EXPECT_DOUBLE_EQ(q.getMassMax(), 1500.5);
    EXPECT_EQ(q.getNumVals(), 5);
    EXPECT_EQ(q.getNumUsed(), 3);
    EXPECT_DOUBLE_EQ(q.getIntMin(), 0.5);
    EXPECT_DOUBLE_EQ(q.getIntMax(), 2000.0);
    EXPECT_DOUBLE_EQ(q.getPepTol(), 2.0);
    EXPECT_EQ(q.getPepTolUnits(), "Da");

    EXPECT_EQ(q.getSeq(1), "b-PEP");
    EXPECT_EQ(q.getSeq(20), "y-TIDE");
    EXPECT_EQ(q.getComp(2), "C[2]");
    EXPECT_EQ(q.getTag(1), "t:1,2,3");
    // Terms are numbered 1 to 20. Seq21 stands in the section and still reads as empty, just like
    // an absent term or an index of 0 or -1.
    for (int i : {0, 2, 21, -1}) {
        EXPECT_EQ(q.getSeq(i), "") << i;
        EXPECT_EQ(q.getTag(i), "") << i;
    }
    EXPECT_EQ(q.getComp(1), "");

    // Peaks: items without ':' and empty items add nothing; the order stays.
    struct Peak {
        int list;
        // Peaks are counted from 1; index 0, an index past the end and an unknown list all give 0
        // for mass and intensity.
        int j;
        double mass;
        double intensity;
    } peaks[] = {
        {1, 1, 100.5, 2000}, {1, 2, 200.25, 10}, {1, 3, 0, 0}, {1, 0, 0, 0}, {2, 1, 50, 1},
        {2, 2, 0, 0},        {3, 1, 7, 0.5},     {4, 1, 0, 0}, {0, 1, 0, 0},
    };
    for (const Peak& p : peaks) {
        SCOPED_TRACE(std::to_string(p.list) + "/" + std::to_string(p.j));
        EXPECT_DOUBLE_EQ(q.getPeakMass(p.list, p.j), p.mass);
        EXPECT_DOUBLE_EQ(q.getPeakIntensity(p.list, p.j), p.intensity);
    }
    // List 1 has three items, but 300 has no colon, so two peaks remain. The num_vals value of 5
    // does not set the count.
    EXPECT_EQ(q.getNumberOfPeaks(1), 2);
    EXPECT_EQ(q.getNumberOfPeaks(2), 1);
    EXPECT_EQ(q.getNumberOfPeaks(3), 1);
    EXPECT_EQ(q.getNumberOfPeaks(4), 0);
    EXPECT_EQ(q.getNumberOfPeaks(0), 0);
    EXPECT_EQ(q.getPeakList(1), (qv_inputquery::peakList{{100.5, 2000.0}, {200.25, 10.0}}));
    EXPECT_TRUE(q.getPeakList(4).empty());
    // The total runs over all three lists: 2000 + 10 + 1 + 0.5 = 2011.5.
    EXPECT_DOUBLE_EQ(q.getTotalIonsIntensity(), 2011.5);
    EXPECT_EQ(file->getNumberOfErrors(), 0);
}

TEST_F(InputQueryTest, PeakListsAreReadOnlyWhenTheQueryHasPeakValues) {
    // Query 1 has num_vals=0 and query 2 has no num_vals line. Both count as having no peak
    // values, so even the raw text of Ions1 stays empty.
    auto file =
        open({ResultsSection{"HEADER", {"queries=2"}}, ResultsSection{"QUERY1", {"num_vals=0", "Ions1=100:1,200:2"}},
              ResultsSection{"QUERY2", {"Ions1=100:1,200:2"}}});
    for (int query : {1, 2}) {
        const qv_inputquery q(*file, query);
        EXPECT_EQ(q.getNumberOfPeaks(1), 0) << query;
        EXPECT_EQ(q.getIonsText(1), "") << query;
        EXPECT_EQ(q.getTotalIonsIntensity(), 0.0) << query;
    }
}

TEST_F(InputQueryTest, QueryOutsideTheFileGivesEmptyValuesAndRecordsNothing) {
    auto file = open({ResultsSection{"HEADER", {"queries=1"}},
                      ResultsSection{"QUERY1", {"title=one", "charge=1+", "num_vals=1", "Ions1=1:1"}}});
    // With one query in the file, 2 is the first number past the end.
    for (int query : {0, 2, -5}) {
        const qv_inputquery q(*file, query);
        EXPECT_EQ(q.getTitle(), "") << query;
        EXPECT_EQ(q.getCharge(), "") << query;
        EXPECT_EQ(q.getNumVals(), 0) << query;
        EXPECT_EQ(q.getNumberOfPeaks(1), 0) << query;
        EXPECT_EQ(q.getPepTolString(), "") << query;
    }
    // Building a query object out of range is silent, whereas getRepeatSearchString records an
    // error for the same numbers.
    EXPECT_EQ(file->getNumberOfErrors(), 0);
    EXPECT_TRUE(file->isValid());
}

// A percent sign is decoded only when two characters follow it, so 5%4 stays as it is. In %4g the
// g counts 0, which gives 0x40, the character @.
TEST(InputQueryTitleTest, EscapesAreDecoded) {
    struct Case {
        std::string stored;
        // A std::string rather than a C string, because one expected value holds a zero byte in
        // its middle and would be cut there.
        std::string decoded;
    } cases[] = {
        {"abc%2Fdef%2fx%41", "abc/def/xA"},
        {"100%", "100%"},
        {"5%4", "5%4"},
        {"%", "%"},
        {"%2541", "%41"},                   // the scan goes on behind the new character
        {"a%zzb", std::string("a\0b", 3)},  // non-hex digits count 0
        {"%4g", "@"},
        {"%20%20", "  "},
        {"plain", "plain"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(qv_inputquery::decodeTitle(c.stored), c.decoded) << c.stored;
}

TEST_F(InputQueryTest, ToleranceTextDropsTrailingZeros) {
    struct Case {
        const char* value;  // null: no PepTol line
        double tolerance;
        const char* units;
        // The decimal point stays when all zeros behind it go, so 2.0 prints as 2. with its point.
        // A tolerance of 0 gives no text at all, even when units are present.
        const char* text;
    } cases[] = {
        {"2,Da", 2.0, "Da", "peptol(2.,Da)"},
        {"0.5", 0.5, "", "peptol(0.5,)"},
        {" \t1.25, ppm", 1.25, "ppm", "peptol(1.25,ppm)"},
        {"0,Da", 0.0, "Da", ""},
        {"x,Da", 0.0, "Da", ""},
        {"", 0.0, "", ""},
        {nullptr, 0.0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(missing)");
        std::vector<std::string> lines = {"charge=1+"};
        // An empty value still writes a line "PepTol=", which is a different input from the null
        // case without the line; both read as 0 with no units.
        if (c.value) lines.push_back(std::string("PepTol=") + c.value);
        auto file = open({ResultsSection{"HEADER", {"queries=1"}}, ResultsSection{"QUERY1", lines}});
        const qv_inputquery q(*file, 1);
        EXPECT_DOUBLE_EQ(q.getPepTol(), c.tolerance);
        EXPECT_EQ(q.getPepTolUnits(), c.units);
        EXPECT_EQ(q.getPepTolString(), c.text);
    }
}

// The German locale uses a decimal comma, so locale-bound parsing would stop at the point and read
// 100.5 as 100, and printing could give 0,5.
TEST_F(InputQueryTest, NumbersDoNotDependOnTheProcessLocale) {
    if (setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    auto file = open({ResultsSection{"HEADER", {"queries=1"}},
                      ResultsSection{"QUERY1", {"num_vals=2", "Ions1=100.5:20.25,7.5:1.5", "PepTol=0.5,Da"}}});
    const qv_inputquery q(*file, 1);
    EXPECT_DOUBLE_EQ(q.getPeakMass(1, 1), 100.5);
    EXPECT_DOUBLE_EQ(q.getPeakIntensity(1, 1), 20.25);
    EXPECT_DOUBLE_EQ(q.getTotalIonsIntensity(), 21.75);
    EXPECT_EQ(q.getPepTolString(), "peptol(0.5,Da)");
    // The locale belongs to the whole process, so later tests would inherit it. A failed EXPECT
    // does not leave the test, so this line is still reached.
    setlocale(LC_ALL, "C");
}

TEST_F(InputQueryTest, RepeatSearchTextListsTheQueryItemsInOrder) {
    auto file = open({ResultsSection{"HEADER", {"queries=6"}},
                      ResultsSection{"SUMMARY",
                                     {"qmass1=1000.5", "qexp1=501.26,2+", "qmass2=2000.1", "qexp2=1001.06,2+",
                                      "qintensity2=12345", "qmass3=300", "qexp3=301.0,1+", "qmass4=400",
                                      "qexp4=401.0,1+", "qmass5=500", "qexp5=501,1+", "qmass6=600", "qexp6=601,Mr"}},
                      // Mass, observed value and a peak list only.
                      ResultsSection{"QUERY1", {"num_vals=2", "Ions1=100:1,200:2"}},
                      // Every item; no peak list, but a charge.
                      ResultsSection{"QUERY2",
                                     {"title=my%20title", "charge=2+", "PepTol=1.5,Da", "seq1=b-PEP", "comp1=C[2]",
                                      "tag1=t:1,YXT", "seq2=y-IDE", "tag2=e:2,ALK", "tag3=notag"}},
                      // Nothing beyond mass and observed value.
                      ResultsSection{"QUERY3", {"num_vals=0"}},
                      // A title that decodes to nothing is left out.
                      ResultsSection{"QUERY4", {"title=", "charge=3+"}},
                      // Peak texts of a query without peak values are not read.
                      ResultsSection{"QUERY5", {"num_vals=0", "Ions1=1:1"}},
                      ResultsSection{"QUERY6", {"num_vals=1", "Ions2=100:1", "title=x"}}});
    ASSERT_TRUE(file->isValid()) << file->getLastErrorString();
    struct Case {
        int q;
        // Blanks are part of the expected text, including the one that ends a text with nothing
        // after from().
        const char* text;
    } cases[] = {
        {1, "1000.5 from(501.26,2+)  query(1)"},
        {2,
         "2000.1 from(1001.06,2+)  intensity(12345)  title(my%20title)  peptol(1.5,Da)"
         " seq(b-PEP) comp(C[2]) tag(YXT) seq(y-IDE) etag(ALK) tag() query(2)"},
        {3, "300 from(301.0,1+) "},
        {4, "400 from(401.0,1+)  query(4)"},
        {5, "500 from(501,1+) "},
        {6, "600 from(601,Mr)  title(x)  query(6)"},
    };
    // The closing query(n) appears when the query has a charge or a peak list: query 4 has only a
    // charge, query 6 only Ions2, and queries 3 and 5 have neither. Terms go by number, so seq,
    // comp and tag 1 come before seq 2. A tag starting with t gives tag(), one with e gives
    // etag().
    for (const Case& c : cases) EXPECT_EQ(file->getRepeatSearchString(c.q), c.text) << c.q;
    EXPECT_EQ(file->getNumberOfErrors(), 0);
    EXPECT_TRUE(file->isValid());
}

// The first line of a key counts, whatever the case of its letters, in a
// short query section and in a long one (which the reader indexes); keys
// beyond the twentieth term, or longer than any the text uses, are not read.
TEST_F(InputQueryTest, RepeatSearchTextTakesTheFirstLineOfEachKey) {
    // The charge is empty, so query(n) rests on IONS3=5:5 alone; if the later empty ions3= won, it
    // would vanish.
    const std::vector<std::string> items = {
        "SEQ1=first", "seq1=second", "Tag20=t:9,END", "Comp21=C[9]", "Seq1x=no", "title=t1",
        "TITLE=t2",   "charge=",     "num_vals=1",    "IONS3=5:5",   "ions3=",   "pepTOL=0.25,mmu"};
    std::vector<std::string> longSection = items;
    // Thirty filler lines bring the section to 42 without adding a key that the text uses.
    for (int i = 0; i < 30; ++i) longSection.push_back("mass_" + std::to_string(i) + "=1");
    auto file = open({ResultsSection{"HEADER", {"queries=2"}},
                      ResultsSection{"SUMMARY", {"qmass1=10", "qexp1=11,1+", "qmass2=20", "qexp2=21,1+"}},
                      ResultsSection{"QUERY1", items}, ResultsSection{"QUERY2", longSection}});
    ASSERT_TRUE(file->isValid()) << file->getLastErrorString();
    EXPECT_EQ(file->getRepeatSearchString(1),
              "10 from(11,1+)  title(t1)  peptol(0.25,mmu) seq(first) tag(END) query(1)");
    // Apart from mass, observed value and query number, this equals the text of the short section,
    // so both ways of finding keys agree.
    EXPECT_EQ(file->getRepeatSearchString(2),
              "20 from(21,1+)  title(t1)  peptol(0.25,mmu) seq(first) tag(END) query(2)");
}

// Numbers just below and just above the valid range give an empty text and an error naming the
// request and the query count.
TEST_F(InputQueryTest, RepeatSearchTextOfAQueryOutOfRangeRecordsAnError) {
    auto file = open({ResultsSection{"HEADER", {"queries=1"}}, ResultsSection{"SUMMARY", {"qmass1=1", "qexp1=2,1+"}},
                      ResultsSection{"QUERY1", {}}});
    ASSERT_TRUE(file->isValid());
    struct Case {
        int q;
        const char* text;
    } cases[] = {
        {0, "Query out of range. In function getRepeatSearchString. Request query 0, num queries: 1"},
        {2, "Query out of range. In function getRepeatSearchString. Request query 2, num queries: 1"},
    };
    for (const Case& c : cases) {
        // Without clearing, the error left by the first case would already make isValid() false in
        // the second, and that check would prove nothing.
        file->clearAllErrors();
        EXPECT_EQ(file->getRepeatSearchString(c.q), "");
        EXPECT_EQ(file->getLastError(), 4);
        EXPECT_EQ(file->getLastErrorString(), c.text);
        EXPECT_FALSE(file->isValid());
    }
}

}  // namespace
