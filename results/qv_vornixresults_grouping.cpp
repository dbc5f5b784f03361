// The hit-list pass of a summary: score every protein, order the proteins by
// score, group them into families, pick the hits and number them.
#include "qv_vornixresults.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "qv_vornixresfile.h"

namespace quelto_varnhal {

namespace {

const int MAX_EARLY_LEADERS = 50;
const int KEEP_ALIVE_ORDERING = 100;
const int KEEP_ALIVE_LISTING = 1000;

// The one chance in x of a probability: 1 / p truncated, kept within int.
int oneInXOf(double probability) {
    const double x = 1.0 / probability;
    if (x >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(x);
}

bool hasLongEnoughRecord(const qv_protein* protein, int minLength) {
    for (int i = protein->getNumPeptides(); i >= 1; --i)
        if (protein->getPeptideEnd(i) - protein->getPeptideStart(i) + 1 >= minLength) return true;
    return false;
}

// An array of 32-bit numbers in blocks of 1 KiB. Grouping runs at the
// summary's peak of memory: blocks of this size fit the room the protein
// records' growth left free in the heap, where one array of several MB takes
// memory the process has not used yet.
class blockArray {
public:
    void resize(std::size_t n) {
        blocks_.clear();
        blocks_.reserve((n + BLOCK - 1) / BLOCK);
        for (std::size_t at = 0; at < n; at += BLOCK) blocks_.emplace_back(new std::uint32_t[BLOCK]);
    }
    std::uint32_t& operator[](std::size_t i) { return blocks_[i / BLOCK][i % BLOCK]; }
    std::uint32_t operator[](std::size_t i) const { return blocks_[i / BLOCK][i % BLOCK]; }

private:
    static constexpr std::size_t BLOCK = 256;
    std::vector<std::unique_ptr<std::uint32_t[]>> blocks_;
};

// The candidates a leader can take into its family. findASimilarProtein
// makes a protein a member only when one of its tested matches is among the
// leader's matches (by query or by sequence), or when the leader has a record
// without a stored match (whose place then counts as equal); asking any
// other candidate leaves it a leader as it was. Once the first leader has
// asked every candidate, so that each is a leader or a member, a leader asks
// only the candidates that hold one of its matches.
class familyIndex {
public:
    // Candidates no longer `open` are never asked again and left out.
    familyIndex(const std::vector<qv_protein*>& order, const std::vector<char>& open, const qv_vornixresults* results,
                bool compareQueries)
        : order_(order), results_(results), compareQueries_(compareQueries), seen_(order.size(), 0) {
        // The candidates grouped by the matches they hold, in a counting
        // sort over the candidates' matches: flat tables, filled in order.
        groupByKey(open);
    }

    // The positions after `leader` of the candidates still `open` that hold
    // one of the leader's matches, in order; false when the leader has a
    // record without a stored match, so that every candidate must be asked.
    bool candidatesOf(std::size_t leader, const std::vector<char>& open, std::vector<std::size_t>& found) {
        found.clear();
        if (!usable_) return false;
        order_[leader]->getFamilyMatches(results_, scratch_);
        for (const qv_protein::familyMatch& m : scratch_)
            if (!m.matched) return false;
        ++round_;
        for (const qv_protein::familyMatch& m : scratch_) {
            const std::size_t k = groupOf(keyOf(m));
            if (k == NO_GROUP) continue;
            for (std::uint32_t i = groupStart_[k]; i < groupStart_[k + 1]; ++i) {
                const std::size_t position = holders_[i];
                if (position <= leader || !open[position] || seen_[position] == round_) continue;
                seen_[position] = round_;
                found.push_back(position);
            }
        }
        std::sort(found.begin(), found.end());
        return true;
    }

private:
    static constexpr std::size_t NO_GROUP = static_cast<std::size_t>(-1);

    // A query, or the summary's number of a sequence.
    int keyOf(const qv_protein::familyMatch& m) const { return compareQueries_ ? m.query : m.sequence; }

    // Visits the key of every match that counts of every open candidate,
    // with the candidate's position, in order of position.
    template <class Visit>
    void forEachHeldKey(const std::vector<char>& open, Visit visit) {
        for (std::size_t position = 0; position < order_.size(); ++position) {
            if (!open[position]) continue;
            order_[position]->getFamilyMatches(results_, scratch_);
            for (const qv_protein::familyMatch& m : scratch_)
                if (m.counts) visit(keyOf(m), static_cast<std::uint32_t>(position));
        }
    }

    // Queries and sequence numbers are mostly dense: a key then picks its
    // group directly; keys spread wider than the matches held go through a
    // sorted list of the keys.
    void groupByKey(const std::vector<char>& open) {
        std::size_t total = 0;
        int low = INT_MAX;
        int high = INT_MIN;
        forEachHeldKey(open, [&](int key, std::uint32_t) {
            ++total;
            low = std::min(low, key);
            high = std::max(high, key);
        });
        // Group starts are kept in 32 bits: more matches than that are
        // asked of every candidate.
        usable_ = total <= UINT32_MAX;
        if (total == 0 || !usable_) return;
        const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(high) - low) + 1;
        low_ = low;
        std::size_t groups = static_cast<std::size_t>(span);
        if (span > 2 * static_cast<std::uint64_t>(total) + DENSE_SLACK) {
            sparseKeys_.reserve(total);
            forEachHeldKey(open, [&](int key, std::uint32_t) { sparseKeys_.push_back(key); });
            std::sort(sparseKeys_.begin(), sparseKeys_.end());
            sparseKeys_.erase(std::unique(sparseKeys_.begin(), sparseKeys_.end()), sparseKeys_.end());
            sparseKeys_.shrink_to_fit();
            groups = sparseKeys_.size();
        }
        // Counted into the place of the group after each, summed into the
        // starts, advanced while filling (each start then stands where the
        // next group starts) and moved back by one group.
        groupStart_.assign(groups + 1, 0);
        forEachHeldKey(open, [&](int key, std::uint32_t) { ++groupStart_[groupOf(key) + 1]; });
        for (std::size_t k = 0; k < groups; ++k) groupStart_[k + 1] += groupStart_[k];
        holders_.resize(total);
        forEachHeldKey(open,
                       [&](int key, std::uint32_t position) { holders_[groupStart_[groupOf(key)]++] = position; });
        for (std::size_t k = groups; k > 0; --k) groupStart_[k] = groupStart_[k - 1];
        groupStart_[0] = 0;
    }

    std::size_t groupOf(int key) const {
        if (groupStart_.empty()) return NO_GROUP;
        if (!sparseKeys_.empty()) {
            const auto at = std::lower_bound(sparseKeys_.begin(), sparseKeys_.end(), key);
            return at != sparseKeys_.end() && *at == key ? static_cast<std::size_t>(at - sparseKeys_.begin())
                                                         : NO_GROUP;
        }
        const std::int64_t k = static_cast<std::int64_t>(key) - low_;
        return k >= 0 && static_cast<std::size_t>(k) + 1 < groupStart_.size() ? static_cast<std::size_t>(k) : NO_GROUP;
    }

    // Keys this much wider than twice the matches still count as dense.
    static constexpr std::uint64_t DENSE_SLACK = 1024;

    const std::vector<qv_protein*>& order_;
    const qv_vornixresults* results_;
    bool compareQueries_;
    // The positions in the order (in 32 bits, see groupProteins) of the
    // candidates holding each key, by group: holders_[groupStart_[k] ..
    // groupStart_[k + 1]) for group k, in order of position.
    // kept: std::unordered_map<long long, std::vector> took 2.8% of --results
    // on 1M queries and 3.5 MB more peak on 100k.
    // kept: one std::vector took fresh memory at the peak: 266.4 against
    // 262.4 MiB on the 100k short-peak INI file.
    blockArray holders_;
    std::vector<std::uint32_t> groupStart_;
    std::int64_t low_ = 0;
    std::vector<int> sparseKeys_;
    bool usable_ = true;
    // A candidate's matches, read into the same room each time.
    std::vector<qv_protein::familyMatch> scratch_;
    std::vector<unsigned> seen_;
    unsigned round_ = 0;
};

}  // namespace

double qv_vornixresults::hitListScoreCutoff() const {
    const double p = std::isfinite(minProbability) ? minProbability : 0.0;
    if (p > 0.0 && p < 1.0) return getProteinScoreCutoff(oneInXOf(p));
    return p;
}

// Leaders in score order each take the proteins after them that hold the
// same matches or a subset of them; placed members leave the candidates, so
// no protein is asked again. The peptide summary stops grouping beyond 50
// leaders once the leaders can no longer become hits.
void qv_vornixresults::groupProteins(double cutoff) {
    if (!(flags & RESFLAG_GROUP_PROTEINS) || proteinsByAccession.empty()) {
        for (qv_protein* protein : hitsByScore) protein->setFamilyStatus(qv_protein::FAMILY_LEADER);
        return;
    }
    const std::vector<qv_protein*> order(hitsByScore.begin(), hitsByScore.end());
    if (order.empty()) return;
    order.front()->setFamilyStatus(qv_protein::FAMILY_LEADER);
    // Candidates not yet placed in a family.
    std::vector<char> open(order.size(), 1);
    std::unique_ptr<familyIndex> index;
    std::vector<std::size_t> asked;
    auto askEveryCandidate = [&](std::size_t leader) {
        asked.clear();
        for (std::size_t c = leader + 1; c < order.size(); ++c)
            if (open[c]) asked.push_back(c);
    };
    int leaderCount = 1;
    for (std::size_t leader = 0; leader < order.size();) {
        resfile.outputKeepAlive();
        if (leader == 0) {
            askEveryCandidate(leader);
        } else {
            // The index keeps positions in 32 bits.
            if (!index && order.size() <= UINT32_MAX) index.reset(new familyIndex(order, open, this, pmfOnly));
            if (!index || !index->candidatesOf(leader, open, asked)) askEveryCandidate(leader);
        }
        // A placed member is not asked again, and a leader that has asked is
        // not asked at all: what grouping looked up of them is freed.
        for (std::size_t c : asked) {
            const int status = order[c]->findASimilarProtein(order[leader], this, pmfOnly);
            if (status == qv_protein::FAMILY_SUBSET || status == qv_protein::FAMILY_SAME_SET) {
                open[c] = 0;
                order[c]->releaseFamilyView();
            }
        }
        order[leader]->releaseFamilyView();
        ++leaderCount;
        do ++leader;
        while (leader < order.size() && !open[leader]);
        if (leader >= order.size()) break;
        if (leaderCount > MAX_EARLY_LEADERS && !proteinSummaryMode &&
            (leaderCount > maxHitsToReport || order[leader]->getScore() < cutoff))
            break;
    }
}

void qv_vornixresults::sortByScore() {
    hitLookupBuilt = false;
    for (const qv_protein& protein : proteinsByAccession) const_cast<qv_protein&>(protein).sortPeptides(*this);

    const double cutoff = hitListScoreCutoff();

    // Sorted first and then added at the end, each protein lands where
    // adding it on its own puts it: after the proteins it ties with.
    std::vector<qv_protein*> byScore;
    byScore.reserve(proteinsByAccession.size());
    int ordered = 0;
    for (const qv_protein& member : proteinsByAccession) {
        qv_protein& protein = const_cast<qv_protein&>(member);
        protein.sortPeptides(*this);
        byScore.push_back(&protein);
        if (++ordered % KEEP_ALIVE_ORDERING == 0) resfile.outputKeepAlive();
    }
    std::stable_sort(byScore.begin(), byScore.end(), hitsByScore.key_comp());
    for (qv_protein* protein : byScore) hitsByScore.insert(hitsByScore.end(), protein);

    groupProteins(cutoff);
    // What grouping looked up of each protein is not asked for again.
    for (const qv_protein* protein : hitsByScore) protein->releaseFamilyView();

    hitCount = 0;
    int histogramCount = 0;
    bool listComplete = false;
    int position = 1;
    std::unordered_set<std::string> hitAccessions;
    int visited = 0;
    for (auto it = hitsByScore.begin(); it != hitsByScore.end(); ++position) {
        if (++visited % KEEP_ALIVE_LISTING == 0) resfile.outputKeepAlive();
        qv_protein* protein = *it;
        const int status = protein->getFamilyStatus();
        bool takeOut = false;
        if (status == qv_protein::FAMILY_LEADER) {
            if (histogramCount < HISTOGRAM_SLOTS) proteinScoreHistogram[histogramCount++] = protein->getScore();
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
                if (candidate && minPepLenInPepSummary > 0 && !hasLongEnoughRecord(protein, minPepLenInPepSummary))
                    candidate = false;
                if (candidate) {
                    setBoldAndCheckBoxItems(protein, position);
                    hitAccessions.insert(protein->getAccession());
                    for (int i = 1; i <= protein->getNumPeptides(); ++i)
                        addMatchHitProtein(protein->getPeptideQuery(i), protein->getPeptideP(i), protein);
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
