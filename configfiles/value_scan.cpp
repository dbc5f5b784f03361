// Locale-independent, saturating scanners for section values.
#include "value_scan.h"

#include "numbers.h"

namespace kelvrida_internal {

bool isScanSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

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

bool parseDecimalInt(const char* text, int& out, const char** end) {
    NumberRules rules;
    rules.skipLeadingBlanks = false;
    return readNumber(text, out, rules, end);
}

bool parseOctal(const char* text, unsigned int& out) {
    // "%o": a minus sign negates the value modulo 2^32, so the sign is read
    // here and the digits by the number reader.
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = (*p == '-');
        ++p;
    }
    NumberRules octalDigits;
    octalDigits.skipLeadingBlanks = false;
    octalDigits.allowSign = false;
    octalDigits.base = 8;
    unsigned int value = 0;
    if (!readNumber(p, value, octalDigits)) return false;
    out = negative ? 0u - value : value;
    return true;
}

// Only plain decimal forms (a digit, or a point followed by a digit, after
// an optional sign), with no blanks before them; a value the type cannot
// hold, too large or too small to be anything but zero, is no number.
static NumberRules floatingRules() {
    NumberRules rules;
    rules.skipLeadingBlanks = false;
    rules.outOfRange = OutOfRange::noNumber;
    return rules;
}

bool parseFloat(const char* text, float& out) { return readNumber(text, out, floatingRules()); }
bool parseDouble(const char* text, double& out) { return readNumber(text, out, floatingRules()); }

int atoiSaturating(const char* text) { return leadingInt(text); }

bool scanSecondInt(const char* line, int& out) { return parseDecimalInt(secondWordStart(line), out); }
bool scanSecondFloat(const char* line, float& out) { return parseFloat(secondWordStart(line), out); }
bool scanSecondDouble(const char* line, double& out) { return parseDouble(secondWordStart(line), out); }
bool scanSecondOctal(const char* line, unsigned int& out) { return parseOctal(secondWordStart(line), out); }

long long truncateToInt64(double value) { return saturatedLongLong(value); }

}  // namespace kelvrida_internal
