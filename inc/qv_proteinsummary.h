// The protein summary of a results file: the protein hits of its summary
// section, each with its match for every query, and the mixtures of a
// peptide-mass-fingerprint search, each turned into one protein hit; the
// summary base groups and orders them into the hit list.
//
// The results file must outlive the summary. Every failure is recorded in
// the results file's error list.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "qv_peptide.h"
#include "qv_vornixresults.h"

namespace quelto_varnhal {

class qv_vornixresfile;

class qv_proteinsummary : public qv_vornixresults {
public:
    // singleHit, when given, is the one hit number (decimal) loaded as a
    // protein; null or empty texts mean none.
    qv_proteinsummary(qv_vornixresfile& file, unsigned int flags, double minProbability,
                      int maxHitsToReport, const char* unigeneIndexFile, const char* singleHit);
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

private:
    // The matches of one hit by query (index 0 unused). A row exists only
    // for a hit whose line the file holds, so a large hit count read from
    // the file sizes nothing by itself.
    typedef std::vector<qv_peptide*> matchRow;

    const qv_peptide* storedMatch(int q, int h) const;
    std::string hitValue(int q, int h, const char* suffix) const;
    void insertHitProtein(double score, const std::string& accession, int hitNumber);
    int deltaRangeValue(int q, int h, bool end) const;

    int singleHitNumber;
    qv_peptide emptyPeptide;
    int numHits;
    std::map<int, matchRow> matchRows;
};

}  // namespace quelto_varnhal
