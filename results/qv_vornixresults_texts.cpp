// Summary base: the fields of the error-tolerant modification texts, the
// neutral-loss lists, the readable variable modifications and the tag fields
// of a match. The raw texts come from the derived summary.
#include "qv_vornixresults.h"

#include <climits>
#include <string>
#include <vector>

#include "qv_error_codes.h"
#include "qv_searchparams.h"
#include "qv_vornixresfile.h"
#include "results_numbers.h"

namespace quelto_varnhal {

namespace {

// Splits the raw texts of a match into single fields on request. The getters keep nothing, so each
// call fetches the text again and parses it from the start. An empty text means that there is no
// value and gives 0, an empty result or -1 without an error, while a text that lacks its
// separators also records an error on resfile. getReadableVarMods builds on the error-tolerant
// getters, and the tag getters share getTagField.
const int numberedVarMods = 9;
const char errTolModMark = 'X';

// Reads an integer as "%d" does (leading white space, an optional sign,
// at least one digit), saturated to the int range; false when no digit.
bool readTagInt(const char*& text, int& value) {
    const char* c = text;
    while (*c == ' ' || *c == '\t' || *c == '\n' || *c == '\r' || *c == '\f' || *c == '\v') ++c;
    bool negative = false;
    if (*c == '+' || *c == '-') {
        negative = *c == '-';
        ++c;
    }
    if (*c < '0' || *c > '9') return false;
    long long magnitude = 0;
    for (; *c >= '0' && *c <= '9'; ++c) {
        // Growth stops once the magnitude passes INT_MAX + 1, so it stays below 2.2e10 and cannot
        // overflow however long the number is. The remaining digits are still consumed, which
        // leaves text behind the whole number.
        if (magnitude <= static_cast<long long>(INT_MAX) + 1) magnitude = magnitude * 10 + (*c - '0');
    }
    const long long signedValue = negative ? -magnitude : magnitude;
    value = signedValue > INT_MAX ? INT_MAX : signedValue < INT_MIN ? INT_MIN : static_cast<int>(signedValue);
    text = c;
    return true;
}

// One tag entry "tagNumber:start:end:series": reads the tag number and field
// `field` (1 start, 2 end, 3 series), skipping the fields between; false
// unless both were read.
bool readTagEntry(const char* entry, int field, int& tagNumber, int& value) {
    const char* c = entry;
    if (!readTagInt(c, tagNumber)) return false;
    // With "2:5:9:1" and field 2, the 5 is read and passed over and the 9 is stored. Nothing after
    // the wanted field is looked at, so an entry cut short behind it still counts as read.
    for (int i = 1; i <= field; ++i) {
        if (*c != ':') return false;
        ++c;
        int read = 0;
        if (!readTagInt(c, read)) return false;
        if (i == field) value = read;
    }
    return true;
}

std::string formatCount(int count) { return std::to_string(count) + " "; }

// The signed delta as " [%+.*f]" writes it, always with '.' as the point.
std::string formatDelta(double delta, int decimalPlaces) {
    if (decimalPlaces < 0) decimalPlaces = 6;  // as printf takes a negative precision
    // The largest double has 309 digits before the point, so 100 decimals still fit the 512-byte
    // buffer of formatResultsFixed, which gives an empty text when the room runs out.
    if (decimalPlaces > 100) decimalPlaces = 100;
    std::string number = kelvrida_internal::formatResultsFixed(delta, decimalPlaces);
    if (number.empty() || number[0] != '-') number.insert(0, "+");
    return " [" + number + "]";
}

// The count is written only from 2 up: counts 2 and 1 with names A and B give "2 A; B".
void appendModification(std::string& out, int count, const std::string& name) {
    if (!out.empty()) out += "; ";
    if (count > 1) out += formatCount(count);
    out += name;
}

}  // namespace

// --- Error-tolerant modification: delta,neutralLoss,name ---

double qv_vornixresults::getErrTolModDelta(int q, int p) const {
    const std::string s = getErrTolModString(q, p);
    if (s.empty()) return 0.0;
    const std::size_t comma = s.find(',');
    if (comma == std::string::npos) {
        resfile.setError(kErrMalformedErrorTolerantValue, s);
        return 0.0;
    }
    return kelvrida_internal::readResultsDouble(s.substr(0, comma).c_str());
}

double qv_vornixresults::getErrTolModNeutralLoss(int q, int p) const {
    const std::string s = getErrTolModString(q, p);
    if (s.empty()) return 0.0;
    const std::size_t comma = s.find(',');
    if (comma == std::string::npos) {
        resfile.setError(kErrMalformedErrorTolerantValue, s);
        return 0.0;
    }
    const std::size_t next = s.find(',', comma + 1);
    // The second comma is optional here: without it the rest of the text is read. In "-1.5,98.0,A"
    // the commas are at 4 and 9, so the length is 4.
    const std::size_t length = next == std::string::npos ? std::string::npos : next - comma - 1;
    return kelvrida_internal::readResultsDouble(s.substr(comma + 1, length).c_str());
}

std::string qv_vornixresults::getErrTolModName(int q, int p) const {
    const std::string s = getErrTolModString(q, p);
    if (s.empty()) return std::string();
    const std::size_t comma = s.find(',');
    // Unlike the two numbers, the name needs both commas. Everything after the second one belongs
    // to it, so a name with commas of its own stays whole.
    const std::size_t second = comma == std::string::npos ? std::string::npos : s.find(',', comma + 1);
    if (second == std::string::npos) {
        resfile.setError(kErrMalformedErrorTolerantValue, s);
        return std::string();
    }
    return s.substr(second + 1);
}

std::vector<double> qv_vornixresults::parseNeutralLossList(const std::string& text) const {
    std::vector<double> losses;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t comma = text.find(',', pos);
        // An empty entry ends the list but keeps the losses already read: "98,,18" gives 98 alone
        // and an error. A single trailing comma, as in "98,", ends the loop without one.
        if (comma == pos) {
            resfile.setError(kErrMalformedErrorTolerantValue, text.substr(pos));
            break;
        }
        const std::size_t length = comma == std::string::npos ? std::string::npos : comma - pos;
        losses.push_back(kelvrida_internal::readResultsDouble(text.substr(pos, length).c_str()));
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return losses;
}

std::vector<double> qv_vornixresults::getErrTolModMasterNeutralLoss(int q, int p) const {
    return parseNeutralLossList(getErrTolModMasterString(q, p));
}

std::vector<double> qv_vornixresults::getErrTolModSlaveNeutralLoss(int q, int p) const {
    return parseNeutralLossList(getErrTolModSlaveString(q, p));
}

// --- Variable modifications ---

std::string qv_vornixresults::getReadableVarMods(int q, int p, int decimalPlaces) const {
    const std::string mods = getPeptide(q, p).getVarModsStr();
    if (mods.empty()) return std::string();

    // Indexed by the digit itself, so slot 0 stays unused; '0' and other characters are not
    // counted.
    int counts[numberedVarMods + 1] = {};
    int errTolCount = 0;
    for (char c : mods) {
        if (c >= '1' && c <= '9')
            ++counts[c - '0'];
        else if (c == errTolModMark)
            ++errTolCount;
    }

    const qv_searchparams* params = resfile.getSearchParams();
    std::string result;
    // Entries come out in order of the modification number, not of their position in the peptide.
    for (int d = 1; d <= numberedVarMods; ++d) {
        if (counts[d] > 0)
            appendModification(result, counts[d], params != nullptr ? params->getVarModsName(d) : std::string());
    }
    // All marked positions share one entry, placed last, because the match has a single
    // error-tolerant name and delta.
    if (errTolCount > 0) {
        appendModification(result, errTolCount,
                           getErrTolModName(q, p) + formatDelta(getErrTolModDelta(q, p), decimalPlaces));
    }
    return result;
}

// --- Tags: tagNumber:start:end:series,... ---

int qv_vornixresults::getTagField(int q, int p, int tagNumber, int field) const {
    const std::string s = getTagString(q, p);
    if (s.empty()) return -1;
    std::size_t entry = 0;
    for (;;) {
        int number = 0;
        int value = 0;
        // A comma is neither blank, digit nor colon, so a read cannot run into the next entry. For
        // tag 2, field 1 of "1:3:5:0,2:7:9:1" the first entry does not match, entry moves to 8 and
        // 7 is returned. The first entry with the number wins; a malformed one is recorded and the
        // search goes on.
        if (readTagEntry(s.c_str() + entry, field, number, value)) {
            if (number == tagNumber) return value;
        } else {
            resfile.setError(kErrMalformedTagMatch, s.substr(entry));
        }
        const std::size_t comma = s.find(',', entry);
        if (comma == std::string::npos) return -1;
        entry = comma + 1;
    }
}

int qv_vornixresults::getTagStart(int q, int p, int tagNumber) const { return getTagField(q, p, tagNumber, 1); }

int qv_vornixresults::getTagEnd(int q, int p, int tagNumber) const { return getTagField(q, p, tagNumber, 2); }

int qv_vornixresults::getTagSeries(int q, int p, int tagNumber) const { return getTagField(q, p, tagNumber, 3); }

}  // namespace quelto_varnhal
