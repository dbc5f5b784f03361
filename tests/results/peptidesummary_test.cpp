// The peptide summary over small results files: loading the match lines and
// their protein lists, the ions-score floor, pretty ranks, access to the
// matches and their texts, and the check of an error-tolerant search against
// its parent search.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "error_list.h"
#include "qv_peptide.h"
#include "qv_peptidesummary.h"
#include "qv_protein.h"
#include "summary_fixture.h"

namespace {

using quelto_varnhal::qv_peptide;
using quelto_varnhal::qv_peptidesummary;
using quelto_varnhal::qv_protein;
using quelto_varnhal::qv_vornixresfile;
using quelto_varnhal::qv_vornixresults;
using qvtest::errorCodes;
using qvtest::errorTexts;
using qvtest::ResultsSection;

// The fields in order are missed cleavages, calculated mass, delta, ions matched, sequence, peaks
// used, modifications, ions score, series used and two more peak counts. No protein list follows,
// so a test that needs one appends it after a semicolon.
const std::string kMatch = "1,1234.5,0.01,5,PEPTIDE,12,000000000,45.6,0002,0,0";
// The protein list starts at the semicolon and is separated by commas. In each entry the second
// and third numbers after the quoted accession are the start and end of the peptide in that
// protein, here 10 and 16.
const std::string kTwoProteins = kMatch + ";\"P1\":0:10:16:1,\"P2\":0:10:16:1";

class PeptideSummaryTest : public qvtest::SummaryTestFile {
protected:
    // Most tests vary only the floor, the flags or the single accession, so the remaining
    // constructor arguments are fixed here, among them no cluster file and a minimum peptide
    // length of 0. The summary works on the file passed in and records its errors there, so the
    // file must outlive it.
    std::unique_ptr<qv_peptidesummary> summarise(qv_vornixresfile& file, double floor = 0.0, unsigned flags = 0,
                                                 const char* singleHit = nullptr) {
        return std::unique_ptr<qv_peptidesummary>(
            new qv_peptidesummary(file, flags, 0.0, 50, nullptr, floor, 0, singleHit));
    }

    // Proteins are numbered from 1, so the loop includes the count itself. The order of the result
    // is the order in which the match lists its proteins.
    static std::vector<std::string> accessionsOf(const qv_peptide* pep) {
        std::vector<std::string> list;
        for (int i = 1; i <= pep->getNumProteins(); ++i) list.push_back(pep->getProtein(i)->getAccession());
        return list;
    }
};

TEST_F(PeptideSummaryTest, LoadsMatchesNoMatchesAndMissingLines) {
    auto file = searchFile(
        2, {{"PEPTIDES", {"q1_p1=" + kTwoProteins, "q2_p1=-1", "q1_p1_primary_nl=0010", "q1_p1_subst=3,P,X"}}});
    auto summary = summarise(*file);

    qv_peptide* pep = nullptr;
    ASSERT_TRUE(summary->getPeptide(1, 1, pep));
    EXPECT_EQ(1, pep->getQuery());
    EXPECT_EQ(1, pep->getRank());
    EXPECT_EQ(1, pep->getMissedCleavages());
    EXPECT_EQ("PEPTIDE", pep->getPeptideStr());
    EXPECT_DOUBLE_EQ(45.6, pep->getIonsScore());
    // The line gives mass 1234.5 and delta 0.01, and their sum, 1234.51, is the experimental mass.
    EXPECT_DOUBLE_EQ(1234.51, pep->getMrExp());
    EXPECT_DOUBLE_EQ(1001.0, pep->getObservedMass());
    EXPECT_EQ(5, pep->getNumIonsMatched());
    EXPECT_EQ("0002", pep->getSeriesUsedStr());
    EXPECT_EQ("0010", pep->getPrimaryNlStr());
    EXPECT_EQ("3,P,X", pep->getAmbiguityString());
    EXPECT_EQ((std::vector<std::string>{"P1", "P2"}), accessionsOf(pep));

    const qv_protein* p1 = summary->getProtein("P1");
    ASSERT_NE(nullptr, p1);
    ASSERT_EQ(1, p1->getNumPeptides());
    EXPECT_EQ(1, p1->getPeptideQuery(1));
    EXPECT_EQ(1, p1->getPeptideP(1));
    EXPECT_EQ(10, p1->getPeptideStart(1));
    EXPECT_EQ(16, p1->getPeptideEnd(1));
    // The file has no terms line for this match, and '?' stands for a neighbouring residue that
    // was not given.
    EXPECT_EQ('?', p1->getPeptideResidueBefore(1));
    EXPECT_NE(nullptr, summary->getProtein("P2"));

    // "-1": a match of query 2 without cleavages, mass or proteins.
    ASSERT_TRUE(summary->getPeptide(2, 1, pep));
    EXPECT_EQ(2, pep->getQuery());
    EXPECT_EQ(-1, pep->getMissedCleavages());
    // Although "-1" carries no score, the match counts as present: it knows its query and has
    // pretty rank 1, unlike the empty match of a missing line, whose query is 0.
    EXPECT_EQ(1, pep->getPrettyRank());
    EXPECT_DOUBLE_EQ(1002.0, pep->getObservedMass());
    EXPECT_EQ(0, pep->getNumProteins());

    // A missing line leaves the empty match in its slot.
    ASSERT_TRUE(summary->getPeptide(1, 2, pep));
    EXPECT_EQ(0, pep->getQuery());
    EXPECT_EQ(0, pep->getRank());

    // The highest rank is 10 although no line goes beyond rank 1, which is why rank 2 of query 1
    // could be asked for above without an error.
    EXPECT_EQ(10, summary->getMaxRankValue());
    EXPECT_TRUE(errorCodes(*file).empty());
    EXPECT_TRUE(file->isValid());
}

// One damaged line and what must be left of it. The codes are listed in the order they are
// recorded, and the text is that of the first. An empty terms string means that no terms line is
// written.
struct BadLineCase {
    const char* what;
    std::string line;
    std::string terms;
    std::vector<int> codes;
    std::string firstError;
    bool matchKept;
    int proteins;
};

TEST_F(PeptideSummaryTest, BadMatchLinesAreReportedAndLeftOut) {
    // How much survives depends on where the damage is. An error in the match fields drops the
    // match, whereas an error in the protein list keeps it along with the proteins read before the
    // error. Bad terms cost no protein at all, and are reported for each protein left without
    // residues: "K," fails for both, "K,A" serves P1 and fails for P2 only.
    const BadLineCase cases[] = {
        {"three fields",
         "1,1234.5,0.01",
         "",
         {7},
         "Could not parse ions matched from peptide string for q:1, p:1",
         false,
         0},
        {"semicolon last",
         kMatch + ";",
         "",
         {17, 8},
         "Null accession number found for query 1, rank 1 in peptides section",
         true,
         0},
        {"protein without end",
         kMatch + ";\"P1\":0:10",
         "",
         {8},
         "Could not parse end for accession P1 from peptide string for q:1, p:1",
         true,
         0},
        {"second protein bad",
         kMatch + ";\"P1\":0:10:16:1,\"P2\":x",
         "",
         {8},
         "Could not parse start for accession P2 from peptide string for q:1, p:1",
         true,
         1},
        {"terms too short",
         kTwoProteins,
         "K,",
         {29, 29},
         "Malformed terminal residue string or not enough members: [K,] in file",
         true,
         2},
        {"terms for one protein only",
         kTwoProteins,
         "K,A",
         {29},
         "Malformed terminal residue string or not enough members: [K,A] in file",
         true,
         2},
    };
    int n = 0;
    for (const BadLineCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> lines = {"q1_p1=" + c.line};
        if (!c.terms.empty()) lines.push_back("q1_p1_terms=" + c.terms);
        // The counter gives each case a file name of its own, F001.dat to F006.dat.
        auto file = searchFile(1, {{"PEPTIDES", lines}}, "2.1.0", "F00" + std::to_string(++n) + ".dat");
        auto summary = summarise(*file);
        const auto texts = errorTexts(*file);
        EXPECT_EQ(c.codes, errorCodes(*file));
        // The first text is read next, so an empty list has to end the test here.
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(c.firstError, texts[0]);
        qv_peptide* pep = nullptr;
        ASSERT_TRUE(summary->getPeptide(1, 1, pep));
        // The look-up succeeds even for a dropped match, because its slot then yields an empty
        // one. Only query 0 in place of 1 shows that the line was left out.
        EXPECT_EQ(c.matchKept ? 1 : 0, pep->getQuery());
        EXPECT_EQ(c.proteins, pep->getNumProteins());
    }
}

// The terms line has one group for each protein, separated by colons and in the order of the
// match's protein list, with the residue before and the residue after in each. So "K,A:-,G" puts K
// and A around the peptide in P1, and '-' and G around it in P2.
TEST_F(PeptideSummaryTest, TerminalResiduesGoToEachProteinInTurn) {
    auto file = searchFile(1, {{"PEPTIDES", {"q1_p1=" + kTwoProteins, "q1_p1_terms=K,A:-,G"}}});
    auto summary = summarise(*file);
    const qv_protein* p1 = summary->getProtein("P1");
    const qv_protein* p2 = summary->getProtein("P2");
    ASSERT_NE(nullptr, p1);
    ASSERT_NE(nullptr, p2);
    EXPECT_EQ('K', p1->getPeptideResidueBefore(1));
    EXPECT_EQ('A', p1->getPeptideResidueAfter(1));
    EXPECT_EQ('-', p2->getPeptideResidueBefore(1));
    EXPECT_EQ('G', p2->getPeptideResidueAfter(1));
    EXPECT_TRUE(errorCodes(*file).empty());
}

TEST_F(PeptideSummaryTest, IonsScoreFloorDecidesWhetherProteinsAreAdded) {
    struct FloorCase {
        double floor;
        // A score must be above the floor, not equal to it: 45.6 passes 45.0 but not 45.6.
        bool added;
    } const cases[] = {{0.0, true}, {45.0, true}, {45.6, false}, {46.0, false}};
    for (const FloorCase& c : cases) {
        SCOPED_TRACE(c.floor);
        auto file = searchFile(1, {{"PEPTIDES", {"q1_p1=" + kTwoProteins}}});
        auto summary = summarise(*file, c.floor);
        EXPECT_EQ(c.added, summary->getProtein("P1") != nullptr);
        qv_peptide* pep = nullptr;
        ASSERT_TRUE(summary->getPeptide(1, 1, pep));
        EXPECT_EQ("PEPTIDE", pep->getPeptideStr());  // the match stays either way
    }
}

// A floor between 0 and 1 is not a score but a probability. It is turned into "one in x", and the
// identity threshold of each query for that x becomes its floor: 0.05 is one in 20. Two matches
// with the same score can therefore be treated differently.
TEST_F(PeptideSummaryTest, ProbabilityFloorIsEachQuerysIdentityThreshold) {
    // Query 1 has a low threshold, query 2 a threshold far above 45.6.
    const std::string line2 = "1,1234.5,0.01,5,PEPTIDE,12,000000000,45.6,0002,0,0;\"P2\":0:10:16:1";
    auto file = searchFile(2, {{"PEPTIDES", {"q1_p1=" + kMatch + ";\"P1\":0:10:16:1", "q2_p1=" + line2}},
                               {"SUMMARY", {"qmatch2=1000000000"}}});
    auto summary = summarise(*file, 0.05);
    // These two checks secure the premise of the test: the score of 45.6 has to lie between the
    // two thresholds, or the protein checks would show nothing about each query having its own
    // floor.
    ASSERT_LT(summary->getPeptideIdentityThreshold(1, 20), 45.6);
    ASSERT_GT(summary->getPeptideIdentityThreshold(2, 20), 45.6);
    EXPECT_NE(nullptr, summary->getProtein("P1"));
    EXPECT_EQ(nullptr, summary->getProtein("P2"));

    // 0.3 is one in 3 (truncated); a probability too small for an int of
    // "one in x" saturates.
    file->clearAllErrors();
    auto oneInThree = summarise(*file, 0.3);
    // The expected outcome is worked out from the threshold for one in 3, not written down, so the
    // check says only that both use the same whole number: 1 / 0.3 is 3.33, cut to 3.
    EXPECT_EQ(oneInThree->getPeptideIdentityThreshold(2, 3) < 45.6, oneInThree->getProtein("P2") != nullptr);
    auto tiny = summarise(*file, 1e-300);
    // One in 1e300 does not fit an int. Held at the largest value, it gives a threshold so high
    // that even query 1, which passed at 0.05, adds no protein.
    EXPECT_EQ(nullptr, tiny->getProtein("P1"));
    EXPECT_EQ(nullptr, tiny->getProtein("P2"));
}

TEST_F(PeptideSummaryTest, PrettyRanksFollowTheScores) {
    auto line = [](const char* score) {
        return std::string("0,1000.0,0.0,5,PEPTIDE,1,0,") + score + ",0,0,0;\"P1\":0:1:7:1";
    };
    auto file = searchFile(1, {{"PEPTIDES",
                                {"q1_p1=" + line("50"), "q1_p2=" + line("50"), "q1_p3=" + line("40"),
                                 "q1_p4=" + line("0"), "q1_p5=" + line("0")}}});
    auto summary = summarise(*file);
    // Equal scores share a pretty rank and the next lower score takes its own position, so 50, 50,
    // 40 give 1, 1, 3. Scores of 0 do not count as a tie: the last two matches get 4 and 5.
    const int expected[] = {1, 1, 3, 4, 5};
    for (int p = 1; p <= 5; ++p) {
        qv_peptide* pep = nullptr;
        ASSERT_TRUE(summary->getPeptide(1, p, pep));
        EXPECT_EQ(expected[p - 1], pep->getPrettyRank()) << "rank " << p;
    }
}

TEST_F(PeptideSummaryTest, EmptyRanksHoldEmptyMatchesThatRankAsThemselves) {
    auto line = [](const char* score) {
        return std::string("0,1000.0,0.0,5,PEPTIDE,1,0,") + score + ",0,0,0;\"P1\":0:1:7:1";
    };
    // Query 1 lacks rank 2, query 2 lacks rank 1.
    auto file = searchFile(2, {{"PEPTIDES", {"q1_p1=" + line("50"), "q1_p3=" + line("40"), "q2_p2=" + line("30")}}});
    auto summary = summarise(*file);
    // The query column tells held matches from empty ones, which have 0. A gap does not use up a
    // pretty rank: the match at 1/3 is the second one held for query 1 and gets 2. The empty ones
    // at 1/2, 1/4 and 1/10 answer with their own rank, while the one at 2/1, ahead of the first
    // held match of its query, answers 0.
    const struct {
        int q, p;
        int query;
        int prettyRank;
    } expected[] = {
        {1, 1, 1, 1}, {1, 2, 0, 2}, {1, 3, 1, 2}, {1, 4, 0, 4}, {1, 10, 0, 10}, {2, 1, 0, 0}, {2, 2, 2, 1},
    };
    for (const auto& e : expected) {
        qv_peptide* pep = nullptr;
        ASSERT_TRUE(summary->getPeptide(e.q, e.p, pep)) << e.q << "/" << e.p;
        EXPECT_EQ(e.query, pep->getQuery()) << e.q << "/" << e.p;
        EXPECT_EQ(e.prettyRank, pep->getPrettyRank()) << e.q << "/" << e.p;
        qv_peptide* again = nullptr;
        ASSERT_TRUE(summary->getPeptide(e.q, e.p, again));
        // A second look-up must return the same object, also for an empty slot, so that pointers
        // callers already have stay good.
        EXPECT_EQ(pep, again) << "one match per slot";
    }
    EXPECT_TRUE(errorCodes(*file).empty());
}

// Readers that skip ranks without a match find the held ones without an
// empty match being made for the others or an error recorded; an empty match
// made by an earlier look-up is the one they find.
TEST_F(PeptideSummaryTest, HeldMatchesAreFoundWithoutMakingEmptyOnes) {
    auto file = searchFile(2, {{"PEPTIDES", {"q1_p1=" + kMatch, "q1_p3=" + kMatch}}});
    auto summary = summarise(*file);
    qv_peptide* first = nullptr;
    ASSERT_TRUE(summary->getPeptide(1, 1, first));
    // Both look-ups lead to the same object, so a reader may change from one to the other without
    // ending up with a second copy of the match.
    EXPECT_EQ(first, summary->findHeldPeptide(1, 1));
    EXPECT_NE(nullptr, summary->findHeldPeptide(1, 3));
    // The first three pairs lie inside the table but have no match, and the last three lie outside
    // it. Both kinds give null, and the latter record no error here, whereas getPeptide would
    // record error 6.
    for (const auto& qp : {std::make_pair(1, 2), std::make_pair(2, 1), std::make_pair(1, 10), std::make_pair(0, 1),
                           std::make_pair(3, 1), std::make_pair(1, 11)})
        EXPECT_EQ(nullptr, summary->findHeldPeptide(qp.first, qp.second)) << qp.first << "/" << qp.second;
    EXPECT_TRUE(errorCodes(*file).empty());
    qv_peptide* empty = nullptr;
    // This look-up fills the slot of query 2 with an empty match, so the same search that found
    // nothing just before now finds it. A caller that takes a non-null result for a real match has
    // to check its query too.
    ASSERT_TRUE(summary->getPeptide(2, 1, empty));
    EXPECT_EQ(empty, summary->findHeldPeptide(2, 1));
    EXPECT_EQ(-1, empty->getMissedCleavages());
}

// A line belongs to a match only if its key is the one a look-up would build for that query and
// rank. Letter case and position in the file do not matter, but leading zeros, trailing characters
// and numbers outside the table rule a line out. Those lines name P9, so P9 must not appear.
TEST_F(PeptideSummaryTest, MatchKeysAreTheKeysALookUpFinds) {
    auto line = [](const char* score, const char* accession) {
        return std::string("0,1000.0,0.0,5,PEPTIDE,1,0,") + score + ",0,0,0;\"" + accession + "\":0:1:7:1";
    };
    auto file = searchFile(3, {{"PEPTIDES",
                                {
                                    "q2_p3=" + line("33", "P1"),  // before the lines of query 1
                                    "Q1_P2=" + line("12", "P1"),  // letters in any case
                                    "q1_p2_TERMS=R,G",
                                    "q01_p1=" + line("99", "P9"),  // not the way a number is written
                                    "q1_p01=" + line("99", "P9"),
                                    "q1_p11=" + line("99", "P9"),  // beyond the last rank
                                    "q4_p1=" + line("99", "P9"),   // beyond the last query
                                    "q0_p1=" + line("99", "P9"),
                                    "q3_p1=" + line("31", "P1"),
                                    "q3_p1=" + line("98", "P9"),  // the first line of a key holds
                                    "q3_p1x=" + line("97", "P9"),
                                }}});
    auto summary = summarise(*file);
    const struct {
        // A score of 0 marks an empty slot. Rank 1 of query 1 is one, since only "q01_p1" and
        // "q1_p01" come near its key. For query 3 the first of two equal keys wins, giving 31 and
        // not 98.
        int q, p;
        double score;
    } expected[] = {{1, 1, 0.0}, {1, 2, 12.0}, {2, 3, 33.0}, {3, 1, 31.0}, {3, 2, 0.0}};
    for (const auto& e : expected) {
        qv_peptide* pep = nullptr;
        ASSERT_TRUE(summary->getPeptide(e.q, e.p, pep));
        EXPECT_DOUBLE_EQ(e.score, pep->getIonsScore()) << e.q << "/" << e.p;
    }
    EXPECT_EQ(nullptr, summary->getProtein("P9"));
    const qv_protein* p1 = summary->getProtein("P1");
    ASSERT_NE(nullptr, p1);
    // The three matches are those at 1/2, 2/3 and 3/1.
    ASSERT_EQ(3, p1->getNumPeptides());
    for (int i = 1; i <= 3; ++i) {
        // The residues are checked by query and not by place in the list, so the test does not
        // depend on the order in which P1 received its matches. Only query 1 has a terms line.
        const bool termsGiven = p1->getPeptideQuery(i) == 1;
        EXPECT_EQ(termsGiven ? 'R' : '?', p1->getPeptideResidueBefore(i));
        EXPECT_EQ(termsGiven ? 'G' : '?', p1->getPeptideResidueAfter(i));
    }
}

TEST_F(PeptideSummaryTest, RequestsOutsideTheTableRecordError6) {
    auto file = searchFile(2, {{"PEPTIDES", {"q1_p1=" + kTwoProteins}}});
    auto summary = summarise(*file);
    // With two queries and ten ranks the requests step just outside each limit: query 0 and 3,
    // rank 0 and 11, and finally both numbers negative.
    const int requests[][2] = {{0, 1}, {1, 11}, {3, 1}, {1, 0}, {-1, -1}};
    for (const auto& r : requests) {
        // Errors pile up in the file, so they are cleared before each of the three ways of asking;
        // otherwise the exact counts would include those of the call before.
        file->clearAllErrors();
        qv_peptide sentinel;
        qv_peptide* pep = &sentinel;
        EXPECT_FALSE(summary->getPeptide(r[0], r[1], pep));
        // A failed look-up leaves the caller's pointer as it was and does not set it to null, so
        // the return value has to be checked before the pointer is used.
        EXPECT_EQ(&sentinel, pep);
        ASSERT_EQ(1, file->getNumberOfErrors());
        EXPECT_EQ(6, file->getLastError());
        file->clearAllErrors();
        // The form that returns a match has no way to report failure in its result: it gives an
        // empty match, known by its query 0, and the error is found only in the file.
        EXPECT_EQ(0, summary->getPeptide(r[0], r[1]).getQuery());
        EXPECT_EQ(std::vector<int>{6}, errorCodes(*file));
        file->clearAllErrors();
        EXPECT_EQ("", summary->getProteinsWithThisPepMatch(r[0], r[1], false));
        EXPECT_EQ(std::vector<int>{6}, errorCodes(*file));
        EXPECT_EQ("Could not retrieve peptide. Requested query " + std::to_string(r[0]) + ", hit " +
                      std::to_string(r[1]) + " in function qv_peptidesummary::getPeptide",
                  file->getErrorString(1));
    }
}

TEST_F(PeptideSummaryTest, ProteinsOfAMatchAreListedWithTheirHitNumbers) {
    auto file = searchFile(1, {{"PEPTIDES", {"q1_p1=" + kTwoProteins}}});
    auto summary = summarise(*file);
    // P1 and P2 hold the same peptide, but no grouping was asked for, so each is a hit of its own,
    // and the numbers in the texts below are these hit numbers.
    ASSERT_EQ(2, summary->getNumberOfHits());
    // Without quotes each entry ends in two spaces, with quotes in one. The trailing spaces are
    // part of the result, so code that splits these texts depends on the form it asked for.
    EXPECT_EQ("1:P1  2:P2  ", summary->getProteinsWithThisPepMatch(1, 1, false));
    EXPECT_EQ("1:\"P1\" 2:\"P2\" ", summary->getProteinsWithThisPepMatch(1, 1, true));
    EXPECT_EQ("", summary->getProteinsWithThisPepMatch(1, 2, false));  // the empty match
}

TEST_F(PeptideSummaryTest, SingleHitAddsOnlyThatAccession) {
    auto file = searchFile(1, {{"PEPTIDES", {"q1_p1=" + kTwoProteins}}});
    // The match itself lists both proteins, but only the named accession is taken into the
    // summary.
    auto summary = summarise(*file, 0.0, 0, "P2");
    EXPECT_EQ(nullptr, summary->getProtein("P1"));
    EXPECT_NE(nullptr, summary->getProtein("P2"));
}

TEST_F(PeptideSummaryTest, GroupingComparesTheSequencesAndLengthsOfTheLoadedMatches) {
    // L holds AAAA (q1) and CCCCCC (q2). T holds AAAA too, found by another
    // query (q3): by sequence it is a subset of L, while AAAA is long
    // enough to count. U holds the substituted GGGGXG of q4, six long
    // either way, and S only DDDD at a short place (q5).
    auto match = [](const std::string& sequence, int score, const std::string& accession, int end) {
        return "1,1234.5,0.01,5," + sequence + ",12,000000000," + std::to_string(score) + ",0002,0,0;\"" + accession +
               "\":0:1:" + std::to_string(end) + ":1";
    };
    const std::vector<std::string> lines = {
        "q1_p1=" + match("AAAA", 60, "L", 10),
        "q2_p1=" + match("CCCCCC", 50, "L", 10),
        "q3_p1=" + match("AAAA", 40, "T", 10),
        "q4_p1=" + match("GGGGXG", 30, "U", 10),
        "q4_p1_subst=5,X,G",
        "q5_p1=" + match("DDDD", 20, "S", 4),
    };
    // With minimum 0, T is a subset of L and drops out of the hits. With 5, the four residues of
    // AAAA are too few to prove that, so T leads a family, while S is lost because its place from
    // 1 to 4 is too short. With 7 even the six-residue sequences no longer count, yet U stays, as
    // its place is ten long.
    struct Case {
        int minLength;
        std::vector<std::string> hits;
        int tStatus;
    } const cases[] = {
        {0, {"L", "U", "S"}, qv_protein::FAMILY_SUBSET},
        {5, {"L", "T", "U"}, qv_protein::FAMILY_LEADER},  // AAAA no longer counts; S's place is short
        {7, {"L", "T", "U"}, qv_protein::FAMILY_LEADER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minLength);
        auto file = searchFile(5, {{"PEPTIDES", lines}});
        // The summary is built directly because the fixture's helper always passes a minimum
        // length of 0.
        qv_peptidesummary summary(*file, qv_vornixresults::RESFLAG_GROUP_PROTEINS, 0.0, 50, nullptr, 0.0, c.minLength,
                                  nullptr);
        std::vector<std::string> hits;
        for (int i = 1; i <= summary.getNumberOfHits(); ++i) hits.push_back(summary.getHit(i)->getAccession());
        EXPECT_EQ(hits, c.hits);
        // T can be looked up by accession even when it is not among the hits, which is how its
        // status as a subset can be read.
        EXPECT_EQ(summary.getProtein("T")->getFamilyStatus(), c.tStatus);
    }
}

TEST_F(PeptideSummaryTest, MatchTextsAndTagDeltaRanges) {
    auto file =
        searchFile(1, {{"PEPTIDES",
                        {"q1_p1=" + kTwoProteins, "q1_p1_et_mods=0.98,0.0,Deamidation", "q1_p1_et_mods_master=17.0",
                         "q1_p1_et_mods_slave=18.0", "q1_p1_tag=1:3:5:1", "q1_p1_terms=K,A:K,A", "q1_p1_drange=5,9",
                         "q1_p2_drange=5", "q1_p3_drange=x", "q1_p4_drange=-2,x"}}});
    auto summary = summarise(*file);
    EXPECT_EQ("0.98,0.0,Deamidation", summary->getErrTolModString(1, 1));
    EXPECT_EQ("17.0", summary->getErrTolModMasterString(1, 1));
    EXPECT_EQ("18.0", summary->getErrTolModSlaveString(1, 1));
    EXPECT_EQ("1:3:5:1", summary->getTagString(1, 1));
    EXPECT_EQ("K,A:K,A", summary->getTerminalResiduesString(1, 1));
    EXPECT_EQ("", summary->getTagString(1, 2));
    // Ranks 2 and 3 have malformed ranges, yet loading records nothing: a range is parsed only
    // when it is asked for. Ranks 2 to 4 have no match line either, so a range can be read without
    // a match.
    ASSERT_TRUE(errorCodes(*file).empty());

    struct RangeCase {
        int p;
        int start;
        int end;
        int errors;
    } const cases[] = {{1, 5, 9, 0}, {2, 5, -1, 1}, {3, -1, -1, 2}, {4, -2, -1, 1}, {5, -1, -1, 0}};
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.p);
        file->clearAllErrors();
        EXPECT_EQ(c.start, summary->getTagDeltaRangeStart(1, c.p));
        EXPECT_EQ(c.end, summary->getTagDeltaRangeEnd(1, c.p));
        EXPECT_EQ(c.errors, file->getNumberOfErrors());
        if (c.errors > 0) {
            EXPECT_EQ(27, file->getLastError());
        }
    }
}

TEST_F(PeptideSummaryTest, UnsupportedVersionStillGivesAFullSummary) {
    auto file = searchFile(1, {{"PEPTIDES", {"q1_p1=" + kTwoProteins}}}, "1.01");
    auto summary = summarise(*file);
    // The old version is recorded as error 25, but it does not stop the loading, so a caller that
    // treats each recorded error as fatal would throw away a complete summary.
    EXPECT_EQ(std::vector<int>{25}, errorCodes(*file));
    EXPECT_NE(nullptr, summary->getProtein("P1"));
    EXPECT_EQ(2, summary->getNumberOfHits());
}

TEST_F(PeptideSummaryTest, UnigeneClustersTakeTheMatchesOfTheirMembers) {
    // Both clusters list the sequence g12345, which is matched with the accession gi|12345 of the
    // results file. One protein therefore belongs to two clusters, and P9 belongs to none.
    tree().write("data/unigene.dat",
                 "ID          Hs.2\nSEQUENCE    ACC=D9.1; NID=g12345\n//\n"
                 "ID          Hs.3\nSEQUENCE    ACC=A1; NID=g12345\n//\n");
    auto file = searchFile(1, {{"PEPTIDES", {"q1_p1=" + kMatch + ";\"gi|12345\":0:10:16:1,\"P9\":0:3:9:1"}}});
    qv_peptidesummary summary(*file, 0, 0.0, 50, tree().path("data/unigene.dat").c_str(), 0.0, 0, nullptr);
    EXPECT_TRUE(errorCodes(*file).empty());

    const qv_protein* member = summary.getComponentProtein("gi|12345");
    ASSERT_NE(nullptr, member);
    // Once it is part of a cluster, a protein is no longer found among the proteins of the
    // summary, only among the components.
    EXPECT_EQ(nullptr, summary.getProtein("gi|12345"));
    for (const char* cluster : {"Hs.2", "Hs.3"}) {
        SCOPED_TRACE(cluster);
        const qv_protein* protein = summary.getProtein(cluster);
        ASSERT_NE(nullptr, protein);
        EXPECT_TRUE(protein->isUnigene());
        ASSERT_EQ(1, protein->getNumComponents());
        // The clusters refer to the same component object, not to copies of it, and each takes
        // over its match of query 1.
        EXPECT_EQ(member, protein->getComponent(1));
        EXPECT_EQ(std::vector<int>{1}, std::vector<int>{protein->getPeptideQuery(1)});
    }
    // A protein without a cluster stays in the summary under its own accession.
    const qv_protein* plain = summary.getProtein("P9");
    ASSERT_NE(nullptr, plain);
    EXPECT_FALSE(plain->isUnigene());
}

// --- Error-tolerant searches ---

class ErrorTolerantTest : public PeptideSummaryTest {
protected:
    // Only the accession and the score vary, so whether a protein is added depends on comparing
    // scores and on nothing else in the line.
    static std::string scored(const char* accession, const char* score) {
        return std::string("0,1000.0,0.0,5,PEPTIDE,1,0,") + score + ",0,0,0;\"" + accession + "\":0:1:7:1";
    }

    // The child search data/20261217/F002.dat naming the given parent; the
    // parent, when written, lies next to it.
    std::unique_ptr<qv_vornixresfile> child(const std::string& parentName, bool writeParent = true) {
        if (writeParent) {
            // The parent is kept in a member, so that its open file lasts as long as the fixture
            // and not only until this function returns.
            parent_ = searchFile(2, {{"PEPTIDES", {"q1_p1=" + scored("X1", "50"), "q2_p1=" + scored("X2", "40")}}},
                                 "2.1.0", "20261217/F001.dat");
        }
        // The child has the same two queries as the parent, with scores on either side: 45.6
        // against 50 for query 1 and 60 against 40 for query 2. The parameters mark the search as
        // error-tolerant and name the parent.
        return searchFile(2,
                          {{"PARAMETERS", {"ERRORTOLERANT=1", "_errortolerantsearchparent=" + parentName}},
                           {"PEPTIDES", {"q1_p1=" + scored("C1", "45.6"), "q2_p1=" + scored("C2", "60")}}},
                          "2.1.0", "20261217/F002.dat");
    }

    std::unique_ptr<qv_vornixresfile> parent_;
};

TEST_F(ErrorTolerantTest, MatchesThatDoNotBeatTheParentAddNoProteins) {
    // The parent is named by folder and file, relative to the folder above the child's own.
    auto file = child("20261217/F001.dat");
    auto summary = summarise(*file);
    EXPECT_TRUE(errorCodes(*file).empty());
    EXPECT_EQ(nullptr, summary->getProtein("C1"));  // 45.6 below the parent's 50
    EXPECT_NE(nullptr, summary->getProtein("C2"));  // 60 above the parent's 40
    qv_peptide* pep = nullptr;
    ASSERT_TRUE(summary->getPeptide(1, 1, pep));
    // Losing to the parent costs the match only its proteins. It can still be looked up, with its
    // own score.
    EXPECT_DOUBLE_EQ(45.6, pep->getIonsScore());
}

TEST_F(ErrorTolerantTest, KeepAllFlagSkipsTheParent) {
    auto file = child("20261217/F001.dat");
    // With this flag the parent's scores are not applied, so C1 is added although its 45.6 is
    // below the parent's 50.
    auto summary = summarise(*file, 0.0, qv_vornixresults::RESFLAG_KEEP_ALL_ERRTOL);
    EXPECT_NE(nullptr, summary->getProtein("C1"));
    EXPECT_NE(nullptr, summary->getProtein("C2"));
}

TEST_F(ErrorTolerantTest, UnreadableOrRefusedParentIsReportedOnce) {
    const struct {
        const char* parentName;
        bool writeParent;
    } cases[] = {
        {"20261217/F009.dat", true},          // missing
        {"../data/20261217/F001.dat", true},  // climbs out of the results folder
        {"/etc/passwd", true},                // absolute
        {"F001.dat", true},                   // a readable search, but not in the child's folder
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parentName);
        auto file = child(c.parentName, c.writeParent);
        // The copy makes "F001.dat" a readable search one folder above the child. It has to follow
        // the call of child, which writes the file being copied, and come before the summary,
        // which looks for the parent.
        tree().write("data/F001.dat", tree().read("data/20261217/F001.dat"));
        auto summary = summarise(*file);
        const auto texts = errorTexts(*file);
        // There are two queries to compare, but the missing parent is reported once, not once for
        // each query.
        EXPECT_EQ(std::vector<int>{16}, errorCodes(*file));
        ASSERT_EQ(1u, texts.size());
        EXPECT_EQ(std::string("Missing 'parent' search [") + c.parentName + "] for error tolerant search.", texts[0]);
        // With no parent to compare against, no match is held back, so C1 is added here although
        // it would lose to the real parent.
        EXPECT_NE(nullptr, summary->getProtein("C1"));
        EXPECT_NE(nullptr, summary->getProtein("C2"));
    }
}

}  // namespace
