// The peptide summary of a results file: the matches of every query at ranks
// 1 to 10 from the peptides section, and the proteins they name, grouped and
// ordered into the hit list by the summary base. An error-tolerant search is
// checked against the peptide summary of its parent search.
//
// The results file must outlive the summary. Every failure is recorded in
// the results file's error list.
// Threads: use an object of these classes from one thread at a time, const
// calls included (some fill caches on first use).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qv_peptide.h"
#include "qv_vornixresults.h"
#include "stable_pool.h"

namespace quelto_varnhal {

class qv_vornixresfile;

class qv_peptidesummary : public qv_vornixresults {
public:
    static constexpr int MAX_RANK = 10;

    // ignoreIonsScoreBelow: matches scoring at or below it add no protein;
    // strictly between 0 and 1 it is a probability, and the floor of each
    // query is its identity threshold at that probability. Null or empty
    // texts mean none; singleHit, when given, is the only accession added.
    qv_peptidesummary(qv_vornixresfile& file, unsigned int flags, double minProbability,
                      int maxHitsToReport, const char* unigeneIndexFile, double ignoreIonsScoreBelow,
                      int minPepLenInPepSummary, const char* singleHit);
    ~qv_peptidesummary() override;

    qv_peptide getPeptide(int q, int p) const override;
    bool getPeptide(int q, int p, qv_peptide*& pep) const override;
    int getProteinScoreCutoff(double oneInX) const override;
    std::string getProteinsWithThisPepMatch(int q, int p, bool quotes) override;
    std::string getErrTolModString(int q, int p) const override;
    std::string getErrTolModMasterString(int q, int p) const override;
    std::string getErrTolModSlaveString(int q, int p) const override;
    std::string getTagString(int q, int p) const override;
    int getTagDeltaRangeStart(int q, int p) const override;
    int getTagDeltaRangeEnd(int q, int p) const override;
    std::string getTerminalResiduesString(int q, int p) const override;
    int getMaxRankValue() const override;
    bool heldMatchSequence(int q, int p, int& sequence, long& length) const override;
    // The match q holds at rank p, as the pointer form of getPeptide gives
    // it, when the file gave one or one was made already; else null, and
    // neither an empty match is made nor an error recorded (for readers that
    // skip ranks without a match).
    qv_peptide* findHeldPeptide(int q, int p) const;

protected:
    // Loads the match of q at rank p into its slot and adds its proteins
    // when it scores above cutoff.
    void loadPepRes(int q, int p, double cutoff);
    // False when an error-tolerant match does not beat the parent search's
    // match of its query.
    bool checkErrorTolerantStatus(qv_peptide* pep);
    // The marks of a hit's matches come from the matches a query holds: a
    // rank without one would only get an empty match without marks.
    bool markFromHeldMatches() const override { return true; }
    void heldMatches(int q, std::vector<std::pair<int, qv_peptide*>>& held) const override;
    void recordMissingRankLookups(int q, int from, int to) const override;

private:
    class matchIndex;
    class fieldCursor;

    std::size_t slotIndex(int q, int p) const;
    // The peptides-section text of the key "q<q>_p<p><suffix>".
    std::string matchValue(int q, int p, const char* suffix) const;
    // The floor of query q for a probability floor, else the floor itself.
    double queryCutoff(int q) const;
    void setPrettyRanks(int q);
    void keepSlotSequence(std::size_t slot, const qv_peptide& match);
    void addMatchProteins(int q, int p, const qv_peptide& pep, fieldCursor& line,
                          std::string_view terms);
    // The match a slot holds: its stored match, else the empty match made
    // for it so far (null: none).
    qv_peptide* heldAt(std::size_t slot) const;
    // The match of an existing slot without one: an empty match, made when
    // first asked for.
    qv_peptide* placeholderAt(int q, int p) const;
    void addOneAccession(const std::string& accession, int frame, long start, long end,
                         long multiplicity, int q, int p, double ionsScore,
                         char residueBefore, char residueAfter);
    void openParentSearch();
    std::string parentSearchPath(const std::string& parentName) const;
    int deltaRangeValue(int q, int p, bool end) const;

    double ignoreIonsScoreBelow;
    // The matches of the peptide table, whose addresses never change, and
    // their texts.
    qv_peptide::textStore matchTexts;
    stable_pool<qv_peptide> matches;
    // The empty matches of slots without one, by slot, made when first
    // asked for (also by the const accessors).
    mutable stable_pool<qv_peptide> emptyMatches;
    mutable std::vector<qv_peptide*> emptyMatchSlots;
    // When proteins are grouped: the sequence number of each slot's match
    // that has proteins, numbered as it loads (-1: none), and the length of
    // its sequence with substitutions applied, so that grouping does not go
    // back to a million matches scattered in memory.
    struct slotSequence {
        int number = -1;
        int length = 0;
    };
    std::vector<slotSequence> slotSequences;
    // While the constructor loads: the match lines by query and rank, the
    // position of the slot loaded next and the last query whose pretty ranks
    // are set. Slots from that position on are not loaded yet.
    std::unique_ptr<matchIndex> loading;
    std::size_t nextSlotLoaded;
    int prettyRanksSetThrough;
    std::unique_ptr<qv_vornixresfile> parentFile;
    std::unique_ptr<qv_peptidesummary> parentSummary;
    bool errorTolerant;
    bool parentFailed;
};

}  // namespace quelto_varnhal
