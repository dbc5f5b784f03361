// A summary for the tests of the summary base: the matches and their texts
// are given by the test instead of being loaded from the results file, so the
// base's own operations can be checked against hand-built cases.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qv_peptide.h"
#include "qv_vornixresfile.h"
#include "qv_vornixresults.h"
#include "search_file_fixture.h"

namespace qvtest {

using quelto_varnhal::qv_peptide;
using quelto_varnhal::qv_vornixresfile;
using quelto_varnhal::qv_vornixresults;

// A match of query q at rank p with the given ions score and
// variable-modification string; everything else is neutral.
inline qv_peptide makeMatch(int q, int p, double ionsScore, const std::string& varMods = "0000000",
                            const std::string& sequence = "PEPTIDE") {
    return qv_peptide(q, p, 0, 1000.0, 0.0, 1001.0, 1, 5, sequence, 10, varMods, ionsScore, "", 0, 0);
}

// Results files with their query sections.
class SummaryFileTest : public SearchFileTest {
protected:
    std::unique_ptr<qv_vornixresfile> openWithQueries(int n, const std::vector<ResultsSection>& sections) {
        return open(withQueries(n, sections));
    }
};

class TestSummary : public qv_vornixresults {
public:
    typedef std::pair<int, int> key;

    TestSummary(qv_vornixresfile& file, unsigned int flags = 0, double minProbability = 0.05, int maxHitsToReport = 50,
                const char* unigeneIndexFile = nullptr, const char* singleHit = nullptr)
        : qv_vornixresults(file, flags, minProbability, maxHitsToReport, unigeneIndexFile, singleHit) {}

    ~TestSummary() override {
        for (qv_peptide* pep : peptideTable) delete pep;
    }

    // Stores a match (a copy) at its query and rank; answers the stored one.
    qv_peptide* store(const qv_peptide& match) {
        qv_peptide* pep = new qv_peptide(match);
        peptideTable.push_back(pep);
        matches[key(match.getQuery(), match.getRank())] = pep;
        return pep;
    }

    qv_peptide getPeptide(int q, int p) const override {
        qv_peptide* pep = nullptr;
        return getPeptide(q, p, pep) ? *pep : qv_peptide();
    }

    bool getPeptide(int q, int p, qv_peptide*& pep) const override {
        ++peptideRequests;
        const auto it = matches.find(key(q, p));
        if (it == matches.end()) return false;
        pep = it->second;
        return true;
    }

    int getProteinScoreCutoff(double oneInX) const override { return getAvePeptideIdentityThreshold(oneInX); }
    std::string getProteinsWithThisPepMatch(int, int, bool) override { return std::string(); }

    std::string getErrTolModString(int q, int p) const override { return text(errTolMods, q, p); }
    std::string getErrTolModMasterString(int q, int p) const override { return text(masterLosses, q, p); }
    std::string getErrTolModSlaveString(int q, int p) const override { return text(slaveLosses, q, p); }
    std::string getTagString(int q, int p) const override { return text(tags, q, p); }
    int getTagDeltaRangeStart(int, int) const override { return -1; }
    int getTagDeltaRangeEnd(int, int) const override { return -1; }
    std::string getTerminalResiduesString(int, int) const override { return std::string(); }
    int getMaxRankValue() const override { return maxRank; }

    // Access to the protected state for checks.
    using qv_vornixresults::hitCount;
    using qv_vornixresults::numQueries;
    using qv_vornixresults::proteinScoreHistogram;
    using qv_vornixresults::singleHit;
    using qv_vornixresults::unigene;

    std::map<key, std::string> errTolMods;
    std::map<key, std::string> masterLosses;
    std::map<key, std::string> slaveLosses;
    std::map<key, std::string> tags;
    int maxRank = 10;
    mutable int peptideRequests = 0;

private:
    static std::string text(const std::map<key, std::string>& texts, int q, int p) {
        const auto it = texts.find(key(q, p));
        return it == texts.end() ? std::string() : it->second;
    }

    std::map<key, qv_peptide*> matches;
};

}  // namespace qvtest
