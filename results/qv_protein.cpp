// One protein of a results summary: its accession and scores, the peptide
// matches that name it, its family and hit number, and the thresholds it
// reads through the summary it is handed.
#include "qv_protein.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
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

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

template <typename Narrow>
bool fits(long value) {
    return value >= static_cast<long>(std::numeric_limits<Narrow>::min()) &&
           value <= static_cast<long>(std::numeric_limits<Narrow>::max());
}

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
// one; false when the summary holds none. Only the RMS of the deltas takes
// the masses.
bool storedMatchFacts(const qv_vornixresults& results, int query, int p, qv_vornixresults::matchFacts& facts) {
    return results.getPeptideFactsBesidesMasses(query, p, facts);
}

bool storedMatchMasses(const qv_vornixresults& results, int query, int p, qv_vornixresults::matchFacts& facts) {
    return results.getPeptideFacts(query, p, facts);
}

typedef qv_vornixresults::matchFacts matchFacts;

// What the classification compares of a record: its query, its place in
// the protein and whether the summary holds its match (a record without one
// relates to no other), with the match's facts when they were read (null
// when the record's own numbers stand for them).
struct relationKeys {
    long start;
    long end;
    const matchFacts* match;
    int query;
    int sequence;  // the summary's number for the match's sequence, -1 when it keeps none
    bool stored;
};

// First positions (in the list of records kept so far) at which each kind of
// relation to a new record occurs: the same query, the same sequence, the
// same sequence with the same modifications, the same sequence at the same
// place. A relation that never occurred is at NONE. Each record's value of
// each kind is numbered once, by sorting flat tables of the protein's
// records, so that the classification looks the first places up by number
// instead of hashing texts into tables of its own per protein. Only the
// classes matter, not the order of their numbers.
class relationIndex {
public:
    static constexpr std::uint32_t NONE = UINT32_MAX;

    struct firsts {
        std::uint32_t query = NONE;
        std::uint32_t sequence = NONE;
        std::uint32_t modifications = NONE;
        std::uint32_t position = NONE;
    };

    // The records in score order; modificationsOf(i) gives the
    // modifications of record i's match (read only where two records have
    // the same sequence number).
    template <typename Modifications>
    relationIndex(const std::vector<relationKeys>& records, Modifications modificationsOf) : ids(records.size()) {
        std::vector<std::uint32_t> related;
        related.reserve(records.size());
        for (std::uint32_t i = 0; i < records.size(); ++i)
            if (records[i].stored) related.push_back(i);
        numberQueries(records, related);
        bool allNumbered = true;
        for (std::uint32_t i : related)
            if (records[i].sequence < 0) allNumbered = false;
        if (allNumbered)
            numberSequencesByNumber(records, related, modificationsOf);
        else
            numberSequences(records, related);
        numberPositions(records, related);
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

    void add(std::size_t i, std::uint32_t position) {
        for (int kind = 0; kind < NUM_KINDS; ++kind) {
            std::uint32_t& first = firstKept[kind][ids[i][kind]];
            if (first == NONE) first = position;
        }
    }

private:
    enum { QUERY, SEQUENCE, MODIFICATIONS, POSITION, NUM_KINDS };

    // Numbers kind over a table sorted so that equal values are adjacent.
    template <typename Row, typename Same>
    void numberSorted(int kind, const std::vector<Row>& rows, Same same) {
        std::uint32_t next = 0;
        for (std::size_t k = 0; k < rows.size(); ++k) {
            if (k > 0 && !same(rows[k - 1], rows[k])) ++next;
            ids[rows[k].index][kind] = next;
        }
        firstKept[kind].assign(rows.empty() ? 0 : next + 1, NONE);
    }

    // One sort by sequence, then modifications, numbers both kinds; a row
    // has a sequence (a text or the summary's number), modifications and
    // the record's index.
    template <typename Row>
    void numberSequenceRows(std::vector<Row>& rows) {
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
            if (a.sequence != b.sequence) return a.sequence < b.sequence;
            return a.modifications < b.modifications;
        });
        numberSorted(SEQUENCE, rows, [](const Row& a, const Row& b) { return a.sequence == b.sequence; });
        numberSorted(MODIFICATIONS, rows, [](const Row& a, const Row& b) {
            return a.sequence == b.sequence && a.modifications == b.modifications;
        });
    }

    void numberQueries(const std::vector<relationKeys>& records, const std::vector<std::uint32_t>& related) {
        struct row {
            int query;
            std::uint32_t index;
        };
        std::vector<row> rows;
        rows.reserve(related.size());
        for (std::uint32_t i : related) rows.push_back(row{records[i].query, i});
        std::sort(rows.begin(), rows.end(), [](const row& a, const row& b) { return a.query < b.query; });
        numberSorted(QUERY, rows, [](const row& a, const row& b) { return a.query == b.query; });
    }

    // One sort by sequence, then modifications, numbers both kinds.
    void numberSequences(const std::vector<relationKeys>& records, const std::vector<std::uint32_t>& related) {
        struct row {
            std::string_view sequence;
            std::string_view modifications;
            std::uint32_t index;
        };
        std::vector<row> rows;
        rows.reserve(related.size());
        for (std::uint32_t i : related)
            rows.push_back(row{records[i].match->sequence, records[i].match->modifications, i});
        numberSequenceRows(rows);
    }

    // The same where the summary numbers every sequence: a sequence is
    // equal to another exactly when its number is, and the modifications
    // tell apart only records of one sequence, so only theirs are read.
    template <typename Modifications>
    void numberSequencesByNumber(const std::vector<relationKeys>& records, const std::vector<std::uint32_t>& related,
                                 Modifications modificationsOf) {
        struct row {
            int sequence;
            std::uint32_t index;
            std::string_view modifications;
        };
        std::vector<row> rows;
        rows.reserve(related.size());
        for (std::uint32_t i : related) rows.push_back(row{records[i].sequence, i, std::string_view()});
        std::sort(rows.begin(), rows.end(), [](const row& a, const row& b) { return a.sequence < b.sequence; });
        for (std::size_t from = 0, to = 0; from < rows.size(); from = to) {
            for (to = from + 1; to < rows.size() && rows[to].sequence == rows[from].sequence;) ++to;
            if (to - from < 2) continue;
            for (std::size_t k = from; k < to; ++k) rows[k].modifications = modificationsOf(rows[k].index);
            std::sort(rows.begin() + static_cast<std::ptrdiff_t>(from), rows.begin() + static_cast<std::ptrdiff_t>(to),
                      [](const row& a, const row& b) { return a.modifications < b.modifications; });
        }
        numberSorted(SEQUENCE, rows, [](const row& a, const row& b) { return a.sequence == b.sequence; });
        numberSorted(MODIFICATIONS, rows, [](const row& a, const row& b) {
            return a.sequence == b.sequence && a.modifications == b.modifications;
        });
    }

    // Needs the sequence numbers.
    void numberPositions(const std::vector<relationKeys>& records, const std::vector<std::uint32_t>& related) {
        struct row {
            long start;
            long end;
            std::uint32_t sequence;
            std::uint32_t index;
        };
        std::vector<row> rows;
        rows.reserve(related.size());
        for (std::uint32_t i : related) rows.push_back(row{records[i].start, records[i].end, ids[i][SEQUENCE], i});
        std::sort(rows.begin(), rows.end(), [](const row& a, const row& b) {
            if (a.sequence != b.sequence) return a.sequence < b.sequence;
            if (a.start != b.start) return a.start < b.start;
            return a.end < b.end;
        });
        numberSorted(POSITION, rows, [](const row& a, const row& b) {
            return a.sequence == b.sequence && a.start == b.start && a.end == b.end;
        });
    }

    std::vector<std::array<std::uint32_t, NUM_KINDS>> ids;
    std::vector<std::uint32_t> firstKept[NUM_KINDS];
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
// block: per record in display order its sequence number (see
// qv_vornixresults::sequenceNumber) and whether the summary holds its match
// and the match is long enough to take part in the tests. The query of a
// held match is the record's own, read from the record; the rare match that
// names another query keeps it aside in the block. The sorted queries and
// sequence numbers a leader needs for the subset test are built apart
// (leaderSetsOf), so that the candidates, most of the proteins, do without.
struct qv_protein::familyView {
    enum : std::uint8_t { MATCHED = 1, COUNTS = 2, QUERY_ASIDE = 4 };

    const qv_protein* owner;
    // Null when every record holds what the summary said of its match (see
    // familyViewOf): the records are then read directly.
    const int* entrySequences;
    const std::uint8_t* entryFlags;
    std::size_t numEntries;
    const int* asideQueries;  // (position, query) pairs
    std::size_t numAside;
    int minLength;

    const storedRecord& entry(std::size_t i) const { return owner->peptideRecords[owner->sortedPeptides[i]]; }
    int query(std::size_t i) const {
        if (!entrySequences) return entry(i).query;
        if (!matched(i)) return 0;
        if (entryFlags[i] & QUERY_ASIDE) {
            for (std::size_t k = 0; k < numAside; ++k)
                if (static_cast<std::size_t>(asideQueries[2 * k]) == i) return asideQueries[2 * k + 1];
        }
        return entry(i).query;
    }
    int sequence(std::size_t i) const { return entrySequences ? entrySequences[i] : entry(i).heldSequence; }
    bool matched(std::size_t i) const { return !entrySequences || (entryFlags[i] & MATCHED) != 0; }
    bool counts(std::size_t i) const {
        if (entrySequences) return (entryFlags[i] & COUNTS) != 0;
        return minLength <= 0 || entry(i).heldLength >= minLength;
    }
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
      wideRecords(other.wideRecords),
      accession(other.accession),
      leaderAccession(other.leaderAccession),
      components(other.components),
      heldFrom(other.heldFrom),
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

const qv_protein::storedRecord* qv_protein::record(int i) const {
    if (i < 1 || static_cast<std::size_t>(i) > sortedPeptides.size()) return nullptr;
    return &peptideRecords[sortedPeptides[static_cast<std::size_t>(i) - 1]];
}

qv_protein::storedRecord* qv_protein::record(int i) {
    return const_cast<storedRecord*>(static_cast<const qv_protein*>(this)->record(i));
}

int qv_protein::getPeptideQuery(int i) const {
    const storedRecord* r = record(i);
    return r ? r->query : -1;
}

int qv_protein::getPeptideP(int i) const {
    const storedRecord* r = record(i);
    return r ? rankOf(*r) : -1;
}

int qv_protein::getPeptideFrame(int i) const {
    const storedRecord* r = record(i);
    return r ? frameOf(*r) : -1;
}

long qv_protein::getPeptideStart(int i) const {
    const storedRecord* r = record(i);
    return r ? startOf(*r) : -1;
}

long qv_protein::getPeptideEnd(int i) const {
    const storedRecord* r = record(i);
    return r ? endOf(*r) : -1;
}

long qv_protein::getPeptideMultiplicity(int i) const {
    const storedRecord* r = record(i);
    return r ? multiplicityOf(*r) : -1;
}

int qv_protein::getPeptideDuplicate(int i) const {
    const storedRecord* r = record(i);
    return r ? r->duplicate : 0;
}

double qv_protein::getPeptideIonsScore(int i) const {
    const storedRecord* r = record(i);
    return r ? r->ionsScore : 0.0;
}

bool qv_protein::getPeptideIsBold(int i) const {
    const storedRecord* r = record(i);
    return r ? (r->flags & storedRecord::BOLD) != 0 : false;
}

void qv_protein::setPeptideIsBold(int i) {
    if (storedRecord* r = record(i)) r->flags |= storedRecord::BOLD;
}

bool qv_protein::getPeptideShowCheckbox(int i) const {
    const storedRecord* r = record(i);
    return r ? (r->flags & storedRecord::CHECKBOX) != 0 : false;
}

void qv_protein::setPeptideShowCheckbox(int i) {
    if (storedRecord* r = record(i)) r->flags |= storedRecord::CHECKBOX;
}

int qv_protein::getPeptideComponentID(int i) const {
    const storedRecord* r = record(i);
    return r ? componentOf(*r) : 0;
}

char qv_protein::getPeptideResidueBefore(int i) const {
    const storedRecord* r = record(i);
    return r ? r->residueBefore : UNKNOWN_RESIDUE;
}

char qv_protein::getPeptideResidueAfter(int i) const {
    const storedRecord* r = record(i);
    return r ? r->residueAfter : UNKNOWN_RESIDUE;
}

int qv_protein::getNumDisplayPeptides() const { return displayFactsOf().numDisplayPeptides; }

const qv_protein::displayFacts& qv_protein::displayFactsOf() const {
    if (displayFactsKnown) return displayFactsCache;
    displayFacts facts;
    if (!sortedPeptides.empty()) {
        const int first = frameOf(peptideRecords[sortedPeptides.front()]);
        bool sameFrame = true;
        for (std::uint32_t index : sortedPeptides) {
            const storedRecord& r = peptideRecords[index];
            if (r.query != -1 && rankOf(r) != -1 && r.duplicate != 2) ++facts.numDisplayPeptides;
            if (frameOf(r) != first) sameFrame = false;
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

void qv_protein::addOnePeptide(const qv_vornixresults& results, int frame, long start, long end, long multiplicity,
                               int query, int p, double ionsScore, double rawIonsScore, char residueBefore,
                               char residueAfter, double mrExp, const qv_protein* component) {
    static_assert(sizeof(storedRecord) <= 40, "a protein record grew past 40 bytes");
    if (peptideRecords.empty())
        heldFrom = &results;
    else if (heldFrom != &results)
        heldFrom = nullptr;
    int componentID = 0;
    if (component) {
        auto found = std::find(components.begin(), components.end(), component);
        if (found == components.end()) found = components.insert(components.end(), component);
        componentID = static_cast<int>(found - components.begin()) + 1;
    }
    storedRecord r;
    r.ionsScore = finiteOrZero(ionsScore);
    r.mrExp = finiteOrZero(mrExp);
    r.query = query;
    r.duplicate = 0;
    r.dupBits = 0;
    r.flags = 0;
    r.residueBefore = residueBefore;
    r.residueAfter = residueAfter;
    // The summary's match is at hand while it loads: what grouping reads of
    // it is kept now rather than looked up again at random later.
    int sequence = -1;
    long length = 0;
    if (!results.heldMatchSequence(query, p, sequence, length) || sequence < 0 || length < 0) sequence = -1;
    r.heldSequence = sequence;
    r.heldLength = static_cast<std::uint8_t>(sequence < 0 ? 0 : std::min(length, 255L));
    const double raw = finiteOrZero(rawIonsScore);
    long span = 0;
    const bool narrow = sameBits(raw, r.ionsScore) && fits<std::int32_t>(start) &&
                        !__builtin_sub_overflow(end, start, &span) && fits<std::int16_t>(span) &&
                        fits<std::int8_t>(p) && fits<std::int8_t>(frame) && fits<std::uint8_t>(multiplicity) &&
                        fits<std::uint8_t>(componentID);
    if (narrow) {
        r.start = static_cast<std::int32_t>(start);
        r.span = static_cast<std::int16_t>(span);
        r.p = static_cast<std::int8_t>(p);
        r.frame = static_cast<std::int8_t>(frame);
        r.multiplicity = static_cast<std::uint8_t>(multiplicity);
        r.componentID = static_cast<std::uint8_t>(componentID);
    } else {
        if (wideRecords.size() >= static_cast<std::size_t>(INT32_MAX))
            throw std::length_error("qv_protein: too many records with wide values");
        r.flags = storedRecord::WIDE;
        r.start = static_cast<std::int32_t>(wideRecords.size());
        r.span = 0;
        r.p = 0;
        r.frame = 0;
        r.multiplicity = 0;
        r.componentID = 0;
        wideRecords.push_back(wideValues{raw, start, end, multiplicity, p, frame, componentID});
    }
    // Most proteins hold a few records: the first four places are added one
    // at a time, later ones by a quarter as many again, so that little room
    // is left unused while a summary loads (the summary's heap peaks as the
    // last records come; on a 25k-query file a quarter against a half: 1.3
    // against 2.6 MB unused, for 14 M more instructions).
    if (peptideRecords.size() == peptideRecords.capacity()) {
        const std::size_t n = peptideRecords.size();
        peptideRecords.reserve(n < 4 ? n + 1 : n + n / 4);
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
    if (wideRecords.capacity() > wideRecords.size()) wideRecords.shrink_to_fit();
    releaseFamilyView();
    matchIndexBuilt = false;
    displayFactsKnown = false;
    sortedPeptides.clear();
    std::vector<std::uint32_t> kept;
    classifyDuplicates(results, recordsByScore(), kept);
    scoreRecords(results, kept);
    putInDisplayOrder(kept);
    sortedPeptides = std::move(kept);
    peptidesSorted = true;
}

// The records in score order (higher raw score, then higher query, then
// lower rank, as qv_pepinfoSortByScore). Of records that the order cannot
// tell apart only the first added takes part.
std::vector<std::uint32_t> qv_protein::recordsByScore() const {
    struct key {
        double raw;
        int query;
        int p;
        std::uint32_t index;
    };
    std::vector<key> keys;
    keys.reserve(peptideRecords.size());
    for (std::uint32_t i = 0; i < peptideRecords.size(); ++i) {
        const storedRecord& r = peptideRecords[i];
        keys.push_back(key{rawScoreOf(r), r.query, rankOf(r), i});
    }
    auto sameOrder = [](const key& a, const key& b) { return a.raw == b.raw && a.query == b.query && a.p == b.p; };
    // Ties in the order fall back to the order of addition.
    std::sort(keys.begin(), keys.end(), [](const key& a, const key& b) {
        if (a.raw != b.raw) return a.raw > b.raw;
        if (a.query != b.query) return a.query > b.query;
        if (a.p != b.p) return a.p < b.p;
        return a.index < b.index;
    });
    std::vector<std::uint32_t> records;
    records.reserve(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k)
        if (k == 0 || !sameOrder(keys[k - 1], keys[k])) records.push_back(keys[k].index);
    return records;
}

// Display order: by experimental mass, then query, then rank, as
// prot_sort::smallerQuery. Records equal in all three keep the place the
// same sort gives them from the same starting order.
void qv_protein::putInDisplayOrder(std::vector<std::uint32_t>& kept) const {
    struct key {
        double mrExp;
        int query;
        int p;
        std::uint32_t index;
    };
    std::vector<key> keys;
    keys.reserve(kept.size());
    for (std::uint32_t index : kept) {
        const storedRecord& r = peptideRecords[index];
        keys.push_back(key{r.mrExp, r.query, rankOf(r), index});
    }
    std::sort(keys.begin(), keys.end(), [](const key& a, const key& b) {
        if (a.mrExp != b.mrExp) return a.mrExp < b.mrExp;
        if (a.query != b.query) return a.query < b.query;
        return a.p < b.p;
    });
    for (std::size_t k = 0; k < keys.size(); ++k) kept[k] = keys[k].index;
}

// Every record R, in score order, is related to each record E kept before it:
// the relation bits accumulate over the E compared so far; the comparisons of
// R end as soon as the accumulated bits form a type the summary removes, and
// every E compared while the bits were not 0 is marked as repeated. The bits
// only change where a kind of relation first occurs, so those (at most four)
// places decide everything, and the marking skips records already marked:
// the work is near-linear in the number of records instead of quadratic.
// A record without a stored match relates to no other record.
void qv_protein::classifyDuplicates(const qv_vornixresults& results, const std::vector<std::uint32_t>& byScore,
                                    std::vector<std::uint32_t>& kept) {
    std::vector<relationKeys> keys(byScore.size());
    // The number the summary keeps is that of the text in the file, which
    // is the match's sequence until a match object has been made. While
    // none has, the numbers the records took from this summary tell all
    // but the modifications; otherwise the stored matches are looked up in
    // score order.
    bool fromRecords = heldFrom == &results && !results.matchObjectsMade();
    for (std::size_t i = 0; i < byScore.size() && fromRecords; ++i)
        if (peptideRecords[byScore[i]].heldSequence < 0) fromRecords = false;
    std::vector<matchFacts> facts;
    if (fromRecords) {
        for (std::size_t i = 0; i < byScore.size(); ++i) {
            const storedRecord& r = peptideRecords[byScore[i]];
            keys[i] = relationKeys{startOf(r), endOf(r), nullptr, r.query, r.heldSequence, true};
        }
    } else {
        facts.resize(byScore.size());
        for (std::size_t i = 0; i < byScore.size(); ++i) {
            const storedRecord& r = peptideRecords[byScore[i]];
            const int p = rankOf(r);
            const bool stored = storedMatchFacts(results, r.query, p, facts[i]);
            int sequence = -1;
            long length = 0;
            if (stored && facts[i].object == nullptr && !results.heldMatchSequence(r.query, p, sequence, length))
                sequence = -1;
            keys[i] = relationKeys{startOf(r), endOf(r), stored ? &facts[i] : nullptr, r.query, sequence, stored};
        }
    }
    auto modificationsOf = [&](std::uint32_t i) {
        if (keys[i].match != nullptr) return keys[i].match->modifications;
        const storedRecord& r = peptideRecords[byScore[i]];
        matchFacts match;
        return storedMatchFacts(results, r.query, rankOf(r), match) ? match.modifications : std::string_view();
    };
    relationIndex relations(keys, modificationsOf);
    unmarkedRecords unmarked(byScore.size());
    kept.clear();
    kept.reserve(byScore.size());

    for (std::size_t i = 0; i < byScore.size(); ++i) {
        storedRecord& r = peptideRecords[byScore[i]];
        r.dupBits = 0;
        const bool match = keys[i].stored;
        const std::size_t compared = kept.size();

        struct change {
            std::uint32_t at;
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
                peptideRecords[kept[e]].duplicate = 3;
                unmarked.mark(e);
            }
            bool sameQueryBeforeStop = false;
            for (std::size_t c = 0; c < numChanges; ++c)
                if (changes[c].bit == 1 && changes[c].at < stop) sameQueryBeforeStop = true;
            if (r.duplicate != 2) r.duplicate = sameQueryBeforeStop ? 2 : 1;
        }

        if (removed) continue;
        if (match) relations.add(i, static_cast<std::uint32_t>(kept.size()));
        unmarked.append(r.duplicate == 0);
        kept.push_back(byScore[i]);
    }
}

void qv_protein::scoreRecords(const qv_vornixresults& results, const std::vector<std::uint32_t>& kept) {
    if (!scoreFromPeptides) return;
    score = 0.0;
    nonMudpitScore = 0.0;
    long counted = 0;
    double thresholdSum = 0.0;
    for (std::uint32_t index : kept) {
        const storedRecord& r = peptideRecords[index];
        const int threshold = results.getScoringThreshold(r.query);
        if (results.queryScoreThisPeptide(r.dupBits) && r.ionsScore > 0) nonMudpitScore += r.ionsScore;
        const double rawIonsScore = rawScoreOf(r);
        if (rawIonsScore > threshold && r.duplicate != 2) {
            ++counted;
            score += rawIonsScore - threshold;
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
    bool haveSets = false;
    sortedSets sets{};
    auto leaderHolds = [&](std::size_t i) {
        if (!haveSets) {
            sets = leader->leaderSetsOf(results);
            haveSets = true;
        }
        if (compareQueries) return std::binary_search(sets.queries, sets.queries + sets.numQueries, mine.query(i));
        return std::binary_search(sets.sequences, sets.sequences + sets.numSequences, mine.sequence(i));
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
// question. When every record holds what the summary said of its match (the
// usual case: the records came through this summary), the records are read
// directly and the block holds only its header; otherwise it holds 5 bytes a
// record: its sequence number and a byte of flags.
qv_protein::familyView qv_protein::familyViewOf(const qv_vornixresults* results) const {
    enum { MIN_LENGTH, ENTRIES, ASIDE, DIRECT, HEADER_SIZE };
    const int minLength = results->getMinPepLenInPepSummary();
    const std::size_t n = sortedPeptides.size();
    const std::size_t flagInts = (n + sizeof(int) - 1) / sizeof(int);
    if (!familyData || familyResults != results || familyData[MIN_LENGTH] != minLength) {
        leaderSets.reset();
        familyData.reset();
        if (heldFrom == results && minLength <= 255 &&
            std::all_of(sortedPeptides.begin(), sortedPeptides.end(),
                        [this](std::uint32_t index) { return peptideRecords[index].heldSequence >= 0; })) {
            // What the summary said when each record came: a length held as
            // 255 is at least that, which settles the test.
            familyData.reset(new int[HEADER_SIZE]{minLength, static_cast<int>(n), 0, 1});
            familyResults = results;
        }
    }
    if (!familyData) {
        const std::size_t size = HEADER_SIZE + n + flagInts;
        std::unique_ptr<int[]> data(new int[size]);
        int* entrySequences = data.get() + HEADER_SIZE;
        std::uint8_t* flags = reinterpret_cast<std::uint8_t*>(entrySequences + n);
        std::vector<int> aside;
        for (std::size_t i = 0; i < n; ++i) {
            const storedRecord& r = peptideRecords[sortedPeptides[i]];
            const int p = rankOf(r);
            entrySequences[i] = 0;
            flags[i] = 0;
            int query = 0;
            int sequence = 0;
            long length = 0;
            if (heldFrom == results && r.heldSequence >= 0 && minLength <= 255) {
                query = r.query;
                sequence = r.heldSequence;
                length = r.heldLength;
            } else if (results->heldMatchSequence(r.query, p, sequence, length)) {
                // A held match of (query, p) is that query's.
                query = r.query;
            } else if (const qv_peptide* match = storedMatch(*results, r.query, p)) {
                query = match->getQuery();
                sequence = results->sequenceNumber(match->peptideText());
                length = static_cast<long>(match->getPeptideStr(true).size());
            } else {
                continue;
            }
            entrySequences[i] = sequence;
            flags[i] = familyView::MATCHED;
            if (minLength <= 0 || length >= minLength) flags[i] |= familyView::COUNTS;
            if (query != r.query) {
                flags[i] |= familyView::QUERY_ASIDE;
                aside.push_back(static_cast<int>(i));
                aside.push_back(query);
            }
        }
        data[MIN_LENGTH] = minLength;
        data[ENTRIES] = static_cast<int>(n);
        data[ASIDE] = static_cast<int>(aside.size() / 2);
        data[DIRECT] = 0;
        if (!aside.empty()) {
            std::unique_ptr<int[]> larger(new int[size + aside.size()]);
            std::copy(data.get(), data.get() + size, larger.get());
            std::copy(aside.begin(), aside.end(), larger.get() + size);
            data = std::move(larger);
        }
        familyData = std::move(data);
        familyResults = results;
    }
    const int* header = familyData.get();
    if (header[DIRECT]) return familyView{this, nullptr, nullptr, n, nullptr, 0, minLength};
    const int* entrySequences = header + HEADER_SIZE;
    const std::uint8_t* flags = reinterpret_cast<const std::uint8_t*>(entrySequences + n);
    return familyView{
        this,     entrySequences, flags, n, entrySequences + n + flagInts, static_cast<std::size_t>(header[ASIDE]),
        minLength};
}

// The sorted queries and sequence numbers of the records with a stored
// match, for the subset test of a leader.
qv_protein::sortedSets qv_protein::leaderSetsOf(const qv_vornixresults* results) const {
    enum { QUERIES, SEQUENCES, MATCHED, HEADER_SIZE };
    const familyView view = familyViewOf(results);
    if (!leaderSets) {
        std::size_t matched = 0;
        for (std::size_t i = 0; i < view.numEntries; ++i)
            if (view.matched(i)) ++matched;
        std::unique_ptr<int[]> data(new int[HEADER_SIZE + 2 * matched]);
        int* queries = data.get() + HEADER_SIZE;
        int* sequences = queries + matched;
        std::size_t k = 0;
        for (std::size_t i = 0; i < view.numEntries; ++i) {
            if (!view.matched(i)) continue;
            queries[k] = view.query(i);
            sequences[k] = view.sequence(i);
            ++k;
        }
        std::sort(queries, queries + matched);
        std::sort(sequences, sequences + matched);
        data[QUERIES] = static_cast<int>(std::unique(queries, queries + matched) - queries);
        data[SEQUENCES] = static_cast<int>(std::unique(sequences, sequences + matched) - sequences);
        data[MATCHED] = static_cast<int>(matched);
        leaderSets = std::move(data);
    }
    const int* header = leaderSets.get();
    const int* queries = header + HEADER_SIZE;
    return sortedSets{queries, static_cast<std::size_t>(header[QUERIES]),
                      queries + static_cast<std::size_t>(header[MATCHED]), static_cast<std::size_t>(header[SEQUENCES])};
}

void qv_protein::releaseFamilyView() const {
    familyData.reset();
    leaderSets.reset();
    familyResults = nullptr;
}

std::vector<qv_protein::familyMatch> qv_protein::getFamilyMatches(const qv_vornixresults* results) const {
    std::vector<familyMatch> matches;
    getFamilyMatches(results, matches);
    return matches;
}

void qv_protein::getFamilyMatches(const qv_vornixresults* results, std::vector<familyMatch>& matches) const {
    const familyView view = familyViewOf(results);
    matches.clear();
    matches.reserve(view.numEntries);
    for (std::size_t i = 0; i < view.numEntries; ++i)
        matches.push_back(familyMatch{view.matched(i), view.counts(i), view.query(i), view.sequence(i)});
}

int qv_protein::getCoverage() const {
    if (isUnigeneEntry || isPMFMixtureHit) return 0;
    std::vector<std::pair<long, long>> ranges;
    ranges.reserve(sortedPeptides.size());
    for (std::uint32_t index : sortedPeptides) {
        const storedRecord& r = peptideRecords[index];
        const long start = startOf(r);
        const long end = endOf(r);
        if (start <= end) ranges.emplace_back(start, end);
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
            matchIndex.emplace_back(peptideRecords[index].query, rankOf(peptideRecords[index]));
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
        const storedRecord& r = peptideRecords[index];
        const int p = rankOf(r);
        if (r.query == -1 || p == -1 || !(r.flags & storedRecord::BOLD)) continue;
        matchFacts match;
        if (storedMatchFacts(results, r.query, p, match) && match.prettyRank == 1) return true;
    }
    return false;
}

double qv_protein::getRMSDeltas(const qv_vornixresults& results) const {
    double sumOfSquares = 0.0;
    long count = 0;
    for (std::uint32_t index : sortedPeptides) {
        const storedRecord& r = peptideRecords[index];
        const int p = rankOf(r);
        if (r.query == -1 || p == -1 || r.duplicate == 2) continue;
        matchFacts match;
        if (!storedMatchMasses(results, r.query, p, match) || !(match.mrCalc > 0) || match.delta == 0) continue;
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
