// The library's one reader and writer of numbers in text (see numbers.h):
// hand-read integers with saturation, reals read by std::from_chars where it
// answers as strtod does and by strtod in the C locale otherwise, and
// printf-style writing under the C locale.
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
#include <system_error>
#include <type_traits>

namespace kelvrida_internal {

namespace {

// The process's one C locale object, made on first use; null when it cannot
// be made (the readers then use the plain C library calls).
locale_t cLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The value of a digit in the base, or -1 when the character is none.
int digitValue(char c, int base) {
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    return value < base ? value : -1;
}

// How a reader sees the end of its text: a NUL-terminated text ends at its
// NUL, a view at its end or at a NUL inside it, so that a view reads as a
// NUL-terminated copy of it would. Readers only look one character past one
// they have seen to be part of the text.
struct Terminated {
    char at(const char* p) const { return *p; }
};

struct Bounded {
    const char* limit;
    char at(const char* p) const { return p != limit ? *p : '\0'; }
};

template <typename Text>
bool restIsAllowed(const char* p, AfterNumber after, Text text) {
    switch (after) {
    case AfterNumber::anything: return true;
    case AfterNumber::blanksOnly:
        while (isBlank(text.at(p))) ++p;
        return text.at(p) == '\0';
    case AfterNumber::nothing: return text.at(p) == '\0';
    }
    return false;
}

// The sign and digits of an integer: the magnitude, saturated at the
// largest unsigned long long, and whether it went beyond.
struct ScannedInteger {
    bool found = false;
    bool negative = false;
    bool beyond = false;  // the magnitude does not fit an unsigned long long
    unsigned long long magnitude = 0;
    const char* end = nullptr;  // just after the last digit
};

// Adds one digit to the magnitude, saturating. Up to `safe`, one more digit
// cannot overflow: the check is left to the rare long numbers.
inline void addDigit(ScannedInteger& scanned, unsigned long long digit, unsigned long long base,
                     unsigned long long safe) {
    const unsigned long long limit = std::numeric_limits<unsigned long long>::max();
    if (scanned.magnitude <= safe) {
        scanned.magnitude = scanned.magnitude * base + digit;
    } else if (scanned.beyond || scanned.magnitude > (limit - digit) / base) {
        scanned.beyond = true;
        scanned.magnitude = limit;
    } else {
        scanned.magnitude = scanned.magnitude * base + digit;
    }
}

// The digits from p on into the magnitude; answers the end of the digits.
// Decimal digits, nearly every number the library reads, take one
// comparison each.
template <typename Text>
const char* accumulateDecimal(const char* p, Text text, ScannedInteger& scanned) {
    const unsigned long long safe = std::numeric_limits<unsigned long long>::max() / 10 - 1;
    for (unsigned digit; (digit = static_cast<unsigned char>(text.at(p)) - 48u) < 10u; ++p)
        addDigit(scanned, digit, 10, safe);
    return p;
}

template <typename Text>
const char* accumulateDigits(const char* p, Text text, int base, ScannedInteger& scanned) {
    const unsigned long long ubase = static_cast<unsigned long long>(base);
    const unsigned long long safe = std::numeric_limits<unsigned long long>::max() / ubase - 1;
    for (int digit; (digit = digitValue(text.at(p), base)) >= 0; ++p)
        addDigit(scanned, static_cast<unsigned long long>(digit), ubase, safe);
    return p;
}

template <typename Text>
ScannedInteger scanInteger(const char* start, Text text, const NumberRules& rules) {
    ScannedInteger scanned;
    const int base = rules.base >= 2 && rules.base <= 16 ? rules.base : 10;
    const char* p = start;
    if (rules.skipLeadingBlanks) {
        while (isBlank(text.at(p))) ++p;
    }
    if (rules.allowSign && (text.at(p) == '+' || text.at(p) == '-')) {
        scanned.negative = text.at(p) == '-';
        ++p;
    }
    if (digitValue(text.at(p), base) < 0) return scanned;
    scanned.end = base == 10 ? accumulateDecimal(p, text, scanned) : accumulateDigits(p, text, base, scanned);
    scanned.found = restIsAllowed(scanned.end, rules.after, text);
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
        value = scanned.magnitude == most ? limits::min() : static_cast<T>(-static_cast<T>(scanned.magnitude));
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

// The fast path: the form nearly every stored integer has, an optional '-'
// and up to nine decimal digits that the next character does not continue,
// which every integer type of 32 bits or more holds without a check. False
// leaves every other text (and a negative for an unsigned type) to the
// general reader.
template <typename T, typename Text>
bool readShortDecimal(const char* start, Text text, T& value, const char** end) {
    const bool negative = text.at(start) == '-';
    const char* digits = negative ? start + 1 : start;
    unsigned read = 0;
    int n = 0;
    for (unsigned digit; n < 9 && (digit = static_cast<unsigned char>(text.at(digits + n)) - 48u) < 10u; ++n)
        read = read * 10 + digit;
    if (n == 0 || isDigit(text.at(digits + n))) return false;
    if (negative && !std::numeric_limits<T>::is_signed && read != 0) return false;
    value = negative ? static_cast<T>(-static_cast<long long>(read)) : static_cast<T>(read);
    if (end != nullptr) *end = digits + n;
    return true;
}

template <typename T, typename Text>
bool readInteger(const char* start, Text text, T& value, const NumberRules& rules, const char** end) {
    if (start == nullptr) return false;
    if (rules.base == 10 && rules.after == AfterNumber::anything && rules.allowSign &&
        readShortDecimal(start, text, value, end))
        return true;
    const ScannedInteger scanned = scanInteger(start, text, rules);
    if (!scanned.found) return false;
    T fitted = 0;
    if (!fitInteger(scanned, rules, fitted)) return false;
    value = fitted;
    if (end != nullptr) *end = scanned.end;
    return true;
}

// strtod and strtof in the C locale.
double cLibraryReal(const char* text, char** end, double) {
    const locale_t c = cLocale();
    return c != static_cast<locale_t>(0) ? strtod_l(text, end, c) : std::strtod(text, end);
}

float cLibraryReal(const char* text, char** end, float) {
    const locale_t c = cLocale();
    return c != static_cast<locale_t>(0) ? strtof_l(text, end, c) : std::strtof(text, end);
}

// Whether strtod may take the character as part of a real: digits, signs,
// point, exponent and hexadecimal letters, "inf", "nan" and "nan(...)".
bool mayBeInRealText(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '+' || c == '-' ||
           c == '(' || c == ')' || c == '_';
}

// Whether the decimal text [from, to) names a value other than zero.
bool hasNonZeroDigit(const char* from, const char* to) {
    for (const char* p = from; p != to && *p != 'e' && *p != 'E'; ++p) {
        if (*p >= '1' && *p <= '9') return true;
    }
    return false;
}

// The part of a text strtod reads the number from: `start` when it is
// NUL-terminated, else a NUL-terminated copy of what strtod may take.
template <typename Text>
struct RealTextForLibrary;

template <>
struct RealTextForLibrary<Terminated> {
    RealTextForLibrary(const char* start, Terminated) : text(start) {}
    const char* text;
};

template <>
struct RealTextForLibrary<Bounded> {
    RealTextForLibrary(const char* start, Bounded bound) {
        const char* p = start;
        while (mayBeInRealText(bound.at(p))) ++p;
        copy.assign(start, p);
        text = copy.c_str();
    }
    std::string copy;
    const char* text;
};

// What a real's text read as.
enum class RealRead { number, none, tooLarge, tooSmall };

// The plain decimal real [numberStart, end of its text) beyond the fast
// path: out of range, subnormal or of a form std::from_chars refuses.
template <typename Real>
RealRead readDecimalSlowly(const char* numberStart, const char* numberEnd, Real& value) {
    const std::string digits(numberStart, numberEnd);
    const Real read = cLibraryReal(digits.c_str(), nullptr, Real());
    if (std::isinf(read)) {
        value = read;
        return RealRead::tooLarge;
    }
    value = read;
    if (read == 0 && hasNonZeroDigit(numberStart, numberEnd)) return RealRead::tooSmall;
    return RealRead::number;
}

// The end of the characters a decimal real may hold from p on: the bound
// std::from_chars is given, which then finds the real's true end.
template <typename Text>
const char* decimalCharactersEnd(const char* p, Text text) {
    for (;;) {
        const char c = text.at(p);
        if (!(isDigit(c) || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) return p;
        ++p;
    }
}

// The plain decimals a results file is full of, read exactly without the
// general reader: [-]digits[.digits], no exponent, at most 19 digits in
// all, a significand of at most 2^53 and at most 22 digits after the point.
// The significand and the power of ten are then both exact doubles, and one
// division rounds as strtod rounds (to nearest), so the value is strtod's to
// the bit. False leaves every other text to the general reader.
template <typename Text>
bool readPlainDecimal(const char* from, Text text, double& value, const char*& numberEnd) {
    static const double powersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const bool negative = text.at(from) == '-';
    const char* p = negative ? from + 1 : from;
    std::uint64_t significand = 0;
    int digits = 0;
    int afterPoint = 0;
    for (unsigned digit; (digit = static_cast<unsigned char>(text.at(p)) - 48u) < 10u; ++p, ++digits) {
        if (digits == 19) return false;
        significand = significand * 10 + digit;
    }
    if (text.at(p) == '.') {
        ++p;
        for (unsigned digit; (digit = static_cast<unsigned char>(text.at(p)) - 48u) < 10u; ++p, ++digits) {
            if (digits == 19) return false;
            significand = significand * 10 + digit;
            ++afterPoint;
        }
        if (afterPoint == 0) return false;
    }
    const char next = text.at(p);
    if (digits == 0 || next == 'e' || next == 'E' || afterPoint > 22 ||
        significand > (std::uint64_t{1} << std::numeric_limits<double>::digits))
        return false;
    const double magnitude = static_cast<double>(significand) / powersOfTen[afterPoint];
    value = negative ? -magnitude : magnitude;
    numberEnd = p;
    return true;
}

template <typename Real, typename Text>
bool readFastDecimal(const char* from, Text text, Real& value, const char*& numberEnd) {
    if constexpr (std::is_same<Real, double>::value && std::numeric_limits<double>::is_iec559 && FLT_EVAL_METHOD == 0)
        return readPlainDecimal(from, text, value, numberEnd);
    return false;
}

template <typename Real, typename Text>
bool readReal(const char* start, Text text, Real& value, const NumberRules& rules, const char** end) {
    if (start == nullptr) return false;
    const char* p = start;
    if (rules.skipLeadingBlanks) {
        while (isBlank(text.at(p))) ++p;
    }
    const char* numberStart = p;
    const char sign = text.at(p);
    const bool signed_ = sign == '+' || sign == '-';
    if (signed_ && !rules.allowSign) return false;
    const char* digits = signed_ ? p + 1 : p;
    const char first = text.at(digits);
    const bool decimal = isDigit(first) || (first == '.' && isDigit(text.at(digits + 1)));
    const bool hexadecimal = first == '0' && (text.at(digits + 1) == 'x' || text.at(digits + 1) == 'X');
    const bool strtodForms = rules.realSyntax == RealSyntax::asStrtod;

    Real read = 0;
    const char* numberEnd = nullptr;
    RealRead outcome = RealRead::none;
    if (decimal && !(strtodForms && hexadecimal)) {
        // The fast path: std::from_chars rounds as strtod does, and leaves
        // out of range values and subnormals to strtod. It takes a '-' but
        // not a '+'.
        const char* from = sign == '+' ? digits : numberStart;
        if (readFastDecimal(from, text, read, numberEnd)) {
            outcome = RealRead::number;
        } else {
            const std::from_chars_result r =
                std::from_chars(from, decimalCharactersEnd(digits, text), read, std::chars_format::general);
            numberEnd = r.ptr;
            if (r.ec == std::errc() && (read == 0 || std::isnormal(read)))
                outcome = RealRead::number;
            else if (r.ec != std::errc::invalid_argument)
                outcome = readDecimalSlowly(numberStart, numberEnd, read);
        }
    } else if (strtodForms && !isBlank(first)) {
        const RealTextForLibrary<Text> library(numberStart, text);
        char* libraryEnd = nullptr;
        read = cLibraryReal(library.text, &libraryEnd, Real());
        if (libraryEnd != library.text) {
            numberEnd = numberStart + (libraryEnd - library.text);
            outcome = RealRead::number;
        }
    }
    if (outcome == RealRead::none || !restIsAllowed(numberEnd, rules.after, text)) return false;
    if (!strtodForms && outcome != RealRead::number) {
        if (rules.outOfRange == OutOfRange::noNumber) return false;
        if (outcome == RealRead::tooLarge)
            read = read > 0 ? std::numeric_limits<Real>::max() : -std::numeric_limits<Real>::max();
    }
    value = read;
    if (end != nullptr) *end = numberEnd;
    return true;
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

Bounded boundOf(std::string_view text) { return Bounded{text.data() + text.size()}; }

// A view's first character, never null, so that an empty view is an empty
// text rather than no text.
const char* startOf(std::string_view text) { return text.data() != nullptr ? text.data() : ""; }

}  // namespace

bool readNumber(const char* text, int& value, const NumberRules& rules, const char** end) {
    return readInteger(text, Terminated(), value, rules, end);
}
bool readNumber(const char* text, long& value, const NumberRules& rules, const char** end) {
    return readInteger(text, Terminated(), value, rules, end);
}
bool readNumber(const char* text, long long& value, const NumberRules& rules, const char** end) {
    return readInteger(text, Terminated(), value, rules, end);
}
bool readNumber(const char* text, unsigned& value, const NumberRules& rules, const char** end) {
    return readInteger(text, Terminated(), value, rules, end);
}
bool readNumber(const char* text, unsigned long& value, const NumberRules& rules, const char** end) {
    return readInteger(text, Terminated(), value, rules, end);
}
bool readNumber(const char* text, unsigned long long& value, const NumberRules& rules, const char** end) {
    return readInteger(text, Terminated(), value, rules, end);
}
bool readNumber(const char* text, double& value, const NumberRules& rules, const char** end) {
    return readReal(text, Terminated(), value, rules, end);
}
bool readNumber(const char* text, float& value, const NumberRules& rules, const char** end) {
    return readReal(text, Terminated(), value, rules, end);
}

bool readNumber(std::string_view text, int& value, const NumberRules& rules, const char** end) {
    return readInteger(startOf(text), boundOf(text), value, rules, end);
}
bool readNumber(std::string_view text, long& value, const NumberRules& rules, const char** end) {
    return readInteger(startOf(text), boundOf(text), value, rules, end);
}
bool readNumber(std::string_view text, long long& value, const NumberRules& rules, const char** end) {
    return readInteger(startOf(text), boundOf(text), value, rules, end);
}
bool readNumber(std::string_view text, unsigned& value, const NumberRules& rules, const char** end) {
    return readInteger(startOf(text), boundOf(text), value, rules, end);
}
bool readNumber(std::string_view text, unsigned long& value, const NumberRules& rules, const char** end) {
    return readInteger(startOf(text), boundOf(text), value, rules, end);
}
bool readNumber(std::string_view text, unsigned long long& value, const NumberRules& rules, const char** end) {
    return readInteger(startOf(text), boundOf(text), value, rules, end);
}
bool readNumber(std::string_view text, double& value, const NumberRules& rules, const char** end) {
    return readReal(startOf(text), boundOf(text), value, rules, end);
}
bool readNumber(std::string_view text, float& value, const NumberRules& rules, const char** end) {
    return readReal(startOf(text), boundOf(text), value, rules, end);
}

int leadingInt(const char* text) {
    int value = 0;
    return readNumber(text, value) ? value : 0;
}

int saturatedInt(double value) { return saturatedFromDouble<int>(value, 2147483648.0, -2147483648.0); }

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
