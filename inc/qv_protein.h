// One protein of a summary: its accession and score, one record per peptide
// match that names it, its place in a protein family and its hit number.
// The protein reads the stored matches and thresholds through the summary
// that is handed to it; it keeps no reference to the summary.
// Threads: use an object of these classes from one thread at a time, const
// calls included (some fill caches on first use).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quelto_varnhal {

class qv_vornixresults;
class qv_vornixresfile;
struct qv_pepinfoSortByScore;

class qv_protein {
public:
    // One peptide record: a match of one query at one rank in this protein.
    struct PEPINFO {
        double ionsScore;     // as handed in (the summaries hand in the corrected score)
        double rawIonsScore;  // as stored in the file
        double mrExp;
        long start;
        long end;
        long multiplicity;
        int query;
        int p;  // rank
        int frame;
        int componentID;        // 1-based position in the component list, 0 for none
        std::int8_t duplicate;  // 0 none, 1 repeats another query, 2 shares its query, 3 repeated later
        std::uint8_t dupBits;   // relation bits: 1 query, 2 sequence, 4 modifications, 8 position
        bool isBold;
        bool showCheckbox;
        char residueBefore;
        char residueAfter;
    };

    // Family status values.
    enum { FAMILY_NONE = 0, FAMILY_LEADER = 1, FAMILY_SUBSET = 2, FAMILY_SAME_SET = 3 };

    qv_protein(double score, std::string accession, bool scoreFromPeptides, int proteinSummaryHit);
    qv_protein(const qv_protein& other);
    qv_protein& operator=(const qv_protein& other);
    qv_protein(qv_protein&& other) noexcept;
    qv_protein& operator=(qv_protein&& other) noexcept;
    virtual ~qv_protein();

    // Records by 1-based position in display order.
    int getPeptideQuery(int i) const;
    int getPeptideP(int i) const;
    int getPeptideFrame(int i) const;
    long getPeptideStart(int i) const;
    long getPeptideEnd(int i) const;
    long getPeptideMultiplicity(int i) const;
    int getPeptideDuplicate(int i) const;
    double getPeptideIonsScore(int i) const;
    bool getPeptideIsBold(int i) const;
    void setPeptideIsBold(int i);
    bool getPeptideShowCheckbox(int i) const;
    void setPeptideShowCheckbox(int i);
    int getPeptideComponentID(int i) const;
    char getPeptideResidueBefore(int i) const;
    char getPeptideResidueAfter(int i) const;

    const std::string& getAccession() const { return accession; }
    double getScore() const { return score; }
    double getNonMudpitScore() const { return nonMudpitScore; }
    int getNumPeptides() const { return static_cast<int>(sortedPeptides.size()); }
    int getNumDisplayPeptides() const;
    int getHitNumber() const { return hitNumber; }
    int getProteinSummaryHit() const { return proteinSummaryHit; }
    // A hint that a record is about to be added: the place it goes is
    // fetched from memory.
    void prefetchRecordsEnd() const { __builtin_prefetch(peptideRecords.data() + peptideRecords.size()); }
    int getNumComponents() const { return static_cast<int>(components.size()); }
    const qv_protein* getComponent(int i) const;
    void setIsPMFMixture() { isPMFMixtureHit = true; }
    bool isPMFMixture() const { return isPMFMixtureHit; }
    void setIsUnigeneEntry() { isUnigeneEntry = true; }
    bool isUnigene() const { return isUnigeneEntry; }

    // Family place and hit number, written by the summary's hit-list pass.
    int getFamilyStatus() const { return familyStatus; }
    void setFamilyStatus(int status) { familyStatus = status; }
    const std::string& getLeaderAccession() const { return leaderAccession; }
    void setHitNumber(int number) { hitNumber = number; }

    void addOnePeptide(const qv_vornixresults& results, int frame, long start, long end, long multiplicity, int query,
                       int p, double ionsScore, double rawIonsScore, char residueBefore, char residueAfter,
                       double mrExp, const qv_protein* component);
    // Classifies duplicate records, drops those the summary removes, scores
    // the protein and puts the records in display order; once per batch of
    // additions.
    void sortPeptides(const qv_vornixresults& results);
    // The family status of this protein after testing it against a leader.
    int findASimilarProtein(const qv_protein* leader, const qv_vornixresults* results, bool compareQueries);
    // What findASimilarProtein compares of each record, in display order:
    // whether the summary holds its match, whether the match is long enough
    // to take part in the tests, its query and the summary's number for its
    // sequence (qv_vornixresults::sequenceNumber).
    struct familyMatch {
        bool matched;
        bool counts;
        int query;
        int sequence;
    };
    std::vector<familyMatch> getFamilyMatches(const qv_vornixresults* results) const;
    // The same into `matches` (its room is used again).
    void getFamilyMatches(const qv_vornixresults* results, std::vector<familyMatch>& matches) const;
    // Frees what grouping looked up; a later question builds it again.
    void releaseFamilyView() const;

    int getCoverage() const;
    bool anyMatchToQuery(int query) const;
    bool anyMatchToQueryAndP(int query, int p) const;
    std::string getUnmatchedMasses(qv_vornixresfile& resfile, int precision) const;
    int getFrame() const;
    bool anyBoldRedPeptides(const qv_vornixresults& results) const;
    double getRMSDeltas(const qv_vornixresults& results) const;

private:
    friend struct qv_proteinSortByScore;
    friend class qv_proteinSortByAccessionCriterion;

    struct familyView;
    familyView familyViewOf(const qv_vornixresults* results) const;
    struct sortedSets {
        const int* queries;
        std::size_t numQueries;
        const int* sequences;
        std::size_t numSequences;
    };
    sortedSets leaderSetsOf(const qv_vornixresults* results) const;

    // A record as the protein keeps it: 40 bytes instead of PEPINFO's 72.
    // The numbers that nearly always fit are held narrow; a record with a
    // value that does not fit (a raw score other than the handed-in score,
    // start beyond 32 bits, end beyond 16 bits from start, multiplicity or
    // component beyond 255, rank or frame beyond a signed byte) is marked
    // WIDE, and then its start field holds the position of its exact values
    // in wideRecords.
    // Beside the values handed in, a record keeps what the summary it was
    // added through (heldFrom) said of its match when it came:
    // heldMatchSequence's number (-1: none) and length, the length held up
    // to 255 (a longer one as 255). Sorting and grouping read these instead
    // of looking the match up again while they can tell the same.
    struct storedRecord {
        enum : std::uint8_t { BOLD = 1, CHECKBOX = 2, WIDE = 4 };
        double ionsScore;
        double mrExp;
        std::int32_t query;
        std::int32_t start;  // the wideRecords position when WIDE
        std::int32_t heldSequence;
        std::int16_t span;  // end - start
        std::uint8_t heldLength;
        std::int8_t p;
        std::int8_t frame;
        std::uint8_t multiplicity;
        std::uint8_t componentID;
        std::int8_t duplicate;
        std::uint8_t dupBits;
        std::uint8_t flags;
        char residueBefore;
        char residueAfter;
    };
    struct wideValues {
        double rawIonsScore;
        long start;
        long end;
        long multiplicity;
        int p;
        int frame;
        int componentID;
    };
    const wideValues& wideOf(const storedRecord& r) const { return wideRecords[static_cast<std::uint32_t>(r.start)]; }
    bool isWide(const storedRecord& r) const { return (r.flags & storedRecord::WIDE) != 0; }
    double rawScoreOf(const storedRecord& r) const { return isWide(r) ? wideOf(r).rawIonsScore : r.ionsScore; }
    long startOf(const storedRecord& r) const { return isWide(r) ? wideOf(r).start : r.start; }
    long endOf(const storedRecord& r) const { return isWide(r) ? wideOf(r).end : static_cast<long>(r.start) + r.span; }
    long multiplicityOf(const storedRecord& r) const { return isWide(r) ? wideOf(r).multiplicity : r.multiplicity; }
    int rankOf(const storedRecord& r) const { return isWide(r) ? wideOf(r).p : r.p; }
    int frameOf(const storedRecord& r) const { return isWide(r) ? wideOf(r).frame : r.frame; }
    int componentOf(const storedRecord& r) const { return isWide(r) ? wideOf(r).componentID : r.componentID; }

    const storedRecord* record(int i) const;
    storedRecord* record(int i);
    const std::vector<std::pair<int, int>>& shownMatches() const;
    std::vector<std::uint32_t> recordsByScore() const;
    void classifyDuplicates(const qv_vornixresults& results, const std::vector<std::uint32_t>& byScore,
                            std::vector<std::uint32_t>& kept);
    void scoreRecords(const qv_vornixresults& results, const std::vector<std::uint32_t>& kept);
    void putInDisplayOrder(std::vector<std::uint32_t>& kept) const;

    // The members are laid out largest first: a summary holds a protein for
    // every accession its matches name.

    // Display order: positions into peptideRecords (stable while records are
    // added, so a copy of the protein needs no remapping).
    std::vector<std::uint32_t> sortedPeptides;
    std::vector<storedRecord> peptideRecords;
    // The exact values of the WIDE records, in the order they were added.
    std::vector<wideValues> wideRecords;
    std::string accession;
    std::string leaderAccession;
    std::vector<const qv_protein*> components;
    // (query, rank) of the shown records, sorted; built on the first match
    // look-up after the records change.
    mutable std::vector<std::pair<int, int>> matchIndex;
    // What grouping compares of the records (see familyView), built when the
    // protein first takes part in grouping for a summary (familyResults;
    // null: not built) and dropped whenever the records change. One block:
    // the minimum length it was built for, the numbers of entries and of
    // queries kept aside and whether the records are read directly; unless
    // they are, the sequence number of each record in display order, a byte
    // of flags per record and the queries kept aside.
    mutable std::unique_ptr<int[]> familyData;
    // The sorted queries and sequence numbers of the matched records, built
    // when the protein first leads (asks a candidate that is not the same
    // set) and dropped with familyData: their counts, then the two lists.
    mutable std::unique_ptr<int[]> leaderSets;
    mutable const qv_vornixresults* familyResults = nullptr;
    // The summary whose numbers the records keep (see storedRecord); null
    // before the first record, and once records came through two summaries.
    const qv_vornixresults* heldFrom = nullptr;
    double score;
    double nonMudpitScore;
    int familyStatus;
    int proteinSummaryHit;
    int hitNumber;
    // The first number in the accession, for the order of equal scores;
    // worked out on the first comparison (-1 until then).
    mutable int accessionNumber = -1;
    // The number of shown records and their common frame, worked out on the
    // first request after the records change (the XML export asks for both
    // on every peptide line of the protein).
    struct displayFacts {
        int numDisplayPeptides = 0;
        int frame = -1;
    };
    const displayFacts& displayFactsOf() const;
    mutable displayFacts displayFactsCache;
    bool scoreFromPeptides;
    bool isUnigeneEntry;
    bool isPMFMixtureHit;
    bool peptidesSorted;
    mutable bool matchIndexBuilt = false;
    mutable bool displayFactsKnown = false;
};

// Records by score: higher raw ions score first, then higher query, then
// lower rank.
struct qv_pepinfoSortByScore {
    bool operator()(const qv_protein::PEPINFO* a, const qv_protein::PEPINFO* b) const;
};

namespace prot_sort {

// Display order of the records: by experimental mass, then query, then rank.
// A mass of 0 (no stored match) sorts as the value 0, which keeps the order
// a strict weak one.
bool smallerQuery(const qv_protein::PEPINFO* a, const qv_protein::PEPINFO* b);

}  // namespace prot_sort

}  // namespace quelto_varnhal
