// Grouping of proteins into families: the summary's grouping must place
// every protein exactly as leaders asking every remaining candidate in turn
// would, on summaries where proteins share queries and sequences in many
// ways, and including leaders with records whose match the summary lacks.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "hitlist_summary.h"
#include "qv_protein.h"

namespace {

using quelto_varnhal::qv_protein;
using quelto_varnhal::qv_vornixresults;
using qvtest::HitListSummary;

const unsigned GROUP_LIST_ALL = qv_vornixresults::RESFLAG_GROUP_PROTEINS | qv_vornixresults::RESFLAG_LIST_ALL_PROTEINS;
// Queries of the random proteins; the two after them belong to one protein.
const int kQueries = 40;
const int kFileQueries = kQueries + 2;
// Spread far apart, so few queries spread over thousands of numbers.
const int kSpreadStride = 120;

class GroupingSummary : public HitListSummary {
public:
    using HitListSummary::HitListSummary;

    // A record of a match the summary does not hold.
    void addUnmatched(const std::string& accession, int q, double score) {
        addProtein(accession, 0, 1, 4, 1, q, 9, score, score, 'K', 'A', nullptr);
    }

    // The first part of the hit-list pass: records sorted and scored,
    // proteins in score order.
    std::vector<qv_protein*> proteinsInScoreOrder() {
        for (const qv_protein& protein : proteinsByAccession) {
            const_cast<qv_protein&>(protein).sortPeptides(*this);
            hitsByScore.insert(const_cast<qv_protein*>(&protein));
        }
        return std::vector<qv_protein*>(hitsByScore.begin(), hitsByScore.end());
    }
};

// Each leader in score order asks every candidate after it; members leave.
void groupByAskingEveryCandidate(std::vector<qv_protein*> candidates, const qv_vornixresults& results,
                                 bool compareQueries) {
    candidates.front()->setFamilyStatus(qv_protein::FAMILY_LEADER);
    for (std::size_t leader = 0; leader < candidates.size(); ++leader) {
        std::size_t kept = leader + 1;
        for (std::size_t c = leader + 1; c < candidates.size(); ++c) {
            const int status = candidates[c]->findASimilarProtein(candidates[leader], &results, compareQueries);
            if (status != qv_protein::FAMILY_SUBSET && status != qv_protein::FAMILY_SAME_SET)
                candidates[kept++] = candidates[c];
        }
        candidates.resize(kept);
    }
}

// The same proteins every time for a seed: a few records each from a small
// pool of queries and sequences, so that proteins share matches, hold the
// same ones or a subset; some records without a stored match; two leaders
// whose records all lack their match, and a later protein of as many records.
// Query q of the pool is query 1 + (q - 1) * stride of the file.
void fill(GroupingSummary& summary, unsigned seed, int stride = 1) {
    std::mt19937 random(seed);
    auto below = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto query = [stride](int q) { return 1 + (q - 1) * stride; };
    summary.add("TOP", query(1), 1, 95, "SEQTOP", 1, 6);
    summary.addUnmatched("NOMATCH", query(2), 90);
    summary.addUnmatched("NOMATCH", query(3), 90);
    summary.add("PAIR", query(kQueries + 1), 2, 5, "SEQPAIR", 1, 7);
    summary.add("PAIR", query(kQueries + 2), 2, 5, "SEQPAIRB", 1, 8);
    for (int p = 0; p < 150; ++p) {
        const std::string accession = "P" + std::to_string(p);
        const int records = 1 + below(5);
        const int base = 1 + below(kQueries);
        for (int r = 0; r < records; ++r) {
            const int q = 1 + (base + below(8) - 1) % kQueries;
            const int rank = 1 + below(2);
            if (below(20) == 0)
                summary.addUnmatched(accession, query(q), 10 + below(60));
            else
                summary.add(accession, query(q), rank, 10 + below(60), "S" + std::to_string((q * 3 + rank) % 17), 1, 4);
        }
    }
}

struct Placement {
    int status;
    std::string leader;
    bool operator==(const Placement& o) const { return status == o.status && leader == o.leader; }
};

std::map<std::string, Placement> placements(const std::vector<qv_protein*>& proteins) {
    std::map<std::string, Placement> placed;
    for (const qv_protein* p : proteins)
        placed[p->getAccession()] = Placement{p->getFamilyStatus(), p->getLeaderAccession()};
    return placed;
}

class FamilyGroupingTest : public qvtest::SummaryFileTest {};

TEST_F(FamilyGroupingTest, SamePlacesAsAskingEveryCandidate) {
    // By query, the queries packed together and spread far apart (the
    // grouping's index then looks keys up in a sorted list instead of
    // picking them directly); by sequence, packed.
    struct Case {
        bool compareQueries;
        int stride;
    };
    const Case cases[] = {{false, 1}, {true, 1}, {true, kSpreadStride}};
    for (const Case& c : cases) {
        auto file = openWithQueries(1 + (kFileQueries - 1) * c.stride,
                                    {{"SUMMARY", qvtest::qmatchLines(1 + (kFileQueries - 1) * c.stride)}});
        int members = 0;
        int sameSets = 0;
        for (unsigned seed = 1; seed <= 20; ++seed) {
            SCOPED_TRACE("seed " + std::to_string(seed) + (c.compareQueries ? ", by query" : ", by sequence") +
                         ", stride " + std::to_string(c.stride));
            GroupingSummary grouped(*file, GROUP_LIST_ALL, 0, 999999);
            grouped.pmfOnly = c.compareQueries;
            fill(grouped, seed, c.stride);
            const std::vector<qv_protein*> order = grouped.proteinsInScoreOrder();
            grouped.hitsByScore.clear();
            grouped.sortByScore();

            GroupingSummary reference(*file, GROUP_LIST_ALL, 0, 999999);
            reference.pmfOnly = c.compareQueries;
            fill(reference, seed, c.stride);
            const std::vector<qv_protein*> referenceOrder = reference.proteinsInScoreOrder();
            groupByAskingEveryCandidate(referenceOrder, reference, c.compareQueries);

            const std::map<std::string, Placement> expected = placements(referenceOrder);
            const std::map<std::string, Placement> got = placements(order);
            ASSERT_EQ(got.size(), expected.size());
            for (const auto& e : expected) {
                const Placement& g = got.at(e.first);
                EXPECT_EQ(g.status, e.second.status) << e.first;
                EXPECT_EQ(g.leader, e.second.leader) << e.first;
                members += e.second.status == qv_protein::FAMILY_SUBSET;
                sameSets += e.second.status == qv_protein::FAMILY_SAME_SET;
            }
            // A leader whose records all lack their match takes a later
            // protein of as many records without sharing one.
            EXPECT_EQ(expected.at("PAIR").status, qv_protein::FAMILY_SAME_SET);
            EXPECT_EQ(expected.at("PAIR").leader, "NOMATCH");
        }
        // The proteins above form families of both kinds.
        EXPECT_GT(members, 50);
        EXPECT_GT(sameSets, 10);
    }
}

// A summary whose match at query 1, rank 1 is the match of query 5.
class OtherQuerySummary : public HitListSummary {
public:
    using HitListSummary::getPeptide;
    using HitListSummary::HitListSummary;

    bool getPeptide(int q, int p, quelto_varnhal::qv_peptide*& pep) const override {
        if (q == 1 && p == 1) return HitListSummary::getPeptide(5, 1, pep);
        return HitListSummary::getPeptide(q, p, pep);
    }
};

// Grouping compares the query the stored match names, even where it is not
// the record's own.
TEST_F(FamilyGroupingTest, QueryOfTheStoredMatchCountsWhereItIsNotTheRecords) {
    auto file = openWithQueries(6, {{"SUMMARY", qvtest::qmatchLines(6)}});
    OtherQuerySummary summary(*file);
    summary.add("LEADER", 5, 1, 50, "SHARED", 1, 6);
    summary.add("LEADER", 6, 1, 40, "OTHER", 10, 14);
    summary.addProtein("CANDIDATE", 0, 1, 6, 1, 1, 1, 50, 50, 'K', 'A', nullptr);
    summary.add("CANDIDATE", 6, 1, 40, "OTHER", 10, 14);
    qv_protein* leader = summary.getProtein("LEADER");
    qv_protein* candidate = summary.getProtein("CANDIDATE");
    leader->sortPeptides(summary);
    candidate->sortPeptides(summary);

    const std::vector<qv_protein::familyMatch> matches = candidate->getFamilyMatches(&summary);
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_TRUE(matches[0].matched);
    EXPECT_EQ(matches[0].query, 5);
    EXPECT_EQ(matches[1].query, 6);
    EXPECT_EQ(candidate->findASimilarProtein(leader, &summary, true), qv_protein::FAMILY_SAME_SET);
    EXPECT_EQ(candidate->getLeaderAccession(), "LEADER");
}

}  // namespace
