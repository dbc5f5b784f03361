// Numbers of results files. Writing: the fast path of formatResultsGeneral
// must give the very text std::to_chars gives ("%g"). Reading: the short
// cuts of readResultsDouble and readResultsInt must read what strtod and the
// general integer reader read.
#include <gtest/gtest.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <locale.h>
#include <stdlib.h>

#include "numbers.h"
#include "qv_unigene_entry.h"
#include "results_numbers.h"

namespace {

// The buffer must have kGeneralNumberRoom characters, and the string ends where the return value
// says, not at a closing NUL.
std::string general(double value) {
    char text[kelvrida_internal::kGeneralNumberRoom];
    return std::string(text, kelvrida_internal::formatResultsGeneral(value, text));
}

// Six significant digits are the default precision of "%g". std::to_chars writes no NUL, so its
// end pointer closes the string. Its error code needs no check: the longest texts, such as
// "-4.94066e-324" with 13 characters, are far below 64.
std::string reference(double value) {
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6).ptr);
}

// Counts and shows the first few values whose texts differ.
void expectSameAsReference(const std::vector<double>& values, const char* what) {
    int shown = 0;
    std::size_t differing = 0;
    for (double v : values) {
        const std::string got = general(v);
        const std::string want = reference(v);
        if (got != want) {
            ++differing;
            // At most five values are shown while the count goes on, so a broken formatter does
            // not flood the output and its extent is still reported at the end.
            if (shown++ < 5) ADD_FAILURE() << what << ": " << want << " written as " << got;
        }
    }
    EXPECT_EQ(differing, 0u) << what;
}

}  // namespace

TEST(ResultsNumbersTest, GeneralFormOfHandPickedValues) {
    // Rounding to six digits comes before the choice of notation: 999999.5 becomes 1000000, whose
    // exponent 6 calls for "1e+06", while 999999.4 stays "999999". Likewise 0.00009999999 becomes
    // 0.0001 and is written without an exponent. 99999.95 gives "99999.9" because the nearest
    // double lies just below the tie.
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {1.0, "1"},
        {-1.5, "-1.5"},
        {123456.0, "123456"},
        {1234567.0, "1.23457e+06"},
        {999999.4, "999999"},
        {999999.5, "1e+06"},
        {0.0001, "0.0001"},
        {0.00012345678, "0.000123457"},
        {0.00009999999, "0.0001"},
        {0.1, "0.1"},
        {2.675, "2.675"},
        {1.0000005, "1"},
        {12.3456789, "12.3457"},
        {99999.95, "99999.9"},
        {9.9999996, "10"},
        {1e-300, "1e-300"},
        {5e-324, "4.94066e-324"},
        {1e300, "1e+300"},
    };
    // A failure also prints the reference text, which helps to tell a wrong formatter from a wrong
    // expectation.
    for (const Case& c : cases) EXPECT_EQ(general(c.value), c.text) << reference(c.value);
    EXPECT_EQ(general(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(general(-std::numeric_limits<double>::infinity()), "-inf");
    // The text of a NaN is taken from the reference instead of being spelled out, as the
    // infinities are.
    EXPECT_EQ(general(std::numeric_limits<double>::quiet_NaN()), reference(std::numeric_limits<double>::quiet_NaN()));
}

// The values a results file holds are mostly short decimals, whose seventh
// digit is often a 5 or close to one; reals of any magnitude and every
// boundary of a decade complete the set.
TEST(ResultsNumbersTest, GeneralFormMatchesTheExactFormatter) {
    std::vector<double> decimals;
    for (int scale : {10, 100, 1000, 10000, 100000, 1000000, 10000000}) {
        // Numerators below 20000 are all taken, larger ones in steps of 997, about 22000 for each
        // scale. Together with the scales they run from 1/10000000, which needs an exponent, to
        // nearly 200000, each with both signs.
        for (long k = 1; k <= 2000000; k += (k < 20000 ? 1 : 997)) {
            decimals.push_back(static_cast<double>(k) / scale);
            decimals.push_back(-static_cast<double>(k) / scale);
        }
    }
    expectSameAsReference(decimals, "short decimals");

    std::vector<double> boundaries;
    // The range of exponents takes in both places where the notation changes, below 0.0001 and
    // from 1000000 on.
    for (int e = -6; e <= 7; ++e) {
        const double p = std::pow(10.0, e);
        // The factors sit at and beside the points where six digits round up to the next decade,
        // such as 9.999995, and just around 1.
        for (double m : {1.0, 9.999995, 9.9999949999, 9.99999500001, 0.9999995, 1.0000005}) {
            double v = m * p;
            // The first loop stores the value before stepping down and the second steps up before
            // storing, so together they give 80 neighbouring doubles without a repeat: the value,
            // 39 below it and 40 above.
            for (int step = 0; step < 40; ++step) {
                boundaries.push_back(v);
                v = std::nextafter(v, 0.0);
            }
            v = m * p;
            for (int step = 0; step < 40; ++step) {
                v = std::nextafter(v, std::numeric_limits<double>::infinity());
                boundaries.push_back(v);
            }
        }
    }
    expectSameAsReference(boundaries, "decade and rounding boundaries");

    // The seed is fixed, so a failure can be repeated.
    std::mt19937_64 random(20261217);
    std::uniform_real_distribution<double> exponent(-8.0, 9.0);
    std::vector<double> reals;
    // The exponent is drawn evenly, not the value, so small magnitudes near 1e-8 are as frequent
    // as large ones near 1e9; signs alternate.
    for (int i = 0; i < 300000; ++i) reals.push_back(std::pow(10.0, exponent(random)) * (i % 2 == 0 ? 1 : -1));
    for (int i = 0; i < 100000; ++i) {
        // Random bits taken as a double also reach subnormal numbers, infinities, NaNs and extreme
        // exponents, which the draw above cannot give. The bits are copied because reading them
        // through a cast pointer would be undefined behaviour.
        const std::uint64_t bits = random();
        double v;
        static_assert(sizeof v == sizeof bits, "a double is 64 bits");
        std::memcpy(&v, &bits, sizeof v);
        reals.push_back(v);
    }
    expectSameAsReference(reals, "reals of any magnitude");
}

// Reading: readResultsDouble must give the very double strtod gives in the C
// locale (0 where that is not finite), and readResultsInt what the general
// integer reader gives, whatever short cut they take.
namespace {

double referenceDouble(const char* text) {
    // Created once and kept for later calls. The fixed "C" locale makes '.' the decimal point
    // whatever locale the process runs in.
    static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    const double value = strtod_l(text, nullptr, c);
    // Overflow, "inf" and "nan" all end as 0.0 here, which is the rule the reader is held to.
    return std::isfinite(value) ? value : 0.0;
}

// Comparing bytes tells -0.0 from 0.0, which == would take as equal, so a lost sign is noticed.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Texts of the forms a results file holds and of the forms around them.
std::string randomNumberText(std::mt19937_64& random) {
    // The repeated empty strings are weights: 3 of 11 texts start plainly, and 3 of the 13 endings
    // add nothing.
    static const char* const starts[] = {"", "", "", "-", "+", " ", "\t-", "0x", "-0x", ".", "-."};
    static const char* const ends[] = {"", "", "", ",", ";", "x", "e", "e+", "E-", ".", " 1", "abc", "-3"};
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    std::string text = starts[pick(sizeof starts / sizeof *starts)];
    // One text in four may have up to 24 digits, more than a double or a 64-bit integer can hold
    // exactly; the others have at most six. Zero digits are possible, before the point and after
    // it, so some texts hold no number at all.
    const std::size_t intDigits = pick(4) == 0 ? pick(25) : pick(7);
    for (std::size_t i = 0; i < intDigits; ++i) text += static_cast<char>('0' + pick(10));
    if (pick(2) == 0) {
        text += '.';
        const std::size_t fracDigits = pick(4) == 0 ? pick(30) : pick(8);
        for (std::size_t i = 0; i < fracDigits; ++i) text += static_cast<char>('0' + pick(10));
    }
    if (pick(3) == 0) {
        text += pick(2) == 0 ? 'e' : 'E';
        static const char* const signs[] = {"", "+", "-"};
        text += signs[pick(3)];
        // The exponents gather around limits: 10^22 is the largest power of ten that a double
        // holds exactly, finite doubles end near 1.8e308, and the smallest subnormal is about
        // 4.9e-324. Half of the time 0 to 2 is added, so that 308 can also become 309 or 310.
        static const int exponents[] = {0, 1, 5, 22, 23, 99, 300, 307, 308, 309, 320, 323, 324, 325, 400, 99999};
        text += std::to_string(exponents[pick(sizeof exponents / sizeof *exponents)] +
                               (pick(2) == 0 ? 0 : static_cast<int>(pick(3))));
    }
    // An ending may follow an exponent already written, as in "1e5e+" or "1e5-3"; reading has to
    // stop at the end of the valid part.
    text += ends[pick(sizeof ends / sizeof *ends)];
    return text;
}

}  // namespace

TEST(ResultsNumbersTest, RealsReadAsStrtodReadsThem) {
    // Several texts lie on rounding edges. 9007199254740993 is 2^53 + 1, halfway between two
    // doubles, and goes to the even one, ...992. The long text ending in 203125 is exactly 1 +
    // 2^-53 and rounds to 1, while the next one, with a further 1 far behind, must round up, so no
    // digit may be dropped unseen. 1.7976931348623159e308 already overflows and so reads as 0.
    const char* const handPicked[] = {"",
                                      "-",
                                      "+",
                                      ".",
                                      "-.",
                                      "e5",
                                      "1e",
                                      "1e+",
                                      "1.5e-",
                                      "0",
                                      "-0",
                                      "0.0",
                                      "-0.0",
                                      "00012.500",
                                      "12.34,56",
                                      "3.25;1",
                                      "1.2.3",
                                      "1-2",
                                      "0x1p3",
                                      "-0x10",
                                      "0X1P-2",
                                      "inf",
                                      "-inf",
                                      "nan",
                                      "infinity",
                                      " 42.5",
                                      "\t7",
                                      "+3.5",
                                      "1e308",
                                      "1.7976931348623157e308",
                                      "1.7976931348623159e308",
                                      "1e309",
                                      "-1e309",
                                      "2.2250738585072014e-308",
                                      "2.2250738585072011e-308",
                                      "4.9e-324",
                                      "2.4e-324",
                                      "1e-400",
                                      "-1e-400",
                                      "9007199254740993",
                                      "9007199254740992.5",
                                      "0.1",
                                      "0.30000000000000004",
                                      "123456789012345678901234567890",
                                      "1.00000000000000011102230246251565404236316680908203125",
                                      "1.000000000000000111022302462515654042363166809082031250000001",
                                      "7.0e-10",
                                      "1234.5678",
                                      "-2147483649",
                                      "99999999999999999999e-20"};
    for (const char* text : handPicked) {
        // Equality of bits also demands that "-0" and "-0.0" keep their sign.
        EXPECT_TRUE(sameBits(kelvrida_internal::readResultsDouble(text), referenceDouble(text)))
            << '"' << text << "\" read as " << kelvrida_internal::readResultsDouble(text) << ", strtod gives "
            << referenceDouble(text);
    }

    std::mt19937_64 random(20261217);
    std::size_t differing = 0;
    int shown = 0;
    // The hand-picked texts name known edges; these add combinations of sign, length, exponent and
    // ending that nobody listed.
    for (int i = 0; i < 400000; ++i) {
        const std::string text = randomNumberText(random);
        const double got = kelvrida_internal::readResultsDouble(text.c_str());
        const double want = referenceDouble(text.c_str());
        if (!sameBits(got, want)) {
            ++differing;
            if (shown++ < 5) ADD_FAILURE() << '"' << text << "\" read as " << got << ", strtod gives " << want;
        }
    }
    EXPECT_EQ(differing, 0u);
}

TEST(ResultsNumbersTest, IntegersReadAsTheGeneralReaderReadsThem) {
    // Numbers of nine digits fit an int whatever the digits are, while those of ten may not, so
    // both lengths are here along with the values on each side of the limits. Leading zeros make a
    // text long without making its value large, as in "000000000012".
    const char* const handPicked[] = {"",
                                      "-",
                                      "+",
                                      "0",
                                      "-0",
                                      "7",
                                      "-7",
                                      "123456789",
                                      "-123456789",
                                      "1234567890",
                                      "2147483647",
                                      "2147483648",
                                      "-2147483648",
                                      "-2147483649",
                                      "99999999999",
                                      "000000000012",
                                      "12,34",
                                      "5;6",
                                      " 12",
                                      "\t-3",
                                      "+12",
                                      "1e5",
                                      "3.9",
                                      "-x",
                                      "0x10",
                                      "007"};
    // The test fixes agreement with leadingInt and not the values themselves, so a change to
    // leadingInt moves the expectation with it.
    for (const char* text : handPicked)
        EXPECT_EQ(kelvrida_internal::readResultsInt(text), kelvrida_internal::leadingInt(text)) << '"' << text << '"';

    std::mt19937_64 random(1217);
    std::size_t differing = 0;
    for (int i = 0; i < 200000; ++i) {
        // The texts are those made for reals, so the integer reader also meets points, exponents
        // and hexadecimal prefixes, where it has to stop as the general one does.
        const std::string text = randomNumberText(random);
        if (kelvrida_internal::readResultsInt(text.c_str()) != kelvrida_internal::leadingInt(text.c_str())) {
            // The counter is raised here for each difference, shown or not, and the first five
            // texts are printed.
            if (differing++ < 5) ADD_FAILURE() << '"' << text << '"';
        }
    }
    EXPECT_EQ(differing, 0u);
    // A null pointer reads as 0 in both readers. It is checked apart from the loops, because the
    // reference calls strtod_l, which must not be given one.
    EXPECT_EQ(kelvrida_internal::readResultsInt(nullptr), 0);
    EXPECT_EQ(kelvrida_internal::readResultsDouble(nullptr), 0.0);
}

// A field of a line is a view into the line, with no NUL after it: the view
// forms must read each field as the NUL-terminated forms read a copy of it,
// and never look past its end. Each view here lies at the very end of a heap
// block of its own size, so a read beyond it is caught by the sanitizers.
namespace {

class UnterminatedText {
public:
    // Empty text still gets a block of one byte, but the size stays 0, so the view is empty and
    // its pointer is not null.
    explicit UnterminatedText(std::string_view text)
        : bytes_(new char[text.size() == 0 ? 1 : text.size()]), size_(text.size()) {
        std::memcpy(bytes_.get(), text.data(), text.size());
    }
    // The view borrows the block and must not outlive this object.
    std::string_view view() const { return std::string_view(bytes_.get(), size_); }

private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_;
};

void expectViewReadsAsCopy(std::string_view text) {
    const UnterminatedText field(text);
    // The copy adds the closing NUL that the pointer forms need. If the text holds a NUL itself,
    // c_str() makes them stop there, and the view forms must stop at the same place although their
    // length goes on.
    const std::string copy(text);
    EXPECT_TRUE(sameBits(kelvrida_internal::readResultsDouble(field.view()),
                         kelvrida_internal::readResultsDouble(copy.c_str())))
        << '"' << copy << "\" read as " << kelvrida_internal::readResultsDouble(field.view());
    // Both readers get every text, so one meant for reals, such as "1e5", also checks where the
    // integer form stops.
    EXPECT_EQ(kelvrida_internal::readResultsInt(field.view()), kelvrida_internal::readResultsInt(copy.c_str()))
        << '"' << copy << '"';
}

}  // namespace

TEST(ResultsNumbersTest, FieldViewsReadAsTheirCopies) {
    const char* const texts[] = {"",
                                 " ",
                                 "\t\n",
                                 "-",
                                 "+",
                                 ".",
                                 "-.",
                                 "e",
                                 "0",
                                 "-0",
                                 "7",
                                 "42",
                                 " 42",
                                 "\t-3",
                                 "+12",
                                 "123456789",
                                 "1234567890",
                                 "2147483647",
                                 "2147483648",
                                 "-2147483649",
                                 "99999999999",
                                 "12.5",
                                 "-0.25",
                                 ".5",
                                 "5.",
                                 "1e5",
                                 "1E-5",
                                 "1e",
                                 "1e+",
                                 "1.5e-",
                                 "3.9",
                                 "12,34",
                                 "5;6",
                                 "1e308",
                                 "1e309",
                                 "-1e309",
                                 "1e-400",
                                 "4.9e-324",
                                 "2.2250738585072011e-308",
                                 "inf",
                                 "-inf",
                                 "INF",
                                 "infinity",
                                 "nan",
                                 "-nan",
                                 "nan(123)",
                                 "nan(12",
                                 "0x10",
                                 "-0x1p3",
                                 "0X1P-2",
                                 "0x",
                                 "0x.8",
                                 "0xg",
                                 "123456789012345678901234567890",
                                 "1.000000000000000111022302462515654042363166809082031250000001",
                                 "42\0007"};
    for (const char* text : texts) expectViewReadsAsCopy(text);
    // The length is given because a view made from a plain pointer would end at the NUL. These
    // four characters are '4', '2', NUL and '7', and the 7 must not be read.
    expectViewReadsAsCopy(std::string_view("42\0007", 4));
    // The literal is split because "\05" would be a single octal escape. With the NUL first, the
    // result must be that of an empty text.
    expectViewReadsAsCopy(
        std::string_view("\0"
                         "5",
                         2));

    // Every cut of longer texts: a view ends in the middle of a number, its
    // exponent, a hexadecimal real or a word, as a field of a line does.
    const char* const lines[] = {"-123.456e+78,9",         " 0x1.8p3;x",       "infinity nan(abc)", "2147483648 -12",
                                 "1.7976931348623159e308", "000000000012.500", "  -987654321012"};
    for (const char* line : lines) {
        const std::string_view whole(line);
        // Both ends move over all positions, and from may equal to, so empty views are included. A
        // line of 14 characters such as the first gives 15 * 16 / 2 = 120 cuts; one of them is
        // "-123.456e+", where the number must end before the unfinished exponent.
        for (std::size_t from = 0; from <= whole.size(); ++from)
            for (std::size_t to = from; to <= whole.size(); ++to) expectViewReadsAsCopy(whole.substr(from, to - from));
    }
}

// The numbers of UniGene lines: a value after its key as strtol reads it
// (blanks, a sign, decimal digits, saturated to a long, 0 without digits),
// and a gi number after "NID=g" as strtoul reads it (saturated).
TEST(ResultsNumbersTest, UniGeneLineNumbers) {
    using quelto_varnhal::qv_unigene_entry;
    // A sign counts only with a digit right behind it, so "- 5" gives 0. Reading is decimal:
    // "0x1F" stops at the x and gives 0, and "1.5e3" stops at the point and gives 1.
    struct LongCase {
        const char* line;
        long value;
    } longs[] = {
        {"SCOUNT      42", 42},
        {"SCOUNT\t\t-7x", -7},
        {"SCOUNT      +12", 12},
        {"SCOUNT      ", 0},
        {"SCOUNT      - 5", 0},
        {"SCOUNT      0x1F", 0},
        {"SCOUNT      99999999999999999999", LONG_MAX},
        {"SCOUNT      -99999999999999999999", LONG_MIN},
        {"SCOUNT      1.5e3", 1},
    };
    for (const LongCase& c : longs) {
        // The start value 77 is none of the expected results, so it shows whether the call
        // assigned anything. A key without digits still returns true and sets 0.
        long value = 77;
        EXPECT_TRUE(qv_unigene_entry::getLong(c.line, "SCOUNT", 6, value)) << c.line;
        EXPECT_EQ(value, c.value) << c.line;
    }
    long untouched = 77;
    // The 6 is the length of the key. A line with another key returns false and leaves the value
    // as it was.
    EXPECT_FALSE(qv_unigene_entry::getLong("TITLE 5", "SCOUNT", 6, untouched));
    EXPECT_EQ(untouched, 77);

    // The digits must follow "NID=g" directly: a minus sign or a blank, both of which strtoul
    // itself would accept, mean that nothing is found. The number after "PID=g" is not taken,
    // neither in place of an absent NID nor in the first line, where both are present.
    struct GiCase {
        const char* line;
        bool found;
        unsigned long value;
    } gis[] = {
        {"SEQUENCE    ACC=A1; NID=g12345; PID=g9", true, 12345},
        {"SEQUENCE    ACC=A1; NID=g99999999999999999999999", true, ULONG_MAX},
        {"SEQUENCE    ACC=A1; NID=g-5", false, 0},
        {"SEQUENCE    ACC=A1; NID=g 5", false, 0},
        {"SEQUENCE    ACC=A1; PID=g5", false, 0},
    };
    for (const GiCase& c : gis) {
        unsigned long value = 77;
        EXPECT_EQ(qv_unigene_entry::getGInum(c.line, "SEQUENCE", 8, value), c.found) << c.line;
        // When nothing is found the variable keeps its 77, so a caller has to look at the result
        // before using it.
        EXPECT_EQ(value, c.found ? c.value : 77ul) << c.line;
    }
}
