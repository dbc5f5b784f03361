// Number reading and writing for the values of a results file, always in the
// C conventions whatever the caller's locale; every results reader uses them.
// Reading is the library's number reader under the rules of these files.
#include "results_numbers.h"

#include "numbers.h"

#include <charconv>
#include <climits>
#include <cmath>

namespace kelvrida_internal {

namespace {

// Reals as strtod reads them in the C locale: leading blanks, a sign, and
// every form strtod takes, then anything. (Constant-initialised, so ready
// before any static constructor runs.)
constexpr NumberRules kResultsRealRules{
    true, true, AfterNumber::anything, OutOfRange::saturate, 10, RealSyntax::asStrtod};

// No number, and a number that is not finite, are 0.
template <typename Text>
double finiteRealOrZero(Text text) {
    double value = 0.0;
    return readNumber(text, value, kResultsRealRules) && std::isfinite(value) ? value : 0.0;
}

// Leading blanks, a sign and digits, saturated to an int; 0 without a number.
template <typename Text>
int intOrZero(Text text) {
    int value = 0;
    return readNumber(text, value) ? value : 0;
}

}  // namespace

double readResultsDouble(const char* text) { return finiteRealOrZero(text); }

int readResultsInt(const char* text) { return intOrZero(text); }

double readResultsDouble(std::string_view text) { return finiteRealOrZero(text); }

int readResultsInt(std::string_view text) { return intOrZero(text); }

std::string formatResultsFixed(double value, int decimals) {
    if (!std::isfinite(value)) return std::string();
    char buffer[512];
    const std::to_chars_result r =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) return std::string();
    return std::string(buffer, r.ptr);
}

namespace {

// Powers of ten as the general form's fast path needs them: exact doubles
// up to 10^9, and the first value of each decade from 10^-4 to 10^5.
const double kExactPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
const double kDecadeStarts[] = {1e-4, 1e-3, 1e-2, 1e-1, 1e0, 1e1, 1e2, 1e3, 1e4, 1e5};
const int kLowestDecade = -4;
const double kFastLimit = 999999.0;
// Distance from a tie of the seventh digit below which the fast path does
// not decide: far above the error of the one rounded product it makes (at
// most half a unit in the last place of a value below 10^6, about 6e-11).
const double kTieMargin = 1e-9;

char* generalBySlowPath(double value, char* text) {
    return std::to_chars(text, text + kGeneralNumberRoom, value, std::chars_format::general, 6).ptr;
}

}  // namespace

char* formatResultsGeneral(double value, char* text) {
    // The fast path covers the values printed in fixed notation (1e-4 up to
    // just below 1e6): six digits are rounded from one product, and the text
    // is laid out from them as "%g" does it. A value outside it, or one
    // whose rounding is too close to a tie to decide here, goes through
    // std::to_chars, which is exact.
    const double magnitude = std::fabs(value);
    if (!(magnitude >= kDecadeStarts[0] && magnitude < kFastLimit)) return generalBySlowPath(value, text);
    int decade = 0;  // index in kDecadeStarts: exponent - kLowestDecade
    while (decade + 1 < static_cast<int>(sizeof kDecadeStarts / sizeof kDecadeStarts[0]) &&
           magnitude >= kDecadeStarts[decade + 1])
        ++decade;
    int exponent = decade + kLowestDecade;
    const double scaled = magnitude * kExactPowers[5 - exponent];
    if (scaled < 100000.0 || scaled >= 1000000.0) return generalBySlowPath(value, text);
    const long whole = static_cast<long>(scaled);
    const double fraction = scaled - static_cast<double>(whole);
    if (std::fabs(fraction - 0.5) < kTieMargin) return generalBySlowPath(value, text);
    long digits = whole + (fraction > 0.5 ? 1 : 0);
    if (digits == 1000000) {
        digits = 100000;
        ++exponent;
    }
    char six[6];
    for (int i = 5; i >= 0; --i) {
        six[i] = static_cast<char>('0' + digits % 10);
        digits /= 10;
    }
    int kept = 6;
    while (kept > 1 && six[kept - 1] == '0') --kept;

    char* out = text;
    if (value < 0) *out++ = '-';
    if (exponent >= 0) {
        const int integerDigits = exponent + 1;
        for (int i = 0; i < integerDigits; ++i) *out++ = six[i];
        if (kept > integerDigits) {
            *out++ = '.';
            for (int i = integerDigits; i < kept; ++i) *out++ = six[i];
        }
    } else {
        *out++ = '0';
        *out++ = '.';
        for (int i = exponent + 1; i < 0; ++i) *out++ = '0';
        for (int i = 0; i < kept; ++i) *out++ = six[i];
    }
    return out;
}

}  // namespace kelvrida_internal
