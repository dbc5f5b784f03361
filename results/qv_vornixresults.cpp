// Summary base: construction, the duplicate rules, sequence masses and the
// multiplicity correction of ions scores.
#include "qv_vornixresults.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string_view>

#include "qv_error_codes.h"
#include "qv_keyset.h"
#include "qv_searchparams.h"
#include "qv_unigene.h"
#include "qv_vornixresfile.h"

namespace quelto_varnhal {

namespace {

// A duplicate type and the flag bit that puts it in a list.
struct duplicateFlag {
    // Tested against the summary's flags word.
    std::uint32_t bit;
    // The number put into the list, which the two query methods compare with a match's duplicate
    // type.
    std::uint16_t type;
};

// Remove list, in list order, when any of its bits (or the "set" bit) is on.
const duplicateFlag removeFlags[] = {
    {qv_vornixresults::RESFLAG_REMOVE_DUPLICATE_7, 7},   {qv_vornixresults::RESFLAG_REMOVE_DUPLICATE_11, 11},
    {qv_vornixresults::RESFLAG_REMOVE_DUPLICATE_3, 3},   {qv_vornixresults::RESFLAG_REMOVE_DUPLICATE_1, 1},
    {qv_vornixresults::RESFLAG_REMOVE_DUPLICATE_14, 14}, {qv_vornixresults::RESFLAG_REMOVE_DUPLICATE_6, 6},
    {qv_vornixresults::RESFLAG_REMOVE_DUPLICATE_10, 10}, {qv_vornixresults::RESFLAG_REMOVE_DUPLICATE_2, 2},
    {qv_vornixresults::RESFLAG_REMOVE_DUPLICATE_0, 0},
};

// Remove list when none of the remove bits is on.
const std::uint16_t defaultRemoveTypes[] = {7, 1};

// Score list after its fixed first entry 0.
const duplicateFlag scoreFlags[] = {
    {qv_vornixresults::RESFLAG_SCORE_DUPLICATE_7, 7},   {qv_vornixresults::RESFLAG_SCORE_DUPLICATE_11, 11},
    {qv_vornixresults::RESFLAG_SCORE_DUPLICATE_3, 3},   {qv_vornixresults::RESFLAG_SCORE_DUPLICATE_1, 1},
    {qv_vornixresults::RESFLAG_SCORE_DUPLICATE_14, 14}, {qv_vornixresults::RESFLAG_SCORE_DUPLICATE_6, 6},
    {qv_vornixresults::RESFLAG_SCORE_DUPLICATE_10, 10}, {qv_vornixresults::RESFLAG_SCORE_DUPLICATE_2, 2},
    {qv_vornixresults::RESFLAG_SCORE_DUPLICATE_0, 0},
};

// Every bit from RESFLAG_REMOVE_DUPLICATES_SET up.
const std::uint32_t anyRemoveBits = 0xFFC00000u;

const char* const unsupportedVersions[] = {"1.00", "1.01"};

// Significance of the thresholds the protein score takes off.
const double SCORING_ONE_IN_X = 20.0;

// Only the first four characters count, so "1.01.05" is unsupported just like "1.01". An empty or
// shorter version matches neither entry.
bool versionIsUnsupported(const std::string& version) {
    const std::string start = version.substr(0, 4);
    for (const char* v : unsupportedVersions) {
        if (start == v) return true;
    }
    return false;
}

bool contains(const std::vector<std::uint16_t>& list, std::uint16_t value) {
    for (std::uint16_t entry : list) {
        if (entry == value) return true;
    }
    return false;
}

bool nonEmpty(const char* text) { return text != nullptr && text[0] != '\0'; }

}  // namespace

// Sets up what the later passes read: the two duplicate lists, the tolerance factor, the query
// count and the empty histogram. An unsupported version is recorded as an error and a flag, but
// construction still runs to its end, so the object is complete either way.
qv_vornixresults::qv_vornixresults(qv_vornixresfile& file, unsigned int flags, double minProbability,
                                   int maxHitsToReport, const char* unigeneIndexFile, const char* singleHit)
    : resfile(file),
      numQueries(0),
      itolFactor(0.0),
      hitsByScore(qv_proteinSortByScore(0)),
      flags(flags),
      minProbability(minProbability),
      maxHitsToReport(maxHitsToReport),
      proteinSummaryMode(false),
      pmfOnly(false),
      hitCount(0),
      unsupportedVersion(false),
      minPepLenInPepSummary(0) {
    // Here and below, this-> is needed because the parameter hides the member of the same name.
    if (nonEmpty(singleHit)) this->singleHit = singleHit;

    const std::string version = resfile.getVersion();
    if (versionIsUnsupported(version)) {
        resfile.setError(kErrUnsupportedResultsVersion, version);
        unsupportedVersion = true;
    }

    if (nonEmpty(unigeneIndexFile)) {
        this->unigeneIndexFile = unigeneIndexFile;
        // If the index file cannot be opened, qv_unigene records the error in resfile itself, and
        // an index without entries remains.
        unigene.reset(new qv_unigene(resfile, unigeneIndexFile));
    }

    // A file without a query count holds no queries.
    numQueries = std::max(0, resfile.getNumQueries());

    const double itol = resfile.getSectionValueDouble(qv_vornixresfile::SECTION_PARAMETERS, "ITOL");
    // The constant is 0.25 squared, so the factor never falls below 0.25 for a finite tolerance.
    // An ITOL of 0.6 gives sqrt(0.36 + 0.0625) = 0.65. The value is used as it stands, whatever
    // unit ITOLU names.
    itolFactor = std::sqrt(itol * itol + 0.0625);

    // A slot holds -1.0 until sortByScore writes the score of a family leader into it.
    for (double& slot : proteinScoreHistogram) slot = -1.0;

    // No remove bit at all means the default types 7 and 1. The "set" bit on its own leads to the
    // other branch, where nothing matches and the list stays empty: that is how a caller asks for
    // no removal.
    if ((flags & anyRemoveBits) == 0) {
        removeDuplicateTypes.assign(std::begin(defaultRemoveTypes), std::end(defaultRemoveTypes));
    } else {
        for (const duplicateFlag& f : removeFlags) {
            if (flags & f.bit) removeDuplicateTypes.push_back(f.type);
        }
    }

    // Type 0 is scored whatever the flags say. Its own flag adds a second 0, which makes no
    // difference to a membership test.
    scoreDuplicateTypes.push_back(0);
    for (const duplicateFlag& f : scoreFlags) {
        if (flags & f.bit) scoreDuplicateTypes.push_back(f.type);
    }
}

qv_vornixresults::~qv_vornixresults() {
    // The hit list points into the protein sets: release it first. The
    // matches of the peptide table belong to the derived summary.
    unassignedList.reset();
    hitsByScore.clear();
    unigene.reset();
}

// Independent of queryScoreThisPeptide: the lists are built from separate bits, so a type may be
// in both or in neither. With no duplicate bits set, types 7 and 1 are removed and only 0 is
// scored.
bool qv_vornixresults::queryRemoveThisPeptide(std::uint16_t duplicateType) const {
    return contains(removeDuplicateTypes, duplicateType);
}

bool qv_vornixresults::queryScoreThisPeptide(std::uint16_t duplicateType) const {
    return contains(scoreDuplicateTypes, duplicateType);
}

// Sums the residue masses and adds both termini. With G at 57, N_term at 1 and C_term at 17, "gG"
// gives 114 + 18 = 132. Characters other than letters add nothing. A null sequence, missing
// parameters or a sum that is not positive gives 0.0, without termini.
double qv_vornixresults::getSequenceMass(const char* sequence) const {
    const qv_searchparams* params = resfile.getSearchParams();
    if (sequence == nullptr || params == nullptr) return 0.0;
    double mass = 0.0;
    for (const char* c = sequence; *c != '\0'; ++c) {
        const char residue = (*c >= 'a' && *c <= 'z') ? static_cast<char>(*c - 'a' + 'A') : *c;
        if (residue >= 'A' && residue <= 'Z') mass += params->getResidueMass(residue);
    }
    if (mass > 0.0) return mass + params->getCTermMass() + params->getNTermMass();
    return 0.0;
}

// Takes off itolFactor times ten times the base-10 logarithm of the multiplicity. With a factor of
// 0.65, a score of 40 shared by 10 matches becomes 40 - 6.5 = 33.5. A multiplicity of 1 changes
// nothing, and zero or less, which has no logarithm, returns the score as it came. The result may
// be negative.
double qv_vornixresults::getIonsScoreCorrected(double ionsScore, long multiplicity) const {
    if (itolFactor > 0.0 && multiplicity > 0)
        return ionsScore - itolFactor * 10.0 * std::log10(static_cast<double>(multiplicity));
    return ionsScore;
}

// The homology threshold is preferred; 0 means there is none, and the identity threshold takes its
// place. Answers for valid queries are kept, so each is worked out once.
int qv_vornixresults::getScoringThreshold(int q) const {
    auto lookUp = [this](int query) {
        const int homology = getHomologyThreshold(query, SCORING_ONE_IN_X);
        return homology != 0 ? homology : getPeptideIdentityThreshold(query, SCORING_ONE_IN_X);
    };
    // Queries count from 1. A number outside the range has no slot in the table, so it is looked
    // up afresh on each call.
    if (q < 1 || q > numQueries) return lookUp(q);
    // The extra element lets the query number serve as the index directly; slot 0 stays unused.
    if (scoringThresholds.empty())
        scoringThresholds.assign(static_cast<std::size_t>(numQueries) + 1, knownThreshold{0, false});
    knownThreshold& slot = scoringThresholds[static_cast<std::size_t>(q)];
    // A separate flag marks the slot as filled because 0 can itself be the result.
    if (!slot.known) slot = knownThreshold{lookUp(q), true};
    return slot.value;
}

namespace {

// Sequences come from the file: they are hashed with the process's seed,
// as the key and accession indexes hash theirs, so that a file cannot make
// them all fall on one run of slots.
std::uint32_t sequenceHash(std::string_view text) {
    // Folding the upper half into the lower lets all 64 bits of the hash affect the 32 that are
    // kept.
    const std::uint64_t h = qv_keyset::seededHash(text);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

// Must be a power of two: slots are picked with size - 1 as a bit mask, and doubling keeps the
// property.
const std::size_t FIRST_SEQUENCE_SLOTS = 1024;

}  // namespace

// Replaces the slots with a table twice as large and enters every known sequence again under its
// old number. Texts are not compared, since each number already stands for a different sequence.
// They are hashed again, so every view in sequenceByNumber must still point at live characters.
void qv_vornixresults::growSequenceSlots() const {
    const std::size_t slots = sequenceSlots.empty() ? FIRST_SEQUENCE_SLOTS : 2 * sequenceSlots.size();
    // A number of -1 marks a free slot; the hash cannot do so, as 0 is also a possible hash.
    sequenceSlots.assign(slots, sequenceSlot{0, -1});
    const std::size_t mask = slots - 1;
    for (std::size_t n = 0; n < sequenceByNumber.size(); ++n) {
        const std::uint32_t hash = sequenceHash(sequenceByNumber[n]);
        std::size_t at = hash & mask;
        while (sequenceSlots[at].number >= 0) at = (at + 1) & mask;
        sequenceSlots[at] = sequenceSlot{hash, static_cast<std::int32_t>(n)};
    }
}

// Finds the sequence in an open-addressed table, stepping to the next slot on a collision, or
// gives it the next number. Numbers start at 0 and follow the order of first appearance, so each
// is also the index into sequenceByNumber.
int qv_vornixresults::numberSequence(std::string_view sequence, bool copy) const {
    // Keeps the table at most half full: 1024 slots take 512 sequences, and the next call doubles
    // them. The free slots are what ends the probing loops. This has to come before the mask and
    // position are computed, because growing changes both.
    if (2 * (sequenceByNumber.size() + 1) > sequenceSlots.size()) growSequenceSlots();
    const std::uint32_t hash = sequenceHash(sequence);
    const std::size_t mask = sequenceSlots.size() - 1;
    std::size_t at = hash & mask;
    for (; sequenceSlots[at].number >= 0; at = (at + 1) & mask) {
        const sequenceSlot& slot = sequenceSlots[at];
        // The stored hash spares most text comparisons, but the text decides, as different
        // sequences can share a hash.
        if (slot.hash == hash && sequenceByNumber[static_cast<std::size_t>(slot.number)] == sequence)
            return slot.number;
    }
    const int number = static_cast<int>(sequenceByNumber.size());
    // The view must refer to the stored copy, since the caller's text may be gone after the call.
    // Elements of sequenceTexts therefore must not move when more are added.
    if (copy) {
        sequenceTexts.emplace_back(sequence);
        sequenceByNumber.push_back(sequenceTexts.back());
    } else {
        sequenceByNumber.push_back(sequence);
    }
    // The loop above stopped at a free slot, and the table has not changed since, so the new
    // sequence goes there.
    sequenceSlots[at] = sequenceSlot{hash, number};
    return number;
}

// First of three stages that bring memory into the cache ahead of the real lookups: this one
// hashes the texts and fetches their slots, prefetchSlotEntries reads those slots, and
// prefetchEntryEnds follows what they point to. Run them in this order on the same batch. They are
// hints only and decide no lookup.
void qv_vornixresults::prefetchSlots(prefetchBatch& batch, const std::string_view* accessions,
                                     std::size_t numAccessions, const std::string_view* sequences,
                                     std::size_t numSequences) const {
    batch.numAccessions = 0;
    batch.numSequences = 0;
    batch.entriesRead = false;
    // The accession index is only read while it is up to date.
    if (indexedProteins == proteinsByAccession.size() && !accessionSlots.empty()) {
        // The batch has room for a fixed number of texts; any beyond it simply go without
        // prefetching.
        batch.numAccessions = std::min(numAccessions, MAX_PREFETCHED_TEXTS);
        const std::size_t mask = accessionSlots.size() - 1;
        for (std::size_t i = 0; i < batch.numAccessions; ++i) {
            batch.accessionHashes[i] = qv_keyset::seededHash(accessions[i]);
            __builtin_prefetch(&accessionSlots[batch.accessionHashes[i] & mask]);
        }
    }
    if (!sequenceSlots.empty()) {
        batch.numSequences = std::min(numSequences, MAX_PREFETCHED_TEXTS);
        const std::size_t mask = sequenceSlots.size() - 1;
        for (std::size_t i = 0; i < batch.numSequences; ++i) {
            batch.sequenceHashes[i] = sequenceHash(sequences[i]);
            __builtin_prefetch(&sequenceSlots[batch.sequenceHashes[i] & mask]);
        }
    }
}

void qv_vornixresults::prefetchSlotEntries(prefetchBatch& batch) const {
    // The tables may have grown since the slots were fetched: the slots are
    // found again by the hashes. Most accessions and sequences seen before
    // are found in their home slot.
    batch.entriesRead = true;
    // An empty table has no slot to read, so the count is dropped to zero and the loop is skipped.
    if (accessionSlots.empty()) batch.numAccessions = 0;
    const std::size_t proteinMask = accessionSlots.empty() ? 0 : accessionSlots.size() - 1;
    for (std::size_t i = 0; i < batch.numAccessions; ++i) {
        const accessionSlot& slot = accessionSlots[batch.accessionHashes[i] & proteinMask];
        // Only the home slot is tried and only the hash compared. An accession displaced by a
        // collision counts as not found, and a chance match costs no more than a useless fetch.
        batch.proteins[i] = slot.hash == batch.accessionHashes[i] ? slot.protein : nullptr;
        if (batch.proteins[i] == nullptr) continue;
        __builtin_prefetch(batch.proteins[i]);
        // Fetches the following 64 bytes too, the next cache line where lines are that long.
        __builtin_prefetch(reinterpret_cast<const char*>(batch.proteins[i]) + 64);
    }
    if (sequenceSlots.empty()) batch.numSequences = 0;
    const std::size_t sequenceMask = sequenceSlots.empty() ? 0 : sequenceSlots.size() - 1;
    for (std::size_t i = 0; i < batch.numSequences; ++i) {
        const sequenceSlot& slot = sequenceSlots[batch.sequenceHashes[i] & sequenceMask];
        // The number is tested as well because a free slot stores hash 0, which a real sequence
        // may also have.
        batch.sequenceNumbers[i] = slot.number >= 0 && slot.hash == batch.sequenceHashes[i] ? slot.number : -1;
        if (batch.sequenceNumbers[i] >= 0)
            __builtin_prefetch(&sequenceByNumber[static_cast<std::size_t>(batch.sequenceNumbers[i])]);
    }
}

void qv_vornixresults::prefetchEntryEnds(const prefetchBatch& batch) const {
    // Proteins are only added while a summary loads: one found a stage ago
    // is still there. Records are added at the end of a protein's records.
    if (!batch.entriesRead) return;
    if (!hitLookupBuilt)
        for (std::size_t i = 0; i < batch.numAccessions; ++i)
            if (batch.proteins[i] != nullptr) batch.proteins[i]->prefetchRecordsEnd();
    // The last step from slot to view to characters: the text itself is fetched, ready for the
    // comparison in numberSequence.
    for (std::size_t i = 0; i < batch.numSequences; ++i) {
        const std::int32_t number = batch.sequenceNumbers[i];
        if (number >= 0 && static_cast<std::size_t>(number) < sequenceByNumber.size())
            __builtin_prefetch(sequenceByNumber[static_cast<std::size_t>(number)].data());
    }
}

int qv_vornixresults::sequenceNumber(std::string_view sequence) const { return numberSequence(sequence, true); }

// Stores the caller's view without copying, so its characters must stay in place and unchanged for
// as long as this object uses its sequence table. Use sequenceNumber for text in a temporary
// buffer. Both share one numbering.
int qv_vornixresults::sequenceNumberOfLastingText(std::string_view sequence) const {
    return numberSequence(sequence, false);
}

// A result of 0.0 also stands for a match that does not exist.
double qv_vornixresults::getPeptideMrExp(int q, int p) const {
    matchFacts facts;
    if (getPeptideFacts(q, p, facts)) return facts.mrExp;
    return 0.0;
}

// Keeps the address of the match along with the values, so the facts must not be used through
// object once the match is gone.
void qv_vornixresults::matchFacts::readFrom(const qv_peptide& match) {
    object = &match;
    query = match.getQuery();
    rank = match.getRank();
    prettyRank = match.getPrettyRank();
    boldHitNumber = match.getBoldHitNumber();
    mrCalc = match.getMrCalc();
    delta = match.getDelta();
    mrExp = match.getMrExp();
    ionsScore = match.getIonsScore();
    sequence = match.peptideText();
    modifications = match.varModsText();
}

// Both the return value and the pointer are checked. On failure facts is left as it was, so
// callers must test the result before reading it.
bool qv_vornixresults::getPeptideFacts(int q, int p, matchFacts& facts) const {
    qv_peptide* pep = nullptr;
    if (!getPeptide(q, p, pep) || pep == nullptr) return false;
    facts.readFrom(*pep);
    return true;
}

// Does nothing when the query has no match at that rank.
void qv_vornixresults::setMatchBoldHitNumber(int q, int p, int hitNumber) {
    qv_peptide* pep = nullptr;
    if (getPeptide(q, p, pep) && pep != nullptr) pep->setBoldHitNumber(hitNumber);
}

// sortByScore calls this for each peptide record of a protein that becomes a hit; a record without
// a stored match is passed over.
void qv_vornixresults::addMatchHitProtein(int q, int p, const qv_protein* protein) {
    qv_peptide* pep = nullptr;
    if (getPeptide(q, p, pep) && pep != nullptr) pep->addProtein(protein);
}

}  // namespace quelto_varnhal
