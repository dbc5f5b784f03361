// The hit list of a summary: protein order, cut-off and hit limit, families,
// bold and check-box marks, hit and family look-ups, protein descriptions and
// masses, and the cost of large summaries.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "hitlist_summary.h"
#include "qv_keyset.h"
#include "qv_protein.h"
#include "qv_proteinSortByScore.h"

namespace {

using quelto_varnhal::qv_peptide;
using quelto_varnhal::qv_protein;
using quelto_varnhal::qv_proteinSortByScore;
using quelto_varnhal::qv_vornixresults;
using qvtest::HitListSummary;

// Flag bits for the constructor of a summary, joined with `|` where a test needs more than one; 0
// stands for neither grouping nor any listing rule.
const unsigned GROUP = qv_vornixresults::RESFLAG_GROUP_PROTEINS;
const unsigned LIST_ALL = qv_vornixresults::RESFLAG_LIST_ALL_PROTEINS;
const unsigned NEED_BOLD_RED = qv_vornixresults::RESFLAG_NEED_BOLD_RED;

// Writes results files with uniform thresholds, so that the scores a test passes to `add` alone
// decide what passes the cut-off. The tests then fill a HitListSummary, call sortByScore and read
// the finished list.
class HitListTest : public qvtest::SummaryFileTest {
protected:
    // n queries, each with an identity threshold of 30 at one in 20.
    std::unique_ptr<quelto_varnhal::qv_vornixresfile> fileWithQueries(int n,
                                                                      std::vector<qvtest::ResultsSection> more = {}) {
        // `more` is taken by value, so the sections added here stay local to this call.
        more.push_back({"HEADER", {"queries=" + std::to_string(n), "version=2.1.0"}});
        bool hasSummary = false;
        // A SUMMARY section from the caller is extended instead of being joined by a second one of
        // the same name. With n = 1 and the `h1=` lines of the description test, for example,
        // qmatch1=1000 lands behind those lines in the same section.
        for (qvtest::ResultsSection& s : more) {
            if (s.name == "SUMMARY") {
                hasSummary = true;
                for (const std::string& line : qvtest::qmatchLines(n)) s.lines.push_back(line);
            }
        }
        if (!hasSummary) more.push_back({"SUMMARY", qvtest::qmatchLines(n)});
        return openWithQueries(n, more);
    }

    // Lists the hits in order. Hit numbers start at 1, and getHit is dereferenced unchecked, so it
    // relies on getHit giving a protein for each number up to getNumberOfHits.
    static std::vector<std::string> hitAccessions(const qv_vornixresults& summary) {
        std::vector<std::string> list;
        for (int i = 1; i <= summary.getNumberOfHits(); ++i) list.push_back(summary.getHit(i)->getAccession());
        return list;
    }
};

// --- Order of the hit list ---

struct OrderCase {
    // Passed to the constructor of qv_proteinSortByScore. In the cases below, 0 breaks ties by
    // accession, 1 puts mixtures first and then goes by hit number, and 2 leaves equal scores
    // tied.
    int criterion;
    qv_protein a;
    qv_protein b;
    // Expected results of order(a, b) and order(b, a). Both false means that the two are
    // equivalent; both true would break the strict ordering that a sorted container needs.
    bool aFirst;
    bool bFirst;
};

// A protein marked as a PMF mixture, for the cases where that mark, and not the name "Mixture 1",
// has to decide the order.
qv_protein mixture(double score, const char* accession, int hit) {
    qv_protein p(score, accession, false, hit);
    p.setIsPMFMixture();
    return p;
}

// A higher score goes first under the criteria tried with unequal scores. For equal scores under
// criterion 0 the digits of the accession count as a number: P9 precedes P10 because 9 < 10,
// though byte order would put P10 first. Equal numbers, as in X1 and Y1, fall back to byte order.
TEST(ProteinOrderTest, ScoreThenTieBreakOfTheSummary) {
    const OrderCase cases[] = {
        {0, qv_protein(50, "B", true, 0), qv_protein(40, "A", true, 0), true, false},
        {0, qv_protein(50, "P9", true, 0), qv_protein(50, "P10", true, 0), true, false},
        {0, qv_protein(50, "ABC", true, 0), qv_protein(50, "ABD", true, 0), true, false},
        {0, qv_protein(50, "X1", true, 0), qv_protein(50, "Y1", true, 0), true, false},
        {0, qv_protein(50, "gi|12", true, 0), qv_protein(50, "AB", true, 0), false, true},  // AB counts as 0
        {0, qv_protein(50, "AB", true, 0), qv_protein(50, "X0", true, 0), true, false},     // equal 0: byte order
        // Digit runs beyond int saturate, then byte order decides.
        {0, qv_protein(50, "Q99999999999", true, 0), qv_protein(50, "P2147483647", true, 0), false, true},
        {0, qv_protein(50, "P1", true, 0), qv_protein(50, "P1", true, 0), false, false},
        {1, qv_protein(50, "A", false, 1), mixture(50, "Mixture 1", 1), false, true},
        {1, qv_protein(50, "A", false, 2), qv_protein(50, "B", false, 3), true, false},
        {1, qv_protein(60, "A", false, 9), mixture(50, "Mixture 1", 1), true, false},
        {2, qv_protein(50, "A", false, 1), qv_protein(50, "B", false, 2), false, false},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.a.getAccession() + " / " + c.b.getAccession());
        const qv_proteinSortByScore order(c.criterion);
        // The order compares through pointers. Each pair is tried both ways round, since a
        // comparison that answered true twice would pass a one-way check.
        EXPECT_EQ(order(&c.a, &c.b), c.aFirst);
        EXPECT_EQ(order(&c.b, &c.a), c.bFirst);
    }
}

// Both proteins reach 70: A2 with 30 + 10 above its thresholds plus the threshold of 30, B1 with
// 40 + 30. The digits of the accessions would put B1 first (1 < 2), so A2 in front shows that the
// standard score, 100 against 70, decides before them.
TEST_F(HitListTest, EqualScoresAreOrderedByStandardScore) {
    auto file = fileWithQueries(3);
    HitListSummary summary(*file, qv_vornixresults::RESFLAG_MUDPIT_SCORE, 0);
    summary.add("A2", 1, 1, 60, "AAAA", 1, 4);
    summary.add("A2", 2, 1, 40, "CCCC", 5, 8);  // MudPIT 70, standard 100
    summary.add("B1", 3, 1, 70, "DDDD", 1, 4);  // MudPIT 70, standard 70
    summary.sortByScore();
    EXPECT_EQ(hitAccessions(summary), (std::vector<std::string>{"A2", "B1"}));
}

// --- Cut-off and hit limit ---

struct HitListCase {
    const char* name;
    std::vector<double> scores;  // one unrelated leader each, accessions L1, L2, ...
    // The cases use this in three ways: 0 means no cut-off, a value between 0 and 1 is a
    // probability turned into a score threshold, and 1 or more is itself the lowest score allowed.
    double minProbability;
    int maxHits;
    bool proteinSummaryMode;
    std::vector<int> hits;  // leader numbers that become hits
    // How many histogram slots hold a score. It equals the number of leaders in each case, because
    // leaders below the cut-off or beyond the hit limit still fill their slot.
    int histogramFilled;
};

// A score equal to the cut-off passes, as 30 does in the first case. Protein summary mode admits
// one leader below the cut-off, even past the limit: 50, 45, 40, 20 with a limit of 3 gives four
// hits. With 35 in fourth place the limit holds at three, because 35 is above the cut-off.
TEST_F(HitListTest, CutoffAndHitLimit) {
    const HitListCase cases[] = {
        // The cut-off at 0.05 is the average identity threshold, 30.
        {"at the cut-off", {50, 40, 30, 20}, 0.05, 50, false, {1, 2, 3}, 4},
        {"protein summary keeps the first below", {50, 40, 30, 20, 10}, 0.05, 50, true, {1, 2, 3, 4}, 5},
        {"limit", {50, 45, 40, 35, 31}, 0.05, 3, false, {1, 2, 3}, 5},
        {"protein summary: one more below the cut-off", {50, 45, 40, 20, 10}, 0.05, 3, true, {1, 2, 3, 4}, 5},
        {"protein summary: limit above the cut-off", {50, 45, 40, 35, 20}, 0.05, 3, true, {1, 2, 3}, 5},
        {"no cut-off", {50, 10, 1}, 0, 50, false, {1, 2, 3}, 3},
        {"score as cut-off", {50, 40, 20}, 35, 50, false, {1, 2}, 3},
        {"probability 1 is a score", {50, 1, 0.5}, 1, 50, false, {1, 2}, 3},
        {"no hits allowed", {50, 40}, 0, 0, false, {}, 2},
    };
    auto file = fileWithQueries(6);
    for (const HitListCase& c : cases) {
        SCOPED_TRACE(c.name);
        HitListSummary summary(*file, GROUP, c.minProbability, c.maxHits);
        // Has to run before sortByScore: it replaces hitsByScore with a newly constructed list
        // that sorts by criterion 1.
        if (c.proteinSummaryMode) summary.setProteinSummaryMode();
        for (std::size_t i = 0; i < c.scores.size(); ++i) {
            // Each leader gets a query and a sequence of its own. A shared match would let GROUP
            // turn one leader into a member of another and change the number of leaders.
            const int q = static_cast<int>(i) + 1;
            summary.add("L" + std::to_string(q), q, 1, c.scores[i], "SEQ" + std::to_string(q), 1, 5);
        }
        summary.sortByScore();
        std::vector<std::string> expected;
        for (int leader : c.hits) expected.push_back("L" + std::to_string(leader));
        EXPECT_EQ(hitAccessions(summary), expected);
        EXPECT_EQ(summary.hitCount, static_cast<int>(c.hits.size()));
        for (std::size_t i = 0; i < c.hits.size(); ++i)
            EXPECT_EQ(summary.getHit(static_cast<int>(i) + 1)->getHitNumber(), static_cast<int>(i) + 1);
        // Slots are numbered from 1 and an unfilled one reads -1. The test of `n` comes first, so
        // `scores` is not indexed past its end.
        for (int n = 1; n <= 50; ++n) {
            const double expectedSlot = n <= c.histogramFilled ? c.scores[n - 1] : -1;
            EXPECT_EQ(summary.getProteinScoreForHistogram(n), expectedSlot) << "slot " << n;
        }
        // Leaders that did not become hits left the list.
        EXPECT_EQ(summary.hitsByScore.size(), c.hits.size());
    }
}

// Building the list from no proteins has to leave the look-ups usable: they answer with null, -1
// or false.
TEST_F(HitListTest, EmptySummaryHasNoHits) {
    auto file = fileWithQueries(1);
    HitListSummary summary(*file, GROUP);
    summary.sortByScore();
    EXPECT_EQ(summary.getNumberOfHits(), 0);
    EXPECT_EQ(summary.getHit(1), nullptr);
    EXPECT_EQ(summary.getProteinScoreForHistogram(1), -1);
    EXPECT_FALSE(summary.isNA());
}

TEST_F(HitListTest, ProteinsAreFoundByAccessionBeforeAndAfterTheHitList) {
    // Many accessions, so that the index of the finished summary holds
    // collisions; one added after the hit list stands must be found too.
    auto file = fileWithQueries(40);
    HitListSummary summary(*file, 0, 0, 50);
    std::vector<std::string> accessions;
    for (int i = 0; i < 300; ++i) {
        // 7919 and 1000 have no common factor, so the 300 remainders all differ and each call adds
        // a new protein. They also come out of order: ACC0, ACC919, ACC838 and so on.
        accessions.push_back("ACC" + std::to_string(i * 7919 % 1000));
        summary.add(accessions.back(), 1 + i % 40, 1, 10 + i % 30, "PEPTIDE", i, i + 7);
    }
    // Kept to compare addresses later: a protein has to stay at the same place in memory both when
    // the hit list is built and when another protein is added.
    const qv_protein* before = summary.getProtein(accessions[17].c_str());
    ASSERT_NE(before, nullptr);
    summary.sortByScore();
    for (const std::string& accession : accessions) {
        const qv_protein* found = summary.getProtein(accession.c_str());
        ASSERT_NE(found, nullptr) << accession;
        EXPECT_EQ(found->getAccession(), accession);
    }
    EXPECT_EQ(summary.getProtein(accessions[17].c_str()), before);
    // Only the exact accession may match: the list tries the empty string, a bare prefix, a number
    // beyond the remainders 0 to 999, lower case and a trailing space.
    for (const char* absent : {"", "ACC", "ACC1000", "acc7", "ACC7 "})
        EXPECT_EQ(summary.getProtein(absent), nullptr) << absent;
    EXPECT_EQ(summary.getProtein(nullptr), nullptr);

    summary.add("LATE", 1, 1, 5, "PEPTIDE", 1, 7);
    ASSERT_NE(summary.getProtein("LATE"), nullptr);
    EXPECT_EQ(summary.getProtein("LATE")->getAccession(), "LATE");
    EXPECT_EQ(summary.getProtein(accessions[17].c_str()), before);
}

TEST_F(HitListTest, AccessionsThatCrowdTheIndexAreFoundThroughTheSet) {
    // 300 accessions whose hashes share their low ten bits all want the
    // first slot of the index (1,024 slots for 300 proteins): the index
    // gives up while they are added and the set answers, both while the
    // summary loads (a second match of an accession joins its protein) and
    // afterwards.
    auto file = fileWithQueries(10);
    HitListSummary summary(*file, 0, 0, 50);
    std::vector<std::string> crowded;
    // Tries X0, X1, X2 and so on until 300 names qualify. With an even hash about one in 1,024
    // does, so some 300,000 candidates are hashed.
    for (long i = 0; crowded.size() < 300; ++i) {
        const std::string accession = "X" + std::to_string(i);
        if ((quelto_varnhal::qv_keyset::seededHash(accession) & 1023) == 0) crowded.push_back(accession);
    }
    // Round 0 adds rank 1 and round 1 adds rank 2 of the same query, so each accession is added
    // twice with different matches. If the second look-up missed the protein, its record would not
    // join the first and the count of 2 below would fail.
    for (int round = 0; round < 2; ++round)
        for (std::size_t i = 0; i < crowded.size(); ++i)
            summary.add(crowded[i], 1 + static_cast<int>(i % 10), 1 + round, 20, "PEPTIDE", 1, 7);
    summary.sortByScore();
    for (const std::string& accession : crowded) {
        const qv_protein* found = summary.getProtein(accession.c_str());
        ASSERT_NE(found, nullptr) << accession;
        EXPECT_EQ(found->getAccession(), accession);
        EXPECT_EQ(found->getNumPeptides(), 2) << accession;
    }
    // The candidates are built from numbers of 0 and up, so this name cannot be among them. It
    // checks that a miss still gives null once the index has given up.
    EXPECT_EQ(summary.getProtein("X-1"), nullptr);
}

// --- Families ---

class FamilyHitListTest : public HitListTest {
protected:
    // L1 leads; T2 holds the same matches, S3 a subset of them; U4 is
    // unrelated and scores `unrelatedScore`.
    void addFamily(HitListSummary& summary, double unrelatedScore = 20) {
        // L1 and T2 tie at 50 + 40 + 35 = 125, and the smaller digit puts L1 first, which makes it
        // the leader. S3 has 50 + 35 = 85 and so comes before U4 with its default of 20.
        for (const char* accession : {"L1", "T2"}) {
            summary.add(accession, 1, 1, 50, "AAAA", 1, 4);
            summary.add(accession, 2, 1, 40, "CCCC", 5, 8);
            summary.add(accession, 3, 1, 35, "DDDD", 9, 12);
        }
        summary.add("S3", 1, 1, 50, "AAAA", 1, 4);
        summary.add("S3", 3, 1, 35, "DDDD", 9, 12);
        summary.add("U4", 4, 1, unrelatedScore, "EEEE", 1, 4);
    }
};

// Both member look-ups take a hit number and a member index that starts at 1. An index of 0, an
// index past the last member, a hit without members and a hit number that does not exist all give
// null. Members use up no hit number, so U4 is hit 2.
TEST_F(FamilyHitListTest, MembersFollowTheirLeader) {
    auto file = fileWithQueries(4);
    HitListSummary summary(*file, GROUP, 0, 50);
    addFamily(summary);
    summary.sortByScore();
    EXPECT_EQ(hitAccessions(summary), (std::vector<std::string>{"L1", "U4"}));
    EXPECT_EQ(summary.getNextSimilarProtein(1, 1), summary.getProtein("T2"));
    EXPECT_EQ(summary.getNextSimilarProtein(1, 2), nullptr);
    EXPECT_EQ(summary.getNextSubsetProtein(1, 1), summary.getProtein("S3"));
    EXPECT_EQ(summary.getNextSubsetProtein(1, 0), nullptr);
    EXPECT_EQ(summary.getNextSubsetProtein(2, 1), nullptr);
    EXPECT_EQ(summary.getNextSubsetProtein(3, 1), nullptr);
    EXPECT_EQ(summary.getHit(0), nullptr);
    EXPECT_EQ(summary.getHit(3), nullptr);
    EXPECT_EQ(summary.getProtein("T2")->getHitNumber(), 1);
    EXPECT_EQ(summary.getProtein("S3")->getHitNumber(), 1);
    EXPECT_EQ(summary.getProtein("S3")->getLeaderAccession(), "L1");
    EXPECT_EQ(summary.getProtein("U4")->getHitNumber(), 2);
    EXPECT_EQ(summary.getProtein("S3")->getFamilyStatus(), qv_protein::FAMILY_SUBSET);
}

// With LIST_ALL the members take places of their own in the list, so U4 moves from place 2 to
// place 4. Grouping still runs, and T2 is still found as a similar protein of hit 1.
TEST_F(FamilyHitListTest, ListingAllProteinsCountsMembers) {
    auto file = fileWithQueries(4);
    HitListSummary summary(*file, GROUP | LIST_ALL, 0, 50);
    addFamily(summary);
    summary.sortByScore();
    EXPECT_EQ(hitAccessions(summary), (std::vector<std::string>{"L1", "T2", "S3", "U4"}));
    EXPECT_EQ(summary.getNextSimilarProtein(1, 1), summary.getProtein("T2"));
}

// T2 and S3 stay in the list as leaders because no protein is compared with another. Ownership of
// matches is still settled, in list order, so T2 gets no bold mark for a match that L1 already
// shows.
TEST_F(FamilyHitListTest, WithoutGroupingEveryProteinLeads) {
    auto file = fileWithQueries(4);
    HitListSummary summary(*file, 0, 0, 50);
    addFamily(summary);
    summary.sortByScore();
    EXPECT_EQ(hitAccessions(summary), (std::vector<std::string>{"L1", "T2", "S3", "U4"}));
    EXPECT_EQ(summary.getNextSubsetProtein(1, 1), nullptr);
    EXPECT_EQ(summary.getNextSimilarProtein(1, 1), nullptr);
    // The match belongs to the first protein that shows it.
    EXPECT_TRUE(summary.getProtein("L1")->getPeptideIsBold(1));
    EXPECT_FALSE(summary.getProtein("T2")->getPeptideIsBold(1));
}

TEST_F(FamilyHitListTest, MembersOfADroppedLeaderLoseTheirFamily) {
    auto file = fileWithQueries(4);
    // Cut-off 200: no leader becomes a hit.
    for (unsigned flags : {GROUP, GROUP | LIST_ALL}) {
        // 200 is at least 1 and so is read as a score. L1 reaches only 125 and U4 only 20, so both
        // miss it.
        HitListSummary summary(*file, flags, 200, 50);
        addFamily(summary);
        summary.sortByScore();
        EXPECT_EQ(summary.getProtein("S3")->getFamilyStatus(), qv_protein::FAMILY_NONE);
        EXPECT_EQ(summary.getProtein("T2")->getFamilyStatus(), qv_protein::FAMILY_NONE);
        // Members that lost their leader are still listed under LIST_ALL, while the leaders L1 and
        // U4 are not. Without the flag nothing remains.
        const std::vector<std::string> expected =
            (flags & LIST_ALL) ? std::vector<std::string>{"T2", "S3"} : std::vector<std::string>{};
        EXPECT_EQ(hitAccessions(summary), expected);
    }
}

// The list is walked by score: L1 (100) becomes hit 1, M2 (90) hit 2, and only then comes S3 (50),
// which takes the count of 2 although its leader is hit 1. To find the leader of a member, use
// getLeaderAccession and not the hit number.
TEST_F(HitListTest, MemberHitNumberIsTheCountWhenTheWalkReachesIt) {
    auto file = fileWithQueries(5);
    HitListSummary summary(*file, GROUP, 0, 50);
    summary.add("L1", 1, 1, 50, "AAAA", 1, 4);
    summary.add("L1", 2, 1, 50, "CCCC", 5, 8);  // 100
    summary.add("M2", 3, 1, 90, "DDDD", 1, 4);  // 90, another leader
    summary.add("S3", 2, 1, 50, "CCCC", 5, 8);  // 50, subset of L1, after M2
    summary.sortByScore();
    EXPECT_EQ(hitAccessions(summary), (std::vector<std::string>{"L1", "M2"}));
    EXPECT_EQ(summary.getProtein("S3")->getLeaderAccession(), "L1");
    EXPECT_EQ(summary.getProtein("S3")->getHitNumber(), 2);
}

// --- Bold and check-box marks ---

TEST_F(HitListTest, FirstHitOwnsASharedMatch) {
    auto file = fileWithQueries(3);
    HitListSummary summary(*file, 0, 0, 50);
    summary.add("P1", 1, 1, 60, "AAAA", 1, 4);
    summary.add("P1", 2, 1, 50, "CCCC", 5, 8);  // 110
    summary.add("P2", 1, 1, 60, "AAAA", 1, 4);
    summary.add("P2", 3, 1, 40, "DDDD", 5, 8);  // 100
    summary.add("P3", 2, 2, 30, "EEEE", 5, 8);  // rank 2 of query 2, whose rank 1 P1 owns
    summary.sortByScore();
    qv_protein* p1 = summary.getProtein("P1");
    qv_protein* p2 = summary.getProtein("P2");
    qv_protein* p3 = summary.getProtein("P3");
    for (int i = 1; i <= 2; ++i) {
        EXPECT_TRUE(p1->getPeptideIsBold(i));
        EXPECT_TRUE(p1->getPeptideShowCheckbox(i));
    }
    // The checks that follow address records by position, so the test stops here if the record of
    // query 1 is not the first one.
    ASSERT_EQ(p2->getPeptideQuery(1), 1);
    EXPECT_FALSE(p2->getPeptideIsBold(1));
    EXPECT_FALSE(p2->getPeptideShowCheckbox(1));
    EXPECT_TRUE(p2->getPeptideIsBold(2));
    EXPECT_FALSE(p3->getPeptideIsBold(1));
    EXPECT_FALSE(p3->getPeptideShowCheckbox(1));
    EXPECT_EQ(summary.match(1, 1)->getBoldHitNumber(), 1);
    EXPECT_EQ(summary.match(3, 1)->getBoldHitNumber(), 2);
    EXPECT_EQ(summary.match(2, 2)->getBoldHitNumber(), 3);
    // Every hit is listed in the matches it holds.
    EXPECT_EQ(summary.match(1, 1)->getNumProteins(), 2);
    // Proteins of a match are numbered from 1 in hit order, so P2 is the second one for the match
    // it shares with P1.
    EXPECT_EQ(summary.match(1, 1)->getProtein(2), p2);
    EXPECT_TRUE(p1->anyBoldRedPeptides(summary));
    EXPECT_FALSE(p3->anyBoldRedPeptides(summary));
}

struct BoldRedCase {
    const char* name;
    // Query and rank of the second match of P2. Its first match always belongs to P1, so this one
    // alone decides whether P2 stays.
    int secondQuery;
    int secondRank;
    bool secondIsHit;
};

// A leader stays only if it is the first to show a rank 1 match of a query that no earlier hit has
// taken. In the last case P2 has query 4 at rank 1, but P1 took that query with its rank 2 match.
// P5 has a query to itself and shows that the walk goes on after a dropped leader.
TEST_F(HitListTest, NeedBoldRedDropsLeadersWithoutOwnRankOneMatch) {
    // P1 owns query 1 rank 1 and query 4 rank 2. P2 holds query 1 rank 1
    // and one more match.
    const BoldRedCase cases[] = {
        {"own rank 1 match", 3, 1, true},
        {"only a rank 2 match of its own", 3, 2, false},
        {"query assigned at another rank", 4, 1, false},
    };
    auto file = fileWithQueries(5);
    for (const BoldRedCase& c : cases) {
        SCOPED_TRACE(c.name);
        HitListSummary summary(*file, NEED_BOLD_RED, 0, 50);
        summary.add("P1", 1, 1, 60, "AAAA", 1, 4);
        summary.add("P1", 4, 2, 50, "CCCC", 5, 8);
        summary.add("P2", 1, 1, 60, "AAAA", 1, 4);
        summary.add("P2", c.secondQuery, c.secondRank, 40, "DDDD", 9, 12);
        summary.add("P5", 5, 1, 10, "EEEE", 1, 4);
        summary.sortByScore();
        const std::vector<std::string> expected =
            c.secondIsHit ? std::vector<std::string>{"P1", "P2", "P5"} : std::vector<std::string>{"P1", "P5"};
        // P2 scores 60 + 40 = 100 and P5 scores 10. Unlike a leader below the cut-off, one dropped
        // by this flag leaves no score in the histogram, so P5 moves up to slot 2 and slot 3 stays
        // at -1.
        EXPECT_EQ(hitAccessions(summary), expected);
        // A dropped leader's histogram slot goes to the next leader.
        EXPECT_EQ(summary.getProteinScoreForHistogram(2), c.secondIsHit ? 100 : 10);
        EXPECT_EQ(summary.getProteinScoreForHistogram(3), c.secondIsHit ? 10 : -1);
    }
}

// A length equal to the minimum is enough: AAAAA has 5 residues and keeps P1. One long record is
// enough too, so P3 stays through EEEEEEE, while P2 with only CCCC goes even though it also totals
// 50.
TEST_F(HitListTest, MinimumPeptideLengthDropsLeadersWithOnlyShortRecords) {
    auto file = fileWithQueries(4);
    HitListSummary summary(*file, GROUP, 0, 50);
    summary.minPepLenInPepSummary = 5;
    summary.add("P1", 1, 1, 60, "AAAAA", 1, 5);
    summary.add("P2", 2, 1, 50, "CCCC", 1, 4);
    summary.add("P3", 3, 1, 40, "DDDD", 1, 4);
    summary.add("P3", 4, 1, 10, "EEEEEEE", 11, 17);
    summary.sortByScore();
    EXPECT_EQ(hitAccessions(summary), (std::vector<std::string>{"P1", "P3"}));
}

// --- Early end of the grouping ---

struct EarlyEndCase {
    int maxHits;
    int subsetOf;  // the leader whose subset Z is
    // Family status of Z after sortByScore. LEADER means that Z was not compared with the leader
    // that contains it, NONE that it was grouped but its leader did not become a hit.
    int zStatus;
};

// Grouping stops after 50 leaders or after the hit limit, whichever is larger: after 60 for a
// limit of 60, but after 50 for a limit of 10. A subset of L52 therefore stays a leader under the
// limit of 10, and a subset of L65 does so under the limit of 60.
TEST_F(HitListTest, GroupingEndsAfterFiftyLeadersWhenNoMoreHitsCanFollow) {
    const EarlyEndCase cases[] = {
        {60, 55, qv_protein::FAMILY_SUBSET},  // leader 55 is grouped and is a hit
        {60, 65, qv_protein::FAMILY_LEADER},  // grouping ended after leader 60
        {10, 45, qv_protein::FAMILY_NONE},    // grouped up to leader 50; leader 45 is no hit
        {10, 52, qv_protein::FAMILY_LEADER},
    };
    const int leaders = 70;
    // Queries 1 to 70 carry the main matches of the leaders, and 70 + k carries the match that Lk
    // shares with Z, at most query 135 here. The two ranges must not overlap, or Z would share a
    // match with a second leader.
    auto file = fileWithQueries(2 * leaders + 1);
    for (const EarlyEndCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "max " << c.maxHits << ", subset of L" << c.subsetOf);
        HitListSummary summary(*file, GROUP, 0, c.maxHits);
        for (int i = 1; i <= leaders; ++i)
            summary.add("L" + std::to_string(i), i, 1, 1000 - i, "SEQ" + std::to_string(i), 1, 5);
        const int q = leaders + c.subsetOf;
        // The extra 0.5 keeps the leaders in order, since their scores are 1 apart: L45 rises from
        // 955 to 955.5 and stays below L44 at 956. Z has only this match, which makes it a true
        // subset, and its total of 0.5 puts it last.
        summary.add("L" + std::to_string(c.subsetOf), q, 1, 0.5, "EXTRA", 1, 5);
        summary.add("Z", q, 1, 0.5, "EXTRA", 1, 5);
        summary.sortByScore();
        EXPECT_EQ(summary.getNumberOfHits(), c.maxHits);
        EXPECT_EQ(summary.getProtein("Z")->getFamilyStatus(), c.zStatus);
        // Every leader after the limit kept status 1.
        EXPECT_EQ(summary.getProtein("L70")->getFamilyStatus(), qv_protein::FAMILY_LEADER);
    }
}

// --- Adding proteins and looking them up ---

TEST_F(HitListTest, AddingTheSameAccessionAddsARecord) {
    auto file = fileWithQueries(2);
    HitListSummary summary(*file);
    summary.add("P1", 1, 1, 50, "AAAA", 1, 4);
    qv_protein* first = summary.getProtein("P1");
    summary.add("P1", 2, 1, 40, "CCCC", 5, 8);
    EXPECT_EQ(summary.getProtein("P1"), first);
    EXPECT_EQ(summary.proteinsByAccession.size(), 1u);
    // No hit list is built in this test, so the records are sorted by hand before they are counted
    // or read by position.
    first->sortPeptides(summary);
    EXPECT_EQ(first->getNumPeptides(), 2);
    EXPECT_EQ(summary.getProtein("P2"), nullptr);
    EXPECT_EQ(summary.getProtein(nullptr), nullptr);

    // Components are kept apart from the proteins of the summary: adding the same accession twice
    // gives the same component, and getProtein does not find it.
    const qv_protein* component = summary.addComponentProtein("gi|5", 0, 1, 4, 1, 1, 1, 50, 50, 'K', 'A', nullptr);
    EXPECT_EQ(summary.addComponentProtein("gi|5", 0, 5, 8, 1, 2, 1, 40, 40, 'K', 'A', nullptr), component);
    EXPECT_EQ(summary.getComponentProtein("gi|5"), component);
    EXPECT_EQ(summary.getProtein("gi|5"), nullptr);
    summary.addProtein("CLUSTER", 0, 1, 4, 1, 1, 1, 50, 50, 'K', 'A', component);
    qv_protein* cluster = summary.getProtein("CLUSTER");
    cluster->sortPeptides(summary);
    // The component passed with a record is stored in the cluster protein under a number that
    // starts at 1, and getComponent turns that number back into the pointer.
    EXPECT_EQ(cluster->getPeptideComponentID(1), 1);
    EXPECT_EQ(cluster->getComponent(1), component);
}

// Many accessions, each added in two rounds out of order; one protein put
// into the set directly, as the protein summary does, still takes the
// records of its accession.
TEST_F(HitListTest, ManyAccessionsEachGatherTheirOwnRecords) {
    auto file = fileWithQueries(2);
    HitListSummary summary(*file);
    // This entry did not come through addProtein. Records added for A7 later must still find it,
    // or the size check below would see a second A7 or the count of two records would fail.
    summary.proteinsByAccession.insert(qv_protein(0.0, "A7", true, 0));
    const int n = 500;
    // 7 and 500 have no common factor, so each round visits every accession exactly once, in the
    // order A0, A7, A14 and so on; i = 72 wraps round to A4.
    auto accessionOf = [](int i) { return "A" + std::to_string(i * 7 % n); };
    for (int q = 1; q <= 2; ++q)
        for (int i = 0; i < n; ++i) summary.addProtein(accessionOf(i), 0, i, i + q, 1, q, 1, 10, 10, 'K', 'A', nullptr);
    summary.addComponentProtein("A1", 0, 1, 4, 1, 1, 1, 50, 50, 'K', 'A', nullptr);

    EXPECT_EQ(summary.proteinsByAccession.size(), static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const std::string accession = "A" + std::to_string(i);
        qv_protein* protein = summary.getProtein(accession.c_str());
        ASSERT_NE(protein, nullptr) << accession;
        EXPECT_EQ(protein->getAccession(), accession);
        protein->sortPeptides(summary);
        ASSERT_EQ(protein->getNumPeptides(), 2) << accession;
        // Each record was added with end = start + query, so the difference tells which query it
        // came from. A record whose positions and query were mixed up fails here.
        EXPECT_EQ(protein->getPeptideEnd(1) - protein->getPeptideStart(1), protein->getPeptideQuery(1));
    }
    // The component A1 has the same accession as a protein. It must neither attach itself to that
    // protein nor be returned in its place.
    EXPECT_EQ(summary.getProtein("A1")->getNumComponents(), 0);
    EXPECT_NE(summary.getComponentProtein("A1"), summary.getProtein("A1"));
    EXPECT_EQ(summary.getProtein("A500"), nullptr);
}

struct DescriptionCase {
    const char* accession;
    std::string description;
    // 0 when the file has no entry for the accession; the description is then empty.
    double mass;
};

TEST_F(HitListTest, DescriptionsAndMassesFromTheFile) {
    auto file = fileWithQueries(
        1, {{"PROTEINS", {"\"P1\"=12345.6,\"Kinase, putative\"", "\"P2\"=999", "\"P4\"=77.5,"}},
            {"SUMMARY",
             {"num_hits=3", "h1=Q1,80.1,0.5,1111.5", "h1_text=first", "h2=XQ5,70,0.5,2222.5", "h2_text=second",
              "h3=Q5,60.2,0.5,3333.5", "h3_text=third hit", "h4=Q9,1,1,4444.5", "h4_text=beyond num_hits"}}});
    // P1 keeps the comma inside its quotes. P2 has no description field, so its whole value, 999,
    // is returned as the text, whereas the trailing comma of P4 gives an empty one. Q9 stands in
    // h4, beyond num_hits=3, and counts as absent.
    const DescriptionCase cases[] = {
        {"P1", "Kinase, putative", 12345.6},
        {"P2", "999", 999},
        {"P4", "", 77.5},
        {"Q5", "second", 2222.5},  // "XQ5," of hit 2 holds "Q5," too
        {"Q1", "first", 1111.5},
        {"Q9", "", 0},
        {"NONE", "", 0},
    };
    // No protein is added, so the answers come from the results file alone.
    HitListSummary summary(*file);
    for (const DescriptionCase& c : cases) {
        SCOPED_TRACE(c.accession);
        EXPECT_EQ(summary.getProteinDescription(c.accession), c.description);
        EXPECT_DOUBLE_EQ(summary.getProteinMass(c.accession), c.mass);
    }
}

TEST_F(HitListTest, UnigeneClusterDescriptionComesBeforeTheFile) {
    tree().write("data/unigene.dat",
                 "ID          Hs.2\nTITLE       N-acetyltransferase 2\nGENE        NAT2\n"
                 "SEQUENCE    ACC=D90042.1; NID=g12345\n//\n");
    auto file = fileWithQueries(1, {{"PROTEINS", {"\"Hs.2\"=100,\"from the file\"", "\"P1\"=200,\"file only\""}}});
    HitListSummary summary(*file, 0, 0.05, 50, tree().path("data/unigene.dat").c_str());
    EXPECT_EQ(summary.getProteinDescription("Hs.2"), "NAT2 N-acetyltransferase 2");
    EXPECT_EQ(summary.getProteinDescription("P1"), "file only");
    EXPECT_DOUBLE_EQ(summary.getProteinMass("Hs.2"), 100);
}

TEST_F(HitListTest, MixtureDescriptionNamesItsComponents) {
    auto file = fileWithQueries(2);
    HitListSummary summary(*file);
    summary.add("A", 1, 1, 50, "AAAA", 1, 4);
    summary.add("B", 2, 1, 40, "CCCC", 5, 8);
    const qv_protein* a = summary.getProtein("A");
    const qv_protein* b = summary.getProtein("B");
    // The components must exist first, as each record carries a pointer to one. B goes with the
    // first record and A with the second, and the description names them in that order, not by
    // accession.
    summary.addProtein("Mixture 1", 0, 1, 4, 1, 1, 1, 50, 50, '-', '-', b);
    summary.addProtein("Mixture 1", 0, 5, 8, 1, 2, 1, 40, 40, '-', '-', a);
    summary.getProtein("Mixture 1")->setIsPMFMixture();
    EXPECT_EQ(summary.getProteinDescription("Mixture 1"), "Mixture from proteins:\"B\",\"A\"");
}

// A single hit with a frame from 1 to 6 is enough, as P1 has frame 0 throughout. The values 0 and
// 7 test both sides of that range.
TEST_F(HitListTest, NucleicAcidWhenAHitHasAFrame) {
    auto file = fileWithQueries(2);
    for (int frame : {0, 1, 6, 7}) {
        HitListSummary summary(*file, 0, 0, 50);
        summary.add("P1", 1, 1, 50, "AAAA", 1, 4);
        summary.add("P2", 2, 1, 40, "CCCC", 5, 8, "0", frame);
        summary.sortByScore();
        EXPECT_EQ(summary.isNA(), frame >= 1 && frame <= 6) << frame;
    }
}

// --- Large summaries ---

// Tens of thousands of matches of one peptide in one protein (as in a large
// MudPIT run) and thousands of proteins: the classification of records and
// the hit list must not grow with the square of the records.
TEST_F(HitListTest, LargeSummaryIsBuiltQuickly) {
    const int queries = 30000;
    const int proteins = 1000;
    auto file = fileWithQueries(queries);
    // The XML export's setting: every leader above the cut-off may be a hit,
    // so every leader is grouped.
    HitListSummary summary(*file, GROUP | LIST_ALL, 0.05, 999999);
    // The clock starts after the results file has been made, so the time covers adding the
    // proteins and building the list.
    const auto begin = std::chrono::steady_clock::now();
    // Scores run from 31 to 80, all above the threshold of 30. The records share one sequence at
    // one position, so comparing each with every other would take about 450 million comparisons.
    for (int q = 1; q <= queries; ++q) summary.add("BIG", q, 1, 31 + q % 50, "SAMEPEPTIDE", 10, 20);
    for (int p = 1; p <= proteins; ++p)
        for (int k = 0; k < 5; ++k) {
            // No two proteins get the same query: 7 times a difference in p equals 131 times a
            // difference in k only if the latter is a multiple of 7, and k stays below 5. With
            // rank 2 they also share nothing with BIG, so all of them remain leaders.
            const int q = 1 + (p * 7 + k * 131) % queries;
            summary.add("P" + std::to_string(p), q, 2, 31 + q % 50, "S" + std::to_string(q), 10, 20);
        }
    summary.sortByScore();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const qv_protein* big = summary.getProtein("BIG");
    EXPECT_EQ(big->getNumPeptides(), queries);
    // Every record repeats the peptide of another query (types 6 and 14),
    // which is kept and shown.
    EXPECT_EQ(big->getNumDisplayPeptides(), queries);
    // Repeats of one peptide count once, with their best score: 31 + 49 = 80, not the sum over
    // 30,000 records.
    EXPECT_EQ(big->getNonMudpitScore(), 80);
    EXPECT_EQ(summary.getNumberOfHits(), proteins + 1);
    for (int i = 1; i <= summary.getNumberOfHits(); ++i) ASSERT_NE(summary.getHit(i), nullptr);
    RecordProperty("seconds", std::to_string(seconds));
    std::printf("large summary: %.3f s\n", seconds);
    // A wall-clock limit, so the result depends on the machine and its load; the measured time is
    // recorded and printed before the check.
    EXPECT_LT(seconds, 60.0);
}

}  // namespace
