// Field readers shared by the two summaries.
#include "summary_fields.h"

#include "qv_error_codes.h"
#include "qv_vornixresfile.h"

#include <cctype>
#include <climits>

namespace kelvrida_internal {

// Reads the numbers of a "start,end" range text. scanResultsInt takes one integer and moves the
// position past it, the two range readers chain it from the start of the text, and
// tagDeltaRangeValue turns a failed read into -1 with a recorded error.
bool scanResultsInt(const std::string& text, std::size_t& pos, int& value) {
    std::size_t p = pos;
    while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p]))) ++p;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
        negative = text[p] == '-';
        ++p;
    }
    if (p >= text.size() || !std::isdigit(static_cast<unsigned char>(text[p]))) return false;
    long long magnitude = 0;
    // INT_MIN lies one further from zero than INT_MAX, so the limit depends on the sign; widening
    // before the negation avoids int overflow.
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    for (; p < text.size() && std::isdigit(static_cast<unsigned char>(text[p])); ++p) {
        if (magnitude < limit) magnitude = magnitude * 10 + (text[p] - '0');
        if (magnitude > limit) magnitude = limit;
    }
    value = static_cast<int>(negative ? -magnitude : magnitude);
    pos = p;
    return true;
}

bool readDeltaRangeStart(const std::string& text, int& value) {
    std::size_t pos = 0;
    return scanResultsInt(text, pos, value);
}

bool readDeltaRangeEnd(const std::string& text, int& value) {
    std::size_t pos = 0;
    int skipped = 0;
    if (!scanResultsInt(text, pos, skipped)) return false;
    // The comma must follow the first number directly: "3 ,5" fails, while "3, 5" gives 5 because
    // the scan skips leading blanks.
    if (pos >= text.size() || text[pos] != ',') return false;
    ++pos;
    return scanResultsInt(text, pos, value);
}

int tagDeltaRangeValue(quelto_varnhal::qv_vornixresfile& file, const std::string& text, bool end) {
    if (text.empty()) return -1;
    int value = -1;
    if (!(end ? readDeltaRangeEnd(text, value) : readDeltaRangeStart(text, value))) {
        file.setError(quelto_varnhal::kErrMalformedEtagDeltaRange, text);
        return -1;
    }
    return value;
}

}  // namespace kelvrida_internal
