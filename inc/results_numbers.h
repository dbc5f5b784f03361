// Number reading and writing for the values of a results file. A results file
// is shared between programs, so its numbers always use the C conventions (a
// '.' as the decimal point) whatever the calling process's locale is.
// Threads: the functions keep no state of their own and may be called from
// several threads at once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvrida_internal {

// The decimal number at the start of the text (leading blanks skipped), read
// as atof does but always with '.' as the decimal point. No number, a null
// text and a number that is not finite (nan, inf, an overflow) give 0.
double readResultsDouble(const char* text);

// The integer at the start of the text (leading blanks and one sign allowed),
// as atoi reads it, saturated to the range of int instead of overflowing.
// No digits give 0.
int readResultsInt(const char* text);

// The same readings of a field that is not NUL-terminated: the answer is the
// one the forms above give for a copy of the field, and nothing past its end
// is read.
double readResultsDouble(std::string_view text);
int readResultsInt(std::string_view text);

// A decimal number as "%d" writes a positive one (no sign, no leading zero),
// read from [p, end) and at most `limit`; p is moved behind its digits. False
// when there is none, or when it goes past `limit` (p then stands within it).
// Keys of a results file that carry a number (a query, a rank, a hit) name
// it only in this form.
inline bool readPlainNumber(const char*& p, const char* end, long long limit, int& value) {
    if (p == end || *p < '1' || *p > '9') return false;
    long long v = 0;
    for (; p != end && *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        if (v > limit) return false;
    }
    value = static_cast<int>(v);
    return true;
}

// The value in fixed notation with the given number of decimals, '.' as the
// decimal point; empty for a value that is not finite.
std::string formatResultsFixed(double value, int decimals);

// Room for any text of formatResultsGeneral.
const std::size_t kGeneralNumberRoom = 32;
// The value with six significant digits in general notation (printf's "%g",
// the default form of a real in a stream), '.' as the decimal point; written
// into text, which holds kGeneralNumberRoom characters. Answers the end of
// the text (no NUL is written).
char* formatResultsGeneral(double value, char* text);

}  // namespace kelvrida_internal
