// One protein of a results summary: its accession and scores, the peptide
// matches that name it, its family and hit number, and the thresholds it
// reads through the summary it is handed.
#include "qv_protein.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "qv_peptide.h"
#include "qv_vornixresfile.h"
#include "qv_vornixresults.h"
#include "results_numbers.h"

namespace quelto_varnhal {

namespace {

const char UNKNOWN_RESIDUE = '?';

double finiteOrZero(double value) { return std::isfinite(value) ? value : 0.0; }

// Fixed-point text with the point always shown; a negative precision means 6,
// as in printf.
std::string fixedWithPoint(double value, int precision) {
    const int maxPrecision = 100;
    if (precision < 0) precision = 6;
    std::string text = kelvrida_internal::formatResultsFixed(value, std::min(precision, maxPrecision));
    if (text.find('.') == std::string::npos) text += '.';
    return text;
}

// The stored match of a record, null when the summary holds none.
const qv_peptide* storedMatch(const qv_vornixresults& results, int query, int p) {
    qv_peptide* match = nullptr;
    if (!results.getPeptide(query, p, match)) return nullptr;
    return match;
}

// What the summary reads of the stored match of a record, without making
// one; false when the summary holds none.
bool storedMatchFacts(const qv_vornixresults& results, int query, int p, qv_vornixresults::matchFacts& facts) {
    return results.getPeptideFacts(query, p, facts);
}

typedef qv_vornixresults::matchFacts matchFacts;

// First positions (in the list of records kept so far) at which each kind of
// relation to a new record occurs: the same query, the same sequence, the
// same sequence with the same modifications, the same sequence at the same
// place. A relation that never occurred is at SIZE_MAX. Each record's value
// of each kind is numbered once, by sorting the protein's records, so that
// the classification looks the first places up in flat tables by number
// instead of hashing texts into tables of its own per protein.
class relationIndex {
public:
    static constexpr std::size_t NONE = SIZE_MAX;

    struct firsts {
        std::size_t query = NONE;
        std::size_t sequence = NONE;
        std::size_t modifications = NONE;
        std::size_t position = NONE;
    };

    // The records in score order and the facts of their stored matches
    // (null: none; such a record relates to no other).
    relationIndex(const std::vector<qv_protein::PEPINFO*>& records, const std::vector<const matchFacts*>& matches)
        : ids(records.size()) {
        std::vector<std::uint32_t> related;
        related.reserve(records.size());
        for (std::uint32_t i = 0; i < records.size(); ++i)
            if (matches[i] != nullptr) related.push_back(i);
        auto number = [&](int kind, auto less) {
            std::sort(related.begin(), related.end(), less);
            std::uint32_t next = 0;
            for (std::size_t k = 0; k < related.size(); ++k) {
                if (k > 0 && less(related[k - 1], related[k])) ++next;
                ids[related[k]][kind] = next;
            }
            firstKept[kind].assign(related.empty() ? 0 : next + 1, NONE);
        };
        number(QUERY, [&](std::uint32_t a, std::uint32_t b) { return records[a]->query < records[b]->query; });
        number(MODIFICATIONS, [&](std::uint32_t a, std::uint32_t b) {
            const int bySequence = matches[a]->sequence.compare(matches[b]->sequence);
            return bySequence != 0 ? bySequence < 0 : matches[a]->modifications < matches[b]->modifications;
        });
        // The same order, numbered by sequence alone.
        number(SEQUENCE, [&](std::uint32_t a, std::uint32_t b) { return matches[a]->sequence < matches[b]->sequence; });
        number(POSITION, [&](std::uint32_t a, std::uint32_t b) {
            if (ids[a][SEQUENCE] != ids[b][SEQUENCE]) return ids[a][SEQUENCE] < ids[b][SEQUENCE];
            if (records[a]->start != records[b]->start) return records[a]->start < records[b]->start;
            return records[a]->end < records[b]->end;
        });
    }

    // Record i (in score order), which has a stored match.
    firsts lookUp(std::size_t i) const {
        firsts found;
        found.query = firstKept[QUERY][ids[i][QUERY]];
        found.sequence = firstKept[SEQUENCE][ids[i][SEQUENCE]];
        found.modifications = firstKept[MODIFICATIONS][ids[i][MODIFICATIONS]];
        found.position = firstKept[POSITION][ids[i][POSITION]];
        return found;
    }

    void add(std::size_t i, std::size_t position) {
        for (int kind = 0; kind < NUM_KINDS; ++kind) {
            std::size_t& first = firstKept[kind][ids[i][kind]];
            if (first == NONE) first = position;
        }
    }

private:
    enum { QUERY, SEQUENCE, MODIFICATIONS, POSITION, NUM_KINDS };

    std::vector<std::array<std::uint32_t, NUM_KINDS>> ids;
    std::vector<std::size_t> firstKept[NUM_KINDS];
};

// Positions of the kept records whose duplicate value is still 0, so that a
// run of records can be marked without visiting the ones already marked.
class unmarkedRecords {
public:
    explicit unmarkedRecords(std::size_t expected) {
        next.reserve(expected + 1);
        next.push_back(0);
    }

    void append(bool unmarked) {
        std::size_t position = next.size() - 1;
        if (!unmarked) next[position] = position + 1;
        next.push_back(position + 1);
    }

    // The first unmarked position at or after `from` (the count of records
    // when there is none).
    std::size_t find(std::size_t from) {
        while (next[from] != from) {
            next[from] = next[next[from]];
            from = next[from];
        }
        return from;
    }

    void mark(std::size_t position) { next[position] = position + 1; }

private:
    std::vector<std::size_t> next;
};

}  // namespace

// What grouping compares of a protein's records, read from the protein's
// block: per record in display order its query, its sequence number (see
// qv_vornixresults::sequenceNumber) and whether the summary holds its match
// and the match is long enough to take part in the tests; and the sorted
// queries and sequence numbers of the records with a stored match, for the
// subset test of a leader.
struct qv_protein::familyView {
    enum : int { MATCHED = 1, COUNTS = 2 };
    static constexpr std::size_t ENTRY_SIZE = 3;

    const int* entries;
    std::size_t numEntries;
    const int* queries;
    std::size_t numQueries;
    const int* sequences;
    std::size_t numSequences;

    int query(std::size_t i) const { return entries[i * ENTRY_SIZE]; }
    int sequence(std::size_t i) const { return entries[i * ENTRY_SIZE + 1]; }
    bool matched(std::size_t i) const { return (entries[i * ENTRY_SIZE + 2] & MATCHED) != 0; }
    bool counts(std::size_t i) const { return (entries[i * ENTRY_SIZE + 2] & COUNTS) != 0; }
};

qv_protein::qv_protein(double score_, std::string accession_, bool scoreFromPeptides_, int proteinSummaryHit_)
    : accession(std::move(accession_)),
      score(finiteOrZero(score_)),
      nonMudpitScore(finiteOrZero(score_)),
      familyStatus(FAMILY_NONE),
      proteinSummaryHit(proteinSummaryHit_),
      hitNumber(0),
      scoreFromPeptides(scoreFromPeptides_),
      isUnigeneEntry(false),
      isPMFMixtureHit(false),
      peptidesSorted(false) {}

// A copy owns its own records; the display order is kept as positions, so it
// applies to the copied records unchanged.
qv_protein::qv_protein(const qv_protein& other)
    : sortedPeptides(other.sortedPeptides),
      peptideRecords(other.peptideRecords),
      accession(other.accession),
      leaderAccession(other.leaderAccession),
      components(other.components),
      score(other.score),
      nonMudpitScore(other.nonMudpitScore),
      familyStatus(other.familyStatus),
      proteinSummaryHit(other.proteinSummaryHit),
      hitNumber(other.hitNumber),
      accessionNumber(other.accessionNumber),
      scoreFromPeptides(other.scoreFromPeptides),
      isUnigeneEntry(other.isUnigeneEntry),
      isPMFMixtureHit(other.isPMFMixtureHit),
      peptidesSorted(other.peptidesSorted) {}

qv_protein& qv_protein::operator=(const qv_protein& other) {
    if (this != &other) {
        qv_protein copy(other);
        *this = std::move(copy);
    }
    return *this;
}

qv_protein::qv_protein(qv_protein&& other) noexcept = default;
qv_protein& qv_protein::operator=(qv_protein&& other) noexcept = default;
qv_protein::~qv_protein() = default;

const qv_protein::PEPINFO* qv_protein::record(int i) const {
    if (i < 1 || static_cast<std::size_t>(i) > sortedPeptides.size()) return nullptr;
    return &peptideRecords[sortedPeptides[static_cast<std::size_t>(i) - 1]];
}

qv_protein::PEPINFO* qv_protein::record(int i) {
    return const_cast<PEPINFO*>(static_cast<const qv_protein*>(this)->record(i));
}

int qv_protein::getPeptideQuery(int i) const {
    const PEPINFO* r = record(i);
    return r ? r->query : -1;
}

int qv_protein::getPeptideP(int i) const {
    const PEPINFO* r = record(i);
    return r ? r->p : -1;
}

int qv_protein::getPeptideFrame(int i) const {
    const PEPINFO* r = record(i);
    return r ? r->frame : -1;
}

long qv_protein::getPeptideStart(int i) const {
    const PEPINFO* r = record(i);
    return r ? r->start : -1;
}

long qv_protein::getPeptideEnd(int i) const {
    const PEPINFO* r = record(i);
    return r ? r->end : -1;
}

long qv_protein::getPeptideMultiplicity(int i) const {
    const PEPINFO* r = record(i);
    return r ? r->multiplicity : -1;
}

int qv_protein::getPeptideDuplicate(int i) const {
    const PEPINFO* r = record(i);
    return r ? r->duplicate : 0;
}

double qv_protein::getPeptideIonsScore(int i) const {
    const PEPINFO* r = record(i);
    return r ? r->ionsScore : 0.0;
}

bool qv_protein::getPeptideIsBold(int i) const {
    const PEPINFO* r = record(i);
    return r ? r->isBold : false;
}

void qv_protein::setPeptideIsBold(int i) {
    if (PEPINFO* r = record(i)) r->isBold = true;
}

bool qv_protein::getPeptideShowCheckbox(int i) const {
    const PEPINFO* r = record(i);
    return r ? r->showCheckbox : false;
}

void qv_protein::setPeptideShowCheckbox(int i) {
    if (PEPINFO* r = record(i)) r->showCheckbox = true;
}

int qv_protein::getPeptideComponentID(int i) const {
    const PEPINFO* r = record(i);
    return r ? r->componentID : 0;
}

char qv_protein::getPeptideResidueBefore(int i) const {
    const PEPINFO* r = record(i);
    return r ? r->residueBefore : UNKNOWN_RESIDUE;
}

char qv_protein::getPeptideResidueAfter(int i) const {
    const PEPINFO* r = record(i);
    return r ? r->residueAfter : UNKNOWN_RESIDUE;
}

int qv_protein::getNumDisplayPeptides() const { return displayFactsOf().numDisplayPeptides; }

const qv_protein::displayFacts& qv_protein::displayFactsOf() const {
    if (displayFactsKnown) return displayFactsCache;
    displayFacts facts;
    if (!sortedPeptides.empty()) {
        const int first = peptideRecords[sortedPeptides.front()].frame;
        bool sameFrame = true;
        for (std::uint32_t index : sortedPeptides) {
            const PEPINFO& r = peptideRecords[index];
            if (r.query != -1 && r.p != -1 && r.duplicate != 2) ++facts.numDisplayPeptides;
            if (r.frame != first) sameFrame = false;
        }
        facts.frame = sameFrame ? first : -1;
    }
    displayFactsCache = facts;
    displayFactsKnown = true;
    return displayFactsCache;
}

const qv_protein* qv_protein::getComponent(int i) const {
    if (i < 1 || static_cast<std::size_t>(i) > components.size()) return nullptr;
    return components[static_cast<std::size_t>(i) - 1];
}

void qv_protein::addOnePeptide(const qv_vornixresults& /*results*/, int frame, long start, long end, long multiplicity,
                               int query, int p, double ionsScore, double rawIonsScore, char residueBefore,
                               char residueAfter, double mrExp, const qv_protein* component) {
    int componentID = 0;
    if (component) {
        auto found = std::find(components.begin(), components.end(), component);
        if (found == components.end()) found = components.insert(components.end(), component);
        componentID = static_cast<int>(found - components.begin()) + 1;
    }
    PEPINFO r;
    r.ionsScore = finiteOrZero(ionsScore);
    r.rawIonsScore = finiteOrZero(rawIonsScore);
    r.start = start;
    r.end = end;
    r.multiplicity = multiplicity;
    r.query = query;
    r.p = p;
    r.frame = frame;
    r.componentID = componentID;
    r.duplicate = 0;
    r.dupBits = 0;
    r.isBold = false;
    r.showCheckbox = false;
    r.residueBefore = residueBefore;
    r.residueAfter = residueAfter;
    r.mrExp = finiteOrZero(mrExp);
    // Most proteins hold a few records: the first four places are added one
    // at a time, later ones by half as many again, so that little room is
    // left unused while a summary loads.
    if (peptideRecords.size() == peptideRecords.capacity()) {
        const std::size_t n = peptideRecords.size();
        peptideRecords.reserve(n < 4 ? n + 1 : n + n / 2);
    }
    peptideRecords.push_back(r);
    peptidesSorted = false;
    releaseFamilyView();
    matchIndexBuilt = false;
    displayFactsKnown = false;
}

void qv_protein::sortPeptides(const qv_vornixresults& results) {
    if (peptidesSorted) return;
    // The records are complete for now: the room left for more while the
    // summary loaded is given back before grouping builds its views.
    if (peptideRecords.capacity() > peptideRecords.size()) peptideRecords.shrink_to_fit();
    releaseFamilyView();
    matchIndexBuilt = false;
    displayFactsKnown = false;
    sortedPeptides.clear();
    std::vector<PEPINFO*> kept;
    {
        const std::vector<PEPINFO*> byScore = recordsByScore();
        classifyDuplicates(results, byScore, kept);
    }
    scoreRecords(results, kept);

    const PEPINFO* base = peptideRecords.data();
    sortedPeptides.reserve(kept.size());
    for (const PEPINFO* r : kept) sortedPeptides.push_back(static_cast<std::uint32_t>(r - base));
    std::sort(sortedPeptides.begin(), sortedPeptides.end(), [this](std::uint32_t a, std::uint32_t b) {
        return prot_sort::smallerQuery(&peptideRecords[a], &peptideRecords[b]);
    });
    peptidesSorted = true;
}

// The records in score order. Of records that the order cannot tell apart
// (the same score, query and rank) only the first added takes part.
std::vector<qv_protein::PEPINFO*> qv_protein::recordsByScore() {
    std::vector<PEPINFO*> records(peptideRecords.size());
    for (std::size_t i = 0; i < records.size(); ++i) records[i] = &peptideRecords[i];
    // Ties in the order fall back to the order of addition.
    const qv_pepinfoSortByScore byScore;
    std::sort(records.begin(), records.end(), [&](const PEPINFO* a, const PEPINFO* b) {
        if (byScore(a, b)) return true;
        if (byScore(b, a)) return false;
        return a < b;
    });
    auto firstOfEach = [&](const PEPINFO* a, const PEPINFO* b) { return !byScore(a, b); };
    records.erase(std::unique(records.begin(), records.end(), firstOfEach), records.end());
    return records;
}

// Every record R, in score order, is related to each record E kept before it:
// the relation bits accumulate over the E compared so far; the comparisons of
// R end as soon as the accumulated bits form a type the summary removes, and
// every E compared while the bits were not 0 is marked as repeated. The bits
// only change where a kind of relation first occurs, so those (at most four)
// places decide everything, and the marking skips records already marked:
// the work is near-linear in the number of records instead of quadratic.
// A record without a stored match relates to no other record.
void qv_protein::classifyDuplicates(const qv_vornixresults& results, const std::vector<PEPINFO*>& byScore,
                                    std::vector<PEPINFO*>& kept) {
    // The stored matches, looked up in score order.
    std::vector<matchFacts> facts(byScore.size());
    std::vector<const matchFacts*> matches(byScore.size(), nullptr);
    for (std::size_t i = 0; i < byScore.size(); ++i)
        if (storedMatchFacts(results, byScore[i]->query, byScore[i]->p, facts[i])) matches[i] = &facts[i];
    relationIndex relations(byScore, matches);
    unmarkedRecords unmarked(byScore.size());
    kept.clear();
    kept.reserve(byScore.size());

    for (std::size_t i = 0; i < byScore.size(); ++i) {
        PEPINFO& r = *byScore[i];
        r.dupBits = 0;
        const matchFacts* match = matches[i];
        const std::size_t compared = kept.size();

        struct change {
            std::size_t at;
            std::uint16_t bit;
        };
        change changes[4];
        std::size_t numChanges = 0;
        if (match) {
            relationIndex::firsts f = relations.lookUp(i);
            const change all[4] = {{f.query, 1}, {f.sequence, 2}, {f.modifications, 4}, {f.position, 8}};
            for (const change& c : all)
                if (c.at != relationIndex::NONE) changes[numChanges++] = c;
            for (std::size_t c = 1; c < numChanges; ++c)
                for (std::size_t d = c; d > 0 && changes[d].at < changes[d - 1].at; --d)
                    std::swap(changes[d], changes[d - 1]);
        }

        // The place where the comparisons end (compared: all were made) and
        // the bits accumulated there.
        std::size_t stop = compared;
        bool removed = false;
        std::uint16_t bits = 0;
        std::size_t next = 0;
        auto bitsAt = [&](std::size_t position) {
            while (next < numChanges && changes[next].at <= position)
                bits = static_cast<std::uint16_t>(bits | changes[next++].bit);
            return bits;
        };
        if (scoreFromPeptides && compared > 0) {
            // Candidate places: the first comparison and every change.
            std::size_t candidates[5] = {0};
            std::size_t numCandidates = 1;
            for (std::size_t c = 0; c < numChanges; ++c) candidates[numCandidates++] = changes[c].at;
            for (std::size_t c = 0; c < numCandidates && !removed; ++c) {
                if (results.queryRemoveThisPeptide(bitsAt(candidates[c]))) {
                    stop = candidates[c];
                    removed = true;
                }
            }
        }
        if (!removed) bitsAt(compared);
        r.dupBits = static_cast<std::uint8_t>(bits);

        // Marks of the comparisons made before the end.
        if (numChanges > 0 && changes[0].at < stop) {
            for (std::size_t e = unmarked.find(changes[0].at); e < stop; e = unmarked.find(e + 1)) {
                kept[e]->duplicate = 3;
                unmarked.mark(e);
            }
            bool sameQueryBeforeStop = false;
            for (std::size_t c = 0; c < numChanges; ++c)
                if (changes[c].bit == 1 && changes[c].at < stop) sameQueryBeforeStop = true;
            if (r.duplicate != 2) r.duplicate = sameQueryBeforeStop ? 2 : 1;
        }

        if (removed) continue;
        if (match) relations.add(i, kept.size());
        unmarked.append(r.duplicate == 0);
        kept.push_back(&r);
    }
}

void qv_protein::scoreRecords(const qv_vornixresults& results, const std::vector<PEPINFO*>& kept) {
    if (!scoreFromPeptides) return;
    score = 0.0;
    nonMudpitScore = 0.0;
    long counted = 0;
    double thresholdSum = 0.0;
    for (const PEPINFO* r : kept) {
        const int threshold = results.getScoringThreshold(r->query);
        if (results.queryScoreThisPeptide(r->dupBits) && r->ionsScore > 0) nonMudpitScore += r->ionsScore;
        if (r->rawIonsScore > threshold && r->duplicate != 2) {
            ++counted;
            score += r->rawIonsScore - threshold;
            thresholdSum += threshold;
        }
    }
    if (counted != 0) score += thresholdSum / static_cast<double>(counted);
    if (!(results.getFlags() & qv_vornixresults::RESFLAG_MUDPIT_SCORE)) score = nonMudpitScore;
    score = finiteOrZero(score);
    nonMudpitScore = finiteOrZero(nonMudpitScore);
}

int qv_protein::findASimilarProtein(const qv_protein* leader, const qv_vornixresults* results, bool compareQueries) {
    if (!leader || !results) return familyStatus;
    if (isPMFMixtureHit != leader->isPMFMixtureHit) {
        familyStatus = FAMILY_LEADER;
        return familyStatus;
    }
    if (familyStatus == FAMILY_SUBSET || familyStatus == FAMILY_SAME_SET) return familyStatus;
    familyStatus = FAMILY_LEADER;

    const familyView mine = familyViewOf(results);
    const familyView theirs = leader->familyViewOf(results);
    auto equalMatches = [&](std::size_t i) {
        return compareQueries ? mine.query(i) == theirs.query(i) : mine.sequence(i) == theirs.sequence(i);
    };
    auto leaderHolds = [&](std::size_t i) {
        if (compareQueries)
            return std::binary_search(theirs.queries, theirs.queries + theirs.numQueries, mine.query(i));
        return std::binary_search(theirs.sequences, theirs.sequences + theirs.numSequences, mine.sequence(i));
    };
    bool sameSet = mine.numEntries == theirs.numEntries;
    bool anyCounted = false;
    bool allFound = true;
    for (std::size_t i = 0; i < mine.numEntries && allFound; ++i) {
        if (!mine.counts(i)) continue;
        anyCounted = true;
        if (sameSet && i < theirs.numEntries && theirs.matched(i) && !equalMatches(i)) sameSet = false;
        if (!sameSet) allFound = leaderHolds(i);
    }

    if (anyCounted && allFound) {
        familyStatus = sameSet ? FAMILY_SAME_SET : FAMILY_SUBSET;
        leaderAccession = leader->accession;
    }
    return familyStatus;
}

// Grouping asks every remaining candidate about each leader in turn; the
// matches of both are looked up once per protein instead of once per
// question, and the leader's matches are sorted for the subset test.
qv_protein::familyView qv_protein::familyViewOf(const qv_vornixresults* results) const {
    enum { MIN_LENGTH, ENTRIES, QUERIES, SEQUENCES, HEADER_SIZE };
    const int minLength = results->getMinPepLenInPepSummary();
    if (!familyData || familyResults != results || familyData[MIN_LENGTH] != minLength) {
        const std::size_t n = sortedPeptides.size();
        std::unique_ptr<int[]> data(new int[HEADER_SIZE + n * (familyView::ENTRY_SIZE + 2)]);
        int* entry = data.get() + HEADER_SIZE;
        int* queries = entry + n * familyView::ENTRY_SIZE;
        int* sequences = queries + n;
        std::size_t matched = 0;
        for (std::uint32_t position : sortedPeptides) {
            const PEPINFO& r = peptideRecords[position];
            entry[0] = 0;
            entry[1] = 0;
            entry[2] = 0;
            int sequence = 0;
            long length = 0;
            if (results->heldMatchSequence(r.query, r.p, sequence, length)) {
                // A held match of (query, p) is that query's.
                entry[0] = r.query;
                entry[1] = sequence;
                entry[2] = familyView::MATCHED;
                if (minLength <= 0 || length >= minLength) entry[2] |= familyView::COUNTS;
                queries[matched] = entry[0];
                sequences[matched] = entry[1];
                ++matched;
            } else if (const qv_peptide* match = storedMatch(*results, r.query, r.p)) {
                entry[0] = match->getQuery();
                entry[1] = results->sequenceNumber(match->peptideText());
                entry[2] = familyView::MATCHED;
                if (minLength <= 0 || static_cast<long>(match->getPeptideStr(true).size()) >= minLength)
                    entry[2] |= familyView::COUNTS;
                queries[matched] = entry[0];
                sequences[matched] = entry[1];
                ++matched;
            }
            entry += familyView::ENTRY_SIZE;
        }
        std::sort(queries, queries + matched);
        std::sort(sequences, sequences + matched);
        data[MIN_LENGTH] = minLength;
        data[ENTRIES] = static_cast<int>(n);
        data[QUERIES] = static_cast<int>(std::unique(queries, queries + matched) - queries);
        data[SEQUENCES] = static_cast<int>(std::unique(sequences, sequences + matched) - sequences);
        familyData = std::move(data);
        familyResults = results;
    }
    const int* header = familyData.get();
    const std::size_t numEntries = static_cast<std::size_t>(header[ENTRIES]);
    const int* entries = header + HEADER_SIZE;
    const int* queries = entries + numEntries * familyView::ENTRY_SIZE;
    return familyView{entries,
                      numEntries,
                      queries,
                      static_cast<std::size_t>(header[QUERIES]),
                      queries + numEntries,
                      static_cast<std::size_t>(header[SEQUENCES])};
}

void qv_protein::releaseFamilyView() const {
    familyData.reset();
    familyResults = nullptr;
}

std::vector<qv_protein::familyMatch> qv_protein::getFamilyMatches(const qv_vornixresults* results) const {
    const familyView view = familyViewOf(results);
    std::vector<familyMatch> matches;
    matches.reserve(view.numEntries);
    for (std::size_t i = 0; i < view.numEntries; ++i)
        matches.push_back(familyMatch{view.matched(i), view.counts(i), view.query(i), view.sequence(i)});
    return matches;
}

int qv_protein::getCoverage() const {
    if (isUnigeneEntry || isPMFMixtureHit) return 0;
    std::vector<std::pair<long, long>> ranges;
    ranges.reserve(sortedPeptides.size());
    for (std::uint32_t index : sortedPeptides) {
        const PEPINFO& r = peptideRecords[index];
        if (r.start <= r.end) ranges.emplace_back(r.start, r.end);
    }
    std::sort(ranges.begin(), ranges.end());
    long long covered = 0;
    bool open = false;
    long runStart = 0;
    long runEnd = 0;
    for (const auto& range : ranges) {
        if (open && range.first <= runEnd) {
            runEnd = std::max(runEnd, range.second);
            continue;
        }
        if (open) covered += static_cast<long long>(runEnd) - runStart + 1;
        runStart = range.first;
        runEnd = range.second;
        open = true;
    }
    if (open) covered += static_cast<long long>(runEnd) - runStart + 1;
    return covered > INT_MAX ? INT_MAX : static_cast<int>(covered);
}

// The summaries ask these for every match of every hit, so the records are
// looked up in a sorted index instead of being walked each time.
const std::vector<std::pair<int, int>>& qv_protein::shownMatches() const {
    if (!matchIndexBuilt) {
        matchIndex.clear();
        matchIndex.reserve(sortedPeptides.size());
        for (std::uint32_t index : sortedPeptides)
            matchIndex.emplace_back(peptideRecords[index].query, peptideRecords[index].p);
        std::sort(matchIndex.begin(), matchIndex.end());
        matchIndexBuilt = true;
    }
    return matchIndex;
}

bool qv_protein::anyMatchToQuery(int query) const {
    const auto& index = shownMatches();
    auto found = std::lower_bound(index.begin(), index.end(), std::make_pair(query, INT_MIN));
    return found != index.end() && found->first == query;
}

bool qv_protein::anyMatchToQueryAndP(int query, int p) const {
    const auto& index = shownMatches();
    return std::binary_search(index.begin(), index.end(), std::make_pair(query, p));
}

std::string qv_protein::getUnmatchedMasses(qv_vornixresfile& resfile, int precision) const {
    std::unordered_set<int> matched;
    for (std::uint32_t index : sortedPeptides) matched.insert(peptideRecords[index].query);
    std::string text;
    const int numQueries = resfile.getNumQueries();
    for (int q = 1; q <= numQueries; ++q) {
        if (matched.count(q)) continue;
        if (!text.empty()) text += ", ";
        text += fixedWithPoint(resfile.getObservedMass(q), precision);
    }
    return text;
}

int qv_protein::getFrame() const { return displayFactsOf().frame; }

bool qv_protein::anyBoldRedPeptides(const qv_vornixresults& results) const {
    for (std::uint32_t index : sortedPeptides) {
        const PEPINFO& r = peptideRecords[index];
        if (r.query == -1 || r.p == -1 || !r.isBold) continue;
        matchFacts match;
        if (storedMatchFacts(results, r.query, r.p, match) && match.prettyRank == 1) return true;
    }
    return false;
}

double qv_protein::getRMSDeltas(const qv_vornixresults& results) const {
    double sumOfSquares = 0.0;
    long count = 0;
    for (std::uint32_t index : sortedPeptides) {
        const PEPINFO& r = peptideRecords[index];
        if (r.query == -1 || r.p == -1 || r.duplicate == 2) continue;
        matchFacts match;
        if (!storedMatchFacts(results, r.query, r.p, match) || !(match.mrCalc > 0) || match.delta == 0) continue;
        const double ppm = match.delta * 1000000.0 / match.mrCalc;
        sumOfSquares += ppm * ppm;
        ++count;
    }
    if (count == 0) return 0.0;
    return std::sqrt(sumOfSquares / static_cast<double>(count));
}

bool qv_pepinfoSortByScore::operator()(const qv_protein::PEPINFO* a, const qv_protein::PEPINFO* b) const {
    if (a->rawIonsScore != b->rawIonsScore) return a->rawIonsScore > b->rawIonsScore;
    if (a->query != b->query) return a->query > b->query;
    return a->p < b->p;
}

namespace prot_sort {

bool smallerQuery(const qv_protein::PEPINFO* a, const qv_protein::PEPINFO* b) {
    if (a->mrExp != b->mrExp) return a->mrExp < b->mrExp;
    if (a->query != b->query) return a->query < b->query;
    return a->p < b->p;
}

}  // namespace prot_sort

}  // namespace quelto_varnhal
