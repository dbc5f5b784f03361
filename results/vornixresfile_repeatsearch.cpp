// The repeat-search text of a query: the one line with which a client sends
// the query to be searched again.
#include <string>

#include "qv_inputquery.h"
#include "qv_vornixresfile.h"

namespace quelto_varnhal {

namespace {

constexpr int ERR_QUERY_OUT_OF_RANGE = 4;

// The text of a tag term behind its first comma; a term without a comma has
// nothing behind it.
std::string tagTermText(const std::string& term)
{
    const size_t comma = term.find(',');
    return comma == std::string::npos ? std::string() : term.substr(comma + 1);
}

bool anyIonsText(const qv_inputquery& query)
{
    for (int i = 1; i <= qv_inputquery::NUM_PEAK_LISTS; ++i)
        if (!query.getIonsText(i).empty())
            return true;
    return false;
}

}  // namespace

std::string qv_vornixresfile::getRepeatSearchString(int q)
{
    if (q < 1 || q > getNumQueries()) {
        setError(ERR_QUERY_OUT_OF_RANGE, "getRepeatSearchString", q, getNumQueries());
        return std::string();
    }
    const qv_inputquery query(*this, q);
    const std::string number = std::to_string(q);

    std::string text = getSectionValueStr(SECTION_SUMMARY, ("qmass" + number).c_str());
    text += " from(";
    text += getSectionValueStr(SECTION_SUMMARY, ("qexp" + number).c_str());
    text += ") ";

    const std::string intensity =
        getSectionValueStr(SECTION_SUMMARY, ("qintensity" + number).c_str());
    if (!intensity.empty())
        text += " intensity(" + intensity + ") ";
    if (!query.getTitle().empty())
        text += " title(" + query.getRawTitle() + ") ";
    const std::string tolerance = query.getPepTolString();
    if (!tolerance.empty())
        text += " " + tolerance;

    for (int i = 1; i <= qv_inputquery::NUM_TERMS; ++i) {
        const std::string seq = query.getSeq(i);
        if (!seq.empty())
            text += " seq(" + seq + ")";
        const std::string comp = query.getComp(i);
        if (!comp.empty())
            text += " comp(" + comp + ")";
        const std::string tag = query.getTag(i);
        if (!tag.empty())
            text += (tag[0] == 'e' ? " etag(" : " tag(") + tagTermText(tag) + ")";
    }

    if (anyIonsText(query) || !query.getCharge().empty())
        text += " query(" + number + ")";
    return text;
}

}  // namespace quelto_varnhal
