// The number reader and writer: tables of texts under each rule (blanks,
// signs, trailing text, saturation or no number, base, real syntax), views
// that read as their NUL-terminated copies, the double-to-integer cuts, and
// independence from the caller's locale.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <locale.h>
#include <memory>
#include <random>
#include <stdlib.h>
#include <string>
#include <string_view>

#include "numbers.h"

namespace {

using kelvrida_internal::AfterNumber;
using kelvrida_internal::NumberRules;
using kelvrida_internal::OutOfRange;
using kelvrida_internal::readNumber;

// Starts from the default rules and changes only what may follow the number and what an
// out-of-range value gives; with one argument such values saturate.
NumberRules rules(AfterNumber after, OutOfRange range = OutOfRange::saturate) {
    NumberRules r;
    r.after = after;
    r.outOfRange = range;
    return r;
}

// The text has to end with the number and the type has to hold it: for an int, both "12 " and
// "2147483648" give no number.
NumberRules strict() { return rules(AfterNumber::nothing, OutOfRange::noNumber); }

// Turns off both things that may come before the digits, so " 12" and "-12" are refused while "12"
// still reads.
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

// By default the reader skips blanks, takes one sign and stops at the first character that doesn't
// fit. So "-17xyz" reads as -17 and "0x1F" as 0, ending before the x, while "+-3" has no digit
// after its one sign and is no number.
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
        {"\xa0"
         "5",
         plain, false, 0},  // a no-break space is not C white space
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
        // No case expects 777, so a refused read that still wrote to its output is caught below.
        int value = 777;
        EXPECT_EQ(readNumber(c.text, value, c.rules), c.found) << '"' << c.text << '"';
        EXPECT_EQ(value, c.found ? c.value : 777) << '"' << c.text << '"';
    }
    int untouched = 5;
    // A null pointer is accepted as a text without a number and leaves the output alone.
    EXPECT_FALSE(readNumber(nullptr, untouched));
    EXPECT_EQ(untouched, 5);
}

// Each limit is read exactly and then one past it, where a digit loop without an overflow check
// would wrap around instead of saturating.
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

    // This value needs more than 32 bits, so the test counts on a 64-bit long.
    long l = 0;
    EXPECT_TRUE(readNumber("-123456789012", l));
    EXPECT_EQ(l, -123456789012L);

    unsigned long long ull = 0;
    EXPECT_TRUE(readNumber("18446744073709551615", ull));
    EXPECT_EQ(ull, ULLONG_MAX);
    EXPECT_TRUE(readNumber("18446744073709551616", ull));
    EXPECT_EQ(ull, ULLONG_MAX);
    // Under strict rules 2^64 is no number, where the default rules just gave ULLONG_MAX.
    EXPECT_FALSE(readNumber("18446744073709551616", ull, strict()));

    // Negatives for unsigned types: 0, or no number.
    size_t size = 9;
    EXPECT_TRUE(readNumber("-5", size));
    EXPECT_EQ(size, 0u);
    // Set again to a value other than 0, so that the refusal below can be seen to write nothing.
    size = 9;
    EXPECT_FALSE(readNumber("-5", size, strict()));
    EXPECT_EQ(size, 9u);
    // The sign alone doesn't put a number out of range: minus zero is 0, which an unsigned type
    // holds, so even the strict rules take it.
    EXPECT_TRUE(readNumber("-0", size, strict()));
    EXPECT_EQ(size, 0u);
    unsigned u = 0;
    // 4294967296 is 2^32, one more than a 32-bit unsigned holds.
    EXPECT_TRUE(readNumber("4294967296", u));
    EXPECT_EQ(u, UINT_MAX);
}

struct RealCase {
    const char* text;
    NumberRules rules;
    bool found;
    double value;
};

// The default real syntax knows decimals only: "inf" and "nan" are no numbers, and "0x10" is the 0
// before the x. An exponent counts only with a digit in it, so "1e+" reads as 1. Too large a value
// becomes DBL_MAX with its sign, not infinity.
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
        // -77.0 is expected by no case, so it shows whether a refused read wrote anything.
        double value = -77.0;
        EXPECT_EQ(readNumber(c.text, value, c.rules), c.found) << '"' << c.text << '"';
        EXPECT_EQ(value, c.found ? c.value : -77.0) << '"' << c.text << '"';
    }
}

// Converting a double that doesn't fit the integer type is undefined in C++, so the range has to
// be tested before the cast. What fits is cut towards zero (-2.9 gives -2), the rest goes to the
// nearer limit, and NaN gives 0.
TEST(NumberReaderTest, CutsOfDoublesSaturate) {
    struct CutCase {
        double value;
        int asInt;
        long long asLongLong;
        size_t asSize;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // 1e19 lies above LLONG_MAX (about 9.2e18) but below SIZE_MAX (about 1.8e19), so long long
    // saturates while size_t keeps the value. 2147483647.5 is already past INT_MAX and lands on it
    // either way.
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
    // The int is returned directly, so a text without a number gives 0 and can't be told from a
    // real "0"; where that matters, readNumber reports it.
    EXPECT_EQ(kelvrida_internal::leadingInt(" -12abc"), -12);
    EXPECT_EQ(kelvrida_internal::leadingInt("abc"), 0);
    EXPECT_EQ(kelvrida_internal::leadingInt("99999999999"), INT_MAX);
}

// A German locale uses ',' as the decimal point: reading and writing keep
// the C forms, and the caller's locale is as it was afterwards.
TEST(NumberReaderTest, CallersLocaleChangesNothing) {
    // With a null name setlocale only reports the current locale. The text is copied because a
    // later setlocale call may overwrite the returned storage.
    const std::string previous = setlocale(LC_ALL, nullptr);
    // The name is spelled differently from system to system. A failed setlocale leaves the locale
    // as it was, so skipping here has nothing to restore.
    if (setlocale(LC_ALL, "de_DE.UTF-8") == nullptr && setlocale(LC_ALL, "de_DE.utf8") == nullptr)
        GTEST_SKIP() << "no German locale installed";
    double value = 0;
    const bool read = readNumber("1.5", value);
    const std::string written = kelvrida_internal::numberText(1234.5, "%.2f");
    const std::string shortest = kelvrida_internal::numberText(0.25, "%g");
    // Asked before the test puts the old locale back, since it has to show what the reader and
    // writer left behind. The checks wait until after the restore, so they run in the caller's
    // locale.
    const std::string after = setlocale(LC_ALL, nullptr);
    setlocale(LC_ALL, previous.c_str());
    EXPECT_TRUE(read);
    EXPECT_EQ(value, 1.5);
    // A plain printf under the German locale would write "1234,50".
    EXPECT_EQ(written, "1234.50");
    EXPECT_EQ(shortest, "0.25");
    EXPECT_NE(after.find("de_DE"), std::string::npos);
}

TEST(NumberWriterTest, IntegersAndLongTexts) {
    // The magnitude of LLONG_MIN is one more than LLONG_MAX, so a writer that first negated the
    // number in long long would overflow.
    EXPECT_EQ(kelvrida_internal::numberText(LLONG_MIN), "-9223372036854775808");
    EXPECT_EQ(kelvrida_internal::numberText(ULLONG_MAX), "18446744073709551615");
    EXPECT_EQ(kelvrida_internal::numberText(0LL), "0");
    // Longer than any small buffer: written whole.
    EXPECT_EQ(kelvrida_internal::numberText(1e300, "%.0f").size(), 301u);
    // The caller's printf format is honoured whole: forced sign, three decimals, exponent form.
    EXPECT_EQ(kelvrida_internal::numberText(-0.5, "%+.3e"), "-5.000e-01");
}

// Reals in the strtod syntax: exactly the double (bit for bit) and the end
// that strtod gives in the C locale, for texts of every form it takes and
// of the forms around them, whatever path the reader takes inside.
NumberRules strtodSyntax() {
    NumberRules r;
    // Only the syntax changes; blanks, sign and trailing text keep their default rules. Overflow
    // differs, though: "1e309" has to give infinity here, as strtod does, where the default syntax
    // gives DBL_MAX.
    r.realSyntax = kelvrida_internal::RealSyntax::asStrtod;
    return r;
}

// Comparing with == would call 0.0 and -0.0 equal and a NaN different from itself; the bytes tell
// the zeros apart and let a NaN match.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Reads one text with strtod and with the reader and compares whether a number was found, its bits
// and where it ended. For a text without a number only the refusal is compared, not the output or
// the end.
void expectAsStrtod(const char* text) {
    // Made on the first call and kept for the whole run. strtod_l takes its locale as an argument,
    // so the expected value doesn't depend on the process locale.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    char* wantEnd = nullptr;
    const double want = strtod_l(text, &wantEnd, c);
    double got = -77.0;
    const char* gotEnd = nullptr;
    const bool found = readNumber(text, got, strtodSyntax(), &gotEnd);
    // strtod reports a text without a number by setting the end to the start of the text, before
    // any blanks it skipped.
    EXPECT_EQ(found, wantEnd != text) << '"' << text << '"';
    if (found) {
        EXPECT_TRUE(sameBits(got, want)) << '"' << text << "\" read as " << got << ", strtod gives " << want;
        EXPECT_EQ(gotEnd, wantEnd) << '"' << text << '"';
    }
}

TEST(NumberReaderTest, RealsInTheStrtodSyntax) {
    // Several entries sit on rounding edges. 4.9e-324 reads as the smallest subnormal, while
    // 2.4e-324 is less than half of it and gives 0. 9007199254740993 is 2^53 + 1, a tie that goes
    // to the even 2^53. The long 1.000... text is just above the midpoint between 1 and the next
    // double, so its very last digit decides the rounding.
    const char* const texts[] = {"",
                                 " ",
                                 "-",
                                 "+",
                                 ".",
                                 "-.",
                                 "e5",
                                 "1e",
                                 "1e+",
                                 "0",
                                 "-0",
                                 "+0.0",
                                 "12.5e-3x",
                                 " \t-7.25",
                                 ".5",
                                 "5.",
                                 "inf",
                                 "-INF",
                                 "Infinity",
                                 "infinit",
                                 "nan",
                                 "-nan",
                                 "NaN(123)",
                                 "nan(12",
                                 "nan()",
                                 "0x10",
                                 "-0x1p3",
                                 "0X1.8P+1",
                                 "0x",
                                 "0x.8",
                                 "0xg",
                                 "0x1p",
                                 "+-1",
                                 "- 1",
                                 "1e308",
                                 "1e309",
                                 "-1e309",
                                 "1.7976931348623159e308",
                                 "2.2250738585072011e-308",
                                 "4.9e-324",
                                 "2.4e-324",
                                 "1e-400",
                                 "-1e-400",
                                 "0e999999",
                                 "123456789012345678901234567890",
                                 "1.000000000000000111022302462515654042363166809082031250000001",
                                 "9007199254740993"};
    for (const char* text : texts) expectAsStrtod(text);

    // The seed is fixed and the numbers are reduced with % rather than by a standard distribution,
    // whose results differ between libraries, so a failing text comes back on every run.
    std::mt19937_64 random(20261218);
    // Whole pieces rather than single characters, so that joined texts often come close to a
    // number: "0x", "1", "p", "5" make a hexadecimal real, and "nan", "(", "1" an unclosed one.
    static const char* const parts[] = {"-",  "+",   " ",   "0",  "1", "9", "5",   ".",   "e", "E", "e-", "e+",
                                        "30", "308", "324", "0x", "p", "a", "inf", "nan", "(", ")", ","};
    for (int i = 0; i < 100000; ++i) {
        std::string text;
        // Zero to eight pieces, so the empty text comes up too.
        const int n = static_cast<int>(random() % 9);
        for (int k = 0; k < n; ++k) text += parts[random() % (sizeof parts / sizeof *parts)];
        expectAsStrtod(text.c_str());
        // One difference is enough to look into, and the next 100000 texts would mostly repeat it.
        // A failure in the fixed list above also ends this loop after its first round.
        if (HasFailure()) break;
    }

    // The rules still say where the number may start and what may follow.
    NumberRules noBlanks = strtodSyntax();
    noBlanks.skipLeadingBlanks = false;
    NumberRules unsignedOnly = strtodSyntax();
    unsignedOnly.allowSign = false;
    NumberRules alone = strtodSyntax();
    alone.after = AfterNumber::nothing;
    double value = 5.0;
    // The blank is what refuses this text, as "inf" itself is a number in this syntax; the next
    // two are likewise refused only for the sign and for the trailing x. The value is checked once
    // after all three.
    EXPECT_FALSE(readNumber(" inf", value, noBlanks));
    EXPECT_FALSE(readNumber("-0x10", value, unsignedOnly));
    EXPECT_FALSE(readNumber("nan(1)x", value, alone));
    EXPECT_EQ(value, 5.0);
    EXPECT_TRUE(readNumber("0x10", value, unsignedOnly));
    EXPECT_EQ(value, 16.0);
}

// Plain decimals, the form nearly every real of a results file has (the
// reader has an exact path of its own for most of them): the bits and the
// end strtod gives, under the default rules and the strtod syntax, at the
// edges of that path (19 digits, a significand of 2^53, 22 digits after the
// point) and for random ones of every length around them.
TEST(NumberReaderTest, PlainDecimalsAsStrtod) {
    // 900719925474099.2 has the digits 9007199254740992, exactly 2^53, and .3 has one more, which
    // no double holds. 10^22 is the largest power of ten that is exact as a double, so up to 22
    // decimals the result is one division of exact values, rounded once; with 23 that no longer
    // holds.
    const char* const texts[] = {"0.1",
                                 "-0.0",
                                 "-.5",
                                 "57.8912",
                                 "1234567890123456789",
                                 "12345678901234567890",
                                 "9007199254740992",
                                 "9007199254740993",
                                 "900719925474099.3",
                                 "900719925474099.2",
                                 "0.0000000000000000000001",
                                 "0.00000000000000000000001",
                                 "1.0000000000000000000002",
                                 "0.30000000000000004",
                                 "12.5.3",
                                 "12.5,7",
                                 "12.5e2",
                                 "7.",
                                 "000000000000000000001.5"};
    for (const char* text : texts) expectAsStrtod(text);

    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    std::mt19937_64 random(1812);
    for (int i = 0; i < 200000 && !HasFailure(); ++i) {
        std::string text = random() % 4 == 0 ? "-" : "";
        // One to 25 digits, on both sides of the 19 that the reader's own path can take.
        const int digits = 1 + static_cast<int>(random() % 25);
        // Runs from -1 to digits. The point goes in before digit k, so 0 gives ".5" forms, while
        // both -1 and digits leave the text without one: with 3 digits the values are -1 to 3, and
        // k never reaches 3.
        const int point = static_cast<int>(random() % (digits + 2)) - 1;  // -1: none
        for (int k = 0; k < digits; ++k) {
            if (k == point) text += '.';
            // Two times out of three the first digit is 1 to 9; otherwise it may be 0, so leading
            // zeros are covered as well.
            text += static_cast<char>('0' + (k == 0 && random() % 3 != 0 ? 1 + random() % 9 : random() % 10));
        }
        // Adds one character that has to end the number. The 'e' is the hard one: with no digit
        // behind it, it is not an exponent and has to stay unread.
        text += ",;e: "[random() % 5];
        expectAsStrtod(text.c_str());
        char* wantEnd = nullptr;
        const double want = strtod_l(text.c_str(), &wantEnd, c);
        double got = 0.0;
        const char* gotEnd = nullptr;
        // Same text, now as a view and under the default rules, whose syntax agrees with strtod on
        // plain decimals. gotEnd points into text, so it can be compared with strtod's end.
        ASSERT_TRUE(readNumber(std::string_view(text), got, NumberRules(), &gotEnd)) << text;
        EXPECT_TRUE(sameBits(got, want)) << '"' << text << '"';
        EXPECT_EQ(gotEnd - text.c_str(), wantEnd - text.c_str()) << '"' << text << '"';
    }
}

// Integers under the default rules, whatever path the reader takes inside
// (short numbers have one of their own): what strtoll reads in the C
// locale, saturated into the type, and the same end.
TEST(NumberReaderTest, IntegersAsStrtollReadsThem) {
    std::mt19937_64 random(1218);
    // The long pieces put texts at the limits: 2147483648 is INT_MAX + 1 and 9223372036854775808
    // is LLONG_MAX + 1, each of which fits after a minus sign. Joined pieces go far beyond both.
    static const char* const parts[] = {"-", "+", " ",        "\t",       "0",          "1",
                                        "9", "5", "12345678", "99999999", "2147483648", "9223372036854775808",
                                        "x", ".", "e"};
    // Differences are counted rather than reported one by one; the first five are printed and the
    // count is checked after the loop.
    std::size_t differing = 0;
    for (int i = 0; i < 200000; ++i) {
        std::string text;
        const int n = static_cast<int>(random() % 6);
        for (int k = 0; k < n; ++k) text += parts[random() % (sizeof parts / sizeof *parts)];
        char* wantEnd = nullptr;
        // strtoll itself saturates at the limits of long long, so its result is directly what the
        // long long read has to give.
        const long long wide = std::strtoll(text.c_str(), &wantEnd, 10);
        const bool wantFound = wantEnd != text.c_str();
        // Clamping a second time is still right for int: a text beyond LLONG_MAX arrives as
        // LLONG_MAX and becomes INT_MAX.
        const int want = wide > INT_MAX ? INT_MAX : wide < INT_MIN ? INT_MIN : static_cast<int>(wide);
        int got = 7;
        long long gotWide = 7;
        const char* gotEnd = nullptr;
        const bool found = readNumber(text.c_str(), got, NumberRules(), &gotEnd);
        const bool foundWide = readNumber(std::string_view(text), gotWide);
        // Values and ends are compared only where a number was found. The end is checked for the
        // int read alone, as the long long read doesn't ask for one.
        if (found != wantFound || foundWide != wantFound || (found && (got != want || gotEnd != wantEnd)) ||
            (foundWide && gotWide != wide)) {
            if (differing++ < 5) ADD_FAILURE() << '"' << text << "\" read as " << got << ", strtoll gives " << wide;
        }
    }
    EXPECT_EQ(differing, 0u);
    unsigned u = 5;
    EXPECT_TRUE(readNumber("-0", u));
    EXPECT_EQ(u, 0u);
    EXPECT_TRUE(readNumber("-7", u));  // a negative for an unsigned type saturates to 0
    EXPECT_EQ(u, 0u);
}

// Float has its own limits: 3.5e38 is an ordinary double but above FLT_MAX. With noNumber,
// underflow to zero is refused as well, so "1e-46" fails while "0e-46", a true zero, is read.
TEST(NumberReaderTest, SinglePrecisionAndOutOfRangeReals) {
    NumberRules noNumber;
    noNumber.outOfRange = OutOfRange::noNumber;
    struct FloatCase {
        const char* text;
        NumberRules rules;
        bool found;
        float value;
    };
    const NumberRules plain;
    const FloatCase cases[] = {
        {"1.5", plain, true, 1.5f},         {"3.4028235e38", plain, true, FLT_MAX}, {"3.5e38", plain, true, FLT_MAX},
        {"-3.5e38", plain, true, -FLT_MAX}, {"3.5e38", noNumber, false, 0},         {"1e-46", plain, true, 0.0f},
        {"1e-46", noNumber, false, 0},                                          // not zero, yet reads as zero
        {"0e-46", noNumber, true, 0.0f},    {"1e-40", noNumber, true, 1e-40f},  // a subnormal is a number
        {"0.1", plain, true, 0.1f},                                             // rounded once, from the text
        {"inf", plain, false, 0},
    };
    for (const FloatCase& c : cases) {
        float value = -77.0f;
        EXPECT_EQ(readNumber(c.text, value, c.rules), c.found) << '"' << c.text << '"';
        EXPECT_EQ(value, c.found ? c.value : -77.0f) << '"' << c.text << '"';
    }
    double d = -77.0;
    // A double follows the same rule: -1e-999 is not zero but would read as zero, so it is
    // refused, while 1e-310 is a subnormal and is kept.
    EXPECT_FALSE(readNumber("-1e-999", d, noNumber));
    EXPECT_TRUE(readNumber("1e-310", d, noNumber));
    EXPECT_EQ(d, 1e-310);
}

// The base decides which characters are digits and nothing else. In base 8 "778" reads as 077 and
// ends before the 8, and "8" alone has no digit at all. In base 16 both cases of letter count, and
// "0x1f" is the 0 before the x.
TEST(NumberReaderTest, OtherBases) {
    NumberRules octal;
    octal.base = 8;
    NumberRules hexadecimal;
    hexadecimal.base = 16;
    unsigned u = 0;
    const char* end = nullptr;
    EXPECT_TRUE(readNumber("0755 x", u, octal, &end));
    EXPECT_EQ(u, 0755u);
    // The end is the first character not read, so the blank that stopped the number is still there
    // for the caller.
    EXPECT_STREQ(end, " x");
    EXPECT_TRUE(readNumber("778", u, octal, &end));
    EXPECT_EQ(u, 077u);
    EXPECT_FALSE(readNumber("8", u, octal));
    // Fourteen octal digits of 7 are 42 bits, too many for a 32-bit unsigned, so other bases
    // saturate like base 10.
    EXPECT_TRUE(readNumber("77777777777777", u, octal));
    EXPECT_EQ(u, UINT_MAX);
    long long ll = 0;
    EXPECT_TRUE(readNumber("-fF", ll, hexadecimal));
    EXPECT_EQ(ll, -255);
    EXPECT_TRUE(readNumber("0x1f", ll, hexadecimal));  // no prefix is read
    EXPECT_EQ(ll, 0);
    EXPECT_TRUE(readNumber("ffffffffffffffffff", ll, hexadecimal));
    EXPECT_EQ(ll, LLONG_MAX);
}

// A view reads as a NUL-terminated copy of it, under every rule, and looks
// at nothing past its end: each view here is the whole of a heap block of
// its size, so that the sanitizers catch a read beyond it.
class UnterminatedText {
public:
    // Copies the text without adding a NUL. An empty text still gets a block of one byte, but
    // size_ stays 0, so the view is empty.
    explicit UnterminatedText(std::string_view text)
        : bytes_(new char[text.empty() ? 1 : text.size()]), size_(text.size()) {
        std::memcpy(bytes_.get(), text.data(), text.size());
    }
    // The view points into the block owned by this object and is valid only while the object
    // lives.
    std::string_view view() const { return std::string_view(bytes_.get(), size_); }

private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_;
};

// Reads the same text from an unterminated block and from a terminated string, and wants the same
// answer, the same bytes in the output and the same end.
template <typename T>
void expectViewAsCopy(std::string_view text, const NumberRules& rules) {
    const UnterminatedText field(text);
    const std::string copy(text);
    // Both outputs start from the same value, so after two refusals they still match, and a write
    // made by just one of the reads is seen unless it writes 7 itself.
    T fromView = T(7);
    T fromCopy = T(7);
    const char* viewEnd = nullptr;
    const char* copyEnd = nullptr;
    const bool viewFound = readNumber(field.view(), fromView, rules, &viewEnd);
    const bool copyFound = readNumber(copy.c_str(), fromCopy, rules, &copyEnd);
    EXPECT_EQ(viewFound, copyFound) << '"' << copy << '"';
    // Compared by bytes because the cuts include nan, which is never equal to itself, and signed
    // zeros.
    EXPECT_TRUE(std::memcmp(&fromView, &fromCopy, sizeof(T)) == 0) << '"' << copy << '"';
    if (viewFound && copyFound) {
        // The two ends point into different buffers, so their distances from the start are
        // compared.
        EXPECT_EQ(viewEnd - field.view().data(), copyEnd - copy.c_str()) << '"' << copy << '"';
    }
}

TEST(NumberReaderTest, ViewsReadAsTheirCopies) {
    NumberRules blanksAfter;
    blanksAfter.after = AfterNumber::blanksOnly;
    NumberRules alone;
    alone.after = AfterNumber::nothing;
    alone.outOfRange = OutOfRange::noNumber;
    NumberRules bare = noBlanksNoSign();
    NumberRules octal;
    octal.base = 8;
    NumberRules strtodForms = strtodSyntax();
    NumberRules strtodAlone = strtodSyntax();
    strtodAlone.after = AfterNumber::nothing;
    const NumberRules all[] = {NumberRules(), blanksAfter, alone, bare, octal, strtodForms, strtodAlone};

    // The lines mix signs, exponents, hexadecimal forms, nan with parentheses and values past the
    // limits, so that cutting them leaves unfinished pieces such as "4.9e-" or "nan(ab".
    const char* const lines[] = {" -123.456e+78 ,9", "0x1.8p3;0755",           "infinity nan(abc)",
                                 "2147483648 -12\t", "1.7976931348623159e308", "  -9223372036854775809",
                                 "4.9e-324 1e-400"};
    for (const NumberRules& rules : all) {
        for (const char* line : lines) {
            const std::string_view whole(line);
            // Goes through every substring, the empty ones included: a line of n characters gives
            // (n+1)(n+2)/2 cuts, 136 for the 15 characters of "4.9e-324 1e-400".
            for (std::size_t from = 0; from <= whole.size(); ++from) {
                for (std::size_t to = from; to <= whole.size(); ++to) {
                    const std::string_view cut = whole.substr(from, to - from);
                    expectViewAsCopy<int>(cut, rules);
                    expectViewAsCopy<unsigned long long>(cut, rules);
                    expectViewAsCopy<double>(cut, rules);
                    expectViewAsCopy<float>(cut, rules);
                }
            }
        }
        // The length is given because the text has a NUL inside. The copy ends there when read
        // through c_str(), so the view has to stop there too and give 12. The literal is in two
        // parts because "\034" would be a single octal escape.
        expectViewAsCopy<int>(std::string_view("12\0"
                                               "34",
                                               5),
                              rules);
        // The exponent behind the NUL is not part of the number: the result is 1.5, not 1500.
        expectViewAsCopy<double>(std::string_view("1.5\0"
                                                  "e3",
                                                  6),
                                 rules);
    }
    int value = 3;
    // A default view has a null data pointer and size 0; it reads as a text without a number and
    // leaves the value alone.
    EXPECT_FALSE(readNumber(std::string_view(), value));
    EXPECT_EQ(value, 3);
}

}  // namespace
