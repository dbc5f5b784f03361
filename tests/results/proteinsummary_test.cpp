// The protein summary over small results files: the hits of the summary
// section with their matches, missing and malformed lines, a single hit,
// repeated accessions, the mixtures, and access to the matches and texts.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "error_list.h"
#include "qv_peptide.h"
#include "qv_protein.h"
#include "qv_proteinsummary.h"
#include "summary_fixture.h"

namespace {

using quelto_varnhal::qv_peptide;
using quelto_varnhal::qv_protein;
using quelto_varnhal::qv_proteinsummary;
using quelto_varnhal::qv_vornixresfile;
using quelto_varnhal::qv_vornixresults;
using qvtest::errorCodes;
using qvtest::errorTexts;
using qvtest::ResultsSection;

// Default for the tests below. Bits are added or cleared per test, as where the mixture test masks
// the grouping bit out of it.
const unsigned kFlags = qv_vornixresults::RESFLAG_GROUP_PROTEINS | qv_vornixresults::RESFLAG_PROTEIN_SUMMARY;

// A full match line of a hit: 14 fields.
std::string matchLine(const char* sequence, const char* score, int start, int end) {
    // matchLine("PEPTIDE", "30", 10, 16) gives
    // "0,1000.0,0.5,10,16,4,PEPTIDE,3,00000,30,1,0002,0,0": start and end are fields 4 and 5, the
    // sequence field 7, the score field 10. The parser goes by position, so a field added or
    // dropped here shifts all that follow it.
    return std::string("0,1000.0,0.5,") + std::to_string(start) + "," + std::to_string(end) + ",4," + sequence +
           ",3,00000," + score + ",1,0002,0,0";
}

class ProteinSummaryTest : public qvtest::SummaryTestFile {
protected:
    // The summary records its errors in the file passed in, during construction and in later
    // lookups, so a test keeps the file and reads its errors after calling this. A null singleHit
    // loads every hit that has a line; a hit number given as text loads that hit alone.
    std::unique_ptr<qv_proteinsummary> summarise(qv_vornixresfile& file, unsigned flags = kFlags,
                                                 const char* singleHit = nullptr) {
        return std::unique_ptr<qv_proteinsummary>(new qv_proteinsummary(file, flags, 0.0, 50, nullptr, singleHit));
    }

    // Three hits over three queries; hit 2's own line is missing.
    std::unique_ptr<qv_vornixresfile> threeHits(std::vector<ResultsSection> more = {}) {
        // Sections passed by a test go ahead of this one, and a second "SUMMARY" is read together
        // with it: MatchTextsAndTagDeltaRanges gets its tag from the extra lines and its terminal
        // residues from these. Hit 1 has each form of match: a full line for query 1, "-1" for
        // query 2 and no line for query 3. Hit 2 has a match line but no hit line, to show that
        // the match alone doesn't create the hit.
        more.push_back({"SUMMARY",
                        {"num_hits=3", "h1=ALPHA,80.5,0,15000.0", "h1_text=Alpha protein", "h1_frame=0",
                         "h1_q1=" + matchLine("PEPTIDE", "30", 10, 16), "h1_q1_terms=K,A", "h1_q2=-1",
                         "h2_q1=" + matchLine("OTHER", "10", 1, 5), "h3=GAMMA,40.0,0,9000.0", "h3_frame=2",
                         "h3_q3=" + matchLine("GAMMAPEP", "20", 5, 12)}});
        return searchFile(3, more);
    }

    // Matches of a protein are numbered from 1. The queries come back in the protein's own order,
    // and the tests compare whole lists, so order and duplicates count.
    static std::vector<int> queriesOf(const qv_protein* protein) {
        std::vector<int> list;
        for (int i = 1; i <= protein->getNumPeptides(); ++i) list.push_back(protein->getPeptideQuery(i));
        return list;
    }
};

TEST_F(ProteinSummaryTest, LoadsTheHitsAndTheirMatches) {
    // The file is declared before the summary and so is destroyed after it; the summary goes on
    // recording errors in the file while it lives.
    auto file = threeHits();
    auto summary = summarise(*file);

    // The missing hit line; the hit-list pass then finds no matches of hit 2
    // either (error 6), as the summary leaves that hit's slots empty.
    const auto codes = errorCodes(*file);
    const auto texts = errorTexts(*file);
    // An assertion, not an expectation, since codes[0] and texts[0] are read next and an empty
    // list would be read out of bounds.
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(12, codes[0]);
    EXPECT_EQ("Failed to find hit 2 in the summary section", texts[0]);
    for (std::size_t i = 1; i < codes.size(); ++i) EXPECT_EQ(6, codes[i]) << texts[i];

    const qv_protein* alpha = summary->getProtein("ALPHA");
    ASSERT_NE(nullptr, alpha);
    EXPECT_DOUBLE_EQ(80.5, alpha->getScore());  // the hit keeps its line's score
    EXPECT_EQ(1, alpha->getProteinSummaryHit());
    // Only query 1 has a real match in hit 1. The empty matches held for queries 2 and 3 can be
    // fetched from the summary, but they are not added to the protein.
    EXPECT_EQ(std::vector<int>{1}, queriesOf(alpha));
    EXPECT_EQ(10, alpha->getPeptideStart(1));
    EXPECT_EQ(16, alpha->getPeptideEnd(1));
    EXPECT_EQ(1, alpha->getPeptideP(1));
    // The residues on either side come from "h1_q1_terms=K,A". Hit 3 has no such line, so '?' is
    // expected for it further down.
    EXPECT_EQ('K', alpha->getPeptideResidueBefore(1));
    EXPECT_EQ('A', alpha->getPeptideResidueAfter(1));

    const qv_protein* gamma = summary->getProtein("GAMMA");
    ASSERT_NE(nullptr, gamma);
    EXPECT_EQ(std::vector<int>{3}, queriesOf(gamma));
    // The frame is given once for the hit, in "h3_frame=2", and is read back through its match.
    EXPECT_EQ(2, gamma->getPeptideFrame(1));
    EXPECT_EQ('?', gamma->getPeptideResidueBefore(1));

    // Every query of a loaded hit has a match; the rank is the hit number.
    qv_peptide* pep = nullptr;
    // Arguments are the query, then the hit number as rank; the pointer is set only when the call
    // returns true.
    ASSERT_TRUE(summary->getPeptide(1, 1, pep));
    EXPECT_EQ("PEPTIDE", pep->getPeptideStr());
    EXPECT_DOUBLE_EQ(30.0, pep->getIonsScore());
    EXPECT_EQ(1, pep->getRank());
    for (int q : {2, 3}) {  // "-1" and a missing line
        ASSERT_TRUE(summary->getPeptide(q, 1, pep));
        EXPECT_EQ(q, pep->getQuery());
        EXPECT_EQ(1, pep->getRank());
        EXPECT_EQ(-1, pep->getMissedCleavages());
    }
    ASSERT_TRUE(summary->getPeptide(3, 3, pep));
    EXPECT_EQ("GAMMAPEP", pep->getPeptideStr());
    EXPECT_EQ(3, pep->getRank());

    // Hit 2 has no line, so none of its matches was loaded.
    file->clearAllErrors();
    EXPECT_FALSE(summary->getPeptide(1, 2, pep));
    EXPECT_EQ(std::vector<int>{6}, errorCodes(*file));

    // Hits held are numbered without gaps: GAMMA is hit 3 in the file but getHit(2) here. Ranks
    // passed to getPeptide keep the file's numbers.
    ASSERT_EQ(2, summary->getNumberOfHits());
    EXPECT_EQ("ALPHA", summary->getHit(1)->getAccession());
    EXPECT_EQ("GAMMA", summary->getHit(2)->getAccession());
    EXPECT_EQ("Alpha protein", summary->getProteinDescription("ALPHA"));
    EXPECT_DOUBLE_EQ(15000.0, summary->getProteinMass("ALPHA"));
    // The highest rank follows num_hits=3, not the two hits held.
    EXPECT_EQ(3, summary->getMaxRankValue());
}

// One malformed section and what must come of it. The lines leave out num_hits, which the test
// adds to every case.
struct BadHitCase {
    const char* what;
    std::vector<std::string> lines;
    std::vector<int> codes;
    std::string firstError;
    bool protein;  // the protein of accession "BAD" exists
    // Expected start of each match of "BAD", in order. {0} means a match was kept although its
    // start was never reached; an empty list goes with a protein that doesn't exist.
    std::vector<long> starts;
};

TEST_F(ProteinSummaryTest, MalformedHitAndMatchLines) {
    // Parsing a match line stops at the first absent field and reports that one alone: "1,1234.5"
    // also lacks start and end, yet gives a single error 10, for delta. The match stays with what
    // was read before the cut, so "1,1234.5,0.1,7" keeps start 7. A hit line without a score, in
    // contrast, gives no protein.
    const BadHitCase cases[] = {
        {"match line cut after the mass",
         {"h1=BAD,50", "h1_q1=1,1234.5"},
         {10},
         "Could not parse delta from protein summary for hit:1, query: 1",
         true,
         {0}},
        {"match line cut after start",
         {"h1=BAD,50", "h1_q1=1,1234.5,0.1,7"},
         {10},
         "Could not parse end from protein summary for hit:1, query: 1",
         true,
         {7}},
        {"hit line without score", {"h1=BAD"}, {9}, "Could not parse score from protein summary for hit:1", false, {}},
        {"empty accession",
         {"h1=,50", "h1_q1=" + matchLine("PEP", "20", 1, 3)},
         {18},
         "Null accession number found for hit 1 in summary section",
         false,
         {}},
    };
    int n = 0;
    for (const BadHitCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> lines = c.lines;
        // Without a hit count nothing would be loaded and none of the expected errors would
        // appear.
        lines.push_back("num_hits=1");
        // Each case gets its own file name, F001.dat to F004.dat.
        auto file = searchFile(1, {{"SUMMARY", lines}}, "2.1.0", "F00" + std::to_string(++n) + ".dat");
        auto summary = summarise(*file);
        const auto texts = errorTexts(*file);
        EXPECT_EQ(c.codes, errorCodes(*file));
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(c.firstError, texts[0]);
        const qv_protein* protein = summary->getProtein("BAD");
        // A mismatch ends the test here, so below this point a null protein is an expected one and
        // its matches are skipped.
        ASSERT_EQ(c.protein, protein != nullptr);
        if (protein != nullptr) {
            std::vector<long> starts;
            for (int i = 1; i <= protein->getNumPeptides(); ++i) starts.push_back(protein->getPeptideStart(i));
            EXPECT_EQ(c.starts, starts);
        }
    }
}

TEST_F(ProteinSummaryTest, EmptyAccessionStaysAHit) {
    auto file = searchFile(1, {{"SUMMARY", {"num_hits=1", "h1=,50", "h1_q1=" + matchLine("PEP", "20", 1, 3)}}});
    auto summary = summarise(*file);
    // Error 18, checked in the malformed cases, does not discard the hit: it is stored under the
    // empty accession, together with its match.
    const qv_protein* protein = summary->getProtein("");
    ASSERT_NE(nullptr, protein);
    EXPECT_EQ(1, protein->getNumPeptides());
}

TEST_F(ProteinSummaryTest, SingleHitSharesOneEmptyMatchForTheOthers) {
    // Gives hit 2 a line of its own, so that BETA is absent because only hit 3 was asked for and
    // not because its line is missing.
    auto file = threeHits({{"SUMMARY", {"h2=BETA,60,0,100"}}});
    auto summary = summarise(*file, kFlags, "3");
    EXPECT_EQ(nullptr, summary->getProtein("ALPHA"));
    EXPECT_EQ(nullptr, summary->getProtein("BETA"));
    ASSERT_NE(nullptr, summary->getProtein("GAMMA"));
    ASSERT_EQ(1, summary->getNumberOfHits());

    qv_peptide* a = nullptr;
    qv_peptide* b = nullptr;
    ASSERT_TRUE(summary->getPeptide(1, 1, a));
    ASSERT_TRUE(summary->getPeptide(3, 2, b));
    // The same pointer for different queries and different hits: hits left out share one object.
    // It holds query 0, whereas the empty match of a loaded hit carries its own query number.
    EXPECT_EQ(a, b);
    EXPECT_EQ(0, a->getQuery());
    ASSERT_TRUE(summary->getPeptide(3, 3, b));
    EXPECT_EQ("GAMMAPEP", b->getPeptideStr());
}

TEST_F(ProteinSummaryTest, RepeatedAccessionKeepsTheFirstProteinWithTheMatchesOfBoth) {
    // The second line has the higher score, 90 against 70, so a result of 70 shows that the first
    // line wins and not the best one.
    auto file = searchFile(2, {{"SUMMARY",
                                {"num_hits=2", "h1=SAME,70", "h1_q1=" + matchLine("AAA", "30", 1, 3), "h2=SAME,90",
                                 "h2_q2=" + matchLine("BBB", "40", 5, 7)}}});
    auto summary = summarise(*file);
    const qv_protein* protein = summary->getProtein("SAME");
    ASSERT_NE(nullptr, protein);
    EXPECT_DOUBLE_EQ(70.0, protein->getScore());
    EXPECT_EQ(1, protein->getProteinSummaryHit());
    // Query 1 comes from hit 1 and query 2 from hit 2: the second hit adds its match to the first
    // protein and leaves no hit of its own, and no error either.
    EXPECT_EQ((std::vector<int>{1, 2}), queriesOf(protein));
    EXPECT_EQ(1, summary->getNumberOfHits());
    EXPECT_TRUE(errorCodes(*file).empty());
}

TEST_F(ProteinSummaryTest, MixturesBecomeHitsBeforeProteinsOfEqualScore) {
    // ALPHA scores 35.5, the same as the mixture, so that the order of the two hits depends on the
    // tie rule alone.
    const std::vector<std::string> hits = {"num_hits=3",
                                           "h1=ALPHA,35.5",
                                           "h1_q1=" + matchLine("AAA", "30", 1, 3),
                                           "h2=BETA,20",
                                           "h2_q2=" + matchLine("BBB", "20", 4, 6),
                                           "h3=GAMMA,10",
                                           "h3_q3=" + matchLine("CCC", "10", 7, 9)};
    // The first case is the one that works; each later one changes a single condition that must
    // keep the mixture from becoming a hit.
    struct MixtureCase {
        const char* what;
        std::vector<std::string> mixture;
        unsigned flags;
        bool mixtureHit;
    } const cases[] = {
        {"two components", {"num_hits=1", "h1_score=35.5", "h1_numprot=2", "h1_m1=ALPHA", "h1_m2=BETA"}, kFlags, true},
        {"score 0", {"num_hits=1", "h1_score=0", "h1_numprot=2", "h1_m1=ALPHA", "h1_m2=BETA"}, kFlags, false},
        {"no components", {"num_hits=1", "h1_score=35.5", "h1_numprot=0"}, kFlags, false},
        {"no num_hits", {"h1_score=35.5", "h1_numprot=2", "h1_m1=ALPHA", "h1_m2=BETA"}, kFlags, false},
        {"mixtures switched off",
         {"num_hits=1", "h1_score=35.5", "h1_numprot=2", "h1_m1=ALPHA", "h1_m2=BETA"},
         kFlags | qv_vornixresults::RESFLAG_NO_PMF_MIXTURES,
         false},
    };
    int n = 0;
    for (const MixtureCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto file =
            searchFile(3, {{"SUMMARY", hits}, {"MIXTURE", c.mixture}}, "2.1.0", "F00" + std::to_string(++n) + ".dat");
        // Clears only the grouping bit, so the switch-off flag of the last case gets through.
        auto summary = summarise(*file, c.flags & ~qv_vornixresults::RESFLAG_GROUP_PROTEINS);
        const qv_protein* mixture = summary->getProtein("Mixture 1");
        ASSERT_EQ(c.mixtureHit, mixture != nullptr);
        // Holds for the rejected mixtures too: a zero score, no components or no count drops the
        // mixture without recording an error.
        EXPECT_TRUE(errorCodes(*file).empty());
        if (mixture == nullptr) continue;
        EXPECT_TRUE(mixture->isPMFMixture());
        EXPECT_DOUBLE_EQ(35.5, mixture->getScore());
        // The mixture takes the matches of its components, query 1 from ALPHA and query 2 from
        // BETA. GAMMA is no component, so query 3 is absent.
        EXPECT_EQ((std::vector<int>{1, 2}), queriesOf(mixture));
        ASSERT_EQ(2, mixture->getNumComponents());
        EXPECT_EQ("ALPHA", mixture->getComponent(1)->getAccession());
        EXPECT_EQ("BETA", mixture->getComponent(2)->getAccession());
        // Guards the two getHit calls below, whose results are used without a null check.
        ASSERT_GE(summary->getNumberOfHits(), 2);
        EXPECT_EQ("Mixture 1", summary->getHit(1)->getAccession());
        EXPECT_EQ("ALPHA", summary->getHit(2)->getAccession());
        EXPECT_EQ("Mixture from proteins:\"ALPHA\",\"BETA\"", summary->getProteinDescription("Mixture 1"));
    }
}

TEST_F(ProteinSummaryTest, HitCountLimitsTheRequests) {
    auto file = threeHits();
    auto summary = summarise(*file);
    // Query and hit, both counted from 1: hit 4 of 3, query 0, query 4 of 3, and hit 0.
    const int requests[][2] = {{1, 4}, {0, 1}, {4, 1}, {1, 0}};
    for (const auto& r : requests) {
        file->clearAllErrors();
        qv_peptide sentinel;
        // Starts at a known object, to show that a failed call leaves the caller's pointer as it
        // was. The overload returning a value gives an empty match with query 0 instead.
        qv_peptide* pep = &sentinel;
        EXPECT_FALSE(summary->getPeptide(r[0], r[1], pep));
        EXPECT_EQ(&sentinel, pep);
        EXPECT_EQ(0, summary->getPeptide(r[0], r[1]).getQuery());
        EXPECT_EQ(6, file->getLastError());
        EXPECT_EQ("Could not retrieve peptide. Requested query " + std::to_string(r[0]) + ", hit " +
                      std::to_string(r[1]) + " in function qv_proteinsummary::getPeptide",
                  file->getErrorString(1));
    }
}

TEST_F(ProteinSummaryTest, WithoutAHitCountNothingIsLoaded) {
    // Both sections lack num_hits, so neither ALPHA nor the mixture may appear, although their
    // other lines are complete.
    auto file = searchFile(1, {{"SUMMARY", {"h1=ALPHA,50", "h1_q1=" + matchLine("AAA", "30", 1, 3)}},
                               {"MIXTURE", {"h1_score=35.5", "h1_numprot=1", "h1_m1=ALPHA"}}});
    auto summary = summarise(*file);
    // -1 rather than 0 is the highest rank when the file gives no hit count.
    EXPECT_EQ(-1, summary->getMaxRankValue());
    EXPECT_EQ(0, summary->getNumberOfHits());
    EXPECT_EQ(nullptr, summary->getProtein("ALPHA"));
    EXPECT_EQ(nullptr, summary->getProtein("Mixture 1"));
}

TEST_F(ProteinSummaryTest, HugeHitCountSizesNothing) {
    auto file = searchFile(
        2, {{"SUMMARY", {"num_hits=3000000", "h2999999=LATE,50", "h2999999_q1=" + matchLine("AAA", "30", 1, 3)}}});
    auto summary = summarise(*file);
    ASSERT_NE(nullptr, summary->getProtein("LATE"));
    qv_peptide* pep = nullptr;
    // The rank is the hit number from the file, not a position among the hits held, so the only
    // hit answers to 2999999.
    ASSERT_TRUE(summary->getPeptide(1, 2999999, pep));
    EXPECT_EQ("AAA", pep->getPeptideStr());
}

// A file of a few lines that claims a huge hit count costs what its lines
// cost: each run of hit numbers without a line is one folded error whose
// count is what one error per number would have given, and the bold and
// check-box marks look through the hits held only.
TEST_F(ProteinSummaryTest, ClaimedHitCountCostsOnlyTheLinesHeld) {
    // 12 is small enough to follow by hand; 2000000000 still fits a signed 32-bit int. The outcome
    // must be the same for each, apart from the repeat count.
    for (const long long claimed : {12LL, 20000000LL, 2000000000LL}) {
        SCOPED_TRACE(claimed);
        auto file = searchFile(
            2, {{"SUMMARY",
                 {"num_hits=" + std::to_string(claimed), "h3=THIRD,60", "h3_q1=" + matchLine("AAA", "30", 1, 3),
                  "h7=SEVENTH,50", "h7_q2=" + matchLine("BBB", "25", 4, 6)}}});
        const auto t0 = std::chrono::steady_clock::now();
        auto summary = summarise(*file);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_LT(seconds, 0.5);
        ASSERT_NE(nullptr, summary->getProtein("THIRD"));
        ASSERT_NE(nullptr, summary->getProtein("SEVENTH"));
        EXPECT_EQ(2, summary->getNumberOfHits());
        qv_peptide* pep = nullptr;
        ASSERT_TRUE(summary->getPeptide(2, 7, pep));
        EXPECT_EQ("BBB", pep->getPeptideStr());
        // A loaded hit has an (empty) match for every query.
        ASSERT_TRUE(summary->getPeptide(2, 3, pep));
        EXPECT_EQ(-1, pep->getMissedCleavages());
        // An empty match still carries an observed mass rather than zero.
        EXPECT_DOUBLE_EQ(1002.0, pep->getObservedMass());

        const auto codes = qvtest::errorCodes(*file);
        const auto texts = qvtest::errorTexts(*file);
        ASSERT_GE(codes.size(), 2u);
        EXPECT_EQ(12, codes[0]);
        EXPECT_EQ("Failed to find hit 1 in the summary section", texts[0]);
        EXPECT_EQ(12, codes[1]);
        // Hit 1 has an error of its own; the other missing numbers fold into the one for hit 2,
        // whose count includes hit 2 itself. With 12 claimed these are 2, 4 to 6 and 8 to 12, nine
        // in all, which is 12 - 3.
        EXPECT_EQ(
            "Failed to find hit 2 in the summary section (Error repeated " + std::to_string(claimed - 3) + " times)",
            texts[1]);
        // Looking through the ranks of a match for the marks records error 6
        // for each hit never loaded, folded the same way.
        for (std::size_t i = 2; i < codes.size(); ++i) EXPECT_EQ(6, codes[i]) << texts[i];
        // A fixed bound whatever the claimed count, so errors can't grow with the hits that have
        // no line.
        EXPECT_LE(codes.size(), 6u);
    }
}

// The unassigned list of a file that claims many more hits than it holds:
// the queries, the bold marks and the errors recorded are those of looking
// up every rank (checked where that is cheap), and cost only the hits held.
TEST_F(ProteinSummaryTest, UnassignedListCostsOnlyTheHitsHeld) {
    // q1 is assigned to hit 1; q2 has no match of hit 1 but one of hit 3;
    // q3 has no match held at all, so every rank of it is looked at.
    auto openClaiming = [&](long long claimed, const std::string& name) {
        return searchFile(
            3,
            {{"SUMMARY",
              {"num_hits=" + std::to_string(claimed), "h1=ALPHA,80", "h1_q1=" + matchLine("AAA", "30", 1, 3),
               "h3=THIRD,60", "h3_q2=" + matchLine("BBB", "30", 4, 6)}}},
            "2.1.0", name);
    };
    // What the list and its marks are when every rank is looked up.
    auto lookUpEveryRank = [](qv_proteinsummary& summary, std::vector<int>& queries, std::vector<bool>& bold) {
        const int maxRank = summary.getMaxRankValue();
        for (int q = 1; q <= 3; ++q) {
            qv_peptide* pep = nullptr;
            // A non-zero bold hit number on the rank 1 match means the query is already assigned,
            // as for query 1.
            if (!summary.getPeptide(q, 1, pep) || pep->getBoldHitNumber() != 0) continue;
            bool assigned = false;
            for (int r = 2; r <= maxRank && !assigned; ++r) {
                qv_peptide* other = nullptr;
                // A gap doesn't end the search: for query 2, rank 2 fails but rank 3 holds the
                // match to THIRD that assigns it.
                if (!summary.getPeptide(q, r, other)) continue;
                // Only ranks scoring at least as high as rank 1 can assign the query; after a
                // lower one it stays unassigned.
                if (other->getIonsScore() < pep->getIonsScore()) break;
                assigned = other->getBoldHitNumber() != 0;
            }
            if (!assigned) queries.push_back(q);
        }
        // A second pass, begun once all queries are sorted out, because the list is likewise built
        // in full before any mark is asked for. Merging the passes would change the order of the
        // errors.
        for (const int q : queries) {
            bool isBold = true;
            for (int r = 1; r < maxRank && isBold; ++r) {
                qv_peptide* other = nullptr;
                // A rank that can't be fetched doesn't take the mark away; only a match with a
                // bold hit number does.
                isBold = !(summary.getPeptide(q, r, other) && other->getBoldHitNumber() != 0);
            }
            bold.push_back(isBold);
        }
    };
    auto fromList = [](qv_proteinsummary& summary, std::vector<int>& queries, std::vector<bool>& bold) {
        // Fills the list that the count, the queries and the marks below are read from, so it has
        // to come first.
        summary.createUnassignedList(qv_vornixresults::SORT_BY_QUERY);
        for (int n = 1; n <= summary.getNumberOfUnassigned(); ++n)
            queries.push_back(summary.getUnassigned(n).getQuery());
        for (int n = 1; n <= summary.getNumberOfUnassigned(); ++n) bold.push_back(summary.getUnassignedIsBold(n));
    };
    // Counts small enough to look up every rank: 3 ends at the last hit held, while 12 and 40
    // leave a tail of hits without lines.
    for (const long long claimed : {3LL, 12LL, 40LL}) {
        SCOPED_TRACE(claimed);
        // Two files of equal content, since errors gather in the file and each way of looking has
        // to start with its own list. Loading adds the same errors to both.
        auto reference = openClaiming(claimed, "F001.dat");
        auto file = openClaiming(claimed, "F002.dat");
        auto referenceSummary = summarise(*reference);
        auto summary = summarise(*file);
        std::vector<int> expectedQueries, queries;
        std::vector<bool> expectedBold, bold;
        lookUpEveryRank(*referenceSummary, expectedQueries, expectedBold);
        fromList(*summary, queries, bold);
        EXPECT_EQ(expectedQueries, queries);
        EXPECT_EQ(expectedBold, bold);
        EXPECT_EQ(errorTexts(*reference), errorTexts(*file));
        EXPECT_EQ(errorCodes(*reference), errorCodes(*file));
    }
    // Too many ranks for the plain lookup, so the expected values are written out: queries 1 and 2
    // are assigned to ALPHA and THIRD, which leaves query 3, in bold.
    auto file = openClaiming(2000000000LL, "F003.dat");
    const auto t0 = std::chrono::steady_clock::now();
    auto summary = summarise(*file);
    std::vector<int> queries;
    std::vector<bool> bold;
    fromList(*summary, queries, bold);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(seconds, 0.5);
    EXPECT_EQ(std::vector<int>{3}, queries);
    EXPECT_EQ(std::vector<bool>{true}, bold);
    EXPECT_LE(errorCodes(*file).size(), 12u);
}

TEST_F(ProteinSummaryTest, UnsupportedVersionGivesAnEmptySummary) {
    auto file = threeHits({{"HEADER", {}}});
    auto old = searchFile(1, {{"SUMMARY", {"num_hits=1", "h1=ALPHA,50", "h1_q1=" + matchLine("AAA", "30", 1, 3)}}},
                          "1.00", "F002.dat");
    auto summary = summarise(*old);
    // Error 25 is the only one: the section isn't read after the version is refused. The
    // constructor still leaves a summary that can be queried and simply holds nothing.
    EXPECT_EQ(std::vector<int>{25}, errorCodes(*old));
    EXPECT_FALSE(old->isValid());
    EXPECT_EQ(0, summary->getNumberOfHits());
    EXPECT_EQ(nullptr, summary->getProtein("ALPHA"));
}

TEST_F(ProteinSummaryTest, HitsWithAMatchToTheQueryAreListed) {
    auto file = searchFile(
        2, {{"SUMMARY",
             {"num_hits=3", "h1=ALPHA,80", "h1_q1=" + matchLine("AAA", "30", 1, 3), "h2=BETA,60",
              "h2_q2=" + matchLine("BBB", "30", 1, 3), "h3=GAMMA,40", "h3_q1=" + matchLine("AAA", "30", 4, 6)}}});
    // No flags, so neither grouping nor the summary flag is set, and all three hits stay separate.
    auto summary = summarise(*file, 0);
    ASSERT_EQ(3, summary->getNumberOfHits());
    // Hits 1 and 3 match query 1, BETA doesn't. Each entry is the hit number, a colon and the
    // accession, followed by two spaces; with the last argument true the accession is quoted and
    // one space follows.
    EXPECT_EQ("1:ALPHA  3:GAMMA  ", summary->getProteinsWithThisPepMatch(1, 1, false));
    EXPECT_EQ("2:\"BETA\" ", summary->getProteinsWithThisPepMatch(2, 2, true));
    file->clearAllErrors();
    // Hit 4 is beyond the three of the file: an empty text and an error 6.
    EXPECT_EQ("", summary->getProteinsWithThisPepMatch(1, 4, false));
    EXPECT_EQ(std::vector<int>{6}, errorCodes(*file));
}

TEST_F(ProteinSummaryTest, MatchTextsAndTagDeltaRanges) {
    auto file =
        threeHits({{"SUMMARY",
                    {"h1_q1_et_mods=0.98,0.0,Deamidation", "h1_q1_et_mods_master=17.0", "h1_q1_et_mods_slave=18.0",
                     "h1_q1_tag=1:3:5:1", "h1_q1_drange=3,8", "h1_q2_drange=3", "h1_q1_primary_nl=0010"}}});
    auto summary = summarise(*file);
    // Removes the errors about the missing hit 2, so the checks below see only what the text
    // lookups record.
    file->clearAllErrors();
    EXPECT_EQ("0.98,0.0,Deamidation", summary->getErrTolModString(1, 1));
    EXPECT_EQ("17.0", summary->getErrTolModMasterString(1, 1));
    EXPECT_EQ("18.0", summary->getErrTolModSlaveString(1, 1));
    EXPECT_EQ("1:3:5:1", summary->getTagString(1, 1));
    EXPECT_EQ("K,A", summary->getTerminalResiduesString(1, 1));
    EXPECT_EQ(3, summary->getTagDeltaRangeStart(1, 1));
    EXPECT_EQ(8, summary->getTagDeltaRangeEnd(1, 1));
    // With no range line at all the answer is -1 and no error, which the check below confirms
    // before the malformed range is read.
    EXPECT_EQ(-1, summary->getTagDeltaRangeStart(3, 1));
    EXPECT_TRUE(errorCodes(*file).empty());
    // "h1_q2_drange=3" has no second number: the start is still returned, the end is -1, and the
    // two calls leave a single error 27.
    EXPECT_EQ(3, summary->getTagDeltaRangeStart(2, 1));
    EXPECT_EQ(-1, summary->getTagDeltaRangeEnd(2, 1));
    EXPECT_EQ(std::vector<int>{27}, errorCodes(*file));
    qv_peptide* pep = nullptr;
    ASSERT_TRUE(summary->getPeptide(1, 1, pep));
    EXPECT_EQ("0010", pep->getPrimaryNlStr());
}

}  // namespace
