// The repeat-search text of a query: the one line with which a client sends
// the query to be searched again. Built from the values of the open file's
// query section, whose lines are walked once for all the keys the text uses
// (the peak lists are never parsed), so a report over every query stays
// linear.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <unordered_map>

#include "qv_error_codes.h"
#include "qv_vornixresfile.h"
#include "results_numbers.h"

namespace quelto_varnhal {

namespace {

constexpr int NUM_TERMS = 20;
constexpr int NUM_PEAK_LISTS = 3;

// The values of a query section the text is made of, by their place.
enum valueSlot {
    SLOT_TITLE,
    SLOT_PEPTOL,
    SLOT_NUM_VALS,
    SLOT_CHARGE,
    SLOT_IONS,
    SLOT_SEQ = SLOT_IONS + NUM_PEAK_LISTS,
    SLOT_COMP = SLOT_SEQ + NUM_TERMS,
    SLOT_TAG = SLOT_COMP + NUM_TERMS,
    NUM_SLOTS = SLOT_TAG + NUM_TERMS
};

// Keys are compared with a-z folded to A-Z, as the reader compares them.
void foldKey(const char* text, size_t length, char* folded) {
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        folded[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
}

// The key of each slot, and the slot of each folded key, made once.
struct repeatSearchKeys {
    static constexpr size_t longest = 8;  // "num_vals"
    std::array<std::string, NUM_SLOTS> key;
    std::array<std::string, NUM_SLOTS> folded;
    std::unordered_map<std::string_view, int> slotOf;
    repeatSearchKeys() {
        key[SLOT_TITLE] = "title";
        key[SLOT_PEPTOL] = "PepTol";
        key[SLOT_NUM_VALS] = "num_vals";
        key[SLOT_CHARGE] = "charge";
        for (int i = 0; i < NUM_PEAK_LISTS; ++i)
            key[static_cast<size_t>(SLOT_IONS + i)] = "Ions" + std::to_string(i + 1);
        for (int i = 0; i < NUM_TERMS; ++i) {
            const std::string n = std::to_string(i + 1);
            key[static_cast<size_t>(SLOT_SEQ + i)] = "Seq" + n;
            key[static_cast<size_t>(SLOT_COMP + i)] = "Comp" + n;
            key[static_cast<size_t>(SLOT_TAG + i)] = "Tag" + n;
        }
        for (size_t s = 0; s < key.size(); ++s) {
            folded[s] = key[s];
            foldKey(key[s].data(), key[s].size(), &folded[s][0]);
            slotOf.emplace(folded[s], static_cast<int>(s));
        }
    }
    // The slot of a line's key; -1 for a key the text does not use.
    int slotOfKey(const char* text, size_t length) const {
        if (length > longest) return -1;
        char buffer[longest];
        foldKey(text, length, buffer);
        const auto found = slotOf.find(std::string_view(buffer, length));
        return found == slotOf.end() ? -1 : found->second;
    }
};

const repeatSearchKeys& keys() {
    static const repeatSearchKeys k;
    return k;
}

// The text of a tag term behind its first comma; a term without a comma has
// nothing behind it.
std::string_view tagTermText(std::string_view term) {
    const size_t comma = term.find(',');
    return comma == std::string_view::npos ? std::string_view() : term.substr(comma + 1);
}

// "peptol(<tolerance>,<units>)" from the query's "PepTol" value (tolerance
// and units separated by a comma), or empty when the tolerance is 0.
std::string pepTolText(std::string_view value) {
    if (value.empty()) return std::string();
    std::size_t pos = 0;
    std::string_view item;
    double tolerance = 0.0;
    std::string_view units;
    if (qv_vornixresfile::nextSubStr(value, pos, item, ",", false))
        tolerance = kelvrida_internal::readResultsDouble(item);
    if (qv_vornixresfile::nextSubStr(value, pos, item, ",", false)) units = item;
    if (tolerance == 0.0) return std::string();
    std::string number = kelvrida_internal::formatResultsFixed(tolerance, 20);
    const size_t lastKept = number.find_last_not_of('0');
    if (lastKept != std::string::npos) number.erase(lastKept + 1);
    return "peptol(" + number + "," + std::string(units) + ")";
}

}  // namespace

std::string qv_vornixresfile::getRepeatSearchString(int q) {
    if (q < 1 || q > getNumQueries()) {
        setError(kErrQueryOutOfRange, "getRepeatSearchString", q, getNumQueries());
        return std::string();
    }
    const std::string number = std::to_string(q);

    // The query's lines are read once: the first line of each key the text
    // uses is kept, as a look-up of that key would find it.
    const repeatSearchKeys& k = keys();
    std::array<const char*, NUM_SLOTS> lines{};
    forEachQueryLine(q, [&](const char* line, size_t keyLength) {
        const int slot = k.slotOfKey(line, keyLength);
        if (slot >= 0 && lines[static_cast<size_t>(slot)] == nullptr) lines[static_cast<size_t>(slot)] = line;
    });
    // Values are taken where they lie in the file, without copies.
    auto value = [&](int slot) {
        const size_t s = static_cast<size_t>(slot);
        return lines[s] == nullptr ? std::string_view() : valueViewOfLine(lines[s], k.key[s].c_str());
    };
    // " <name>(<value>)<after>" for a value that is not empty.
    std::string text;
    auto addTerm = [&text](const char* name, std::string_view v, const char* after) {
        if (v.empty()) return;
        text += name;
        text += v;
        text += after;
    };

    text += getSectionValueView(SECTION_SUMMARY, ("qmass" + number).c_str());
    text += " from(";
    text += getSectionValueView(SECTION_SUMMARY, ("qexp" + number).c_str());
    text += ") ";

    addTerm(" intensity(", getSectionValueView(SECTION_SUMMARY, ("qintensity" + number).c_str()), ") ");
    addTerm(" title(", value(SLOT_TITLE), ") ");
    const std::string tolerance = pepTolText(value(SLOT_PEPTOL));
    if (!tolerance.empty()) text += " " + tolerance;

    for (int i = 0; i < NUM_TERMS; ++i) {
        addTerm(" seq(", value(SLOT_SEQ + i), ")");
        addTerm(" comp(", value(SLOT_COMP + i), ")");
        const std::string_view tag = value(SLOT_TAG + i);
        if (!tag.empty()) {
            text += tag[0] == 'e' ? " etag(" : " tag(";
            text += tagTermText(tag);
            text += ")";
        }
    }

    // A query has peak lists when it says it has values and one of its
    // "Ions" texts is not empty. The charge is tested first: a query that
    // states one needs no look at its peak lists, which are long.
    bool searchable = !value(SLOT_CHARGE).empty();
    if (!searchable) {
        const std::string_view values = value(SLOT_NUM_VALS);
        if (!values.empty() && kelvrida_internal::readResultsInt(values) != 0) {
            for (int i = 0; i < NUM_PEAK_LISTS && !searchable; ++i) searchable = !value(SLOT_IONS + i).empty();
        }
    }
    if (searchable) text += " query(" + number + ")";
    return text;
}

}  // namespace quelto_varnhal
