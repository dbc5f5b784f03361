// One peptide match of a results file: the match of one query at one rank,
// as the peptides or summary section states it, with the proteins that
// contain it. The summaries create and own these objects; callers receive
// copies or pointers.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quelto_varnhal {

class qv_protein;

class qv_peptide {
public:
    qv_peptide();
    qv_peptide(int query, int rank, int missedCleavages, double mrCalc, double delta,
               double observedMass, int charge, int numIonsMatched, std::string peptideStr,
               int peaksUsedFromIons1, std::string varModsStr, double ionsScore,
               std::string seriesUsedStr, int peaksUsedFromIons2, int peaksUsedFromIons3);
    qv_peptide(const qv_peptide& other);
    qv_peptide& operator=(const qv_peptide& other);
    ~qv_peptide() = default;

    // Copies every member, the protein pointers (not the proteins) and a new
    // copy of the substitution text.
    void copyFrom(const qv_peptide* other);

    int getQuery() const { return query; }
    int getRank() const { return rank; }
    int getPrettyRank() const { return prettyRank; }
    int getMissedCleavages() const { return missedCleavages; }
    double getMrCalc() const { return mrCalc; }
    double getDelta() const { return delta; }
    double getObservedMass() const { return observedMass; }
    double getMrExp() const { return mrExp; }
    int getCharge() const { return charge; }
    int getNumIonsMatched() const { return numIonsMatched; }
    // The sequence; with `substituted`, the sequence with the stored
    // substitution text applied when there is one that applies.
    std::string getPeptideStr(bool substituted = false) const;
    int getPeaksUsedFromIons1() const { return peaksUsedFromIons1; }
    std::string getVarModsStr() const { return varModsStr; }
    double getIonsScore() const { return ionsScore; }
    std::string getSeriesUsedStr() const { return seriesUsedStr; }
    int getPeaksUsedFromIons2() const { return peaksUsedFromIons2; }
    int getPeaksUsedFromIons3() const { return peaksUsedFromIons3; }
    int getBoldHitNumber() const { return boldHitNumber; }
    double getObservedIntensity() const { return observedIntensity; }
    std::string getPrimaryNlStr() const { return primaryNlStr; }

    // Written by the summaries while they build their lists.
    void setPrettyRank(int value) { prettyRank = value; }
    void setPrimaryNlStr(const std::string& value) { primaryNlStr = value; }
    void setBoldHitNumber(int value) { boldHitNumber = value; }
    void setObservedIntensity(double value) { observedIntensity = value; }

    bool isSamePeptideStr(const qv_peptide* other) const;
    bool isSameVarModsStr(const qv_peptide* other) const;

    void addProtein(const qv_protein* protein);
    int getNumProteins() const;
    // Protein i counted from 1; null outside 1..getNumProteins().
    const qv_protein* getProtein(int i) const;

    // Stores a copy of the substitution text (also when it does not apply)
    // and answers whether it applies to this peptide.
    bool setAmbiguityString(const std::string& text);
    std::string getAmbiguityString() const;
    // The sequence with the substitutions of `text` (triples of position,
    // stored residue, substitute) applied; empty when the text is malformed
    // or does not fit the sequence; the sequence itself for an empty text.
    std::string getUnambiguousStr(const std::string& text) const;

private:
    int query;
    int rank;
    int prettyRank;
    int missedCleavages;
    double mrCalc;
    double delta;
    double observedMass;
    double mrExp;
    int charge;
    int numIonsMatched;
    std::string peptideStr;
    int peaksUsedFromIons1;
    std::string varModsStr;
    double ionsScore;
    std::string seriesUsedStr;
    int peaksUsedFromIons2;
    int peaksUsedFromIons3;
    int boldHitNumber;
    double observedIntensity;
    std::vector<const qv_protein*> proteins;
    std::string primaryNlStr;
    std::optional<std::string> ambiguityStr;
};

}  // namespace quelto_varnhal
