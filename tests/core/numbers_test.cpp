// The number reader and writer: tables of texts under each rule (blanks,
// signs, trailing text, saturation or no number), the double-to-integer
// cuts, and independence from the caller's locale.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "numbers.h"

namespace {

using kelvrida_internal::AfterNumber;
using kelvrida_internal::NumberRules;
using kelvrida_internal::OutOfRange;
using kelvrida_internal::readNumber;

NumberRules rules(AfterNumber after, OutOfRange range = OutOfRange::saturate) {
    NumberRules r;
    r.after = after;
    r.outOfRange = range;
    return r;
}

NumberRules strict() { return rules(AfterNumber::nothing, OutOfRange::noNumber); }

NumberRules noBlanksNoSign() {
    NumberRules r;
    r.skipLeadingBlanks = false;
    r.allowSign = false;
    return r;
}

struct IntCase {
    const char* text;
    NumberRules rules;
    bool found;
    long long value;  // when found
};

TEST(NumberReaderTest, IntegersUnderEachRule) {
    const NumberRules plain;
    const IntCase cases[] = {
        {"42", plain, true, 42},
        {" \t\n\v\f\r-17xyz", plain, true, -17},
        {"+8", plain, true, 8},
        {"-0", plain, true, 0},
        {"", plain, false, 0},
        {"   ", plain, false, 0},
        {"-", plain, false, 0},
        {"+-3", plain, false, 0},
        {"x1", plain, false, 0},
        {"0x1F", plain, true, 0},
        {"\xa0" "5", plain, false, 0},  // a no-break space is not C white space
        {"2147483647", plain, true, INT_MAX},
        {"2147483648", plain, true, INT_MAX},
        {"-2147483648", plain, true, INT_MIN},
        {"-2147483649", plain, true, INT_MIN},
        {"99999999999999999999999999", plain, true, INT_MAX},
        {"-99999999999999999999999999", plain, true, INT_MIN},
        {"2147483648", strict(), false, 0},
        {"-2147483649", strict(), false, 0},
        {"12 ", strict(), false, 0},
        {"12 \t", rules(AfterNumber::blanksOnly), true, 12},
        {"12 x", rules(AfterNumber::blanksOnly), false, 0},
        {"12x", rules(AfterNumber::nothing), false, 0},
        {" 12", noBlanksNoSign(), false, 0},
        {"-12", noBlanksNoSign(), false, 0},
        {"12", noBlanksNoSign(), true, 12},
    };
    for (const IntCase& c : cases) {
        int value = 777;
        EXPECT_EQ(readNumber(c.text, value, c.rules), c.found) << '"' << c.text << '"';
        EXPECT_EQ(value, c.found ? c.value : 777) << '"' << c.text << '"';
    }
    int untouched = 5;
    EXPECT_FALSE(readNumber(nullptr, untouched));
    EXPECT_EQ(untouched, 5);
}

TEST(NumberReaderTest, WideAndUnsignedTypes) {
    long long ll = 0;
    EXPECT_TRUE(readNumber("9223372036854775807", ll));
    EXPECT_EQ(ll, LLONG_MAX);
    EXPECT_TRUE(readNumber("-9223372036854775808", ll));
    EXPECT_EQ(ll, LLONG_MIN);
    EXPECT_TRUE(readNumber("-9223372036854775809", ll));
    EXPECT_EQ(ll, LLONG_MIN);
    EXPECT_TRUE(readNumber("18446744073709551616", ll));
    EXPECT_EQ(ll, LLONG_MAX);

    long l = 0;
    EXPECT_TRUE(readNumber("-123456789012", l));
    EXPECT_EQ(l, -123456789012L);

    unsigned long long ull = 0;
    EXPECT_TRUE(readNumber("18446744073709551615", ull));
    EXPECT_EQ(ull, ULLONG_MAX);
    EXPECT_TRUE(readNumber("18446744073709551616", ull));
    EXPECT_EQ(ull, ULLONG_MAX);
    EXPECT_FALSE(readNumber("18446744073709551616", ull, strict()));

    // Negatives for unsigned types: 0, or no number.
    size_t size = 9;
    EXPECT_TRUE(readNumber("-5", size));
    EXPECT_EQ(size, 0u);
    size = 9;
    EXPECT_FALSE(readNumber("-5", size, strict()));
    EXPECT_EQ(size, 9u);
    EXPECT_TRUE(readNumber("-0", size, strict()));
    EXPECT_EQ(size, 0u);
    unsigned u = 0;
    EXPECT_TRUE(readNumber("4294967296", u));
    EXPECT_EQ(u, UINT_MAX);
}

struct RealCase {
    const char* text;
    NumberRules rules;
    bool found;
    double value;
};

TEST(NumberReaderTest, Reals) {
    const NumberRules plain;
    const RealCase cases[] = {
        {"1.5", plain, true, 1.5},
        {"  -2e3abc", plain, true, -2000.0},
        {".25", plain, true, 0.25},
        {"7.", plain, true, 7.0},
        {"1e", plain, true, 1.0},
        {"1e+", plain, true, 1.0},
        {"1,5", plain, true, 1.0},
        {".", plain, false, 0},
        {"-.e1", plain, false, 0},
        {"inf", plain, false, 0},
        {"-Infinity", plain, false, 0},
        {"nan", plain, false, 0},
        {"NAN(1)", plain, false, 0},
        {"0x10", plain, true, 0.0},
        {"1e999", plain, true, DBL_MAX},
        {"-1e999", plain, true, -DBL_MAX},
        {"1e999", strict(), false, 0},
        {"1e-999", plain, true, 0.0},
        {"3.25 ", rules(AfterNumber::blanksOnly), true, 3.25},
        {"3.25 x", rules(AfterNumber::blanksOnly), false, 0},
    };
    for (const RealCase& c : cases) {
        double value = -77.0;
        EXPECT_EQ(readNumber(c.text, value, c.rules), c.found) << '"' << c.text << '"';
        EXPECT_EQ(value, c.found ? c.value : -77.0) << '"' << c.text << '"';
    }
}

TEST(NumberReaderTest, CutsOfDoublesSaturate) {
    struct CutCase {
        double value;
        int asInt;
        long long asLongLong;
        size_t asSize;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const CutCase cases[] = {
        {std::nan(""), 0, 0, 0},
        {inf, INT_MAX, LLONG_MAX, SIZE_MAX},
        {-inf, INT_MIN, LLONG_MIN, 0},
        {2.9, 2, 2, 2},
        {-2.9, -2, -2, 0},
        {3e9, INT_MAX, 3000000000LL, 3000000000u},
        {-3e9, INT_MIN, -3000000000LL, 0},
        {2147483647.5, INT_MAX, 2147483647LL, 2147483647u},
        {-2147483648.5, INT_MIN, -2147483648LL, 0},
        {1e19, INT_MAX, LLONG_MAX, 10000000000000000000u},
        {1e20, INT_MAX, LLONG_MAX, SIZE_MAX},
    };
    for (const CutCase& c : cases) {
        EXPECT_EQ(kelvrida_internal::saturatedInt(c.value), c.asInt) << c.value;
        EXPECT_EQ(kelvrida_internal::saturatedLongLong(c.value), c.asLongLong) << c.value;
        EXPECT_EQ(kelvrida_internal::saturatedSize(c.value), c.asSize) << c.value;
    }
    EXPECT_EQ(kelvrida_internal::leadingInt(" -12abc"), -12);
    EXPECT_EQ(kelvrida_internal::leadingInt("abc"), 0);
    EXPECT_EQ(kelvrida_internal::leadingInt("99999999999"), INT_MAX);
}

// A German locale uses ',' as the decimal point: reading and writing keep
// the C forms, and the caller's locale is as it was afterwards.
TEST(NumberReaderTest, CallersLocaleChangesNothing) {
    const std::string previous = setlocale(LC_ALL, nullptr);
    if (setlocale(LC_ALL, "de_DE.UTF-8") == nullptr && setlocale(LC_ALL, "de_DE.utf8") == nullptr)
        GTEST_SKIP() << "no German locale installed";
    double value = 0;
    const bool read = readNumber("1.5", value);
    const std::string written = kelvrida_internal::numberText(1234.5, "%.2f");
    const std::string shortest = kelvrida_internal::numberText(0.25, "%g");
    const std::string after = setlocale(LC_ALL, nullptr);
    setlocale(LC_ALL, previous.c_str());
    EXPECT_TRUE(read);
    EXPECT_EQ(value, 1.5);
    EXPECT_EQ(written, "1234.50");
    EXPECT_EQ(shortest, "0.25");
    EXPECT_NE(after.find("de_DE"), std::string::npos);
}

TEST(NumberWriterTest, IntegersAndLongTexts) {
    EXPECT_EQ(kelvrida_internal::numberText(LLONG_MIN), "-9223372036854775808");
    EXPECT_EQ(kelvrida_internal::numberText(ULLONG_MAX), "18446744073709551615");
    EXPECT_EQ(kelvrida_internal::numberText(0LL), "0");
    // Longer than any small buffer: written whole.
    EXPECT_EQ(kelvrida_internal::numberText(1e300, "%.0f").size(), 301u);
    EXPECT_EQ(kelvrida_internal::numberText(-0.5, "%+.3e"), "-5.000e-01");
}

}  // namespace
