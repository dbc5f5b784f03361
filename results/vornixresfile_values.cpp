// Typed values of a results file's sections and queries, the kind of search,
// and the observed values of a query.
#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>

#include "qv_error_codes.h"
#include "qv_keyset.h"
#include "qv_sortByKeyCriterion.h"
#include "qv_vornixresfile.h"
#include "results_numbers.h"

namespace quelto_varnhal {

namespace {

constexpr std::string_view chargeObservedStr[] = {"Mr", "1+", "2+", "3+", "4+", "5+", "6+", "7+", "8+",
                                                  "1-", "2-", "3-", "4-", "5-", "6-", "7-", "8-"};
const int chargeObservedVal[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, -1, -2, -3, -4, -5, -6, -7, -8};
const int numChargeTexts = static_cast<int>(sizeof(chargeObservedVal) / sizeof(chargeObservedVal[0]));
const int noCharge = -100;
const std::size_t maxSeparatorLength = 18;
// How many lines after the line found last in a section are looked at before
// its key index is asked.
const std::size_t nearWindow = 16;
// How far past the end of a query section the key of a line that starts in
// it can reach: the length of "Etag1".
const std::size_t tagKeyReach = 5;

// Copies a value into a caller's buffer, cut to size - 1 characters;
// answers the value's full length.
int copyValue(const std::string& value, char* buffer, int size) {
    if (buffer != nullptr && size > 0) {
        const std::size_t room = static_cast<std::size_t>(size) - 1;
        const std::size_t n = std::min(value.size(), room);
        std::memcpy(buffer, value.data(), n);
        buffer[n] = '\0';
    }
    return value.size() > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(value.size());
}

// The key "<prefix><q>" of a summary value, with q written as
// std::to_string writes it, without taking memory.
class queryKey {
public:
    queryKey(const char* prefix, int q) {
        const std::size_t length = std::min(std::strlen(prefix), sizeof text_ - 12);
        std::memcpy(text_, prefix, length);
        *std::to_chars(text_ + length, text_ + sizeof text_ - 1, q).ptr = '\0';
    }
    const char* text() const { return text_; }

private:
    char text_[48];
};

}  // namespace

// ---------------------------------------------------------------------------
// Section and query getters

std::string qv_vornixresfile::getSectionValueStr(section s, const char* key) const {
    const qv_keyset* keys = sectionKeys(s);
    if (keys == nullptr || key == nullptr) return std::string();
    return valueOfLine(keys->find(key), key);
}

std::string_view qv_vornixresfile::getSectionValueView(section s, const char* key) const {
    const qv_keyset* keys = sectionKeys(s);
    if (keys == nullptr || key == nullptr) return std::string_view();
    // The summary's values, and the export's match lines, are mostly asked
    // for query after query.
    const bool inOrder = s == SECTION_SUMMARY || s == SECTION_PEPTIDES;
    return valueViewOfLine(inOrder ? lineNear(s, key) : keys->find(key), key);
}

// Numbers are read where the value lies, without a copy.
int qv_vornixresfile::getSectionValueInt(section s, const char* key) const {
    const std::string_view value = getSectionValueView(s, key);
    return value.empty() ? -1 : kelvrida_internal::readResultsInt(value);
}

double qv_vornixresfile::getSectionValueDouble(section s, const char* key) const {
    const std::string_view value = getSectionValueView(s, key);
    return value.empty() ? 0.0 : kelvrida_internal::readResultsDouble(value);
}

int qv_vornixresfile::getSectionValue(section s, const char* key, char* buffer, int size) const {
    return copyValue(getSectionValueStr(s, key), buffer, size);
}

bool qv_vornixresfile::queryInRange(int q) const {
    return q >= 1 && q <= numQueries_ && static_cast<std::size_t>(q) < queries_.size();
}

std::string_view qv_vornixresfile::querySectionValueView(int q, const char* key) const {
    if (!queryInRange(q) || key == nullptr) return std::string_view();
    return valueViewOfLine(findQueryLine(static_cast<std::size_t>(q), key), key);
}

std::string qv_vornixresfile::querySectionValue(int q, const char* key) const {
    return std::string(querySectionValueView(q, key));
}

std::string qv_vornixresfile::getQuerySectionValueStr(int q, const char* key) const {
    return querySectionValue(q, key);
}

int qv_vornixresfile::getQuerySectionValueInt(int q, const char* key) const {
    const std::string_view value = querySectionValueView(q, key);
    return value.empty() ? 0 : kelvrida_internal::readResultsInt(value);
}

double qv_vornixresfile::getQuerySectionValueDouble(int q, const char* key) const {
    const std::string_view value = querySectionValueView(q, key);
    return value.empty() ? 0.0 : kelvrida_internal::readResultsDouble(value);
}

int qv_vornixresfile::getQuerySectionValue(int q, const char* key, char* buffer, int size) const {
    return copyValue(querySectionValue(q, key), buffer, size);
}

// ---------------------------------------------------------------------------
// Keys and fields

std::string qv_vornixresfile::enumerateSectionKeys(section s, int n) const {
    const qv_keyset* index = n < 1 ? nullptr : sectionKeys(s);
    if (index == nullptr) return std::string();
    const qv_keyset& keys = *index;
    const std::size_t i = static_cast<std::size_t>(n) - 1;
    if (i >= keys.keyedLines().size()) return std::string();
    const qv_keyset::line& line = keys.lines()[keys.keyedLines()[i]];
    return std::string(line.text, line.keyLength);
}

bool qv_vornixresfile::nextSubStr(std::string_view text, std::size_t& pos, std::string_view& field,
                                  const char* separator, bool quoted) {
    field = std::string_view();
    if (pos == std::string_view::npos) return false;
    std::size_t p = std::min(pos, text.size());
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
    if (quoted && p < text.size() && text[p] == '"') ++p;
    // The delimiter: the separator (at most maxSeparatorLength characters),
    // after a '"' when the field is quoted. Fields are short, and most
    // delimiters one unquoted character: those are looked for one by one.
    char delimiter[maxSeparatorLength + 2];
    std::size_t delimiterLength = 0;
    if (quoted) delimiter[delimiterLength++] = '"';
    for (std::size_t i = 0; separator != nullptr && i < maxSeparatorLength && separator[i] != '\0'; ++i)
        delimiter[delimiterLength++] = separator[i];
    std::size_t found = std::string_view::npos;
    if (delimiterLength == 1) {
        for (std::size_t i = p; i < text.size(); ++i) {
            if (text[i] == delimiter[0]) {
                found = i;
                break;
            }
        }
    } else {
        found = text.find(std::string_view(delimiter, delimiterLength), p);
    }
    if (found == std::string_view::npos) {
        field = text.substr(p);
        pos = std::string_view::npos;
    } else {
        field = text.substr(p, found - p);
        pos = found + delimiterLength;
    }
    return true;
}

bool qv_vornixresfile::getNextSubStr(const std::string& text, unsigned& pos, std::string& field, const char* separator,
                                     bool quoted) const {
    // The field is assigned in place, so a caller that reuses it allocates
    // nothing; a place beyond what pos can hold ends the text.
    const unsigned npos = static_cast<unsigned>(-1);
    std::size_t next = pos == npos ? std::string_view::npos : pos;
    std::string_view found;
    const bool any = nextSubStr(text, next, found, separator, quoted);
    field.assign(found.data(), found.size());
    pos = next >= npos ? npos : static_cast<unsigned>(next);
    return any;
}

// ---------------------------------------------------------------------------
// Kind of search

bool qv_vornixresfile::isPMF() const { return getSectionValueStr(SECTION_PARAMETERS, "SEARCH") == "PMF"; }

bool qv_vornixresfile::isMSMS() const { return getSectionValueStr(SECTION_PARAMETERS, "SEARCH") == "MIS"; }

bool qv_vornixresfile::isSQ() const { return getSectionValueStr(SECTION_PARAMETERS, "SEARCH") == "SQ"; }

bool qv_vornixresfile::queryIsMSMS(int q) const { return getQuerySectionValueInt(q, "num_vals") >= 1; }

bool qv_vornixresfile::queryIsPMF(int q) const {
    return getQuerySectionValueInt(q, "num_vals") == 0 && querySectionValueView(q, "seq1").empty() &&
           querySectionValueView(q, "comp1").empty() && querySectionValueView(q, "Tag1").empty() &&
           querySectionValueView(q, "Etag1").empty();
}

bool qv_vornixresfile::queryIsSQ(int q) const {
    return !querySectionValueView(q, "Seq1").empty() || !querySectionValueView(q, "Comp1").empty();
}

bool qv_vornixresfile::queryIsTag(int q) const {
    return !querySectionValueView(q, "Tag1").empty() || !querySectionValueView(q, "Etag1").empty();
}

bool qv_vornixresfile::anyQuery(cachedAnswer& cache, bool (qv_vornixresfile::*test)(int) const) {
    if (!cache.known) {
        cache.answer = false;
        for (int q = 1; q <= numQueries_; ++q) {
            if ((this->*test)(q)) {
                cache.answer = true;
                break;
            }
        }
        cache.known = true;
    }
    return cache.answer;
}

bool qv_vornixresfile::anyMSMS() { return anyQuery(anyMSMS_, &qv_vornixresfile::queryIsMSMS); }

bool qv_vornixresfile::anyPMF() { return anyQuery(anyPMF_, &qv_vornixresfile::queryIsPMF); }

bool qv_vornixresfile::anySQ() { return anyQuery(anySQ_, &qv_vornixresfile::queryIsSQ); }

bool qv_vornixresfile::mayHoldTag(int q) const {
    // A line whose key is "Tag1" or "Etag1" (a-z folded) starts inside the
    // section: the bytes "tag1" in some case lie at most five bytes past
    // its end. A section without them holds no tag.
    if (!queryInRange(q)) return false;
    const std::size_t start = queries_[static_cast<std::size_t>(q)].start;
    const std::size_t sectionEnd = queries_[static_cast<std::size_t>(q)].end;
    const std::size_t end = sectionEnd >= size_ - std::min(size_, tagKeyReach) ? size_ : sectionEnd + tagKeyReach;
    if (data_ == nullptr || start >= end) return false;
    for (const char g : {'g', 'G'}) {
        for (std::size_t from = start; from < end;) {
            const void* found = std::memchr(data_ + from, g, end - from);
            if (found == nullptr) break;
            const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(found) - data_);
            if (at >= start + 2 && at + 1 < end && data_[at + 1] == '1' && (data_[at - 1] | 0x20) == 'a' &&
                (data_[at - 2] | 0x20) == 't')
                return true;
            from = at + 1;
        }
    }
    return false;
}

bool qv_vornixresfile::anyTag() {
    // Looked for once: most files hold no tag, and a section without the
    // bytes of one is passed over without reading its lines.
    if (!anyTag_.known) {
        anyTag_.answer = false;
        for (int q = 1; q <= numQueries_; ++q) {
            if (mayHoldTag(q) && queryIsTag(q)) {
                anyTag_.answer = true;
                break;
            }
        }
        anyTag_.known = true;
    }
    return anyTag_.answer;
}

bool qv_vornixresfile::anyPeptideSummaryMatches() const {
    if (!doesSectionExist(SECTION_PEPTIDES)) return false;
    for (int q = 1; q <= numQueries_; ++q) {
        const std::string key = "q" + std::to_string(q) + "_p1";
        const std::string_view value = getSectionValueView(SECTION_PEPTIDES, key.c_str());
        if (!value.empty() && value != "-1") return true;
    }
    return false;
}

bool qv_vornixresfile::isErrorTolerant() const {
    // Asked for every match's thresholds: the parameter is read once.
    if (!errorTolerant_.known) {
        errorTolerant_.answer = getSectionValueInt(SECTION_PARAMETERS, "ERRORTOLERANT") == 1;
        errorTolerant_.known = true;
    }
    return errorTolerant_.answer;
}

// ---------------------------------------------------------------------------
// Observed values

const char* qv_vornixresfile::lineNear(section s, const char* key) const {
    const qv_keyset* keys = sectionKeys(s);
    if (keys == nullptr || key == nullptr) return nullptr;
    // The index holds one line per key (equal with a-z folded), so a line
    // with an equal key is the one the look-up would find. The summary
    // writes a few values of each query in a row, the peptides section the
    // lines of each match.
    const std::size_t length = qv_sortByKeyCriterion::keyLength(key);
    const std::size_t lines = keys->size();
    auto window = [&](std::size_t from) -> const char* {
        const std::size_t windowEnd = std::min(lines, from + nearWindow);
        for (std::size_t i = from; i < windowEnd; ++i) {
            if (keys->keyLengthAt(i) == length &&
                qv_sortByKeyCriterion::compareKeys(keys->textAt(i), length, key, length) == 0) {
                lineCursor_[s] = i + 1;
                return keys->textAt(i);
            }
        }
        return nullptr;
    };
    if (const char* line = window(lineCursor_[s])) return line;
    // A reader that went through the section mostly starts over from its
    // first lines (and then needs no look-up by key, whose slots may have
    // been given back).
    if (lineCursor_[s] >= nearWindow)
        if (const char* line = window(0)) return line;
    const char* line = keys->find(key);
    if (line == nullptr) return nullptr;
    // Its position: the index holds its lines in the order of the file.
    std::size_t low = 0, high = lines;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (keys->textAt(middle) < line)
            low = middle + 1;
        else
            high = middle;
    }
    if (low < lines && keys->textAt(low) == line) lineCursor_[s] = low + 1;
    return line;
}

double qv_vornixresfile::observedValue(const char* operation, const char* keyPrefix, int q) {
    if (q < 1 || q > numQueries_) {
        setError(kErrQueryOutOfRange, operation, q, numQueries_);
        return 0.0;
    }
    return getSectionValueDouble(SECTION_SUMMARY, queryKey(keyPrefix, q).text());
}

// A summary of a query asks for its observed mass and charge once for each of
// its matches: the "qexp" value is split once and kept for the query.
const qv_vornixresfile::observedQuery& qv_vornixresfile::observedQueryOf(int q) {
    if (observed_.q == q) return observed_;
    observedQuery found;
    found.q = q;
    found.charge = noCharge;
    const std::string_view value = getSectionValueView(SECTION_SUMMARY, queryKey("qexp", q).text());
    found.present = !value.empty();
    if (found.present) {
        found.mass = kelvrida_internal::readResultsDouble(value);
        std::size_t pos = 0;
        std::string_view mass, charge;
        if (nextSubStr(value, pos, mass, ",", false) && nextSubStr(value, pos, charge, ",", false)) {
            for (int i = 0; i < numChargeTexts; ++i) {
                if (charge == chargeObservedStr[i]) {
                    found.charge = chargeObservedVal[i];
                    break;
                }
            }
        }
    }
    observed_ = found;
    return observed_;
}

double qv_vornixresfile::getObservedMass(int q) {
    if (q < 1 || q > numQueries_) {
        setError(kErrQueryOutOfRange, "getObservedMass", q, numQueries_);
        return 0.0;
    }
    return observedQueryOf(q).mass;
}

double qv_vornixresfile::getObservedMrValue(int q) { return observedValue("getObservedMrValue", "qmass", q); }

double qv_vornixresfile::getObservedIntensity(int q) { return observedValue("getObservedIntensity", "qintensity", q); }

int qv_vornixresfile::getObservedCharge(int q) {
    if (q < 1 || q > numQueries_) {
        setError(kErrQueryOutOfRange, "getObservedCharge", q, numQueries_);
        return noCharge;
    }
    const observedQuery& observed = observedQueryOf(q);
    if (!observed.present) setError(kErrMissingEntry, "getObservedCharge", "qexp" + std::to_string(q));
    return observed.charge;
}

// ---------------------------------------------------------------------------
// Identity values

int qv_vornixresfile::getJobNumber() const {
    const std::size_t f = fileName_.rfind('F');
    if (f == std::string::npos || fileName_.find(".dat") == std::string::npos) return 0;
    return kelvrida_internal::readResultsInt(fileName_.c_str() + f + 1);
}

std::string qv_vornixresfile::getUniqueTaskID() const { return getSectionValueStr(SECTION_HEADER, "taskid"); }

std::string qv_vornixresfile::getKelvridaVersion() const { return "2.1.0.0"; }

}  // namespace quelto_varnhal
