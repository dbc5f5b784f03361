// The section line store and the locale guard.
#include <gtest/gtest.h>

#include <clocale>
#include <stdexcept>
#include <string>
#include <vector>

#include "locale_setter.h"
#include "process_state.h"
#include "qv_customproperty.h"

using quelto_varnhal::qv_customproperty;

namespace {

// One stored line in its three parts, so that a row of a case table compares in one step.
// Indentation is not among the parts: "\t  Indented value\n" gives {"Indented", " ", "value"}, and
// a check of the indentation has to go through getLineText.
struct Line {
    std::string name, delimiter, value;
    bool operator==(const Line& o) const { return name == o.name && delimiter == o.delimiter && value == o.value; }
};

// gtest prints a failing value through an operator<< found in the namespace of its type, so this
// has to stay beside Line. The quotes make empty parts and trailing blanks visible in the message.
std::ostream& operator<<(std::ostream& os, const Line& l) {
    return os << "{'" << l.name << "','" << l.delimiter << "','" << l.value << "'}";
}

// Reads the parts through the by-number getters, so an index in the result is the index in the
// store.
std::vector<Line> linesOf(const qv_customproperty& p) {
    std::vector<Line> out;
    for (int i = 0; i < p.getNumberOfProperties(); ++i)
        out.push_back({p.getPropertyName(i), p.getDelimiterByNumber(i), p.getPropValStringByNumber(i)});
    return out;
}

// The section as its writer puts it back.
std::string written(const qv_customproperty& p) {
    // The line end is added here and is not part of getLineText, so a line read with "\r\n" comes
    // out with "\n" alone.
    std::string out;
    for (int i = 0; i < p.getNumberOfProperties(); ++i) out += p.getLineText(i) + "\n";
    return out;
}

qv_customproperty storeOf(const std::vector<const char*>& texts) {
    qv_customproperty p;
    // With false the line goes to the end of the store, so positions in the list are the indexes
    // the tests use.
    for (const char* t : texts) p.appendText(t, false);
    return p;
}

// Switches the whole process to a locale with a decimal comma and does not switch back, so callers
// create a LocaleGuard first. Answers false when none of the names is installed.
bool selectCommaLocale() {
    // setlocale answers null for a name the system does not have and leaves the locale as it was,
    // so the next spelling can be tried.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
        if (setlocale(LC_ALL, name) != nullptr) return true;
    return false;
}

}  // namespace

TEST(CustomProperty, AppendTextSplitsLines) {
    // The name ends at the first blank, tab or colon, and the delimiter takes the whole run of
    // them: "Key :\ta # b" gives "Key", " :\t" and "a # b". '=' does not split, so "a=b" is all
    // name. A line that starts with '#' after its blanks is all value with an empty name, while a
    // '#' further on belongs to the value. Line ends are cut off, but blanks at the end of a value
    // stay.
    struct Case {
        const char* text;
        Line expect;
    } cases[] = {
        {nullptr, {"", "", ""}},
        {"", {"", "", ""}},
        {"\r\n\r\n", {"", "", ""}},
        {" \t \t", {"", "", ""}},
        {"   # comment\r\n", {"", "", "# comment"}},
        {"#", {"", "", "#"}},
        {"Enabled 1", {"Enabled", " ", "1"}},
        {"Enabled", {"Enabled", "", ""}},
        {"a=b", {"a=b", "", ""}},
        {"x::  y  ", {"x", "::  ", "y  "}},
        {"Key :\ta # b", {"Key", " :\t", "a # b"}},
        {"Key value # note", {"Key", " ", "value # note"}},
        {"\t  Indented value\n", {"Indented", " ", "value"}},
        {"Key:\r", {"Key", ":", ""}},
        {"Key value\t \r\n", {"Key", " ", "value\t "}},
    };
    for (const auto& c : cases) {
        qv_customproperty p;
        p.appendText(c.text, false);
        // Even null and blank texts give one stored line, which is how empty lines of a section
        // keep their places. The check must stop the test on failure, because the next line takes
        // element 0.
        ASSERT_EQ(p.getNumberOfProperties(), 1) << (c.text ? c.text : "(null)");
        EXPECT_EQ(linesOf(p)[0], c.expect) << (c.text ? c.text : "(null)");
    }
}

TEST(CustomProperty, ReadAndWrittenBackUnchanged) {
    auto p = storeOf({"# Options\r\n", "", "  MaxJobs 10\r\n", "unknown_key\tsome value", "Path: C:\\x y",
                      "   # indented comment", " \t"});
    // Indentation, tabs and unknown names come back as read. The last line, blank and tab, comes
    // back as an empty line.
    EXPECT_EQ(written(p),
              "# Options\n\n  MaxJobs 10\nunknown_key\tsome value\nPath: C:\\x y\n"
              "   # indented comment\n\n");
    // The indented line is still found by its name, and a copy keeps its
    // indentation. A setter that changes the line writes it from the start
    // of the line (a new read takes it as the key that was set); renaming a
    // line does the same.
    EXPECT_EQ(p.findProperty("maxjobs", 0), 2);
    qv_customproperty copy;
    copy.copyFrom(&p);
    EXPECT_EQ(copy.getLineText(2), "  MaxJobs 10");
    p.setPropValIntByName("MaxJobs", 12, false);
    copy.copyFrom(&p);
    EXPECT_EQ(copy.getLineText(2), "MaxJobs 12");
    // Seven lines were stored, so 7 is one past the last index and reads as empty.
    EXPECT_EQ(copy.getLineText(7), "");
    p.setPropertyName(5, "Comment");
    EXPECT_EQ(p.getLineText(5), "Comment# indented comment");
    EXPECT_EQ(p.getLineText(4), "Path: C:\\x y");
}

TEST(CustomProperty, StringFormKeepsALineWithNulBytesWhole) {
    using namespace std::string_literals;
    // The s suffix takes the length from the literal, so the text keeps its NUL; a string built
    // from a plain char pointer would stop at "[a".
    const std::string text = "  RULE_4 \">[a\0b]\"\r\n"s;
    qv_customproperty p;
    p.appendText(text, false);
    p.appendText(text.c_str(), false);  // the C-string form ends at the NUL
    EXPECT_EQ(p.getLineText(0), "  RULE_4 \">[a\0b]\""s);
    EXPECT_EQ(p.getPropValStringByNumber(0), "\">[a\0b]\""s);
    EXPECT_EQ(p.getLineText(1), "  RULE_4 \">[a");
}

TEST(CustomProperty, LookupsIgnoreCaseAndFindTheFirstLine) {
    const auto p = storeOf({"# c", "Key first", "TaxID 3", "key second", "Ta x"});
    EXPECT_EQ(p.findProperty("KEY", 0), 1);
    EXPECT_EQ(p.findProperty("key", 2), 3);
    // A start index equal to the number of lines is allowed and finds nothing.
    EXPECT_EQ(p.findProperty("key", 5), -1);
    EXPECT_EQ(p.findProperty("missing", 0), -1);
    EXPECT_EQ(p.findProperty("", 0), 0);  // the comment line has an empty name
    EXPECT_EQ(p.findPropertyBeginning("tax", 0), 2);
    EXPECT_EQ(p.findPropertyBeginning("Tax", 3), -1);  // "Ta" is shorter than the prefix
    // An empty prefix matches whatever line stands at the start index.
    EXPECT_EQ(p.findPropertyBeginning("", 3), 3);
    EXPECT_EQ(p.getPropValStringByName("key"), "first");
    EXPECT_EQ(p.getPropValStringByName("nothing"), "");
}

TEST(CustomProperty, SettersChangeTheFirstLineOrAppend) {
    auto p = storeOf({"Enabled"});
    // The stored line has no delimiter, so the default one is put between name and value. The
    // spelling "Enabled" from the line stays, although the caller wrote "ENABLED".
    p.setPropValIntByName("ENABLED", 1, false);
    EXPECT_EQ(written(p), "Enabled 1\n");

    p = storeOf({"Key:a", "x 1", "key b"});
    // Changes "Key:a" and leaves the later "key b" alone; the colon of the line is kept.
    p.setPropValStringByName("KEY", "new", false);
    EXPECT_EQ(written(p), "Key:new\nx 1\nkey b\n");

    p = storeOf({"a 1", "b 2", "c 3"});
    p.setDefaultDelimiter("\t");
    // The last argument matters when the name is not there yet: true puts the new line first,
    // false puts it last. The tab set above goes into the two new lines, while "a 1" and the
    // others keep their blank.
    p.setPropValStringByName("first", "v", true);
    p.setPropValStringByName("last", "w", false);
    EXPECT_EQ(written(p), "first\tv\na 1\nb 2\nc 3\nlast\tw\n");
}

TEST(CustomProperty, TypedSettersFormatTheirValues) {
    qv_customproperty p;
    p.setPropValCharByName("C", 'x', false);
    p.setPropValIntByName("I", -42, false);
    p.setPropValInt64ByName("L", 9000000000LL, false);
    p.setPropValBoolByName("T", true, false);
    p.setPropValBoolByName("F", false, false);
    p.setPropValFloatByName("D", 0.5, false);
    p.setPropValFloatByName("N", -1234.0000001, false);
    // Floating-point values are written with seven digits after the point, so 0.5 becomes
    // 0.5000000; booleans become 1 and 0.
    EXPECT_EQ(written(p), "C x\nI -42\nL 9000000000\nT 1\nF 0\nD 0.5000000\nN -1234.0000001\n");
    p.setPropValFloatByName("Big", 1e300, false);  // no overflow of the text buffer
    // 1e300 has 301 digits in front of the point, followed by the point and seven decimals, so the
    // text is 309 characters long.
    EXPECT_EQ(p.getPropValStringByName("Big").size(), 301u + 8u);
}

TEST(CustomProperty, FloatSetterUsesPointUnderCommaLocaleAndRestoresIt) {
    // Has to be created before selectCommaLocale, which changes the locale of the whole process;
    // the skip below leaves the test early.
    qvtest::LocaleGuard processLocale;
    if (!selectCommaLocale()) GTEST_SKIP() << "no comma-decimal locale installed";
    // Copied into a string at once, because a later setlocale call may overwrite the text the
    // pointer refers to.
    const std::string before = setlocale(LC_ALL, nullptr);
    qv_customproperty p;
    p.setPropValFloatByName("Tolerance", 0.25, false);
    EXPECT_EQ(p.getPropValStringByName("Tolerance"), "0.2500000");
    EXPECT_EQ(std::string(setlocale(LC_ALL, nullptr)), before);
    char buf[16];
    // Formats a number in addition to comparing the locale's name, which shows that the decimal
    // comma is really in force again after the setter.
    snprintf(buf, sizeof buf, "%.1f", 0.5);
    EXPECT_STREQ(buf, "0,5");
}

TEST(CustomProperty, ByNumberOperations) {
    auto p = storeOf({"Key", "A 1", "B 2"});
    p.setPropValStringByNumber(0, "v");
    // The stored "Key" had no delimiter, so setting its value added the default blank.
    EXPECT_EQ(linesOf(p)[0], (Line{"Key", " ", "v"}));
    p.setDefaultDelimiter("=");
    p.setPropValStringByNumber(1, "9");  // keeps its own delimiter
    p.setPropertyName(2, "Renamed");
    EXPECT_EQ(written(p), "Key v\nA 9\nRenamed 2\n");
    // Later lines move up: "Renamed 2" goes from index 2 to 1, and index 2, used again below, is
    // now outside the store.
    p.delPropByNumber(1);
    EXPECT_EQ(written(p), "Key v\nRenamed 2\n");
    // Indexes outside the store change nothing and read as empty.
    p.delPropByNumber(5);
    p.delPropByNumber(-1);
    p.setPropValStringByNumber(2, "x");
    p.setPropertyName(-1, "x");
    EXPECT_EQ(written(p), "Key v\nRenamed 2\n");
    EXPECT_EQ(p.getPropertyName(2), "");
    EXPECT_EQ(p.getPropValStringByNumber(-1), "");
    EXPECT_EQ(p.getDelimiterByNumber(7), "");
}

TEST(CustomProperty, DefaultDelimiter) {
    qv_customproperty p;
    EXPECT_EQ(p.getDefaultDelimiter(), " ");
    p.setDefaultDelimiter("::");
    EXPECT_EQ(p.getDefaultDelimiter(), "::");
    p.setDefaultDelimiter("");
    EXPECT_EQ(p.getDefaultDelimiter(), " ");
    // Set to "=" first, so that the blank read afterwards shows that null resets the delimiter and
    // does not just leave the old one.
    p.setDefaultDelimiter("=");
    p.setDefaultDelimiter(nullptr);
    EXPECT_EQ(p.getDefaultDelimiter(), " ");
    p.setDefaultDelimiter("\t");
    p.appendText("A 1", false);
    // Clears the lines and also the delimiter, which was a tab until here.
    p.defaultValues();
    EXPECT_EQ(p.getNumberOfProperties(), 0);
    EXPECT_EQ(p.getDefaultDelimiter(), " ");
}

// delProp removes both "Key 1" and "KEY 2", unlike the setters, which stop at the first match.
// delPropStart ignores case too but spares "Ta 3", which is shorter than "Tax"; with an empty
// prefix it empties the store, comments included. delNonEmpty goes by the name, so the comment and
// the blank line stay.
TEST(CustomProperty, Removals) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*op)(qv_customproperty&);
        const char* expect;
    } cases[] = {
        {"delProp", [](qv_customproperty& p) { p.delProp("KEY"); }, "# c\n\nTaxID 1\ntaxonomy 2\nTa 3\n"},
        {"delPropStart", [](qv_customproperty& p) { p.delPropStart("Tax"); }, "# c\nKey 1\n\nKEY 2\nTa 3\n"},
        {"delPropStart empty", [](qv_customproperty& p) { p.delPropStart(""); }, ""},
        {"delNonEmpty", [](qv_customproperty& p) { p.delNonEmpty(); }, "# c\n\n"},
    };
    for (const auto& c : cases) {
        // The removals change the store, so a new one is built for each case.
        auto p = storeOf({"# c", "Key 1", "", "TaxID 1", "KEY 2", "taxonomy 2", "Ta 3"});
        c.op(p);
        EXPECT_EQ(written(p), c.expect) << c.what;
    }
}

TEST(CustomProperty, CopyFromReplacesLinesAndDelimiter) {
    auto src = storeOf({"# head", "A 1"});
    src.setDefaultDelimiter("\t");
    // The target has lines of its own, which would show up in the result if the copy added to
    // them.
    auto dst = storeOf({"Old 0", "Older 0"});
    dst.copyFrom(&src);
    EXPECT_EQ(written(dst), "# head\nA 1\n");
    EXPECT_EQ(dst.getDefaultDelimiter(), "\t");
    dst.copyFrom(&dst);  // copying from itself keeps everything
    EXPECT_EQ(written(dst), "# head\nA 1\n");
    src.setPropValStringByName("A", "2", false);  // the copy is independent
    EXPECT_EQ(dst.getPropValStringByName("A"), "1");
}

// Each line keeps the part of the section it was read in; lines added later
// go to the part set last, a line put first to the first line's part, and a
// copy keeps both the lines' parts and the part set last.
TEST(CustomProperty, LinesKeepThePartTheyWereReadIn) {
    qv_customproperty p;
    p.appendText("A 1", false);
    p.setReadPart(1);
    p.appendText("B 2", false);
    p.setPropValStringByName("C", "3", false);
    p.setPropValStringByName("D", "4", true);
    p.setPropValStringByName("A", "5", false);  // a change keeps the line's part
    EXPECT_EQ(written(p), "D 4\nA 5\nB 2\nC 3\n");
    // The lines now stand as D, A, B, C. D was put in front of A and took its part 0; C was
    // appended while part 1 was set.
    const int expected[] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p.getLinePart(i), expected[i]) << i;
    // An index outside the store answers 0, the same number as the first part, so the result does
    // not tell the two apart.
    EXPECT_EQ(p.getLinePart(9), 0);

    qv_customproperty copy;
    copy.copyFrom(&p);
    EXPECT_EQ(copy.getLinePart(3), 1);
    EXPECT_EQ(copy.getReadPart(), 1);
    copy.defaultValues();
    EXPECT_EQ(copy.getReadPart(), 0);
}

TEST(LocaleSetter, RestoresTheCallersLocaleOnEveryWayOut) {
    qvtest::LocaleGuard processLocale;
    if (!selectCommaLocale()) GTEST_SKIP() << "no comma-decimal locale installed";
    const std::string before = setlocale(LC_ALL, nullptr);
    char buf[16];
    {
        // The inner block ends the guard's life before the check behind it; inside the block
        // numbers are printed with a point.
        kelvrida_internal::locale_setter guard;
        snprintf(buf, sizeof buf, "%.1f", 1.5);
        EXPECT_STREQ(buf, "1.5");
    }
    EXPECT_EQ(std::string(setlocale(LC_ALL, nullptr)), before);
    try {
        kelvrida_internal::locale_setter guard;
        // Unwinding destroys the guard before the catch block runs, so the locale must be back
        // without any call from the code that failed.
        throw std::runtime_error("write failed");
    } catch (const std::runtime_error&) {}
    EXPECT_EQ(std::string(setlocale(LC_ALL, nullptr)), before);
    snprintf(buf, sizeof buf, "%.1f", 1.5);
    EXPECT_STREQ(buf, "1,5");
}
