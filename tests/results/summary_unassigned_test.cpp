// The list of unassigned matches: which queries it takes, its three orders,
// and the errors of using it before it exists or out of its range.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "qv_unassignedSortBy.h"
#include "search_file_fixture.h"
#include "test_summary.h"

namespace {

using quelto_varnhal::qv_peptide;
using quelto_varnhal::qv_vornixresults;
using qvtest::makeMatch;
using qvtest::ResultsSection;
using qvtest::TestSummary;

class SummaryUnassignedTest : public qvtest::SummaryFileTest {
protected:
    // Five queries:
    //   q1: rank 1 (50) free, rank 2 (30) free                -> unassigned
    //   q2: rank 1 (40) assigned to hit 1                     -> skipped
    //   q3: rank 1 (60) free, rank 2 (60) assigned            -> skipped
    //   q4: rank 1 (20) free, rank 2 (10) assigned            -> unassigned
    //   q5: rank 1 (20) free, no other rank                   -> unassigned
    // Intensities: q1 from its summary line, q4 from its peak lists (the
    // summary line is 0), q5 from its summary line.
    std::unique_ptr<quelto_varnhal::qv_vornixresfile> openSearch(const char* version = "2.1.0") {
        return openWithQueries(5, {{"HEADER", {std::string("version=") + version, "queries=5"}},
                                   {"SUMMARY", {"qintensity1=100", "qintensity4=0", "qintensity5=500"}},
                                   {"QUERY4", {"num_vals=2", "Ions1=100.0:10,200.0:30"}}});
    }

    static void fill(TestSummary& summary) {
        summary.store(makeMatch(1, 1, 50));
        summary.store(makeMatch(1, 2, 30));
        summary.store(makeMatch(2, 1, 40))->setBoldHitNumber(1);
        summary.store(makeMatch(3, 1, 60));
        summary.store(makeMatch(3, 2, 60))->setBoldHitNumber(2);
        summary.store(makeMatch(4, 1, 20));
        summary.store(makeMatch(4, 2, 10))->setBoldHitNumber(1);
        summary.store(makeMatch(5, 1, 20));
    }

    static std::vector<int> listedQueries(const TestSummary& summary) {
        std::vector<int> queries;
        for (int n = 1; n <= summary.getNumberOfUnassigned(); ++n)
            queries.push_back(summary.getUnassigned(n).getQuery());
        return queries;
    }
};

TEST_F(SummaryUnassignedTest, ListTakesFreeQueriesInTheChosenOrder) {
    const struct {
        qv_vornixresults::sortBy order;
        std::vector<int> queries;
    } cases[] = {
        {qv_vornixresults::SORT_BY_QUERY, {1, 4, 5}},
        // Equal scores keep the query order.
        {qv_vornixresults::SORT_BY_SCORE, {1, 4, 5}},
        {qv_vornixresults::SORT_BY_INTENSITY, {5, 1, 4}},
        // Any other value orders by query.
        {static_cast<qv_vornixresults::sortBy>(9), {1, 4, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        auto file = openSearch();
        TestSummary summary(*file);
        fill(summary);
        summary.createUnassignedList(c.order);
        EXPECT_EQ(listedQueries(summary), c.queries);
        for (int n = 1; n <= summary.getNumberOfUnassigned(); ++n)
            EXPECT_TRUE(summary.getUnassignedShowCheckbox(n)) << n;
        EXPECT_TRUE(file->isValid()) << file->getLastErrorString();
    }
}

TEST_F(SummaryUnassignedTest, ScoreOrderIsDescending) {
    auto file = openSearch();
    TestSummary summary(*file);
    summary.store(makeMatch(1, 1, 10));
    summary.store(makeMatch(2, 1, 70));
    summary.store(makeMatch(3, 1, 10));
    summary.store(makeMatch(4, 1, 35));
    summary.createUnassignedList(qv_vornixresults::SORT_BY_SCORE);
    EXPECT_EQ(listedQueries(summary), (std::vector<int>{2, 4, 1, 3}));
    EXPECT_EQ(summary.getUnassigned(1).getIonsScore(), 70.0);
}

TEST_F(SummaryUnassignedTest, IntensityOrderWritesTheIntensityIntoTheMatches) {
    auto file = openSearch();
    TestSummary summary(*file);
    fill(summary);
    summary.createUnassignedList(qv_vornixresults::SORT_BY_INTENSITY);
    EXPECT_EQ(summary.getUnassigned(1).getObservedIntensity(), 500.0);
    EXPECT_EQ(summary.getUnassigned(2).getObservedIntensity(), 100.0);
    EXPECT_EQ(summary.getUnassigned(3).getObservedIntensity(), 40.0);  // 10 + 30 from the peaks
    // Skipped queries get their intensity too; it is written before the test.
    qv_peptide* q2 = nullptr;
    ASSERT_TRUE(summary.getPeptide(2, 1, q2));
    EXPECT_EQ(q2->getObservedIntensity(), 0.0);  // no line and no peaks
}

TEST_F(SummaryUnassignedTest, RecreatingReplacesTheList) {
    auto file = openSearch();
    TestSummary summary(*file);
    fill(summary);
    summary.createUnassignedList(qv_vornixresults::SORT_BY_INTENSITY);
    summary.createUnassignedList(qv_vornixresults::SORT_BY_QUERY);
    EXPECT_EQ(listedQueries(summary), (std::vector<int>{1, 4, 5}));
}

TEST_F(SummaryUnassignedTest, BoldUnlessAnotherRankOfTheQueryIsAssigned) {
    auto file = openSearch();
    TestSummary summary(*file);
    fill(summary);
    summary.createUnassignedList(qv_vornixresults::SORT_BY_QUERY);
    EXPECT_TRUE(summary.getUnassignedIsBold(1));   // q1
    EXPECT_FALSE(summary.getUnassignedIsBold(2));  // q4: rank 2 assigned
    EXPECT_TRUE(summary.getUnassignedIsBold(3));   // q5
    // The last rank is not looked at, so with two ranks rank 2 does not count.
    summary.maxRank = 2;
    EXPECT_TRUE(summary.getUnassignedIsBold(2));
    summary.maxRank = 1;
    EXPECT_TRUE(summary.getUnassignedIsBold(2));
}

TEST_F(SummaryUnassignedTest, ListIsEmptyForAnUnsupportedVersion) {
    auto file = openSearch("1.01");
    TestSummary summary(*file);
    fill(summary);
    summary.createUnassignedList(qv_vornixresults::SORT_BY_QUERY);
    const int errors = file->getNumberOfErrors();
    EXPECT_EQ(summary.getNumberOfUnassigned(), 0);
    EXPECT_EQ(file->getNumberOfErrors(), errors);  // the list exists: no error 20
    EXPECT_EQ(file->getLastError(), 25);
}

TEST_F(SummaryUnassignedTest, UseBeforeCreationRecordsError20) {
    const struct {
        const char* operation;
        void (*call)(const TestSummary&);
    } cases[] = {
        {"count", [](const TestSummary& s) { EXPECT_EQ(s.getNumberOfUnassigned(), 0); }},
        {"match", [](const TestSummary& s) { EXPECT_EQ(s.getUnassigned(1).getQuery(), 0); }},
        {"bold", [](const TestSummary& s) { EXPECT_TRUE(s.getUnassignedIsBold(1)); }},
        {"checkbox", [](const TestSummary& s) { EXPECT_FALSE(s.getUnassignedShowCheckbox(1)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        auto file = openSearch();
        TestSummary summary(*file);
        fill(summary);
        c.call(summary);
        EXPECT_EQ(file->getLastError(), 20);
        EXPECT_EQ(file->getLastErrorString(),
                  "Call getNumberOfUnassigned or getUnassigned before createUnassignedList");
        EXPECT_FALSE(file->isValid());
    }
}

TEST_F(SummaryUnassignedTest, PositionOutsideTheListRecordsError21) {
    for (int n : {0, -1, 4}) {
        SCOPED_TRACE(n);
        auto file = openSearch();
        TestSummary summary(*file);
        fill(summary);
        summary.createUnassignedList(qv_vornixresults::SORT_BY_QUERY);
        ASSERT_TRUE(file->isValid());
        EXPECT_EQ(summary.getUnassigned(n).getQuery(), 0);
        EXPECT_EQ(file->getLastError(), 21);
        EXPECT_EQ(file->getLastErrorString(),
                  "Trying to get unassigned peptide " + std::to_string(n) + " - should be in the range 1..3");
        EXPECT_TRUE(summary.getUnassignedIsBold(n));
        EXPECT_FALSE(summary.getUnassignedShowCheckbox(n));
        EXPECT_EQ(summary.getNumberOfUnassigned(), 3);
    }
}

TEST_F(SummaryUnassignedTest, OrderTreatsNumbersThatAreNotFiniteAsZero) {
    // A strict weak order even with NaN: NaN sorts like 0.
    const qv_peptide nan = makeMatch(1, 1, NAN);
    const qv_peptide zero = makeMatch(2, 1, 0.0);
    const qv_peptide five = makeMatch(3, 1, 5.0);
    const quelto_varnhal::qv_unassignedSortBy byScore(qv_vornixresults::SORT_BY_SCORE);
    EXPECT_TRUE(byScore(&five, &nan));
    EXPECT_FALSE(byScore(&nan, &five));
    EXPECT_FALSE(byScore(&nan, &zero));
    EXPECT_FALSE(byScore(&zero, &nan));
}

}  // namespace

namespace {

class SummaryAfterHitListTest : public qvtest::SummaryFileTest {};

// The hit list assigns each match to the first hit that claims it; the
// queries that no hit took are the unassigned ones, and the first leaders'
// scores fill the histogram.
TEST_F(SummaryAfterHitListTest, UnclaimedQueriesAndHistogram) {
    auto file = openWithQueries(4, {{"HEADER", {"version=2.1.0", "queries=4", "sequences_after_tax=100000"}},
                                    {"SUMMARY", {"qmatch1=1000", "qmatch2=1000", "qmatch3=1000", "qmatch4=1000"}}});
    TestSummary summary(*file, 0, 0.0, 50);
    const struct {
        const char* accession;
        int q;
        double score;
        const char* sequence;
    } matches[] = {
        {"P1", 1, 60, "PEPTIDEA"},
        {"P2", 2, 50, "PEPTIDEB"},
        {"P3", 3, 40, "PEPTIDEC"},
        {nullptr, 4, 20, "PEPTIDED"},
    };
    for (const auto& m : matches) {
        summary.store(makeMatch(m.q, 1, m.score, "00000000", m.sequence));
        if (m.accession) summary.addProtein(m.accession, 0, 10, 17, 1, m.q, 1, m.score, m.score, 'K', 'A', nullptr);
    }
    summary.sortByScore();

    ASSERT_EQ(summary.getNumberOfHits(), 3);
    EXPECT_EQ(summary.getProteinScoreForHistogram(1), 60.0);
    EXPECT_EQ(summary.getProteinScoreForHistogram(2), 50.0);
    EXPECT_EQ(summary.getProteinScoreForHistogram(3), 40.0);
    EXPECT_EQ(summary.getProteinScoreForHistogram(4), -1.0);

    summary.createUnassignedList(qv_vornixresults::SORT_BY_QUERY);
    ASSERT_EQ(summary.getNumberOfUnassigned(), 1);
    EXPECT_EQ(summary.getUnassigned(1).getQuery(), 4);
    EXPECT_TRUE(summary.getUnassignedIsBold(1));
    EXPECT_TRUE(file->isValid()) << file->getLastErrorString();
}

}  // namespace
