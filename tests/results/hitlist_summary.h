// A summary for the tests of proteins, the hit list and the protein look-ups:
// the matches are stored by the test and each call of `add` gives a protein a
// peptide record of one stored match, as the real summaries do while they
// load.
#pragma once

#include <string>
#include <vector>

#include "qv_protein.h"
#include "test_summary.h"

namespace qvtest {

using quelto_varnhal::qv_peptide;
using quelto_varnhal::qv_protein;
using quelto_varnhal::qv_vornixresfile;
using quelto_varnhal::qv_vornixresults;

// The SUMMARY lines that give queries 1 to n the qmatch value 1000 (an
// identity threshold of 30 at one in 20).
inline std::vector<std::string> qmatchLines(int n, int qmatch = 1000) {
    std::vector<std::string> lines;
    for (int q = 1; q <= n; ++q) lines.push_back("qmatch" + std::to_string(q) + "=" + std::to_string(qmatch));
    return lines;
}

// Results files of n queries whose SUMMARY section gives each query the
// qmatch value 1000 and an observed mass of 100 q + 0.25 at charge 1+.
class ProteinFileTest : public SummaryFileTest {
protected:
    std::unique_ptr<qv_vornixresfile> fileWithQueries(int n) {
        std::vector<std::string> summary = qmatchLines(n);
        for (int q = 1; q <= n; ++q)
            summary.push_back("qexp" + std::to_string(q) + "=" + std::to_string(100 * q) + ".25,1+");
        return openWithQueries(n,
                               {{"HEADER", {"queries=" + std::to_string(n), "version=2.1.0"}}, {"SUMMARY", summary}});
    }
};

class HitListSummary : public TestSummary {
public:
    using TestSummary::TestSummary;

    // Stores the match of q and p when there is none yet and adds a record
    // of it to the protein of the accession.
    void add(const std::string& accession, int q, int p, double score, const std::string& sequence, long start,
             long end, const std::string& varMods = "0000000", int frame = 0) {
        qv_peptide* existing = nullptr;
        if (!getPeptide(q, p, existing)) store(makeMatch(q, p, score, varMods, sequence));
        addProtein(accession, frame, start, end, 1, q, p, score, score, 'K', 'A', nullptr);
    }

    qv_peptide* match(int q, int p) {
        qv_peptide* pep = nullptr;
        return getPeptide(q, p, pep) ? pep : nullptr;
    }

    void setProteinSummaryMode() {
        proteinSummaryMode = true;
        hitsByScore = proteinsByScore(quelto_varnhal::qv_proteinSortByScore(1));
    }

    using qv_vornixresults::hitsByScore;
    using qv_vornixresults::minPepLenInPepSummary;
    using qv_vornixresults::pmfOnly;
    using qv_vornixresults::proteinsByAccession;
    using qv_vornixresults::proteinSummaryMode;
};

}  // namespace qvtest
