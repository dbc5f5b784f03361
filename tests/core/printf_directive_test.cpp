// The printf directive reader shared by the message layer, the error list
// and the results file: where a directive ends, what it names, and how each
// dialect treats a directive it does not fill.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "printf_directive.h"

using kelvrida_internal::PrintfDialect;
using kelvrida_internal::PrintfDirective;
using kelvrida_internal::PrintfLength;
using kelvrida_internal::PrintfScan;
using kelvrida_internal::scanPrintfDirective;

namespace {

// This dialect keeps the order of flags, width, precision, length and letter, as its last field
// asks. Its limit of 0 sets no bound that these cases meet: the eight characters of "%-08.3ld" are
// read in full.
const PrintfDialect kStandard = {"cdiouxXeEfgGsSnp", "-+0# '0123456789.*hljztLq", 0, true};
// The same characters may come in mixed order here, so "%l5-d" is a conversion. With no '*' in the
// second string, "%*d" stops right after the '%' with a length of 1.
const PrintfDialect kAnyOrder = {"dsf", "-+ #0123456789.hlLqjzt", 0, false};
// With no list of middle characters, a stray such as the 'G' in "%Gld" is passed over. The limit
// of 6 counts the '%' and the letter, so "%1234d" just fits and "%12345d" does not.
const PrintfDialect kLenient = {"%dsfn", nullptr, 6, false};

// The field width holds the expected length modifier and is compared with the directive's length,
// while the field length is a count of characters.
struct Case {
    const char* label;
    const PrintfDialect* dialect;
    const char* format;
    PrintfScan scan;
    std::size_t length;  // characters read: up to and with the letter, else up to where reading stopped
    char conversion;
    PrintfLength width;
    bool starWidth;
    bool starPrecision;
};

// A refused directive counts the characters read before its letter: "%5-d" gives 3, since '-' is a
// known character in the wrong place, but "%5yd" gives 2, since 'y' is not known at all.
const Case kCases[] = {
    {"plain", &kStandard, "%d rest", PrintfScan::kConversion, 2, 'd', PrintfLength::kNone, false, false},
    {"flags width precision long", &kStandard, "%-08.3ld|", PrintfScan::kConversion, 8, 'd', PrintfLength::kLong, false,
     false},
    {"long long", &kStandard, "%llu", PrintfScan::kConversion, 4, 'u', PrintfLength::kLongLong, false, false},
    {"q is long long", &kStandard, "%qd", PrintfScan::kConversion, 3, 'd', PrintfLength::kLongLong, false, false},
    {"char and short", &kStandard, "%hhx", PrintfScan::kConversion, 4, 'x', PrintfLength::kChar, false, false},
    {"size", &kStandard, "%zu", PrintfScan::kConversion, 3, 'u', PrintfLength::kSize, false, false},
    {"long double", &kStandard, "%Lf", PrintfScan::kConversion, 3, 'f', PrintfLength::kLongDouble, false, false},
    {"stars", &kStandard, "%*.*s", PrintfScan::kConversion, 5, 's', PrintfLength::kNone, true, true},
    {"star precision only", &kStandard, "%5.*s", PrintfScan::kConversion, 5, 's', PrintfLength::kNone, false, true},
    {"flag after width", &kStandard, "%5-d", PrintfScan::kNotConversion, 3, 0, PrintfLength::kNone, false, false},
    {"two lengths", &kStandard, "%lhd", PrintfScan::kNotConversion, 3, 0, PrintfLength::kNone, false, false},
    {"stray letter", &kStandard, "%5yd", PrintfScan::kNotConversion, 2, 0, PrintfLength::kNone, false, false},
    {"format ends", &kStandard, "%-5", PrintfScan::kFormatEnded, 3, 0, PrintfLength::kNone, false, false},
    {"any order", &kAnyOrder, "%l5-d", PrintfScan::kConversion, 5, 'd', PrintfLength::kLong, false, false},
    {"no star in any order", &kAnyOrder, "%*d", PrintfScan::kNotConversion, 1, 0, PrintfLength::kNone, false, false},
    {"lenient skips strays", &kLenient, "%Gld", PrintfScan::kConversion, 4, 'd', PrintfLength::kLong, false, false},
    {"lenient percent", &kLenient, "%5%", PrintfScan::kConversion, 3, '%', PrintfLength::kNone, false, false},
    {"lenient too long", &kLenient, "%12345d", PrintfScan::kTooLong, 6, 0, PrintfLength::kNone, false, false},
    {"lenient at the limit", &kLenient, "%1234d", PrintfScan::kConversion, 6, 'd', PrintfLength::kNone, false, false},
};

}  // namespace

TEST(PrintfDirective, ReadsEachDirectiveAsItsDialectSays) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        const PrintfDirective d = scanPrintfDirective(c.format, *c.dialect);
        EXPECT_EQ(d.scan, c.scan);
        // Both sides are char pointers, so this compares addresses: begin must point at the '%'
        // itself.
        EXPECT_EQ(d.begin, c.format);
        EXPECT_EQ(static_cast<std::size_t>(d.end - d.begin), c.length);
        EXPECT_EQ(d.conversion, c.conversion);
        EXPECT_EQ(d.length, c.width);
        EXPECT_EQ(d.starWidth, c.starWidth);
        EXPECT_EQ(d.starPrecision, c.starPrecision);
        // The inner length leaves out the '%' and the letter, so "%d" has 0. A refused directive
        // has no letter, and for a length of 1 the unsigned subtraction would wrap.
        if (c.scan == PrintfScan::kConversion) {
            EXPECT_EQ(d.innerLength(), c.length - 2);
        }
    }
}
