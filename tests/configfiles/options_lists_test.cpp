// The list-valued keys of the Options section and the GetSeqBlastAccession
// record: reading rules, warnings, and the text forms the setters write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qv_blastaccession.h"
#include "qv_datfile.h"
#include "qv_vornixoptions.h"
#include "error_list.h"
#include "section_io.h"

using namespace quelto_varnhal;

namespace {

// The reader starts after the "Options" header, so body holds only the lines of the section,
// without a final newline: the constructor adds that and the closing "end". An empty body
// therefore still gives one blank line. The writer adds both header and "end", which is why the
// expected texts below contain them.
struct Read {
    qv_datfile dat;
    explicit Read(const std::string& body) {
        // Set before the read because a warning quotes the file name.
        dat.setFileName("vornix.dat");
        qvtest::readSection(dat, &qv_datfile::get_options, body + "\nend\n");
    }
    qv_vornixoptions& opts() { return *dat.getVornixOptions(); }
    std::vector<int> codes() const { return qvtest::errorCodes(dat); }
    std::string saved() { return qvtest::writeSection(dat, &qv_datfile::save_options); }
};

std::vector<int> choices(qv_vornixoptions& o) {
    std::vector<int> list;
    for (int i = 0; i < o.getNumberOfReportNumberChoices(); ++i) list.push_back(o.getReportNumberChoice(i));
    return list;
}

// Goes over the columns by number, so the result can be compared with kDefaultWidths only as long
// as NUMBER_OF_REVIEW_COLS matches the 15 entries there.
std::vector<int> widths(qv_vornixoptions& o) {
    std::vector<int> list;
    for (int c = 0; c < NUMBER_OF_REVIEW_COLS; ++c) list.push_back(o.getReviewColWidth(static_cast<QV_REVIEW_COL>(c)));
    return list;
}

std::vector<std::string> accessions(qv_vornixoptions& o) {
    std::vector<std::string> list;
    for (int i = 0; i < o.getNumberOfIgnoreDupeAccessions(); ++i) {
        list.push_back(o.getIgnoreDupeAccession(static_cast<unsigned>(i)));
    }
    return list;
}

// In column order. The tests copy this list and change single entries, because a column that a
// line does not set keeps its default.
const std::vector<int> kDefaultWidths = {7, 8, 8, 27, 30, 100, 32, 25, 6, 13, 2, 4, 6, 16, 7};

}  // namespace

TEST(OptionsLists, ReportNumberChoices) {
    // AUTO and automatic both read as -1. A word that is no number ends the list, so "10 word 20"
    // gives only 10 and a warning. A 0 is replaced by 10 with a warning, hence 10, 10 for "0 10",
    // while -5 is taken as it is. Digits followed by letters count as the number, and a second
    // line adds to the first.
    struct Case {
        const char* line;
        std::vector<int> list;
        bool warned;
    } cases[] = {
        {"ReportNumberChoices 10, 20,50,AUTO", {10, 20, 50, -1}, false},
        {"ReportNumberChoices:automatic 5", {-1, 5}, false},
        {"ReportNumberChoices 10 word 20", {10}, true},
        {"ReportNumberChoices 0 10", {10, 10}, true},
        {"ReportNumberChoices 0 -5", {10, -5}, true},
        {"ReportNumberChoices", {}, true},
        {"ReportNumberChoices 12abc, 3", {12, 3}, false},
        {"ReportNumberChoices 10,", {10}, false},
        {"ReportNumberChoices 10\nReportNumberChoices 20", {10, 20}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Read r(c.line);
        EXPECT_EQ(choices(r.opts()), c.list);
        EXPECT_EQ(r.codes(), c.warned ? std::vector<int>{1542} : std::vector<int>{});
        // Corrections stay in memory: "0 10" is held as 10, 10 but saved as "0 10". In the last
        // row c.line contains a newline, so this covers both of its lines.
        EXPECT_EQ(r.saved(), std::string("Options\n") + c.line + "\nend\n");
    }
}

TEST(OptionsLists, ReportNumberChoicesTextForm) {
    // A section without the key, so the first append has to create the line, after the comment,
    // and the following ones extend it.
    Read r("# top");
    for (int v : {10, 20, 50, -1}) r.opts().appendReportNumberChoice(v);
    EXPECT_EQ(r.saved(), "Options\n# top\nReportNumberChoices 10,20,50,Auto\nend\n");
    // Clearing removes the line itself and does not leave a key without values, which would give a
    // warning on the next read.
    r.opts().clearReportNumberChoices();
    EXPECT_EQ(r.opts().getNumberOfReportNumberChoices(), 0);
    EXPECT_EQ(r.saved(), "Options\n# top\nend\n");
    // An index past the end answers 0, also for an empty list.
    EXPECT_EQ(r.opts().getReportNumberChoice(7), 0);
}

TEST(OptionsLists, ReviewColWidths) {
    std::vector<int> firstTwo = kDefaultWidths;
    firstTwo[0] = 10;
    firstTwo[1] = 20;
    // Positions count even for rejected values. In "1,500,9" both 1 and 500 are refused, columns 0
    // and 1 keep 7 and 8, and the 9 still goes to column 2. The two refusals give one warning for
    // the line.
    std::vector<int> badFirst = kDefaultWidths;
    badFirst[2] = 9;
    // The matching row has 16 values for 15 columns; the surplus 999 is ignored without a warning
    // although it would be out of range.
    std::vector<int> all(15, 50);
    struct Case {
        std::string line;
        std::vector<int> widths;
        bool warned;
    } cases[] = {
        {"ReviewColWidths 10 20", firstTwo, false},
        {"ReviewColWidths 1,500,9", badFirst, true},
        {"ReviewColWidths", kDefaultWidths, false},
        {"ReviewColWidths 50,50,50,50,50,50,50,50,50,50,50,50,50,50,50,999", all, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Read r(c.line);
        EXPECT_EQ(widths(r.opts()), c.widths);
        EXPECT_EQ(r.codes(), c.warned ? std::vector<int>{1542} : std::vector<int>{});
        if (c.warned) {
            EXPECT_EQ(r.dat.getErrorHandler()->getErrorString(1),
                      "Error in line in Options section of the configuration file vornix.dat: " + c.line);
        }
    }
    // A later line starts again from the defaults.
    Read twice("ReviewColWidths 10 20\nReviewColWidths 30");
    // Column 1 is back at 8 and not at the 20 of the first line. This differs from
    // ReportNumberChoices, where the lines add up.
    std::vector<int> second = kDefaultWidths;
    second[0] = 30;
    EXPECT_EQ(widths(twice.opts()), second);
}

TEST(OptionsLists, ReviewColWidthSetter) {
    Read r("");
    // Columns 15 and -1 lie just outside the range 0 to 14. Both calls must change nothing and
    // create no line, which the empty property text below shows.
    r.opts().setReviewColWidth(static_cast<QV_REVIEW_COL>(15), 40);
    r.opts().setReviewColWidth(static_cast<QV_REVIEW_COL>(-1), 40);
    EXPECT_EQ(r.opts().getPropValStringByName("ReviewColWidths"), "");
    EXPECT_EQ(r.opts().getReviewColWidth(static_cast<QV_REVIEW_COL>(15)), 0);
    r.opts().setReviewColWidth(REVIEW_COL_0, 1);
    EXPECT_EQ(r.opts().getReviewColWidth(REVIEW_COL_0), 1);
    // Setting one column writes all 15, because a line lists the widths by position. The setter
    // takes the 1 as given, although a 1 read from a file is refused.
    EXPECT_EQ(r.opts().getPropValStringByName("ReviewColWidths"), "1,8,8,27,30,100,32,25,6,13,2,4,6,16,7");
}

TEST(OptionsLists, IgnoreDupeAccessions) {
    // Commas and blanks both separate, empty entries are dropped and duplicates are kept. The key
    // without a value gives an empty list, so it also removes the built-in entry that a new object
    // has.
    struct Case {
        const char* line;
        std::vector<std::string> list;
    } cases[] = {
        {"IgnoreDupeAccessions", {}},
        {"IgnoreDupeAccessions A,,B C", {"A", "B", "C"}},
        {"IgnoreDupeAccessions: X X ,", {"X", "X"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Read r(c.line);
        EXPECT_EQ(accessions(r.opts()), c.list);
        EXPECT_TRUE(r.codes().empty());
    }
    qv_vornixoptions o;
    // A new object already holds EST_others, and the lookup respects case.
    EXPECT_TRUE(o.isInIgnoreDupeAccessionList("EST_others"));
    EXPECT_FALSE(o.isInIgnoreDupeAccessionList("est_others"));
    EXPECT_EQ(o.getIgnoreDupeAccession(1), "");
    // Appending does not look for duplicates, and the line is written from the whole list, so the
    // built-in entry appears in it beside the one added here.
    o.appendIgnoreDupeAccession("EST_others");
    o.appendIgnoreDupeAccession("REV_");
    EXPECT_EQ(o.getPropValStringByName("IgnoreDupeAccessions"), "EST_others,EST_others,REV_");
    o.clearIgnoreDupeAccessions();
    EXPECT_EQ(o.getNumberOfIgnoreDupeAccessions(), 0);
    EXPECT_EQ(o.getNumberOfProperties(), 0);
}

TEST(OptionsLists, PrecursorCutOut) {
    // The limits are taken as a pair or not at all: a refused line leaves both at -1. One comma or
    // one blank may stand between them, but not both. The lower limit may equal the upper one but
    // not exceed it, a third number is ignored, and a single number is accepted only as -1.
    struct Case {
        const char* line;
        double lower, upper;
        bool warned;
    } cases[] = {
        {"PrecursorCutOut -1", -1, -1, false},
        {"PrecursorCutOut 100", -1, -1, true},
        {"PrecursorCutOut 100,200", 100, 200, false},
        {"PrecursorCutOut 200,100", -1, -1, true},
        {"PrecursorCutOut 100, 200", -1, -1, true},
        {"PrecursorCutOut 100,200,300", 100, 200, false},
        {"PrecursorCutOut 100 100", 100, 100, false},
        {"PrecursorCutOut low,200", -1, -1, true},
        {"PrecursorCutOut", -1, -1, true},
        {"PrecursorCutOut 0.1,0.2", static_cast<double>(0.1f), static_cast<double>(0.2f), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Read r(c.line);
        // The limits are read in single precision. 0.1 becomes about 0.10000000149, which is too
        // far from the double 0.1 for this comparison, so the last row expects 0.1f.
        EXPECT_DOUBLE_EQ(r.opts().getPrecursorCutOutLowerLimit(), c.lower);
        EXPECT_DOUBLE_EQ(r.opts().getPrecursorCutOutUpperLimit(), c.upper);
        EXPECT_EQ(r.codes(), c.warned ? std::vector<int>{1542} : std::vector<int>{});
        EXPECT_EQ(r.saved(), std::string("Options\n") + c.line + "\nend\n");
    }
    qv_vornixoptions o;
    // Setting one limit writes both, with two decimals, so the line shows the other one at its
    // default of -1.00 until it is set too.
    o.setPrecursorCutOutUpperLimit(200);
    EXPECT_EQ(o.getPropValStringByName("PrecursorCutOut"), "-1.00,200.00");
    o.setPrecursorCutOutLowerLimit(150.556);
    EXPECT_EQ(o.getPropValStringByName("PrecursorCutOut"), "150.56,200.00");
}

TEST(OptionsLists, GetSeqBlastAccessionRecord) {
    // Longer than the 254 characters that the start text can keep.
    const std::string longStart(300, 's');
    // The parts are split at "),(", so in "(a)b),(c),(4)" the inner bracket belongs to the start
    // text. Parts are stored as they are read: "(a),(b)" sets the start, then warns and leaves the
    // stop text and length at their defaults. A length of two digits, or one without its closing
    // bracket, is stored but gives a warning. The word regex is accepted in any case and with
    // letters after it.
    struct Case {
        std::string line;
        bool regex;
        std::string start, stop;
        int minLength;
        bool warned;
    } cases[] = {
        {"GetSeqBlastAccession regex", true, " ", "| ", 3, false},
        {"GetSeqBlastAccession ReGeXp", true, " ", "| ", 3, false},
        {"GetSeqBlastAccession ( ),(| ),(3)", false, " ", "| ", 3, false},
        {"GetSeqBlastAccession ( ),(| ),(12)", false, " ", "| ", 12, true},
        {"GetSeqBlastAccession (a)b),(c),(4)", false, "a)b", "c", 4, false},
        {"GetSeqBlastAccession (),(),(5)", false, "", "", 5, false},
        {"GetSeqBlastAccession", false, " ", "| ", 3, false},
        {"GetSeqBlastAccession x", false, " ", "| ", 3, true},
        {"GetSeqBlastAccession (abc", false, " ", "| ", 3, true},
        {"GetSeqBlastAccession (a),(b)", false, "a", "| ", 3, true},
        // cut off right after the last "),(": nothing is read past the text
        {"GetSeqBlastAccession (a),(b),(", false, "a", "b", 0, true},
        {"GetSeqBlastAccession (a),(b),(7", false, "a", "b", 7, true},
        {"GetSeqBlastAccession (" + longStart + "),(|),(2)", false, std::string(254, 's'), "|", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Read r(c.line);
        const qv_blastaccession* rec = r.opts().getGetSeqBlastAccession();
        EXPECT_EQ(rec->isUseRegex(), c.regex);
        EXPECT_EQ(rec->getStart(), c.start);
        EXPECT_EQ(rec->getStop(), c.stop);
        EXPECT_EQ(rec->getMinLength(), c.minLength);
        EXPECT_EQ(r.codes(), c.warned ? std::vector<int>{1542} : std::vector<int>{});
        EXPECT_EQ(r.saved(), "Options\n" + c.line + "\nend\n");
    }
    // The delimiter form clears the flag that an earlier REGEX line set.
    Read both("GetSeqBlastAccession REGEX\nGetSeqBlastAccession (>),(|),(2)");
    EXPECT_FALSE(both.opts().getGetSeqBlastAccession()->isUseRegex());
}

TEST(OptionsLists, BlastAccessionSetterCopiesAndWritesNoLine) {
    qv_blastaccession rec;
    EXPECT_FALSE(rec.isUseRegex());
    EXPECT_EQ(rec.getMinLength(), 3);
    EXPECT_STREQ(rec.getStart(), " ");
    EXPECT_STREQ(rec.getStop(), "| ");
    rec.setUseRegex(true);
    // The record does not check the length, and the negative value must come through both copies
    // below unchanged.
    rec.setMinLength(-2);
    qv_vornixoptions o;
    o.setGetSeqBlastAccession(&rec);
    EXPECT_TRUE(o.getGetSeqBlastAccession()->isUseRegex());
    EXPECT_EQ(o.getGetSeqBlastAccession()->getMinLength(), -2);
    // The record set this way lives only in the object: no line is created, so a save would not
    // write it.
    EXPECT_EQ(o.getNumberOfProperties(), 0);
    qv_blastaccession copy(rec);
    // Assigning a record to itself must leave its values in place.
    copy = copy;
    EXPECT_EQ(copy.getMinLength(), -2);
}
