// The hit-list pass of a summary: score every protein, order the proteins by
// score, group them into families, pick the hits and number them.
#include "qv_vornixresults.h"

#include <climits>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "qv_vornixresfile.h"

namespace quelto_varnhal {

namespace {

const int MAX_EARLY_LEADERS = 50;
const int KEEP_ALIVE_ORDERING = 100;
const int KEEP_ALIVE_LISTING = 1000;

// The one chance in x of a probability: 1 / p truncated, kept within int.
int oneInXOf(double probability)
{
    const double x = 1.0 / probability;
    if (x >= static_cast<double>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(x);
}

bool hasLongEnoughRecord(const qv_protein* protein, int minLength)
{
    for (int i = protein->getNumPeptides(); i >= 1; --i)
        if (protein->getPeptideEnd(i) - protein->getPeptideStart(i) + 1 >= minLength)
            return true;
    return false;
}

}  // namespace

double qv_vornixresults::hitListScoreCutoff() const
{
    const double p = std::isfinite(minProbability) ? minProbability : 0.0;
    if (p > 0.0 && p < 1.0)
        return getProteinScoreCutoff(oneInXOf(p));
    return p;
}

// Leaders in score order each take the proteins after them that hold the
// same matches or a subset of them; placed members leave the candidates, so
// no protein is asked again. The peptide summary stops grouping beyond 50
// leaders once the leaders can no longer become hits.
void qv_vornixresults::groupProteins(double cutoff)
{
    if (!(flags & RESFLAG_GROUP_PROTEINS) || proteinsByAccession.empty()) {
        for (qv_protein* protein : hitsByScore)
            protein->setFamilyStatus(qv_protein::FAMILY_LEADER);
        return;
    }
    std::vector<qv_protein*> candidates(hitsByScore.begin(), hitsByScore.end());
    if (candidates.empty())
        return;
    candidates.front()->setFamilyStatus(qv_protein::FAMILY_LEADER);
    int leaderCount = 1;
    for (std::size_t leader = 0; leader < candidates.size();) {
        resfile.outputKeepAlive();
        const qv_protein* leading = candidates[leader];
        std::size_t kept = leader + 1;
        for (std::size_t c = leader + 1; c < candidates.size(); ++c) {
            const int status = candidates[c]->findASimilarProtein(leading, this, pmfOnly);
            if (status != qv_protein::FAMILY_SUBSET && status != qv_protein::FAMILY_SAME_SET)
                candidates[kept++] = candidates[c];
        }
        candidates.resize(kept);
        ++leaderCount;
        ++leader;
        if (leader >= candidates.size())
            break;
        if (leaderCount > MAX_EARLY_LEADERS && !proteinSummaryMode &&
            (leaderCount > maxHitsToReport || candidates[leader]->getScore() < cutoff))
            break;
    }
}

void qv_vornixresults::sortByScore()
{
    hitLookupBuilt = false;
    for (const qv_protein& protein : proteinsByAccession)
        const_cast<qv_protein&>(protein).sortPeptides(*this);

    const double cutoff = hitListScoreCutoff();

    int ordered = 0;
    for (const qv_protein& member : proteinsByAccession) {
        qv_protein& protein = const_cast<qv_protein&>(member);
        protein.sortPeptides(*this);
        hitsByScore.insert(&protein);
        if (++ordered % KEEP_ALIVE_ORDERING == 0)
            resfile.outputKeepAlive();
    }

    groupProteins(cutoff);

    hitCount = 0;
    int histogramCount = 0;
    bool listComplete = false;
    int position = 1;
    std::unordered_set<std::string> hitAccessions;
    int visited = 0;
    for (auto it = hitsByScore.begin(); it != hitsByScore.end(); ++position) {
        if (++visited % KEEP_ALIVE_LISTING == 0)
            resfile.outputKeepAlive();
        qv_protein* protein = *it;
        const int status = protein->getFamilyStatus();
        bool takeOut = false;
        if (status == qv_protein::FAMILY_LEADER) {
            if (histogramCount < HISTOGRAM_SLOTS)
                proteinScoreHistogram[histogramCount++] = protein->getScore();
            if (listComplete) {
                takeOut = true;
            } else {
                bool candidate = false;
                if (protein->getScore() >= cutoff) {
                    if (hitCount >= maxHitsToReport)
                        listComplete = true;
                    else
                        candidate = true;
                } else {
                    listComplete = true;
                    candidate = proteinSummaryMode;
                }
                if (candidate && (flags & RESFLAG_NEED_BOLD_RED) && !anyBoldRedPeptides(protein)) {
                    candidate = false;
                    --histogramCount;
                }
                if (candidate && minPepLenInPepSummary > 0 &&
                    !hasLongEnoughRecord(protein, minPepLenInPepSummary))
                    candidate = false;
                if (candidate) {
                    setBoldAndCheckBoxItems(protein, position);
                    hitAccessions.insert(protein->getAccession());
                    for (int i = 1; i <= protein->getNumPeptides(); ++i) {
                        qv_peptide* match = nullptr;
                        if (getPeptide(protein->getPeptideQuery(i), protein->getPeptideP(i), match))
                            match->addProtein(protein);
                    }
                    ++hitCount;
                    protein->setHitNumber(hitCount);
                } else {
                    takeOut = true;
                }
            }
        } else if (status == qv_protein::FAMILY_SUBSET || status == qv_protein::FAMILY_SAME_SET) {
            const std::string leader = protein->getLeaderAccession();
            if (!leader.empty() && hitAccessions.count(leader)) {
                setBoldAndCheckBoxItems(protein, position);
                protein->setHitNumber(hitCount);
            } else {
                protein->setFamilyStatus(qv_protein::FAMILY_NONE);
            }
        }
        it = takeOut ? hitsByScore.erase(it) : std::next(it);
    }
    buildHitLookup();
}

}  // namespace quelto_varnhal
