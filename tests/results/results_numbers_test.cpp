// The general form of reals in reports and exports: the fast path of
// formatResultsGeneral must give the very text std::to_chars gives ("%g").
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "results_numbers.h"

namespace {

std::string general(double value)
{
    char text[kelvrida_internal::kGeneralNumberRoom];
    return std::string(text, kelvrida_internal::formatResultsGeneral(value, text));
}

std::string reference(double value)
{
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6).ptr);
}

// Counts and shows the first few values whose texts differ.
void expectSameAsReference(const std::vector<double>& values, const char* what)
{
    int shown = 0;
    std::size_t differing = 0;
    for (double v : values) {
        const std::string got = general(v);
        const std::string want = reference(v);
        if (got != want) {
            ++differing;
            if (shown++ < 5)
                ADD_FAILURE() << what << ": " << want << " written as " << got;
        }
    }
    EXPECT_EQ(differing, 0u) << what;
}

}  // namespace

TEST(ResultsNumbersTest, GeneralFormOfHandPickedValues)
{
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0"},           {-0.0, "-0"},           {1.0, "1"},
        {-1.5, "-1.5"},       {123456.0, "123456"},   {1234567.0, "1.23457e+06"},
        {999999.4, "999999"}, {999999.5, "1e+06"},    {0.0001, "0.0001"},
        {0.00012345678, "0.000123457"},               {0.00009999999, "0.0001"},
        {0.1, "0.1"},         {2.675, "2.675"},       {1.0000005, "1"},
        {12.3456789, "12.3457"}, {99999.95, "99999.9"}, {9.9999996, "10"},
        {1e-300, "1e-300"},   {5e-324, "4.94066e-324"}, {1e300, "1e+300"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(general(c.value), c.text) << reference(c.value);
    EXPECT_EQ(general(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(general(-std::numeric_limits<double>::infinity()), "-inf");
    EXPECT_EQ(general(std::numeric_limits<double>::quiet_NaN()), reference(std::numeric_limits<double>::quiet_NaN()));
}

// The values a results file holds are mostly short decimals, whose seventh
// digit is often a 5 or close to one; reals of any magnitude and every
// boundary of a decade complete the set.
TEST(ResultsNumbersTest, GeneralFormMatchesTheExactFormatter)
{
    std::vector<double> decimals;
    for (int scale : {10, 100, 1000, 10000, 100000, 1000000, 10000000}) {
        for (long k = 1; k <= 2000000; k += (k < 20000 ? 1 : 997)) {
            decimals.push_back(static_cast<double>(k) / scale);
            decimals.push_back(-static_cast<double>(k) / scale);
        }
    }
    expectSameAsReference(decimals, "short decimals");

    std::vector<double> boundaries;
    for (int e = -6; e <= 7; ++e) {
        const double p = std::pow(10.0, e);
        for (double m : {1.0, 9.999995, 9.9999949999, 9.99999500001, 0.9999995, 1.0000005}) {
            double v = m * p;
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

    std::mt19937_64 random(20261217);
    std::uniform_real_distribution<double> exponent(-8.0, 9.0);
    std::vector<double> reals;
    for (int i = 0; i < 300000; ++i)
        reals.push_back(std::pow(10.0, exponent(random)) * (i % 2 == 0 ? 1 : -1));
    for (int i = 0; i < 100000; ++i) {
        const std::uint64_t bits = random();
        double v;
        static_assert(sizeof v == sizeof bits, "a double is 64 bits");
        std::memcpy(&v, &bits, sizeof v);
        reals.push_back(v);
    }
    expectSameAsReference(reals, "reals of any magnitude");
}
