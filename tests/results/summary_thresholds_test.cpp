// Significance thresholds and expectation values of the summary base against
// hand-computed figures.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "search_file_fixture.h"
#include "test_summary.h"

namespace {

using qvtest::ResultsSection;
using qvtest::TestSummary;

class SummaryThresholdsTest : public qvtest::SummaryFileTest {
protected:
    // A search of `queries` queries with the given summary lines and number
    // of sequences after taxonomy (none when empty).
    std::unique_ptr<quelto_varnhal::qv_vornixresfile> search(int queries, std::vector<std::string> summary,
                                                             const std::string& seqsAfterTax,
                                                             std::vector<ResultsSection> extra = {}) {
        std::vector<std::string> header = {"version=2.1.0", "queries=" + std::to_string(queries)};
        if (!seqsAfterTax.empty()) header.push_back("sequences_after_tax=" + seqsAfterTax);
        std::vector<ResultsSection> sections = {{"HEADER", header}, {"SUMMARY", summary}};
        sections.insert(sections.end(), extra.begin(), extra.end());
        return openWithQueries(queries, sections);
    }
};

TEST_F(SummaryThresholdsTest, IdentityThresholdsOfSingleQueries) {
    // Query 5 has no qmatch line; query 6 a value that is no finite number.
    auto file = search(6, {"qmatch1=1000", "qmatch2=500", "qmatch3=1", "qmatch4=0", "qmatch6=inf"}, "100000");
    TestSummary summary(*file);
    const struct {
        int q;
        double oneInX;
        int threshold;
    } cases[] = {
        {1, 20, 30}, {2, 20, 26}, {2, 5, 23},  {2, 10, 23}, {2, 0, 23},  {2, -3, 23}, {1, 200, 40},
        {3, 20, 0},  {4, 20, -1}, {5, 20, -1}, {6, 20, -1}, {0, 20, -1}, {7, 20, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "q" << c.q << " 1 in " << c.oneInX);
        EXPECT_EQ(summary.getPeptideIdentityThreshold(c.q, c.oneInX), c.threshold);
    }
    EXPECT_TRUE(file->isValid());
}

TEST_F(SummaryThresholdsTest, AverageAndMaximumSkipQueriesWithoutQmatch) {
    const struct {
        const char* name;
        int queries;
        std::vector<std::string> summary;
        double oneInX;
        int average;
        int maximum;
    } cases[] = {
        // Mean of 1000, 500 and 1 is 500.33: 10 log10(500.33) = 26.99, truncated.
        {"mixed", 5, {"qmatch1=1000", "qmatch2=500", "qmatch3=1", "qmatch4=0"}, 20, 26, 30},
        {"mixed at 40", 5, {"qmatch1=1000", "qmatch2=500", "qmatch3=1", "qmatch4=0"}, 40, 30, 33},
        {"mixed below 10", 5, {"qmatch1=1000", "qmatch2=500", "qmatch3=1", "qmatch4=0"}, 2, 23, 26},
        {"one query", 1, {"qmatch1=500"}, 20, 26, 26},
        {"no qmatch", 3, {"qmatch1=0"}, 20, -1, -1},
        {"no queries", 0, {"qmatch1=1000"}, 20, -1, -1},
        // Values beyond the query count are not read.
        {"beyond the count", 1, {"qmatch1=0", "qmatch2=1000"}, 20, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = search(c.queries, c.summary, "100000");
        TestSummary summary(*file);
        EXPECT_EQ(summary.getAvePeptideIdentityThreshold(c.oneInX), c.average);
        EXPECT_EQ(summary.getMaxPeptideIdentityThreshold(c.oneInX), c.maximum);
        EXPECT_EQ(summary.getProteinScoreCutoff(c.oneInX), c.average);
    }
}

TEST_F(SummaryThresholdsTest, ProteinThresholdAndExpectationValues) {
    const struct {
        const char* seqsAfterTax;
        double oneInX;
        int threshold;
        double score;
        double expectation;
        double randomMatch;
    } cases[] = {
        {"100000", 20, 63, 60, 0.1, 10.0},
        {"100000", 20, 63, 0, 0.0, 1e-5},
        {"100000", 20, 63, -10, 0.0, 1e-6},
        {"5000", 20, 50, 30, 5.0, 0.2},
        {"100", 1, 30, 20, 1.0, 1.0},
        {"100", 10, 30, 20, 1.0, 1.0},
        // No usable sequence count: the threshold's logarithm is not finite,
        // which saturates to the lowest int in every such case.
        {"0", 20, INT_MIN, 60, 0.0, HUGE_VAL},
        {"", 20, INT_MIN, 60, 0.0, -1e6},
        {"-5", 20, INT_MIN, 20, 0.0, -20.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "S=" << c.seqsAfterTax << " x=" << c.oneInX << " score=" << c.score);
        auto file = search(1, {}, c.seqsAfterTax);
        TestSummary summary(*file);
        EXPECT_EQ(summary.getProteinThreshold(c.oneInX), c.threshold);
        EXPECT_NEAR(summary.getProteinExpectationValue(c.score), c.expectation, 1e-12);
        if (std::isinf(c.randomMatch))
            EXPECT_TRUE(std::isinf(summary.getProbOfProteinBeingRandomMatch(c.score)));
        else
            EXPECT_NEAR(summary.getProbOfProteinBeingRandomMatch(c.score), c.randomMatch,
                        1e-9 * std::fabs(c.randomMatch));
    }
}

TEST_F(SummaryThresholdsTest, PeptideExpectationValues) {
    auto file = search(3, {"qmatch1=500", "qmatch2=0"}, "100000");
    TestSummary summary(*file);
    const struct {
        int q;
        double score;
        double expectation;
        double randomMatch;
    } cases[] = {
        {1, 30, 0.025, 40.0}, {1, 0, 25.0, 0.04}, {1, -7, 25.0, 0.04}, {1, 10, 2.5, 0.4},
        {2, 30, 0.0, 0.0},    {3, 30, 0.0, 0.0},  {0, 30, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "q" << c.q << " score " << c.score);
        EXPECT_NEAR(summary.getPeptideExpectationValue(c.score, c.q), c.expectation, 1e-12);
        EXPECT_NEAR(summary.getProbOfPepBeingRandomMatch(c.score, c.q), c.randomMatch, 1e-9);
    }
}

TEST_F(SummaryThresholdsTest, ProbabilityFromScore) {
    auto file = search(1, {}, "100000");
    TestSummary summary(*file);
    const struct {
        double score;
        int oneInX;
    } cases[] = {
        {0, 1}, {-5, 1}, {13, 19}, {20, 100}, {50, 100000}, {0.5, 1}, {1000, INT_MAX}, {NAN, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.score);
        EXPECT_EQ(summary.getProbFromScore(c.score), c.oneInX);
    }
}

TEST_F(SummaryThresholdsTest, HomologyThresholdNeedsABigPlainSearchWithoutTags) {
    const std::vector<std::string> summaryLines = {"qmatch1=1000", "qplughole1=25.7", "qmatch2=500", "qplughole2=40",
                                                   "qmatch3=1000"};
    const struct {
        const char* name;
        const char* seqsAfterTax;
        std::vector<ResultsSection> extra;
        int q1;
        int q2;
        int q3;
    } cases[] = {
        {"plain", "100000", {}, 25, 0, 0},
        {"1001 sequences", "1001", {}, 25, 0, 0},
        {"1000 sequences", "1000", {}, 0, 0, 0},
        {"error tolerant", "100000", {{"PARAMETERS", {"ERRORTOLERANT=1"}}}, 0, 0, 0},
        {"tag of query 1", "100000", {{"QUERY1", {"Tag1=t(1.0,AB,2.0)"}}}, 0, 0, 0},
        {"error-tolerant tag of query 1", "100000", {{"QUERY1", {"Etag1=t(1.0,AB,2.0)"}}}, 0, 0, 0},
        // A tag of another query leaves query 1 alone.
        {"tag of query 3", "100000", {{"QUERY3", {"Tag1=t(1.0,AB,2.0)"}}}, 25, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = search(3, summaryLines, c.seqsAfterTax, c.extra);
        TestSummary summary(*file);
        EXPECT_EQ(summary.getHomologyThreshold(1, 20), c.q1);
        EXPECT_EQ(summary.getHomologyThreshold(2, 20), c.q2);  // 40 is above the identity threshold 26
        EXPECT_EQ(summary.getHomologyThreshold(3, 20), c.q3);  // no qplughole
    }
}

TEST_F(SummaryThresholdsTest, HomologyThresholdAtTheIdentityThresholdCounts) {
    // Identity threshold 40 at 1 in 20; qplughole 40 is not above it.
    auto file = search(1, {"qmatch1=10000", "qplughole1=40"}, "1001");
    TestSummary summary(*file);
    EXPECT_EQ(summary.getHomologyThreshold(1, 20), 40);
    EXPECT_EQ(summary.getHomologyThreshold(1, 10), 0);  // identity 36 at 1 in 10
}

TEST_F(SummaryThresholdsTest, HomologyThresholdForTheHistogram) {
    const struct {
        const char* name;
        int queries;
        std::vector<std::string> summary;
        const char* seqsAfterTax;
        int expected;
    } cases[] = {
        {"single query", 1, {"qmatch1=1000", "qplughole1=20"}, "100000", 20},
        {"two queries", 2, {"qmatch1=1000", "qplughole1=20"}, "100000", 0},
        // Protein threshold 43 at 1001 sequences; identity 40 and 60.
        {"below the protein threshold", 1, {"qmatch1=10000", "qplughole1=40"}, "1001", 40},
        {"above the protein threshold", 1, {"qmatch1=1000000", "qplughole1=50"}, "1001", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = search(c.queries, c.summary, c.seqsAfterTax);
        TestSummary summary(*file);
        EXPECT_EQ(summary.getHomologyThresholdForHistogram(20), c.expected);
    }
}

TEST_F(SummaryThresholdsTest, HistogramSlotsOutsideOneToFiftyAreZero) {
    auto file = search(1, {}, "100000");
    TestSummary summary(*file);
    summary.proteinScoreHistogram[0] = 87.5;
    summary.proteinScoreHistogram[49] = 12.0;
    EXPECT_EQ(summary.getProteinScoreForHistogram(1), 87.5);
    EXPECT_EQ(summary.getProteinScoreForHistogram(2), -1.0);
    EXPECT_EQ(summary.getProteinScoreForHistogram(50), 12.0);
    EXPECT_EQ(summary.getProteinScoreForHistogram(0), 0.0);
    EXPECT_EQ(summary.getProteinScoreForHistogram(51), 0.0);
    EXPECT_EQ(summary.getProteinScoreForHistogram(-1), 0.0);
}

// The thresholds reach each other through the virtual slots, so a summary
// that changes the identity threshold changes the maximum and the homology
// threshold with it.
class ShiftedSummary : public TestSummary {
public:
    using TestSummary::TestSummary;
    int getPeptideIdentityThreshold(int q, double oneInX) const override {
        return TestSummary::getPeptideIdentityThreshold(q, oneInX) + 100;
    }
};

TEST_F(SummaryThresholdsTest, ThresholdsUseEachOtherThroughTheVirtualSlots) {
    auto file = search(2, {"qmatch1=1000", "qplughole1=50", "qmatch2=500"}, "100000");
    ShiftedSummary summary(*file);
    EXPECT_EQ(summary.getMaxPeptideIdentityThreshold(20), 130);
    EXPECT_EQ(summary.getHomologyThreshold(1, 20), 50);  // 50 <= 130
}

// The threshold a protein score takes off is kept per query once asked:
// the homology threshold at one in 20 when there is one, else the identity
// threshold. Asked in either order, and again once kept, every query gives
// the same answer, the edge ones (0, the last, beyond it) included.
TEST_F(SummaryThresholdsTest, ScoringThresholdIsTheSameBeforeAndAfterItIsKept) {
    const std::vector<std::string> lines = {"qmatch1=1000",  "qplughole1=25", "qmatch2=500",    "qplughole2=40",
                                            "qplughole3=10", "qmatch4=100",   "qplughole4=12.7"};
    const struct {
        int q;
        int threshold;
    } cases[] = {
        {1, 25},   // homology 25 under identity 30
        {2, 26},   // homology 40 over identity 26: identity
        {3, -1},   // no qmatch: no identity, so no homology either
        {4, 12},   // the last query; homology truncated
        {0, -1},   // no such query
        {5, -1},   // beyond the last
        {-1, -1},  // negative
    };
    auto forward = search(4, lines, "100000");
    auto backward = search(4, lines, "100000");
    TestSummary first(*forward);
    TestSummary second(*backward);
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "round " << round << " q" << c.q);
            EXPECT_EQ(first.getScoringThreshold(c.q), c.threshold);
        }
        for (auto c = std::rbegin(cases); c != std::rend(cases); ++c) {
            SCOPED_TRACE(testing::Message() << "round " << round << " backward q" << c->q);
            EXPECT_EQ(second.getScoringThreshold(c->q), c->threshold);
        }
    }
    EXPECT_EQ(forward->getLastError(), backward->getLastError());
}

}  // namespace
