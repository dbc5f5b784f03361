// Number reading and writing for the values of a results file, always in the
// C conventions whatever the caller's locale; every results reader uses them.
#include "results_numbers.h"

#include "numbers.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace kelvrida_internal {

namespace {

// One C numeric locale for the whole process, made on first use.
locale_t cNumericLocale()
{
    static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    return c;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The form nearly every stored real has: an optional '-', digits, then any
// fraction and exponent. std::from_chars reads it rounded as strtod rounds
// it, without strtod's cost. Any other start (blanks, '+', a hexadecimal
// "0x", no digit) and any value that is not a normal finite number (an
// overflow, an underflow, a subnormal) is left to strtod. The text ends at
// `limit` or at its first NUL, whichever comes first.
bool readCommonReal(const char* text, const char* limit, double& value)
{
    if (text == limit)
        return false;
    const char* digits = text[0] == '-' ? text + 1 : text;
    if (digits == limit || !isDigit(digits[0]) ||
        (digits[0] == '0' && digits + 1 != limit && (digits[1] == 'x' || digits[1] == 'X')))
        return false;
    const char* end = digits;
    while (end != limit &&
           (isDigit(*end) || *end == '.' || *end == 'e' || *end == 'E' || *end == '+' || *end == '-'))
        ++end;
    double read = 0.0;
    const std::from_chars_result r = std::from_chars(text, end, read, std::chars_format::general);
    if (r.ec != std::errc() || !(read == 0.0 || std::isnormal(read)))
        return false;
    value = read;
    return true;
}

// The form nearly every stored integer has: an optional '-' and up to nine
// digits that the next character does not continue. The text ends at
// `limit` or at its first NUL.
bool readCommonInt(const char* text, const char* limit, int& value)
{
    if (text == limit)
        return false;
    const bool negative = text[0] == '-';
    const char* digits = negative ? text + 1 : text;
    int read = 0;
    int n = 0;
    for (; n < 9 && digits + n != limit && isDigit(digits[n]); ++n)
        read = read * 10 + (digits[n] - '0');
    if (n == 0 || (digits + n != limit && isDigit(digits[n])))
        return false;
    value = negative ? -read : read;
    return true;
}

bool isCBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Whether strtod in the C locale may take the character as part of a number
// (digits, signs, point, exponent and hexadecimal letters, "inf", "nan" and
// the characters of "nan(...)").
bool mayBeInRealText(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '+' ||
           c == '-' || c == '(' || c == ')' || c == '_';
}

// The part of a field that a reader of numbers can look at: leading blanks,
// then the characters a number may hold. A NUL-terminated copy of it reads
// as the whole field would.
std::string numberPrefix(std::string_view text)
{
    std::size_t n = 0;
    while (n < text.size() && isCBlank(text[n]))
        ++n;
    while (n < text.size() && mayBeInRealText(text[n]))
        ++n;
    return std::string(text.data(), n);
}

}  // namespace

double readResultsDouble(const char* text)
{
    if (text == nullptr)
        return 0.0;
    double common = 0.0;
    if (readCommonReal(text, nullptr, common))
        return common;
    const locale_t c = cNumericLocale();
    const double value = c != static_cast<locale_t>(0) ? strtod_l(text, nullptr, c)
                                                       : strtod(text, nullptr);
    return std::isfinite(value) ? value : 0.0;
}

int readResultsInt(const char* text)
{
    // Blanks, a sign and digits, saturated to an int; 0 without a number.
    if (text == nullptr)
        return 0;
    int common = 0;
    return readCommonInt(text, nullptr, common) ? common : leadingInt(text);
}

double readResultsDouble(std::string_view text)
{
    double common = 0.0;
    if (readCommonReal(text.data(), text.data() + text.size(), common))
        return common;
    return readResultsDouble(numberPrefix(text).c_str());
}

int readResultsInt(std::string_view text)
{
    int common = 0;
    if (readCommonInt(text.data(), text.data() + text.size(), common))
        return common;
    return readResultsInt(numberPrefix(text).c_str());
}

std::string formatResultsFixed(double value, int decimals)
{
    if (!std::isfinite(value))
        return std::string();
    char buffer[512];
    const std::to_chars_result r =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (r.ec != std::errc())
        return std::string();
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

char* generalBySlowPath(double value, char* text)
{
    return std::to_chars(text, text + kGeneralNumberRoom, value, std::chars_format::general, 6).ptr;
}

}  // namespace

char* formatResultsGeneral(double value, char* text)
{
    // The fast path covers the values printed in fixed notation (1e-4 up to
    // just below 1e6): six digits are rounded from one product, and the text
    // is laid out from them as "%g" does it. A value outside it, or one
    // whose rounding is too close to a tie to decide here, goes through
    // std::to_chars, which is exact.
    const double magnitude = std::fabs(value);
    if (!(magnitude >= kDecadeStarts[0] && magnitude < kFastLimit))
        return generalBySlowPath(value, text);
    int decade = 0;  // index in kDecadeStarts: exponent - kLowestDecade
    while (decade + 1 < static_cast<int>(sizeof kDecadeStarts / sizeof kDecadeStarts[0]) &&
           magnitude >= kDecadeStarts[decade + 1])
        ++decade;
    int exponent = decade + kLowestDecade;
    const double scaled = magnitude * kExactPowers[5 - exponent];
    if (scaled < 100000.0 || scaled >= 1000000.0)
        return generalBySlowPath(value, text);
    const long whole = static_cast<long>(scaled);
    const double fraction = scaled - static_cast<double>(whole);
    if (std::fabs(fraction - 0.5) < kTieMargin)
        return generalBySlowPath(value, text);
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
    while (kept > 1 && six[kept - 1] == '0')
        --kept;

    char* out = text;
    if (value < 0)
        *out++ = '-';
    if (exponent >= 0) {
        const int integerDigits = exponent + 1;
        for (int i = 0; i < integerDigits; ++i)
            *out++ = six[i];
        if (kept > integerDigits) {
            *out++ = '.';
            for (int i = integerDigits; i < kept; ++i)
                *out++ = six[i];
        }
    } else {
        *out++ = '0';
        *out++ = '.';
        for (int i = exponent + 1; i < 0; ++i)
            *out++ = '0';
        for (int i = 0; i < kept; ++i)
            *out++ = six[i];
    }
    return out;
}

}  // namespace kelvrida_internal
