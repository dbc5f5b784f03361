// The base of the two summaries of a results file (the peptide summary and
// the protein summary): the summary flags and limits, the proteins found, the
// hit list, the duplicate rules, the significance thresholds and expectation
// values, the modification and tag texts of the matches and the list of
// unassigned matches. The derived summary loads the matches, adds the
// proteins and ends its constructor with sortByScore.
//
// The results file must outlive the summary. Every failure is recorded in the
// results file's error list; nothing here throws.
// Threads: use an object of these classes from one thread at a time, const
// calls included (some fill caches on first use).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "qv_peptide.h"
#include "qv_protein.h"
#include "qv_proteinSortByAccessionCriterion.h"
#include "qv_proteinSortByScore.h"
#include "qv_unassignedSortBy.h"
#include "qv_unigene.h"

namespace quelto_varnhal {

class qv_vornixresfile;

class qv_vornixresults {
public:
    // Summary flags (bits not listed are tested nowhere).
    enum FLAGS : std::uint32_t {
        RESFLAG_GROUP_PROTEINS = 0x1,
        RESFLAG_PROTEIN_SUMMARY = 0x2,
        RESFLAG_LIST_ALL_PROTEINS = 0x4,
        RESFLAG_NEED_BOLD_RED = 0x8,
        RESFLAG_KEEP_ALL_ERRTOL = 0x10,
        RESFLAG_NO_PMF_MIXTURES = 0x20,
        RESFLAG_MUDPIT_SCORE = 0x40,
        RESFLAG_SCORE_DUPLICATE_7 = 0x2000,
        RESFLAG_SCORE_DUPLICATE_11 = 0x4000,
        RESFLAG_SCORE_DUPLICATE_3 = 0x8000,
        RESFLAG_SCORE_DUPLICATE_1 = 0x10000,
        RESFLAG_SCORE_DUPLICATE_14 = 0x20000,
        RESFLAG_SCORE_DUPLICATE_6 = 0x40000,
        RESFLAG_SCORE_DUPLICATE_10 = 0x80000,
        RESFLAG_SCORE_DUPLICATE_2 = 0x100000,
        RESFLAG_SCORE_DUPLICATE_0 = 0x200000,
        RESFLAG_REMOVE_DUPLICATES_SET = 0x400000,
        RESFLAG_REMOVE_DUPLICATE_7 = 0x800000,
        RESFLAG_REMOVE_DUPLICATE_11 = 0x1000000,
        RESFLAG_REMOVE_DUPLICATE_3 = 0x2000000,
        RESFLAG_REMOVE_DUPLICATE_1 = 0x4000000,
        RESFLAG_REMOVE_DUPLICATE_14 = 0x8000000,
        RESFLAG_REMOVE_DUPLICATE_6 = 0x10000000,
        RESFLAG_REMOVE_DUPLICATE_10 = 0x20000000,
        RESFLAG_REMOVE_DUPLICATE_2 = 0x40000000,
        RESFLAG_REMOVE_DUPLICATE_0 = 0x80000000u
    };

    // Order of the unassigned list.
    enum sortBy : int { SORT_BY_QUERY = 0, SORT_BY_SCORE = 1, SORT_BY_INTENSITY = 2 };

    static constexpr int HISTOGRAM_SLOTS = 50;

    typedef std::set<qv_protein, qv_proteinSortByAccessionCriterion> proteinSet;
    typedef std::multiset<qv_protein*, qv_proteinSortByScore> proteinsByScore;
    typedef std::multiset<qv_peptide*, qv_unassignedSortBy> unassignedSet;

    qv_vornixresults(qv_vornixresfile& resfile, unsigned int flags, double minProbability, int maxHitsToReport,
                     const char* unigeneIndexFile, const char* singleHit);
    virtual ~qv_vornixresults();
    qv_vornixresults(const qv_vornixresults&) = delete;
    qv_vornixresults& operator=(const qv_vornixresults&) = delete;

    // --- Virtual slots, in their fixed order. ---

    // Hits and family members.
    virtual qv_protein* getHit(int hit) const;
    virtual int getNumberOfHits() const;
    virtual qv_protein* getNextSimilarProtein(int hit, int id) const;
    virtual qv_protein* getNextSubsetProtein(int hit, int id) const;

    // The stored match of query q at rank p (a copy, or the match itself).
    virtual qv_peptide getPeptide(int q, int p) const = 0;
    virtual bool getPeptide(int q, int p, qv_peptide*& pep) const = 0;

    // Thresholds at a significance of one chance in oneInX.
    virtual int getPeptideIdentityThreshold(int q, double oneInX) const;
    virtual int getAvePeptideIdentityThreshold(double oneInX) const;
    virtual int getMaxPeptideIdentityThreshold(double oneInX) const;
    virtual int getProteinScoreCutoff(double oneInX) const = 0;
    virtual int getProteinThreshold(double oneInX) const;
    virtual int getHomologyThreshold(int q, double oneInX) const;
    virtual int getHomologyThresholdForHistogram(double oneInX) const;
    virtual int getProbFromScore(double score) const;
    virtual double getPeptideExpectationValue(double score, int q) const;
    virtual double getProbOfPepBeingRandomMatch(double score, int q) const;
    virtual double getProteinExpectationValue(double score) const;
    virtual double getProbOfProteinBeingRandomMatch(double score) const;

    virtual std::string getProteinsWithThisPepMatch(int q, int p, bool quotes) = 0;

    // Error-tolerant modification texts of a match and their fields.
    virtual std::string getErrTolModString(int q, int p) const = 0;
    virtual std::string getErrTolModMasterString(int q, int p) const = 0;
    virtual std::string getErrTolModSlaveString(int q, int p) const = 0;
    virtual std::string getErrTolModName(int q, int p) const;
    virtual double getErrTolModDelta(int q, int p) const;
    virtual double getErrTolModNeutralLoss(int q, int p) const;
    virtual std::vector<double> getErrTolModMasterNeutralLoss(int q, int p) const;
    virtual std::vector<double> getErrTolModSlaveNeutralLoss(int q, int p) const;
    virtual std::string getReadableVarMods(int q, int p, int decimalPlaces) const;

    // Tag texts of a match and their fields.
    virtual std::string getTagString(int q, int p) const = 0;
    virtual int getTagStart(int q, int p, int tagNumber) const;
    virtual int getTagEnd(int q, int p, int tagNumber) const;
    virtual int getTagSeries(int q, int p, int tagNumber) const;
    virtual int getTagDeltaRangeStart(int q, int p) const = 0;
    virtual int getTagDeltaRangeEnd(int q, int p) const = 0;
    virtual std::string getTerminalResiduesString(int q, int p) const = 0;

    // The highest rank a query can have in this summary.
    virtual int getMaxRankValue() const = 0;
    // Score of the n-th family leader (1 to 50) in score order; -1 when the
    // slot was not filled, 0 for any other n.
    virtual double getProteinScoreForHistogram(int n) const;

    // What the summary's own readers take of a stored match. `object` is the
    // match itself once one was made (then every value is read from it, so
    // a caller's writes show); else the values come from the summary's
    // compact record of the match, or are those of an empty match.
    struct matchFacts {
        const qv_peptide* object = nullptr;
        int query = 0;
        int rank = 0;
        int prettyRank = 0;
        int boldHitNumber = 0;
        double mrCalc = 0.0;
        double delta = 0.0;
        double mrExp = 0.0;
        double ionsScore = 0.0;
        std::string_view sequence;
        std::string_view modifications;
        void readFrom(const qv_peptide& match);
    };
    // The answer of the pointer form of getPeptide, and the errors it
    // records, with the facts of the match it would give; a summary that
    // makes its matches on request makes none for this.
    virtual bool getPeptideFacts(int q, int p, matchFacts& facts) const;
    // The same for readers that take no masses: mrCalc, delta and mrExp
    // may be left 0 (a summary that reads its masses from the file's bytes
    // then reads none).
    virtual bool getPeptideFactsBesidesMasses(int q, int p, matchFacts& facts) const {
        return getPeptideFacts(q, p, facts);
    }

    // --- Proteins. ---
    std::string getProteinDescription(const char* accession) const;
    // The same for one of this summary's proteins (as getProtein gives it),
    // without looking it up again.
    std::string getProteinDescription(const qv_protein& protein) const;
    double getProteinMass(const char* accession) const;
    double getSequenceMass(const char* sequence) const;
    qv_protein* getProtein(const char* accession) const;
    qv_protein* getComponentProtein(const char* accession) const;
    void addProtein(const std::string& accession, int frame, long start, long end, long multiplicity, int q, int p,
                    double ionsScore, double rawIonsScore, char residueBefore, char residueAfter,
                    const qv_protein* component);
    const qv_protein* addComponentProtein(const std::string& accession, int frame, long start, long end,
                                          long multiplicity, int q, int p, double ionsScore, double rawIonsScore,
                                          char residueBefore, char residueAfter, const qv_protein* component);

    // --- Unassigned matches. ---
    void createUnassignedList(sortBy order);
    int getNumberOfUnassigned() const;
    qv_peptide getUnassigned(int n) const;
    bool getUnassignedIsBold(int n) const;
    bool getUnassignedShowCheckbox(int n) const;

    // True when some hit has a peptide record of a translation frame 1 to 6.
    bool isNA() const;

    // --- Duplicate rules. ---
    bool queryRemoveThisPeptide(std::uint16_t duplicateType) const;
    bool queryScoreThisPeptide(std::uint16_t duplicateType) const;
    const std::vector<std::uint16_t>& getRemoveDuplicateTypes() const { return removeDuplicateTypes; }
    const std::vector<std::uint16_t>& getScoreDuplicateTypes() const { return scoreDuplicateTypes; }

    // The ions score less itolFactor x 10 x log10(multiplicity).
    double getIonsScoreCorrected(double ionsScore, long multiplicity) const;

    // Groups the proteins, orders them and builds the hit list; the last
    // step of each derived constructor.
    void sortByScore();

    bool anyBoldRedPeptides(qv_protein* protein) const;
    void setBoldAndCheckBoxItems(qv_protein* protein, int hitNumber);

    // mrExp of the stored match of q and p, 0 when there is none.
    double getPeptideMrExp(int q, int p) const;

    // The threshold a protein score takes off the score of a match of query
    // q: the homology threshold at one in 20, else the identity threshold.
    // Looked up once per query.
    int getScoringThreshold(int q) const;
    // A number for a peptide sequence, the same for equal sequences while the
    // summary lives; grouping compares sequences by it.
    int sequenceNumber(std::string_view sequence) const;
    // The same for a text that stays in place while the summary lives (in
    // the results file's bytes): it is not copied.
    int sequenceNumberOfLastingText(std::string_view sequence) const;
    // The sequence number of the match held at q and p and the length of
    // its sequence with substitutions applied, when the summary keeps them
    // beside the match (so that grouping need not read the match); false
    // otherwise, and then the match itself tells.
    virtual bool heldMatchSequence(int /*q*/, int /*p*/, int& /*sequence*/, long& /*length*/) const { return false; }
    // Whether a match object may have been handed out, through which a
    // caller can rewrite a whole match (its sequence too); while none has,
    // the numbers heldMatchSequence gives are those of every match's own
    // sequence.
    virtual bool matchObjectsMade() const { return true; }

    int getMinPepLenInPepSummary() const { return minPepLenInPepSummary; }
    unsigned int getFlags() const { return flags; }
    double getItolFactor() const { return itolFactor; }
    bool isUnsupportedVersion() const { return unsupportedVersion; }
    qv_vornixresfile& getResfile() const { return resfile; }

    // A hint before proteins are looked up by these accessions (getProtein)
    // or records are added for them (the first MAX_PREFETCHED_TEXTS of
    // them): the index slots and proteins that doing so reads are fetched
    // from memory together, instead of one after the other. It changes
    // nothing.
    static constexpr std::size_t MAX_PREFETCHED_TEXTS = 32;
    void prefetchProteins(const std::string_view* accessions, std::size_t count) const;

protected:
    // The same for a load in three stages, each of which reads only what
    // the one before fetched: the index slots of the accessions and
    // sequences (the first MAX_PREFETCHED_TEXTS of each), then the proteins
    // and sequence numbers those slots hold, then the end of each protein's
    // records and the sequence texts. A load that runs each stage a query
    // after the one before gives every fetch a query's work to arrive.
    struct prefetchBatch {
        std::size_t numAccessions = 0;
        std::size_t numSequences = 0;
        // Whether the second stage ran since the first.
        bool entriesRead = false;
        std::uint64_t accessionHashes[MAX_PREFETCHED_TEXTS];
        std::uint32_t sequenceHashes[MAX_PREFETCHED_TEXTS];
        const qv_protein* proteins[MAX_PREFETCHED_TEXTS];
        std::int32_t sequenceNumbers[MAX_PREFETCHED_TEXTS];
    };
    void prefetchSlots(prefetchBatch& batch, const std::string_view* accessions, std::size_t numAccessions,
                       const std::string_view* sequences, std::size_t numSequences) const;
    void prefetchSlotEntries(prefetchBatch& batch) const;
    void prefetchEntryEnds(const prefetchBatch& batch) const;
    // Summaries with many ranks and few matches answer the bold and
    // check-box marks from the matches they hold instead of looking up
    // every rank of a query: heldMatches gives the held matches of a query
    // in ascending rank (matches not held are empty and carry no mark), and
    // recordMissingRankLookups records what looking up each rank from
    // `from` to `to` that has no match at all would record.
    virtual bool markFromHeldMatches() const { return false; }
    // A held match of a query: its rank and the marks the bold and
    // check-box rules read.
    struct heldRank {
        int rank;
        int prettyRank;
        int boldHitNumber;
    };
    virtual void heldMatches(int /*q*/, std::vector<heldRank>& held) const { held.clear(); }
    // The summary's own writes to the stored match of q at rank p (which a
    // look-up found): its bold hit number, and a hit protein that holds it.
    virtual void setMatchBoldHitNumber(int q, int p, int hitNumber);
    virtual void addMatchHitProtein(int q, int p, const qv_protein* protein);
    // For a reader that would write the observed intensity into the match q
    // holds at rank p: true when the summary keeps that match without an
    // object yet, and then `intensity`, when given, is kept for it (the
    // object takes it when made, and every copy shows it); false when the
    // reader must write it into the match object itself.
    virtual bool deferMatchIntensity(int /*q*/, int /*p*/, const double* /*intensity*/) { return false; }
    virtual void recordMissingRankLookups(int /*q*/, int /*from*/, int /*to*/) const {}
    // With markFromHeldMatches: the first rank from `from` on whose look-up
    // finds a match (loaded, held or not), or a number past every rank.
    virtual long long nextFoundRank(int /*q*/, int from) const { return from; }
    // Calls visit(match) for the match of each rank from `from` to `to` of
    // query q that a look-up finds (its facts besides the masses), in
    // ascending rank, until visit answers false; what the look-ups of the
    // ranks between record is recorded as one run. Costs what the summary
    // holds, whatever the count of ranks.
    void forEachFoundRank(int q, int from, int to, const std::function<bool(const matchFacts&)>& visit) const;

    // Hit list and protein helpers (hits, grouping). The hit lookup lists
    // are built at the end of sortByScore; before that the hit operations
    // walk hitsByScore.
    typedef std::unordered_map<std::string, std::vector<qv_protein*>> familyMembers;
    bool countsAsHit(const qv_protein* protein) const;
    void buildHitLookup();
    qv_protein* nextFamilyMember(int hit, int id, int status) const;
    qv_protein* addToProteinSet(proteinSet& proteins, const std::string& accession, int frame, long start, long end,
                                long multiplicity, int q, int p, double ionsScore, double rawIonsScore,
                                char residueBefore, char residueAfter, const qv_protein* component);
    // Keeps the hash index of proteinsByAccession up to date after one
    // protein was added to the set.
    void indexAddedProtein(qv_protein* protein) const;
    double hitListScoreCutoff() const;
    void groupProteins(double cutoff);
    bool hitLookupBuilt = false;
    std::vector<qv_protein*> countedHits;
    familyMembers sameSetMembers;
    familyMembers subsetMembers;

    // Unassigned-list helpers.
    bool unassignedListUsable(int n, bool checkRange) const;
    const qv_peptide* unassignedAt(int n) const;
    double queryIntensity(int q) const;
    bool isQueryAssignedAtOtherRank(int q, double rank1Score) const;
    // Field `field` (1 start, 2 end, 3 series) of the tag entry for
    // tagNumber; -1 when there is none.
    int getTagField(int q, int p, int tagNumber, int field) const;
    std::vector<double> parseNeutralLossList(const std::string& text) const;
    // The description of the protein of that accession (null: this summary
    // has none).
    std::string describeProtein(const qv_protein* protein, const char* accession) const;

    qv_vornixresfile& resfile;
    int numQueries;
    double itolFactor;
    proteinSet proteinsByAccession;
    proteinSet componentProteins;
    proteinsByScore hitsByScore;
    std::uint32_t flags;
    double minProbability;
    int maxHitsToReport;
    bool proteinSummaryMode;
    bool pmfOnly;
    int hitCount;
    std::string unigeneIndexFile;
    std::unique_ptr<qv_unigene> unigene;
    bool unsupportedVersion;
    int minPepLenInPepSummary;
    std::string singleHit;
    // Laid out, filled and freed by the derived summary; the base releases
    // only the list.
    std::vector<qv_peptide*> peptideTable;
    std::unique_ptr<unassignedSet> unassignedList;
    // The matches of unassignedList in its order, for access by position.
    std::vector<const qv_peptide*> unassignedByPosition;
    double proteinScoreHistogram[HISTOGRAM_SLOTS];
    std::vector<std::uint16_t> removeDuplicateTypes;
    std::vector<std::uint16_t> scoreDuplicateTypes;

private:
    struct knownThreshold {
        int value;
        bool known;
    };
    mutable std::vector<knownThreshold> scoringThresholds;
    // Sequence numbers: the text of each number (a view of the file's
    // bytes, or of its copy in sequenceTexts, which keeps each copied
    // sequence at one place while the summary lives), and an open-addressing
    // table of the numbers with the text's hash kept beside, so that only a
    // likely match is compared. The slots are never more than half full.
    // kept: std::unordered_map<std::string_view, int> with reserve took 58.5 M
    // instructions and 165,970 allocations for 165,903 numbers; this, 28.1 M and 12.
    struct sequenceSlot {
        std::uint32_t hash;
        std::int32_t number;  // -1: empty
    };
    int numberSequence(std::string_view sequence, bool copy) const;
    void growSequenceSlots() const;
    mutable std::vector<sequenceSlot> sequenceSlots;
    mutable std::vector<std::string_view> sequenceByNumber;
    mutable std::deque<std::string> sequenceTexts;
    // The "qmatch" and "qplughole" values of the summary section for query
    // q (thresholds and expectation values ask for them once per match).
    // Those of the file's queries are read in one pass over the summary's
    // lines when first asked for; when the summary holds fewer keys than
    // the file has queries, each is looked up by its key once, as are the
    // values of other queries every time.
    double queryMatchCount(int q) const;
    double queryHomologyThreshold(int q) const;
    double queryValue(std::vector<double>& known, const char* keyPrefix, int q) const;
    bool readQueryValues() const;
    enum class queryValueSource : std::uint8_t { notAskedYet, onePass, keyByKey };
    mutable queryValueSource queryValuesFrom = queryValueSource::notAskedYet;
    mutable std::vector<double> queryMatchCounts;
    // The proteins of proteinsByAccession by a hash of their accession, in
    // open addressing, kept for a set of indexedProteins proteins (empty:
    // the set answers). findIndexedProtein answers whether the index could
    // tell; buildAccessionIndex and placeInAccessionIndex whether every
    // protein found a slot.
    bool findIndexedProtein(std::string_view accession, qv_protein*& found) const;
    bool buildAccessionIndex() const;
    bool placeInAccessionIndex(qv_protein* protein) const;
    // Each slot keeps the hash of its protein's accession beside it, so a
    // probe reads a protein's accession only when the hashes agree.
    struct accessionSlot {
        qv_protein* protein;
        std::uint64_t hash;
    };
    // kept: std::unordered_map with reserve raised --results peak RSS from 2.55x to 2.62x the 54.8 MB file.
    mutable std::vector<accessionSlot> accessionSlots;
    bool placeInAccessionIndex(qv_protein* protein, std::uint64_t hash) const;
    mutable std::size_t indexedProteins = static_cast<std::size_t>(-1);
    mutable std::vector<double> queryHomologyThresholds;
    // The hit numbers (1 to the file's count) that have a line "h<n>" in
    // the summary section, ascending; found once, when first asked for.
    const std::vector<int>& summaryHitNumbers() const;
    mutable std::vector<int> summaryHits;
    mutable bool summaryHitsKnown = false;
};

}  // namespace quelto_varnhal
