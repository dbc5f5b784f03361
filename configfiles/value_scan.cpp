// Locale-independent, saturating scanners for section values.
#include "value_scan.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

#include "numbers.h"

namespace kelvrida_internal {

bool isScanSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

static const char* skipScanSpace(const char* p) {
    while (*p != '\0' && isScanSpace(*p)) ++p;
    return p;
}

const char* secondWordStart(const char* line) {
    const char* p = skipScanSpace(line);
    while (*p != '\0' && !isScanSpace(*p)) ++p;
    return skipScanSpace(p);
}

std::string scanSecondWord(const char* line, std::size_t maxLength) {
    const char* start = secondWordStart(line);
    const char* p = start;
    while (*p != '\0' && !isScanSpace(*p) && static_cast<std::size_t>(p - start) < maxLength) ++p;
    return std::string(start, p);
}

static bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool parseDecimalInt(const char* text, int& out, const char** end) {
    NumberRules rules;
    rules.skipLeadingBlanks = false;
    return readNumber(text, out, rules, end);
}

bool parseOctal(const char* text, unsigned int& out) {
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = (*p == '-');
        ++p;
    }
    if (*p < '0' || *p > '7') return false;
    unsigned long long magnitude = 0;
    for (; *p >= '0' && *p <= '7'; ++p) {
        if (magnitude <= UINT_MAX) magnitude = magnitude * 8 + static_cast<unsigned>(*p - '0');
    }
    if (magnitude > UINT_MAX) magnitude = UINT_MAX;
    unsigned int value = static_cast<unsigned int>(magnitude);
    out = negative ? 0u - value : value;
    return true;
}

template <typename T>
static bool parseFloating(const char* text, T& out) {
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = (*p == '-');
        ++p;
    }
    // Only plain decimal forms: a digit, or a point followed by a digit.
    if (!(isDigit(*p) || (*p == '.' && isDigit(p[1])))) return false;
    T value = 0;
    const char* last = p + std::strlen(p);
    std::from_chars_result r = std::from_chars(p, last, value, std::chars_format::general);
    if (r.ec != std::errc() || !std::isfinite(value)) return false;
    out = negative ? -value : value;
    return true;
}

bool parseFloat(const char* text, float& out) { return parseFloating(text, out); }
bool parseDouble(const char* text, double& out) { return parseFloating(text, out); }

int atoiSaturating(const char* text) { return leadingInt(text); }

bool scanSecondInt(const char* line, int& out) { return parseDecimalInt(secondWordStart(line), out); }
bool scanSecondFloat(const char* line, float& out) { return parseFloat(secondWordStart(line), out); }
bool scanSecondDouble(const char* line, double& out) { return parseDouble(secondWordStart(line), out); }
bool scanSecondOctal(const char* line, unsigned int& out) { return parseOctal(secondWordStart(line), out); }

long long truncateToInt64(double value) { return saturatedLongLong(value); }

}  // namespace kelvrida_internal
