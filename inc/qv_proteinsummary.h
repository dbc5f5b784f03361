// The protein summary of a results file: the protein hits of its summary
// section, each with its match for every query, and the mixtures of a
// peptide-mass-fingerprint search, each turned into one protein hit; the
// summary base groups and orders them into the hit list.
//
// The results file must outlive the summary. Every failure is recorded in
// the results file's error list.
// Threads: use an object of these classes from one thread at a time, const
// calls included (some fill caches on first use).
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "qv_peptide.h"
#include "qv_vornixresults.h"

namespace quelto_varnhal {

class qv_vornixresfile;

class qv_proteinsummary : public qv_vornixresults {
public:
    // singleHit, when given, is the one hit number (decimal) loaded as a
    // protein; null or empty texts mean none.
    qv_proteinsummary(qv_vornixresfile& file, unsigned int flags, double minProbability, int maxHitsToReport,
                      const char* unigeneIndexFile, const char* singleHit);
    ~qv_proteinsummary() override;

    // p is the hit number (1 to getMaxRankValue()).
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
    // The summary section's number of hits (-1 when it has none).
    int getMaxRankValue() const override;

protected:
    // Adds hit h as a protein and loads its matches; false when its line
    // is missing.
    bool parseProtein(int h);
    void loadPepRes(int h, std::string& accession, int frame);
    void addMixtureHits();

    // Marks are answered from the matches held: hits are many, matches few.
    bool markFromHeldMatches() const override { return true; }
    void heldMatches(int q, std::vector<heldRank>& held) const override;
    void recordMissingRankLookups(int q, int from, int to) const override;
    long long nextFoundRank(int q, int from) const override;

private:
    // The hit numbers and match lines (hit, then query) the summary section
    // holds, in ascending order, within the counts of the file.
    void readHeldNumbers(std::vector<int>& hits, std::vector<std::pair<int, int>>& matchLines) const;
    void recordMissingHits(int from, int to);
    int firstMissingHitFrom(int h) const;
    void recordMissingCharges(int from, int to);
    bool isLoadedHit(int h) const;
    qv_peptide* emptyMatch(int q, int h) const;
    std::string hitValue(int q, int h, const char* suffix) const;
    void insertHitProtein(double score, const std::string& accession, int hitNumber);
    int deltaRangeValue(int q, int h, bool end) const;

    int singleHitNumber;
    qv_peptide emptyPeptide;
    int numHits;
    // Hits whose line was read, ascending.
    std::vector<int> loadedHits;
    // Queries whose observed charge is missing from the file, ascending.
    std::vector<int> queriesWithoutCharge;
    // The match lines of the file not yet loaded: (hit, query), ascending.
    std::vector<std::pair<int, int>> matchLines;
    std::size_t nextMatchLine = 0;
    // Matches held, by query then hit: those the file holds, and the empty
    // ones made when they were first asked for.
    mutable std::map<std::pair<int, int>, qv_peptide*> matches;
};

}  // namespace quelto_varnhal
