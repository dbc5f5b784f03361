// One peptide match of a results file: the match of one query at one rank,
// as the peptides or summary section states it, with the proteins that
// contain it. The summaries create and own these objects; callers receive
// copies or pointers.
// Threads: use an object of these classes from one thread at a time, const
// calls included (some fill caches on first use).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quelto_varnhal {

class qv_protein;

class qv_peptide {
public:
    // Keeps the texts of many matches, in large blocks, for as long as it
    // lives: a summary keeps the texts of the matches it loads in one, so
    // that a match needs no allocation of its own. Copies of such a match
    // hold their own texts.
    // kept: one std::string per match peaks 64% higher (190 vs 116 MB for 2M), keeps in 0.82 vs 0.50 s.
    class textStore {
    public:
        // A copy of the texts one after another; null when all are empty.
        const char* keep(const std::string_view* texts, std::size_t count, std::size_t length);

    private:
        std::vector<std::unique_ptr<char[]>> blocks_;
        char* free_ = nullptr;
        std::size_t room_ = 0;
    };

    qv_peptide();
    qv_peptide(int query, int rank, int missedCleavages, double mrCalc, double delta, double observedMass, int charge,
               int numIonsMatched, std::string_view peptideStr, int peaksUsedFromIons1, std::string_view varModsStr,
               double ionsScore, std::string_view seriesUsedStr, int peaksUsedFromIons2, int peaksUsedFromIons3);
    // The same with its neutral-loss text and, unless null, its substitution
    // text, all kept in `store`, which must outlive the match.
    qv_peptide(int query, int rank, int missedCleavages, double mrCalc, double delta, double observedMass, int charge,
               int numIonsMatched, std::string_view peptideStr, int peaksUsedFromIons1, std::string_view varModsStr,
               double ionsScore, std::string_view seriesUsedStr, int peaksUsedFromIons2, int peaksUsedFromIons3,
               std::string_view primaryNlStr, const std::string_view* ambiguityStr, textStore& store);
    // The same, holding its own texts.
    qv_peptide(int query, int rank, int missedCleavages, double mrCalc, double delta, double observedMass, int charge,
               int numIonsMatched, std::string_view peptideStr, int peaksUsedFromIons1, std::string_view varModsStr,
               double ionsScore, std::string_view seriesUsedStr, int peaksUsedFromIons2, int peaksUsedFromIons3,
               std::string_view primaryNlStr, const std::string_view* ambiguityStr);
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
    std::string getVarModsStr() const { return std::string(text(VAR_MODS)); }
    double getIonsScore() const { return ionsScore; }
    std::string getSeriesUsedStr() const { return std::string(text(SERIES_USED)); }
    int getPeaksUsedFromIons2() const { return peaksUsedFromIons2; }
    int getPeaksUsedFromIons3() const { return peaksUsedFromIons3; }
    int getBoldHitNumber() const { return boldHitNumber; }
    double getObservedIntensity() const { return observedIntensity; }
    std::string getPrimaryNlStr() const { return std::string(text(PRIMARY_NL)); }
    // The stored sequence and modification texts themselves, for comparing
    // and hashing without a copy; valid while the match lives unchanged.
    std::string_view peptideText() const { return text(PEPTIDE); }
    std::string_view varModsText() const { return text(VAR_MODS); }

    // Written by the summaries while they build their lists.
    void setPrettyRank(int value) { prettyRank = value; }
    void setPrimaryNlStr(std::string_view value);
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
    bool setAmbiguityString(std::string_view text);
    std::string getAmbiguityString() const;
    // The sequence with the substitutions of `text` (triples of position,
    // stored residue, substitute) applied; empty when the text is malformed
    // or does not fit the sequence; the sequence itself for an empty text.
    std::string getUnambiguousStr(std::string_view text) const;

private:
    // The texts of a match, one after another in one block: the match's own
    // block, or one kept by a text store.
    enum textField { PEPTIDE, VAR_MODS, SERIES_USED, PRIMARY_NL, AMBIGUITY, NUM_TEXTS };

    std::string_view text(textField field) const;
    void allTexts(std::string_view (&texts)[NUM_TEXTS]) const;
    // Where each of the texts ends when they lie one after another; answers
    // their whole length.
    static std::size_t endsOf(const std::string_view* texts, std::size_t* ends);
    // Room in the block of further proteins for `extra` of them: a power of
    // two, so that the block doubles as proteins are added.
    static std::size_t roomForMoreProteins(std::size_t extra);
    void copyProteins(const qv_peptide& other);
    // Makes the texts the match's own block, with `field` replaced.
    void replaceText(textField field, std::string_view value);
    void ownTexts(const std::string_view* texts);
    // The numbers of a match, before the constructors above keep its texts.
    qv_peptide(int query, int rank, int missedCleavages, double mrCalc, double delta, double observedMass, int charge,
               int numIonsMatched, int peaksUsedFromIons1, double ionsScore, int peaksUsedFromIons2,
               int peaksUsedFromIons3, bool hasAmbiguity);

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
    int peaksUsedFromIons1;
    int peaksUsedFromIons2;
    int peaksUsedFromIons3;
    int boldHitNumber;
    double ionsScore;
    double observedIntensity;
    // The proteins: the first in place, any further ones in a block of their
    // own (most matches name one protein, and a summary holds millions).
    // kept: a std::vector per match peaks twice as high (115 vs 56 MB for 2M), fills in 0.64 vs 0.30 s.
    const qv_protein* firstProtein = nullptr;
    std::unique_ptr<const qv_protein*[]> moreProteins;
    const char* textData;
    // Where each text ends in the block.
    std::size_t textEnds[NUM_TEXTS];
    std::unique_ptr<char[]> ownText;
    std::uint32_t numProteins = 0;
    // Whether a substitution text was stored (an empty one counts).
    bool hasAmbiguity;
};

}  // namespace quelto_varnhal
