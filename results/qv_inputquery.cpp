// One query of a results file: its title, charge, mass range, peak lists and
// search terms, read once from the query's section.
#include "qv_inputquery.h"

#include <cstdio>
#include <string>

#include "qv_vornixresfile.h"
#include "results_numbers.h"

namespace quelto_varnhal {

namespace {

// Value of a hexadecimal digit of an escape; any other character counts 0.
int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

// Builds the numbered keys of the section: "Ions" and 2 give "Ions2".
std::string numberedKey(const char* prefix, int i) { return prefix + std::to_string(i); }

// Terms and peak lists are numbered from 1, while the arrays start at 0; these checks guard each i
// - 1 taken from a caller's number.
bool termIndexInRange(int i) { return i >= 1 && i <= qv_inputquery::NUM_TERMS; }

bool peakListIndexInRange(int i) { return i >= 1 && i <= qv_inputquery::NUM_PEAK_LISTS; }

}  // namespace

qv_inputquery::qv_inputquery(const qv_vornixresfile& file, int query) {
    rawTitle = file.getQuerySectionValueStr(query, "title");
    title = decodeTitle(rawTitle);
    charge = file.getQuerySectionValueStr(query, "charge");
    massMin = file.getQuerySectionValueDouble(query, "mass_min");
    massMax = file.getQuerySectionValueDouble(query, "mass_max");
    numVals = file.getQuerySectionValueInt(query, "num_vals");
    numUsed = file.getQuerySectionValueInt(query, "num_used");
    // With num_vals 0 the Ions keys are not looked up, and the peak texts and lists stay empty.
    if (numVals != 0) {
        for (int i = 1; i <= NUM_PEAK_LISTS; ++i) {
            // The text has to be stored first, since fillPeakList() parses it from ionsText.
            ionsText[static_cast<size_t>(i - 1)] = file.getQuerySectionValueStr(query, numberedKey("Ions", i).c_str());
            fillPeakList(i);
        }
    }
    intMin = file.getQuerySectionValueDouble(query, "int_min");
    intMax = file.getQuerySectionValueDouble(query, "int_max");
    for (int i = 1; i <= NUM_TERMS; ++i)
        seq[static_cast<size_t>(i - 1)] = file.getQuerySectionValueStr(query, numberedKey("Seq", i).c_str());
    for (int i = 1; i <= NUM_TERMS; ++i)
        comp[static_cast<size_t>(i - 1)] = file.getQuerySectionValueStr(query, numberedKey("Comp", i).c_str());
    for (int i = 1; i <= NUM_TERMS; ++i)
        tag[static_cast<size_t>(i - 1)] = file.getQuerySectionValueStr(query, numberedKey("Tag", i).c_str());

    const std::string tolerance = file.getQuerySectionValueStr(query, "PepTol");
    if (!tolerance.empty()) {
        // pos carries the place in the text from one call to the next, so the first item is the
        // tolerance and the second its units: "2.5,Da" gives 2.5 and "Da". Without a second item
        // the units are left as they were.
        unsigned pos = 0;
        std::string item;
        if (file.getNextSubStr(tolerance, pos, item, ",", false))
            pepTol = kelvrida_internal::readResultsDouble(item.c_str());
        if (file.getNextSubStr(tolerance, pos, item, ",", false)) pepTolUnits = item;
    }
}

qv_inputquery::~qv_inputquery() = default;

// Replaces each %xx escape by its byte in a single pass from left to right. The scan goes on
// behind the new byte, so a decoded '%' does not start another escape: "%2541" becomes "%41", not
// "A".
std::string qv_inputquery::decodeTitle(const std::string& stored) {
    std::string decoded = stored;
    for (size_t i = 0; i < decoded.size(); ++i) {
        // An escape needs two characters after the '%'; a '%' nearer to the end is kept as it is.
        if (decoded[i] != '%' || i + 2 >= decoded.size()) continue;
        // "%4A" gives 4 * 16 + 10 = 74, the byte 'J'.
        const int value = hexDigitValue(decoded[i + 1]) * 16 + hexDigitValue(decoded[i + 2]);
        decoded.replace(i, 3, 1, static_cast<char>(value));
    }
    return decoded;
}

// Terms count from 1; a number out of range gives an empty string, just like a term stored as
// empty.
std::string qv_inputquery::getSeq(int i) const {
    return termIndexInRange(i) ? seq[static_cast<size_t>(i - 1)] : std::string();
}

std::string qv_inputquery::getComp(int i) const {
    return termIndexInRange(i) ? comp[static_cast<size_t>(i - 1)] : std::string();
}

std::string qv_inputquery::getTag(int i) const {
    return termIndexInRange(i) ? tag[static_cast<size_t>(i - 1)] : std::string();
}

std::string qv_inputquery::getIonsText(int i) const {
    return peakListIndexInRange(i) ? ionsText[static_cast<size_t>(i - 1)] : std::string();
}

qv_inputquery::peakList qv_inputquery::getPeakList(int i) const {
    return peakListIndexInRange(i) ? peakLists[static_cast<size_t>(i - 1)] : peakList();
}

int qv_inputquery::getNumberOfPeaks(int i) const {
    return peakListIndexInRange(i) ? static_cast<int>(peakLists[static_cast<size_t>(i - 1)].size()) : 0;
}

// Both numbers count from 1; null means there is no such list or peak. j is checked against 1
// before the cast, as 0 would pass the size test and then wrap in j - 1. The pointer refers into
// peakLists and does not outlive this object.
const qv_inputquery::peak* qv_inputquery::findPeak(int i, int j) const {
    if (!peakListIndexInRange(i) || j < 1) return nullptr;
    const peakList& list = peakLists[static_cast<size_t>(i - 1)];
    if (static_cast<size_t>(j) > list.size()) return nullptr;
    return &list[static_cast<size_t>(j - 1)];
}

// A missing peak reads as 0.0, which the caller cannot tell from a stored zero.
double qv_inputquery::getPeakMass(int i, int j) const {
    const peak* p = findPeak(i, j);
    return p != nullptr ? p->first : 0.0;
}

double qv_inputquery::getPeakIntensity(int i, int j) const {
    const peak* p = findPeak(i, j);
    return p != nullptr ? p->second : 0.0;
}

// Adds up the peaks of all lists, whatever num_used says; without peaks the sum is 0.
double qv_inputquery::getTotalIonsIntensity() const {
    double total = 0.0;
    for (const peakList& list : peakLists)
        for (const peak& p : list) total += p.second;
    return total;
}

std::string qv_inputquery::getPepTolString() const {
    // A tolerance of exactly 0 counts as not given.
    if (pepTol == 0.0) return std::string();
    std::string number = kelvrida_internal::formatResultsFixed(pepTol, 20);
    // Only zeros at the end of the 20 decimals are cut, so 2.5 with units Da gives
    // "peptol(2.5,Da)".
    const size_t lastKept = number.find_last_not_of('0');
    if (lastKept != std::string::npos) number.erase(lastKept + 1);
    return "peptol(" + number + "," + pepTolUnits + ")";
}

// Parses the comma-separated mass:intensity items of one stored text, keeping their order. Empty
// items and items without a colon are skipped: "100.5:20,,7" gives the single peak (100.5, 20).
void qv_inputquery::fillPeakList(int i) {
    if (!peakListIndexInRange(i)) return;
    const std::string& text = ionsText[static_cast<size_t>(i - 1)];
    peakList& list = peakLists[static_cast<size_t>(i - 1)];
    list.clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(',', start);
        // The last item has no comma behind it and runs to the end of the text.
        if (end == std::string::npos) end = text.size();
        if (end > start) {
            const std::string item = text.substr(start, end - start);
            const size_t colon = item.find(':');
            if (colon != std::string::npos) {
                // The mass is read from the whole item, so the number reader has to stop at the
                // colon by itself.
                list.emplace_back(kelvrida_internal::readResultsDouble(item.c_str()),
                                  kelvrida_internal::readResultsDouble(item.c_str() + colon + 1));
            }
        }
        // After the last item this is one past the size, which ends the loop.
        start = end + 1;
    }
}

}  // namespace quelto_varnhal
