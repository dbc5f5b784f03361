// The library's one reader and writer of numbers in text (see numbers.h):
// hand-read decimal integers with saturation, plain decimal reals through the
// C locale's strtod, and printf-style writing under the C locale.
#include "numbers.h"

#include <cfloat>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace kelvrida_internal {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool restIsAllowed(const char* p, AfterNumber after) {
    switch (after) {
    case AfterNumber::anything: return true;
    case AfterNumber::blanksOnly:
        while (isBlank(*p)) ++p;
        return *p == '\0';
    case AfterNumber::nothing: return *p == '\0';
    }
    return false;
}

// The sign and digits of a decimal integer: the magnitude, saturated at the
// largest unsigned long long, and whether it went beyond.
struct ScannedInteger {
    bool found = false;
    bool negative = false;
    bool beyond = false;  // the magnitude does not fit an unsigned long long
    unsigned long long magnitude = 0;
    const char* end = nullptr;  // just after the last digit
};

ScannedInteger scanInteger(const char* text, const NumberRules& rules) {
    ScannedInteger scanned;
    if (text == nullptr) return scanned;
    const char* p = text;
    if (rules.skipLeadingBlanks) {
        while (isBlank(*p)) ++p;
    }
    if (rules.allowSign && (*p == '+' || *p == '-')) {
        scanned.negative = *p == '-';
        ++p;
    }
    if (!isDigit(*p)) return scanned;
    const unsigned long long limit = std::numeric_limits<unsigned long long>::max();
    for (; isDigit(*p); ++p) {
        const unsigned digit = static_cast<unsigned>(*p - '0');
        if (scanned.magnitude > (limit - digit) / 10) {
            scanned.beyond = true;
            scanned.magnitude = limit;
        } else if (!scanned.beyond) {
            scanned.magnitude = scanned.magnitude * 10 + digit;
        }
    }
    scanned.end = p;
    scanned.found = restIsAllowed(p, rules.after);
    return scanned;
}

// Fits the scanned number into T; false when it is out of range and the
// rules make that no number.
template <typename T>
bool fitInteger(const ScannedInteger& scanned, const NumberRules& rules, T& value) {
    using limits = std::numeric_limits<T>;
    const bool saturate = rules.outOfRange == OutOfRange::saturate;
    if (scanned.negative && scanned.magnitude != 0) {
        if (!limits::is_signed) {
            if (!saturate) return false;
            value = 0;
            return true;
        }
        // The magnitude of the most negative value is max + 1.
        const unsigned long long most = static_cast<unsigned long long>(limits::max()) + 1;
        if (scanned.beyond || scanned.magnitude > most) {
            if (!saturate) return false;
            value = limits::min();
            return true;
        }
        value = scanned.magnitude == most ? limits::min()
                                          : static_cast<T>(-static_cast<T>(scanned.magnitude));
        return true;
    }
    if (scanned.beyond || scanned.magnitude > static_cast<unsigned long long>(limits::max())) {
        if (!saturate) return false;
        value = limits::max();
        return true;
    }
    value = static_cast<T>(scanned.magnitude);
    return true;
}

template <typename T>
bool readInteger(const char* text, T& value, const NumberRules& rules, const char** end) {
    const ScannedInteger scanned = scanInteger(text, rules);
    if (!scanned.found) return false;
    T fitted = 0;
    if (!fitInteger(scanned, rules, fitted)) return false;
    value = fitted;
    if (end != nullptr) *end = scanned.end;
    return true;
}

locale_t cLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

// The end of a plain decimal real starting at p (after its sign), or nullptr
// when there is none: digits with an optional point and fraction, or a point
// and digits; then an optional exponent with at least one digit.
const char* decimalRealEnd(const char* p) {
    const char* start = p;
    while (isDigit(*p)) ++p;
    const bool intDigits = p != start;
    bool fracDigits = false;
    if (*p == '.') {
        ++p;
        const char* frac = p;
        while (isDigit(*p)) ++p;
        fracDigits = p != frac;
    }
    if (!intDigits && !fracDigits) return nullptr;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-') ++q;
        if (isDigit(*q)) {
            while (isDigit(*q)) ++q;
            p = q;
        }
    }
    return p;
}

template <typename T>
T saturatedFromDouble(double value, double upperBound, double lowerBound) {
    // upperBound: the first value beyond T's range (a power of two, exact);
    // lowerBound: the last value that still fits from below.
    if (std::isnan(value)) return 0;
    if (value >= upperBound) return std::numeric_limits<T>::max();
    if (value < lowerBound) return std::numeric_limits<T>::min();
    return static_cast<T>(value);
}

}  // namespace

bool readNumber(const char* text, int& value, const NumberRules& rules, const char** end) {
    return readInteger(text, value, rules, end);
}
bool readNumber(const char* text, long& value, const NumberRules& rules, const char** end) {
    return readInteger(text, value, rules, end);
}
bool readNumber(const char* text, long long& value, const NumberRules& rules, const char** end) {
    return readInteger(text, value, rules, end);
}
bool readNumber(const char* text, unsigned& value, const NumberRules& rules, const char** end) {
    return readInteger(text, value, rules, end);
}
bool readNumber(const char* text, unsigned long& value, const NumberRules& rules, const char** end) {
    return readInteger(text, value, rules, end);
}
bool readNumber(const char* text, unsigned long long& value, const NumberRules& rules, const char** end) {
    return readInteger(text, value, rules, end);
}

bool readNumber(const char* text, double& value, const NumberRules& rules, const char** end) {
    if (text == nullptr) return false;
    const char* p = text;
    if (rules.skipLeadingBlanks) {
        while (isBlank(*p)) ++p;
    }
    const char* numberStart = p;
    if (rules.allowSign && (*p == '+' || *p == '-')) ++p;
    const char* numberEnd = decimalRealEnd(p);
    if (numberEnd == nullptr || !restIsAllowed(numberEnd, rules.after)) return false;

    const std::string digits(numberStart, numberEnd);
    const locale_t c = cLocale();
    double read = c != static_cast<locale_t>(0) ? strtod_l(digits.c_str(), nullptr, c)
                                                : std::strtod(digits.c_str(), nullptr);
    if (std::isinf(read)) {
        if (rules.outOfRange == OutOfRange::noNumber) return false;
        read = read > 0 ? DBL_MAX : -DBL_MAX;
    }
    value = read;
    if (end != nullptr) *end = numberEnd;
    return true;
}

int leadingInt(const char* text) {
    int value = 0;
    return readNumber(text, value) ? value : 0;
}

int saturatedInt(double value) {
    return saturatedFromDouble<int>(value, 2147483648.0, -2147483648.0);
}

long long saturatedLongLong(double value) {
    return saturatedFromDouble<long long>(value, 9223372036854775808.0, -9223372036854775808.0);
}

size_t saturatedSize(double value) {
    if (std::isnan(value) || value <= 0.0) return 0;
    return saturatedFromDouble<size_t>(value, 18446744073709551616.0, 0.0);
}

std::string numberText(long long value) {
    char buffer[32];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, r.ptr);
}

std::string numberText(unsigned long long value) {
    char buffer[32];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, r.ptr);
}

std::string numberText(double value, const char* format) {
    const locale_t c = cLocale();
    const locale_t previous = c != static_cast<locale_t>(0) ? uselocale(c) : static_cast<locale_t>(0);
    char small[64];
    const int needed = std::snprintf(small, sizeof small, format, value);
    std::string text;
    if (needed >= 0 && static_cast<size_t>(needed) < sizeof small) {
        text.assign(small, static_cast<size_t>(needed));
    } else if (needed > 0) {
        text.resize(static_cast<size_t>(needed) + 1);
        std::snprintf(&text[0], text.size(), format, value);
        text.resize(static_cast<size_t>(needed));
    }
    if (previous != static_cast<locale_t>(0)) uselocale(previous);
    return text;
}

}  // namespace kelvrida_internal
