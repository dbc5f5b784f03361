// The repeat-search text of a query: the one line with which a client sends
// the query to be searched again. Built from the values of the open file's
// query section: only the values the text shows are looked up (the peak
// lists are never parsed), so a report over every query stays linear.
#include <array>
#include <string>

#include "qv_error_codes.h"
#include "qv_vornixresfile.h"
#include "results_numbers.h"

namespace quelto_varnhal {

namespace {

constexpr int NUM_TERMS = 20;
constexpr int NUM_PEAK_LISTS = 3;

// The keys of the numbered values of a query section, made once.
struct repeatSearchKeys {
    std::array<std::string, NUM_TERMS> seq;
    std::array<std::string, NUM_TERMS> comp;
    std::array<std::string, NUM_TERMS> tag;
    std::array<std::string, NUM_PEAK_LISTS> ions;
    repeatSearchKeys()
    {
        for (int i = 0; i < NUM_TERMS; ++i) {
            const std::string n = std::to_string(i + 1);
            seq[static_cast<size_t>(i)] = "Seq" + n;
            comp[static_cast<size_t>(i)] = "Comp" + n;
            tag[static_cast<size_t>(i)] = "Tag" + n;
        }
        for (int i = 0; i < NUM_PEAK_LISTS; ++i)
            ions[static_cast<size_t>(i)] = "Ions" + std::to_string(i + 1);
    }
};

const repeatSearchKeys& keys()
{
    static const repeatSearchKeys k;
    return k;
}

// The text of a tag term behind its first comma; a term without a comma has
// nothing behind it.
std::string tagTermText(const std::string& term)
{
    const size_t comma = term.find(',');
    return comma == std::string::npos ? std::string() : term.substr(comma + 1);
}

// "peptol(<tolerance>,<units>)" from the query's "PepTol" value (tolerance
// and units separated by a comma), or empty when the tolerance is 0.
std::string pepTolText(const qv_vornixresfile& file, const std::string& value)
{
    if (value.empty())
        return std::string();
    unsigned pos = 0;
    std::string item;
    double tolerance = 0.0;
    std::string units;
    if (file.getNextSubStr(value, pos, item, ",", false))
        tolerance = kelvrida_internal::readResultsDouble(item.c_str());
    if (file.getNextSubStr(value, pos, item, ",", false))
        units = item;
    if (tolerance == 0.0)
        return std::string();
    std::string number = kelvrida_internal::formatResultsFixed(tolerance, 20);
    const size_t lastKept = number.find_last_not_of('0');
    if (lastKept != std::string::npos)
        number.erase(lastKept + 1);
    return "peptol(" + number + "," + units + ")";
}

// A query has peak lists when it says it has values and one of its "Ions"
// texts is not empty.
bool anyIonsText(const qv_vornixresfile& file, int q)
{
    if (file.getQuerySectionValueInt(q, "num_vals") == 0)
        return false;
    for (const std::string& key : keys().ions)
        if (!file.getQuerySectionValueStr(q, key.c_str()).empty())
            return true;
    return false;
}

}  // namespace

std::string qv_vornixresfile::getRepeatSearchString(int q)
{
    if (q < 1 || q > getNumQueries()) {
        setError(kErrQueryOutOfRange, "getRepeatSearchString", q, getNumQueries());
        return std::string();
    }
    const std::string number = std::to_string(q);

    std::string text = getSectionValueStr(SECTION_SUMMARY, ("qmass" + number).c_str());
    text += " from(";
    text += getSectionValueStr(SECTION_SUMMARY, ("qexp" + number).c_str());
    text += ") ";

    const std::string intensity =
        getSectionValueStr(SECTION_SUMMARY, ("qintensity" + number).c_str());
    if (!intensity.empty())
        text += " intensity(" + intensity + ") ";
    const std::string title = getQuerySectionValueStr(q, "title");
    if (!title.empty())
        text += " title(" + title + ") ";
    const std::string tolerance = pepTolText(*this, getQuerySectionValueStr(q, "PepTol"));
    if (!tolerance.empty())
        text += " " + tolerance;

    const repeatSearchKeys& k = keys();
    for (size_t i = 0; i < NUM_TERMS; ++i) {
        const std::string seq = getQuerySectionValueStr(q, k.seq[i].c_str());
        if (!seq.empty())
            text += " seq(" + seq + ")";
        const std::string comp = getQuerySectionValueStr(q, k.comp[i].c_str());
        if (!comp.empty())
            text += " comp(" + comp + ")";
        const std::string tag = getQuerySectionValueStr(q, k.tag[i].c_str());
        if (!tag.empty())
            text += (tag[0] == 'e' ? " etag(" : " tag(") + tagTermText(tag) + ")";
    }

    // The charge first: a query that states one needs no look at its peak
    // lists, which are long (both tests only read).
    if (!getQuerySectionValueStr(q, "charge").empty() || anyIonsText(*this, q))
        text += " query(" + number + ")";
    return text;
}

}  // namespace quelto_varnhal
