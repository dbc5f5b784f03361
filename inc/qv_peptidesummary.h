// The peptide summary of a results file: the matches of every query at ranks
// 1 to 10 from the peptides section, and the proteins they name, grouped and
// ordered into the hit list by the summary base. An error-tolerant search is
// checked against the peptide summary of its parent search.
//
// The results file must outlive the summary. Every failure is recorded in
// the results file's error list.
// Threads: use an object of these classes from one thread at a time, const
// calls included (some fill caches on first use).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "large_array.h"
#include "qv_peptide.h"
#include "qv_vornixresults.h"

namespace quelto_varnhal {

class qv_vornixresfile;

class qv_peptidesummary : public qv_vornixresults {
public:
    static constexpr int MAX_RANK = 10;

    // ignoreIonsScoreBelow: matches scoring at or below it add no protein;
    // strictly between 0 and 1 it is a probability, and the floor of each
    // query is its identity threshold at that probability. Null or empty
    // texts mean none; singleHit, when given, is the only accession added.
    qv_peptidesummary(qv_vornixresfile& file, unsigned int flags, double minProbability, int maxHitsToReport,
                      const char* unigeneIndexFile, double ignoreIonsScoreBelow, int minPepLenInPepSummary,
                      const char* singleHit);
    ~qv_peptidesummary() override;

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
    int getMaxRankValue() const override;
    bool heldMatchSequence(int q, int p, int& sequence, long& length) const override;
    // The match q holds at rank p, as the pointer form of getPeptide gives
    // it, when the file gave one or one was made already; else null, and
    // neither an empty match is made nor an error recorded (for readers that
    // skip ranks without a match).
    qv_peptide* findHeldPeptide(int q, int p) const;
    // The same match as a copy in `copy`, without keeping a match object
    // for it; false (and `copy` untouched) where findHeldPeptide gives null.
    bool copyHeldPeptide(int q, int p, qv_peptide& copy) const;
    bool getPeptideFacts(int q, int p, matchFacts& facts) const override;
    bool getPeptideFactsBesidesMasses(int q, int p, matchFacts& facts) const override;

    // What the XML export prints of a match, read from the stored record
    // without a match object or a copy of one.
    struct printedMatch {
        int missedCleavages = -1;
        double mrCalc = 0.0;
        double mrExp = 0.0;
        double ionsScore = 0.0;
        // The sequence as getPeptideStr(true) gives it.
        std::string_view sequence;
        std::string_view modifications;
        std::string_view primaryNl;
        // The match's first protein (getProtein(1)); null when none.
        const qv_protein* firstProtein = nullptr;
        // The value of the match line, as the results file gives it for the
        // match's key (also when the match is to be read through a copy);
        // empty when the summary holds no line.
        std::string_view line;
    };
    enum printedRead {
        // Nothing held at q and p (copyHeldPeptide would answer false).
        NOTHING_HELD,
        // `printed` holds the match.
        PRINTED,
        // The match is read through copyHeldPeptide: it has an object, or
        // texts the record cannot give as they are.
        NEEDS_COPY
    };
    printedRead readPrintedMatch(int q, int p, printedMatch& printed) const;

    // True when the match is a stored one without an object yet; else
    // false, and nothing is kept.
    bool deferMatchIntensity(int q, int p, const double* intensity) override;

    // The next field of a match line or its protein texts from pos, as
    // qv_vornixresfile::nextSubStr gives it for a one-character separator
    // (quoted: the field may open with '"' and ends at '"' and separator).
    static bool nextLineField(std::string_view text, std::size_t& pos, std::string_view& field, char separator,
                              bool quoted);

protected:
    // Loads the match of q at rank p into its slot and adds its proteins
    // when it scores above cutoff.
    void loadPepRes(int q, int p, double cutoff);
    // False when an error-tolerant match does not beat the parent search's
    // match of its query.
    bool checkErrorTolerantStatus(qv_peptide* pep);
    // The marks of a hit's matches come from the matches a query holds: a
    // rank without one would only get an empty match without marks.
    bool markFromHeldMatches() const override { return true; }
    bool matchObjectsMade() const override { return !matchObjects.empty(); }
    void heldMatches(int q, std::vector<heldRank>& held) const override;
    void recordMissingRankLookups(int q, int from, int to) const override;
    void setMatchBoldHitNumber(int q, int p, int hitNumber) override;
    void addMatchHitProtein(int q, int p, const qv_protein* protein) override;

private:
    class matchIndex;
    class fieldCursor;

    // A stored match as the summary keeps it until a caller asks for the
    // match object: its numbers, where its texts lie in the match line (in
    // the results file's bytes) and the summary's own marks. The object,
    // once made, holds everything and takes every later write.
    // The calculated mass and the delta are read again from the line when
    // asked for (see massesOf).
    struct compactMatch {
        double ionsScore;
        // The match line's value; null for a match line "-1".
        const char* line;
        int boldHitNumber;
        // When proteins are grouped and the match has proteins: its sequence
        // number (-1: none), so that grouping reads no match.
        int sequenceNumber;
        // Sequence and modifications within the line: the sequence's place
        // and length, and the modifications' place after the sequence's end
        // and length (see LONG_TEXTS).
        std::uint16_t sequenceLength;
        std::uint16_t modificationsLength;
        std::uint8_t sequenceAt;
        std::uint8_t modificationsAfter;
        std::uint8_t prettyRank;
        std::uint8_t kind;
    };
    enum : std::uint8_t {
        // A match line "-1", an empty match, a match read from its line.
        NO_MATCH_LINE = 1,
        EMPTY_MATCH = 2,
        // The texts lie beyond the reach of the places: read from the line.
        LONG_TEXTS = 4,
        // The match has an entry in asideTexts.
        TEXTS_ASIDE = 8,
        // The match object was made (matchObjects).
        HAS_OBJECT = 16,
        // The match has hit proteins in hitProteins.
        HAS_HIT_PROTEINS = 32
    };
    static constexpr std::uint32_t NO_MATCH = 0xFFFFFFFFu;
    // What few matches have: a neutral-loss or substitution text, or texts
    // beyond the record's places; and then the length of the sequence with
    // substitutions applied, when grouping keeps it.
    struct asideText {
        std::string_view primaryNl;
        std::string_view substitution;
        int substitutedLength = 0;
    };
    struct observedQuery {
        double mass = 0.0;
        int charge = 0;
    };

    std::size_t slotIndex(int q, int p) const;
    // The compact record of the match held at q and p, or NO_MATCH (q and p
    // in range).
    std::uint32_t matchAt(int q, int p) const { return slotMatch[slotIndex(q, p)]; }
    // The peptides-section text of the key "q<q>_p<p><suffix>".
    std::string matchValue(int q, int p, const char* suffix) const;
    // The floor of query q for a probability floor, else the floor itself.
    double queryCutoff(int q) const;
    void setPrettyRanks(int q);
    void keepMatchSequence(std::uint32_t index, std::string_view sequence, const std::string_view* substitution);
    void addMatchProteins(int q, int p, double ionsScore, fieldCursor& line, std::string_view terms);
    bool checkErrorTolerantStatus(int q, double ionsScore);
    // The fields of a compact match's line, as the load split them.
    bool splitLine(const compactMatch& match, std::string_view (&fields)[11]) const;
    void factsOf(std::uint32_t index, int q, int p, matchFacts& facts, bool withMasses) const;
    bool factsAt(int q, int p, matchFacts& facts, bool withMasses) const;
    // The calculated mass and the delta of a compact match (0 for an empty
    // match and a line "-1").
    void massesOf(std::uint32_t index, double& mrCalc, double& delta) const;
    // The match object of a compact record: made, with the summary's marks,
    // on the first request and kept from then on.
    qv_peptide* objectOf(std::uint32_t index, int q, int p) const;
    // The match object made for a compact record; null when none was made.
    qv_peptide* madeObject(std::uint32_t index) const;
    // Makes `copy` the match of a compact record (holding its own texts).
    void copyInto(std::uint32_t index, int q, int p, qv_peptide& copy) const;
    // The match with the values of a compact record, before the marks:
    // kept in the summary's stores, or holding its own texts (store null).
    template <typename Make>
    qv_peptide* buildMatch(std::uint32_t index, int q, int p, Make make) const;
    void applyMarks(std::uint32_t index, qv_peptide& made) const;
    // The empty match made for a slot without one; null when none was made.
    qv_peptide* placeholderFound(std::size_t slot) const;
    // The match of an existing slot without one: an empty match, made when
    // first asked for.
    qv_peptide* placeholderAt(int q, int p) const;
    int emptyPrettyRank(int q, int p) const;
    void addOneAccession(const std::string& accession, int frame, long start, long end, long multiplicity, int q, int p,
                         double ionsScore, char residueBefore, char residueAfter);
    void openParentSearch();
    std::string parentSearchPath(const std::string& parentName) const;
    int deltaRangeValue(int q, int p, bool end) const;

    double ignoreIonsScoreBelow;
    // The masses of the match read last: the load adds a record to each of
    // a match's proteins just after reading them.
    struct readMasses {
        std::uint32_t index = NO_MATCH;
        double mrCalc = 0.0;
        double delta = 0.0;
    };
    mutable readMasses lastMasses;
    // The stored matches, by slot (q and p) an index into `compact`.
    kelvrida_internal::largeVector<std::uint32_t> slotMatch;
    mutable kelvrida_internal::largeVector<compactMatch> compact;
    std::vector<observedQuery> observed;
    // The query whose observed values were read last.
    int observedReadFor = 0;
    // The neutral-loss and substitution texts of the matches that have any,
    // and the hit proteins added to matches without an object yet, by
    // compact index.
    std::unordered_map<std::uint32_t, asideText> asideTexts;
    // The match objects made, by compact index.
    mutable std::unordered_map<std::uint32_t, qv_peptide*> matchObjects;
    mutable std::unordered_map<std::uint32_t, std::vector<const qv_protein*>> hitProteins;
    // The observed intensities written to matches without an object yet.
    mutable std::unordered_map<std::uint32_t, double> deferredIntensities;
    // Texts read by key look-up outside the load, kept in place.
    std::deque<std::string> lookedUpTexts;
    // The match objects made so far (a deque never moves what it holds),
    // and their texts. Objects are made only on request, so a hand-made
    // pool gained nothing here: the commands ran the same instructions and
    // peak memory with either.
    mutable qv_peptide::textStore matchTexts;
    mutable std::deque<qv_peptide> matches;
    // The empty matches of slots without one, by slot, made when first
    // asked for (also by the const accessors).
    mutable std::deque<qv_peptide> emptyMatches;
    mutable std::unordered_map<std::size_t, qv_peptide*> emptyMatchSlots;
    // While the constructor loads: the match lines by query and rank, the
    // position of the slot loaded next and the last query whose pretty ranks
    // are set. Slots from that position on are not loaded yet.
    std::unique_ptr<matchIndex> loading;
    std::size_t nextSlotLoaded;
    int prettyRanksSetThrough;
    std::unique_ptr<qv_vornixresfile> parentFile;
    std::unique_ptr<qv_peptidesummary> parentSummary;
    bool errorTolerant;
    bool parentFailed;
    bool groupsProteins;
};

}  // namespace quelto_varnhal
