// The one reader of printf conversion directives: the message layer, the
// error list's bounded formatter and the results file's error texts read
// every directive of their formats here (see printf_directive.h).
#include "printf_directive.h"

#include <cstring>

namespace kelvrida_internal {

namespace {

bool isOneOf(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

PrintfLength lengthOf(const char* inner, const char* letter) {
    int ls = 0, hs = 0;
    PrintfLength other = PrintfLength::kNone;
    for (const char* p = inner; p < letter; ++p) {
        switch (*p) {
        case 'l': ++ls; break;
        case 'h': ++hs; break;
        case 'q': ls = 2; break;
        case 'z': other = PrintfLength::kSize; break;
        case 'j': other = PrintfLength::kIntMax; break;
        case 't': other = PrintfLength::kPtrDiff; break;
        case 'L': other = PrintfLength::kLongDouble; break;
        default: break;
        }
    }
    if (ls >= 2) return PrintfLength::kLongLong;
    if (ls == 1) return PrintfLength::kLong;
    if (other != PrintfLength::kNone) return other;
    if (hs >= 2) return PrintfLength::kChar;
    if (hs == 1) return PrintfLength::kShort;
    return PrintfLength::kNone;
}

// Reads the parts between '%' and the letter in the standard order: flags,
// width (digits or '*'), '.' and precision (digits or '*'), at most one
// length ("hh", "ll" or one of "hljztLq"). Answers whether they fill the span.
bool readStandardOrder(const char* p, const char* letter, PrintfDirective& d) {
    while (p < letter && isOneOf(*p, "-+0# '")) ++p;
    if (p < letter && *p == '*') {
        d.starWidth = true;
        ++p;
    } else {
        while (p < letter && isDigit(*p)) ++p;
    }
    if (p < letter && *p == '.') {
        ++p;
        if (p < letter && *p == '*') {
            d.starPrecision = true;
            ++p;
        } else {
            while (p < letter && isDigit(*p)) ++p;
        }
    }
    if (letter - p >= 2 && ((p[0] == 'h' && p[1] == 'h') || (p[0] == 'l' && p[1] == 'l')))
        p += 2;
    else if (p < letter && isOneOf(*p, "hljztLq"))
        ++p;
    return p == letter;
}

}  // namespace

PrintfDirective scanPrintfDirective(const char* percent, const PrintfDialect& dialect) {
    PrintfDirective d;
    d.begin = percent;
    const char* q = percent + 1;
    for (;; ++q) {
        const char c = *q;
        if (dialect.maxLength != 0 && static_cast<std::size_t>(q - percent) == dialect.maxLength) {
            d.scan = PrintfScan::kTooLong;
            break;
        }
        if (c == '\0') {
            d.scan = PrintfScan::kFormatEnded;
            break;
        }
        if (isOneOf(c, dialect.conversions)) {
            d.scan = PrintfScan::kConversion;
            break;
        }
        if (dialect.inner != nullptr && !isOneOf(c, dialect.inner)) {
            d.scan = PrintfScan::kNotConversion;
            break;
        }
    }
    d.end = q;
    if (d.scan != PrintfScan::kConversion) return d;
    if (dialect.standardOrder && !readStandardOrder(percent + 1, q, d)) {
        d.starWidth = d.starPrecision = false;
        d.scan = PrintfScan::kNotConversion;
        return d;
    }
    d.conversion = *q;
    d.end = q + 1;
    d.length = lengthOf(percent + 1, q);
    return d;
}

}  // namespace kelvrida_internal
