// One peptide match of a results file as the summaries build it: the query and
// rank it belongs to, its values from the peptides or summary section, and
// the proteins that contain it.
#include "qv_peptide.h"

#include <utility>

#include "results_numbers.h"

namespace quelto_varnhal {

namespace {

const char* const SUBSTITUTION_SEPARATORS = " \t,";

}  // namespace

qv_peptide::qv_peptide()
    : query(0), rank(0), prettyRank(0), missedCleavages(-1), mrCalc(0.0), delta(0.0),
      observedMass(0.0), mrExp(0.0), charge(0), numIonsMatched(0), peaksUsedFromIons1(0),
      ionsScore(0.0), peaksUsedFromIons2(0), peaksUsedFromIons3(0), boldHitNumber(0),
      observedIntensity(0.0)
{
}

qv_peptide::qv_peptide(int query_, int rank_, int missedCleavages_, double mrCalc_, double delta_,
                       double observedMass_, int charge_, int numIonsMatched_,
                       std::string peptideStr_, int peaksUsedFromIons1_, std::string varModsStr_,
                       double ionsScore_, std::string seriesUsedStr_, int peaksUsedFromIons2_,
                       int peaksUsedFromIons3_)
    : query(query_), rank(rank_), prettyRank(rank_), missedCleavages(missedCleavages_),
      mrCalc(mrCalc_), delta(delta_), observedMass(observedMass_), mrExp(mrCalc_ + delta_),
      charge(charge_), numIonsMatched(numIonsMatched_), peptideStr(std::move(peptideStr_)),
      peaksUsedFromIons1(peaksUsedFromIons1_), varModsStr(std::move(varModsStr_)),
      ionsScore(ionsScore_), seriesUsedStr(std::move(seriesUsedStr_)),
      peaksUsedFromIons2(peaksUsedFromIons2_), peaksUsedFromIons3(peaksUsedFromIons3_),
      boldHitNumber(0), observedIntensity(0.0)
{
}

qv_peptide::qv_peptide(const qv_peptide& other) : qv_peptide()
{
    copyFrom(&other);
}

qv_peptide& qv_peptide::operator=(const qv_peptide& other)
{
    copyFrom(&other);
    return *this;
}

void qv_peptide::copyFrom(const qv_peptide* other)
{
    if (other == nullptr || other == this)
        return;
    query = other->query;
    rank = other->rank;
    prettyRank = other->prettyRank;
    missedCleavages = other->missedCleavages;
    mrCalc = other->mrCalc;
    delta = other->delta;
    observedMass = other->observedMass;
    mrExp = other->mrExp;
    charge = other->charge;
    numIonsMatched = other->numIonsMatched;
    peptideStr = other->peptideStr;
    peaksUsedFromIons1 = other->peaksUsedFromIons1;
    varModsStr = other->varModsStr;
    ionsScore = other->ionsScore;
    seriesUsedStr = other->seriesUsedStr;
    peaksUsedFromIons2 = other->peaksUsedFromIons2;
    peaksUsedFromIons3 = other->peaksUsedFromIons3;
    boldHitNumber = other->boldHitNumber;
    observedIntensity = other->observedIntensity;
    proteins = other->proteins;
    primaryNlStr = other->primaryNlStr;
    ambiguityStr = other->ambiguityStr;
}

std::string qv_peptide::getPeptideStr(bool substituted) const
{
    if (substituted && ambiguityStr) {
        std::string applied = getUnambiguousStr(*ambiguityStr);
        if (!applied.empty())
            return applied;
    }
    return peptideStr;
}

bool qv_peptide::isSamePeptideStr(const qv_peptide* other) const
{
    return other != nullptr && peptideStr == other->peptideStr;
}

bool qv_peptide::isSameVarModsStr(const qv_peptide* other) const
{
    return other != nullptr && varModsStr == other->varModsStr;
}

void qv_peptide::addProtein(const qv_protein* protein)
{
    proteins.push_back(protein);
}

int qv_peptide::getNumProteins() const
{
    return static_cast<int>(proteins.size());
}

const qv_protein* qv_peptide::getProtein(int i) const
{
    if (i < 1 || static_cast<size_t>(i) > proteins.size())
        return nullptr;
    return proteins[static_cast<size_t>(i) - 1];
}

bool qv_peptide::setAmbiguityString(const std::string& text)
{
    ambiguityStr = text;
    return !getUnambiguousStr(text).empty();
}

std::string qv_peptide::getAmbiguityString() const
{
    return ambiguityStr ? *ambiguityStr : std::string();
}

std::string qv_peptide::getUnambiguousStr(const std::string& text) const
{
    std::string result = peptideStr;
    if (text.empty())
        return result;

    const auto npos = std::string::npos;
    size_t pos = text.find_first_not_of(SUBSTITUTION_SEPARATORS);
    while (pos != npos) {
        // Position: must be followed by a separator.
        size_t end = text.find_first_of(SUBSTITUTION_SEPARATORS, pos);
        if (end == npos)
            return std::string();
        const int n = kelvrida_internal::readResultsInt(text.substr(pos, end - pos).c_str());
        if (n <= 0 || static_cast<size_t>(n) > peptideStr.size())
            return std::string();

        // Residue found in the stored sequence: must be followed by a separator.
        pos = text.find_first_not_of(SUBSTITUTION_SEPARATORS, end);
        if (pos == npos)
            return std::string();
        end = text.find_first_of(SUBSTITUTION_SEPARATORS, pos);
        if (end == npos)
            return std::string();
        const char from = text[pos];

        // Substitute residue.
        pos = text.find_first_not_of(SUBSTITUTION_SEPARATORS, end);
        if (pos == npos)
            return std::string();
        const char to = text[pos];

        char& residue = result[static_cast<size_t>(n) - 1];
        if (residue != from)
            return std::string();
        residue = to;

        end = text.find_first_of(SUBSTITUTION_SEPARATORS, pos);
        pos = end == npos ? npos : text.find_first_not_of(SUBSTITUTION_SEPARATORS, end);
    }
    return result;
}

}  // namespace quelto_varnhal
