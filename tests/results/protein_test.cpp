// Proteins and their peptide records: duplicate classification and removal,
// the standard and MudPIT scores, display order, families, coverage and the
// record getters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "hitlist_summary.h"
#include "qv_protein.h"

namespace {

using quelto_varnhal::qv_peptide;
using quelto_varnhal::qv_protein;
using quelto_varnhal::qv_vornixresults;
using qvtest::HitListSummary;

// Builds small proteins record by record, sorts them with sortPeptides and checks what they answer
// afterwards: duplicate marks, scores, order, coverage, components and family status. The flags
// that decide removal and scoring go into the summary's constructor, so the table-driven tests
// make a fresh summary for each case over one shared result file. Matches are stored in the
// summary before the protein is sorted, because classification compares their sequences and
// modifications. The earlier tests expect fixed values; the last ones feed random records both to
// the protein and to classifyByTheRule, a plain quadratic statement of the same classification,
// and compare the two results.
class ProteinTest : public qvtest::ProteinFileTest {};

// One record of a two-record case: query, rank, score, sequence,
// modifications, start, end.
struct Rec {
    int q;
    int p;
    double score;
    const char* sequence;
    const char* mods;
    // Start and end count as a pair: when both agree between two records of one sequence, type 2
    // becomes 10, 3 becomes 11, 6 becomes 14 and 7 becomes 15.
    long start;
    long end;
};

// The type numbers in the case names are sums of bits: 1 for the same query, 2 for the same
// sequence, 4 for the same modifications and 8 for the same start and end. The same peptide from
// two queries at one place is 2 + 4 + 8 = 14.
struct DuplicateCase {
    const char* name;
    Rec first;  // the higher score
    Rec second;
    // With 0 the defaults hold: in these cases types 1 and 7 are removed, while types 0 and 6
    // stay.
    std::uint32_t flags;
    int numPeptides;        // after removal
    // 3 marks a record that a lower-scoring kept one repeats; it is 0 when the records are
    // unrelated or the second was removed.
    int duplicateOfFirst;   // in display order: first record
    // 2 when the record shares its query with the higher one, 1 when it repeats the peptide from
    // another query.
    int duplicateOfSecond;  // 0 when removed
    // 100 when both records score (60 + 40), 60 when the second is removed or its type is not
    // scored.
    double standardScore;
};

TEST_F(ProteinTest, DuplicateTypesDecideRemovalAndScoring) {
    // Given without a removal flag for a type, this replaces the default removals by none, so even
    // a type 1 record stays.
    const std::uint32_t keepAll = qv_vornixresults::RESFLAG_REMOVE_DUPLICATES_SET;
    const DuplicateCase cases[] = {
        // Same query, other peptide: type 1, removed by default.
        {"type 1", {1, 1, 60, "AAAA", "0", 1, 4}, {1, 2, 40, "CCCC", "0", 9, 12}, 0, 1, 0, 0, 60},
        {"type 1 kept", {1, 1, 60, "AAAA", "0", 1, 4}, {1, 2, 40, "CCCC", "0", 9, 12}, keepAll, 2, 3, 2, 60},
        {"type 1 scored",
         {1, 1, 60, "AAAA", "0", 1, 4},
         {1, 2, 40, "CCCC", "0", 9, 12},
         keepAll | qv_vornixresults::RESFLAG_SCORE_DUPLICATE_1,
         2,
         3,
         2,
         100},
        // Same peptide and modifications from two queries: type 6 or 14.
        {"type 6", {1, 1, 60, "AAAA", "0", 1, 4}, {2, 1, 40, "AAAA", "0", 9, 12}, 0, 2, 3, 1, 60},
        {"type 6 scored",
         {1, 1, 60, "AAAA", "0", 1, 4},
         {2, 1, 40, "AAAA", "0", 9, 12},
         qv_vornixresults::RESFLAG_SCORE_DUPLICATE_6,
         2,
         3,
         1,
         100},
        {"type 14",
         {1, 1, 60, "AAAA", "0", 1, 4},
         {2, 1, 40, "AAAA", "0", 1, 4},
         qv_vornixresults::RESFLAG_SCORE_DUPLICATE_14,
         2,
         3,
         1,
         100},
        {"type 14 not 6",
         {1, 1, 60, "AAAA", "0", 1, 4},
         {2, 1, 40, "AAAA", "0", 1, 4},
         qv_vornixresults::RESFLAG_SCORE_DUPLICATE_6,
         2,
         3,
         1,
         60},
        // Same sequence, other modifications, two queries: type 2 or 10.
        {"type 10",
         {1, 1, 60, "AAAA", "0", 1, 4},
         {2, 1, 40, "AAAA", "1", 1, 4},
         qv_vornixresults::RESFLAG_SCORE_DUPLICATE_10,
         2,
         3,
         1,
         100},
        {"type 2",
         {1, 1, 60, "AAAA", "0", 1, 4},
         {2, 1, 40, "AAAA", "1", 9, 12},
         qv_vornixresults::RESFLAG_SCORE_DUPLICATE_2,
         2,
         3,
         1,
         100},
        // Same query and sequence.
        {"type 7 removed", {1, 1, 60, "AAAA", "0", 1, 4}, {1, 2, 40, "AAAA", "0", 9, 12}, 0, 1, 0, 0, 60},
        {"type 15 kept, not scored",
         {1, 1, 60, "AAAA", "0", 1, 4},
         {1, 2, 40, "AAAA", "0", 1, 4},
         qv_vornixresults::RESFLAG_SCORE_DUPLICATE_7 | qv_vornixresults::RESFLAG_SCORE_DUPLICATE_14,
         2,
         3,
         2,
         60},
        {"type 3",
         {1, 1, 60, "AAAA", "0", 1, 4},
         {1, 2, 40, "AAAA", "1", 9, 12},
         qv_vornixresults::RESFLAG_SCORE_DUPLICATE_3,
         2,
         3,
         2,
         100},
        {"type 3 removed",
         {1, 1, 60, "AAAA", "0", 1, 4},
         {1, 2, 40, "AAAA", "1", 9, 12},
         qv_vornixresults::RESFLAG_REMOVE_DUPLICATE_3,
         1,
         0,
         0,
         60},
        {"type 11",
         {1, 1, 60, "AAAA", "0", 1, 4},
         {1, 2, 40, "AAAA", "1", 1, 4},
         qv_vornixresults::RESFLAG_SCORE_DUPLICATE_11,
         2,
         3,
         2,
         100},
        // Unrelated records: both type 0; removing type 0 drops the second
        // (the first is compared with nothing).
        {"type 0", {1, 1, 60, "AAAA", "0", 1, 4}, {2, 1, 40, "CCCC", "0", 9, 12}, 0, 2, 0, 0, 100},
        {"type 0 removed",
         {1, 1, 60, "AAAA", "0", 1, 4},
         {2, 1, 40, "CCCC", "0", 9, 12},
         qv_vornixresults::RESFLAG_REMOVE_DUPLICATE_0,
         1,
         0,
         0,
         60},
        {"type 0 twice",
         {1, 1, 60, "AAAA", "0", 1, 4},
         {2, 1, 40, "CCCC", "0", 9, 12},
         qv_vornixresults::RESFLAG_SCORE_DUPLICATE_0,
         2,
         0,
         0,
         100},
    };
    auto file = fileWithQueries(2);
    for (const DuplicateCase& c : cases) {
        SCOPED_TRACE(c.name);
        HitListSummary summary(*file, c.flags);
        // The lower score goes in first, so the result depends on sortPeptides ordering by score
        // and not on the order of insertion.
        for (const Rec& r : {c.second, c.first})
            summary.add("P1", r.q, r.p, r.score, r.sequence, r.start, r.end, r.mods);
        qv_protein* protein = summary.getProtein("P1");
        ASSERT_NE(protein, nullptr);
        protein->sortPeptides(summary);
        // A failed ASSERT leaves the whole test, not just this case, so the cases after it are not
        // run.
        ASSERT_EQ(protein->getNumPeptides(), c.numPeptides);
        // Equal masses: display order is by query, then rank, so the
        // higher-scoring first record comes first in every case.
        EXPECT_EQ(protein->getPeptideDuplicate(1), c.duplicateOfFirst);
        // After a removal there is no second record, and the getter answers the out-of-range value
        // 0.
        EXPECT_EQ(protein->getPeptideDuplicate(2), c.duplicateOfSecond);
        EXPECT_DOUBLE_EQ(protein->getNonMudpitScore(), c.standardScore);
        // No case sets RESFLAG_MUDPIT_SCORE, so the protein's score is the standard score.
        EXPECT_DOUBLE_EQ(protein->getScore(), c.standardScore);
    }
}

TEST_F(ProteinTest, MudpitScoreIsExcessOverThresholdPlusMeanThreshold) {
    auto file = fileWithQueries(3);
    // The second flag keeps the type 1 record of query 2, which the defaults would remove; the
    // test needs it present but unscored.
    HitListSummary summary(*file,
                           qv_vornixresults::RESFLAG_MUDPIT_SCORE | qv_vornixresults::RESFLAG_REMOVE_DUPLICATES_SET);
    summary.add("P1", 1, 1, 60, "AAAA", 1, 4);
    summary.add("P1", 2, 1, 40, "CCCC", 9, 12);
    // Shares query 2 with the record above: duplicate 2, not in the MudPIT score.
    summary.add("P1", 2, 2, 35, "DDDD", 20, 23);
    // Below its threshold of 30: not counted.
    summary.add("P1", 3, 1, 25, "EEEE", 30, 33);
    qv_protein* protein = summary.getProtein("P1");
    protein->sortPeptides(summary);
    // The two counted records exceed their thresholds by 30 and 10, and the mean of their
    // thresholds is 30, which gives 70. The mean is taken over counted records, so the record of
    // query 3 does not affect it.
    EXPECT_DOUBLE_EQ(protein->getScore(), (60 - 30) + (40 - 30) + 30);
    // The standard score has no threshold, so the 25 counts here; the 35 stays out because its
    // type 1 is not scored.
    EXPECT_DOUBLE_EQ(protein->getNonMudpitScore(), 60 + 40 + 25);
    EXPECT_EQ(protein->getNumPeptides(), 4);
    // The record marked duplicate 2 is held but not counted for display; the one below its
    // threshold is counted.
    EXPECT_EQ(protein->getNumDisplayPeptides(), 3);
}

TEST_F(ProteinTest, ProteinOfTheProteinSummaryKeepsScoreAndEveryRecord) {
    auto file = fileWithQueries(2);
    HitListSummary summary(*file);
    // Both matches must be in the summary before the sort, since the records carry no sequence of
    // their own and the classification takes it from there.
    summary.store(qvtest::makeMatch(1, 1, 60, "0", "AAAA"));
    summary.store(qvtest::makeMatch(1, 2, 40, "0", "AAAA"));
    // The false makes the protein keep the 77.5 handed in; proteins built with true get their
    // score from their records.
    qv_protein protein(77.5, "P1", false, 4);
    protein.addOnePeptide(summary, 0, 1, 4, 1, 1, 1, 60, 60, 'K', 'A', 1000, nullptr);
    protein.addOnePeptide(summary, 0, 9, 12, 1, 1, 2, 40, 40, 'K', 'A', 1000, nullptr);
    // The flags are 0, under which the second record would be removed as type 7 from a protein
    // built with true.
    protein.sortPeptides(summary);
    EXPECT_DOUBLE_EQ(protein.getScore(), 77.5);
    EXPECT_DOUBLE_EQ(protein.getNonMudpitScore(), 77.5);
    ASSERT_EQ(protein.getNumPeptides(), 2);
    // Still classified: the type 7 record is marked, not removed.
    EXPECT_EQ(protein.getPeptideDuplicate(1), 3);
    EXPECT_EQ(protein.getPeptideDuplicate(2), 2);
    EXPECT_EQ(protein.getProteinSummaryHit(), 4);
}

TEST_F(ProteinTest, GettersOutsideTheRangeGiveFixedValues) {
    auto file = fileWithQueries(1);
    HitListSummary summary(*file);
    // The last argument is the frame, chosen so that it differs from the query, rank, start and
    // end read back below.
    summary.add("P1", 1, 1, 50, "AAAA", 3, 6, "0", 2);
    qv_protein* protein = summary.getProtein("P1");
    protein->sortPeptides(summary);
    ASSERT_EQ(protein->getNumPeptides(), 1);
    // Records are numbered from 1, so with one record these are the index just below the range, a
    // negative one and the index just past the end.
    for (int i : {0, -1, 2}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(protein->getPeptideQuery(i), -1);
        EXPECT_EQ(protein->getPeptideP(i), -1);
        EXPECT_EQ(protein->getPeptideFrame(i), -1);
        EXPECT_EQ(protein->getPeptideStart(i), -1);
        EXPECT_EQ(protein->getPeptideEnd(i), -1);
        EXPECT_EQ(protein->getPeptideMultiplicity(i), -1);
        EXPECT_EQ(protein->getPeptideDuplicate(i), 0);
        EXPECT_EQ(protein->getPeptideIonsScore(i), 0.0);
        // Setting a mark outside the range must be ignored without touching any record; the two
        // getters below would show a mark that stuck.
        protein->setPeptideIsBold(i);
        protein->setPeptideShowCheckbox(i);
        EXPECT_FALSE(protein->getPeptideIsBold(i));
        EXPECT_FALSE(protein->getPeptideShowCheckbox(i));
        EXPECT_EQ(protein->getPeptideComponentID(i), 0);
        EXPECT_EQ(protein->getPeptideResidueBefore(i), '?');
        EXPECT_EQ(protein->getPeptideResidueAfter(i), '?');
    }
    EXPECT_EQ(protein->getPeptideQuery(1), 1);
    EXPECT_EQ(protein->getPeptideFrame(1), 2);
    EXPECT_EQ(protein->getPeptideStart(1), 3);
    EXPECT_EQ(protein->getPeptideEnd(1), 6);
    EXPECT_EQ(protein->getPeptideResidueBefore(1), 'K');
    EXPECT_EQ(protein->getPeptideResidueAfter(1), 'A');
    // The record was added without a component, so there is no component 1 either; component
    // numbers start at 1, and 0 stands for none.
    EXPECT_EQ(protein->getComponent(0), nullptr);
    EXPECT_EQ(protein->getComponent(1), nullptr);
}

TEST_F(ProteinTest, RecordsAreShownByMassThenQueryThenRank) {
    auto file = fileWithQueries(4);
    // The two records of query 3 hold different peptides and are therefore type 1. Without this
    // flag the lower one would be removed and the order by rank could not be seen.
    HitListSummary summary(*file, qv_vornixresults::RESFLAG_REMOVE_DUPLICATES_SET);
    // mrExp = mrCalc + delta.
    summary.store(qv_peptide(1, 1, 0, 900.0, 0.5, 0, 1, 1, "AAA", 0, "0", 50, "", 0, 0));
    summary.store(qv_peptide(2, 1, 0, 800.0, 0.0, 0, 1, 1, "CCC", 0, "0", 40, "", 0, 0));
    summary.store(qv_peptide(3, 2, 0, 800.0, 0.0, 0, 1, 1, "DDD", 0, "0", 60, "", 0, 0));
    summary.store(qv_peptide(3, 1, 0, 800.0, 0.0, 0, 1, 1, "EEE", 0, "0", 70, "", 0, 0));
    // Rank 2 of query 3 goes in before rank 1, and the heaviest record goes in first, so insertion
    // order differs from the expected order.
    for (auto qp : {std::make_pair(1, 1), std::make_pair(2, 1), std::make_pair(3, 2), std::make_pair(3, 1)}) {
        qv_peptide* m = summary.match(qp.first, qp.second);
        // No mass is passed here: the record's mass has to come from the stored match.
        summary.addProtein("P1", 0, 1, 3, 1, qp.first, qp.second, m->getIonsScore(), m->getIonsScore(), '-', '-',
                           nullptr);
    }
    qv_protein* protein = summary.getProtein("P1");
    protein->sortPeptides(summary);
    // Three records share the mass 800 and are ordered by query, then rank; query 1 has the mass
    // 900.5 and comes last despite its lowest query number.
    const std::vector<std::pair<int, int>> expected = {{2, 1}, {3, 1}, {3, 2}, {1, 1}};
    ASSERT_EQ(protein->getNumPeptides(), 4);
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(protein->getPeptideQuery(i), expected[i - 1].first) << i;
        EXPECT_EQ(protein->getPeptideP(i), expected[i - 1].second) << i;
    }
}

TEST_F(ProteinTest, RecordsWithAndWithoutMassStillSortConsistently) {
    // Records with and without an experimental mass mixed: the display
    // order must stay a strict weak order (a cycle here would be undefined
    // behaviour in the sort).
    auto file = fileWithQueries(1);
    HitListSummary summary(*file);
    qv_protein protein(0, "P1", false, 0);
    const double masses[] = {0, 500, 0, 300, 0, 700, 100, 0};
    // The queries run down from 8 to 1 while q runs up. The massless records at q = 1, 3, 5 and 8
    // thus have queries 8, 6, 4 and 1 and must come out reversed, ahead of the records with a
    // mass.
    for (int q = 1; q <= 8; ++q)
        protein.addOnePeptide(summary, 0, q, q, 1, 9 - q, 1, 10, 10, '-', '-', masses[q - 1], nullptr);
    protein.sortPeptides(summary);
    ASSERT_EQ(protein.getNumPeptides(), 8);
    const std::vector<int> expected = {1, 4, 6, 8, 2, 5, 7, 3};  // masses 0 (by query), 100, 300, 500, 700
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(protein.getPeptideQuery(i), expected[i - 1]) << i;
}

TEST_F(ProteinTest, NonFiniteScoresCountAsZero) {
    auto file = fileWithQueries(2);
    HitListSummary summary(*file);
    qv_protein protein(std::nan(""), "P1", true, 0);
    // Read before any record is added, so this checks the constructor's handling of the score
    // alone.
    EXPECT_EQ(protein.getScore(), 0.0);
    summary.store(qvtest::makeMatch(1, 1, 0, "0", "AAAA"));
    summary.store(qvtest::makeMatch(2, 1, 0, "0", "CCCC"));
    // A NaN compares false with every number, so one left in a record would break the ordering by
    // score as well as the sum.
    protein.addOnePeptide(summary, 0, 1, 4, 1, 1, 1, std::nan(""), std::nan(""), '-', '-', 0, nullptr);
    // The handed-in score is finite and the raw one infinite: the standard score must take the 20
    // and stay finite.
    protein.addOnePeptide(summary, 0, 5, 8, 1, 2, 1, 20, HUGE_VAL, '-', '-', 0, nullptr);
    protein.sortPeptides(summary);
    EXPECT_EQ(protein.getNumPeptides(), 2);
    EXPECT_DOUBLE_EQ(protein.getScore(), 20);
}

struct CoverageCase {
    // Start and end of each record, both inclusive: 3 to 10 covers 8 residues, and 8 to 12 adds
    // just 11 and 12, giving 10.
    std::vector<std::pair<long, long>> ranges;
    int coverage;
};

TEST_F(ProteinTest, CoverageCountsDistinctResidues) {
    const CoverageCase cases[] = {
        {{}, 0},
        {{{3, 10}, {8, 12}}, 10},
        {{{3, 10}, {11, 12}}, 10},
        {{{1, 5}, {20, 24}}, 10},
        {{{5, 5}}, 1},
        {{{10, 4}, {1, 2}}, 2},  // start above end covers nothing
        {{{1, 100}, {5, 6}, {50, 60}}, 100},
    };
    auto file = fileWithQueries(8);
    for (const CoverageCase& c : cases) {
        HitListSummary summary(*file, qv_vornixresults::RESFLAG_REMOVE_DUPLICATES_SET);
        int q = 1;
        for (const auto& r : c.ranges) {
            // A query and sequence of its own for each range keeps the records unrelated, so none
            // drops out of the coverage as a duplicate.
            summary.add("P1", q, 1, 50, "SEQ" + std::to_string(q), r.first, r.second);
            ++q;
        }
        qv_protein* protein = summary.getProtein("P1");
        // With no ranges nothing was added, so the summary has no protein P1 to ask.
        if (!protein) {
            EXPECT_EQ(c.coverage, 0);
            continue;
        }
        protein->sortPeptides(summary);
        EXPECT_EQ(protein->getCoverage(), c.coverage);
        // The mark overrides the count: the same records now give a coverage of 0.
        protein->setIsUnigeneEntry();
        EXPECT_EQ(protein->getCoverage(), 0);
    }
}

TEST_F(ProteinTest, FrameUnmatchedMassesAndMatchLookups) {
    auto file = fileWithQueries(4);
    HitListSummary summary(*file);
    summary.add("P1", 2, 1, 50, "AAAA", 1, 4, "0", 3);
    summary.add("P1", 4, 1, 50, "CCCC", 5, 8, "0", 3);
    summary.add("P2", 1, 1, 50, "DDDD", 1, 4, "0", 1);
    summary.add("P2", 3, 1, 50, "EEEE", 1, 4, "0", 2);
    qv_protein* p1 = summary.getProtein("P1");
    qv_protein* p2 = summary.getProtein("P2");
    p1->sortPeptides(summary);
    p2->sortPeptides(summary);
    // The frame is answered when the records agree on it. P2 holds frames 1 and 2 and gives -1, as
    // does a protein without records.
    EXPECT_EQ(p1->getFrame(), 3);
    EXPECT_EQ(p2->getFrame(), -1);
    EXPECT_EQ(qv_protein(0, "P3", true, 0).getFrame(), -1);
    // P1 has matches to queries 2 and 4, so the masses of queries 1 and 3 remain. The second
    // argument is the number of decimals.
    EXPECT_EQ(p1->getUnmatchedMasses(*file, 2), "100.25, 300.25");
    // With no decimals the point is still written.
    EXPECT_EQ(p1->getUnmatchedMasses(*file, 0), "100., 300.");
    EXPECT_TRUE(p1->anyMatchToQuery(4));
    EXPECT_FALSE(p1->anyMatchToQuery(1));
    EXPECT_TRUE(p1->anyMatchToQueryAndP(2, 1));
    EXPECT_FALSE(p1->anyMatchToQueryAndP(2, 2));
    // Records added later are found once the protein is sorted again.
    summary.add("P1", 1, 2, 30, "FFFF", 9, 12, "0", 3);
    p1->sortPeptides(summary);
    EXPECT_TRUE(p1->anyMatchToQueryAndP(1, 2));
    EXPECT_FALSE(p1->anyMatchToQueryAndP(1, 1));
    // Query 1 is now matched, which leaves query 3. Its 300.25 is exact in binary, and the tie at
    // one decimal goes to the even digit, 300.2.
    EXPECT_EQ(p1->getUnmatchedMasses(*file, 1), "300.2");
}

TEST_F(ProteinTest, RmsOfMassErrorsInPartsPerMillion) {
    auto file = fileWithQueries(3);
    // Keeps the rank 2 record of query 2 in the protein, so that getRMSDeltas itself has to leave
    // it out.
    HitListSummary summary(*file, qv_vornixresults::RESFLAG_REMOVE_DUPLICATES_SET);
    summary.store(qv_peptide(1, 1, 0, 1000.0, 0.003, 0, 1, 1, "AAA", 0, "0", 50, "", 0, 0));
    summary.store(qv_peptide(2, 1, 0, 2000.0, -0.008, 0, 1, 1, "CCC", 0, "0", 50, "", 0, 0));
    summary.store(qv_peptide(2, 2, 0, 2000.0, 0.5, 0, 1, 1, "DDD", 0, "0", 40, "", 0, 0));  // duplicate 2
    summary.store(qv_peptide(3, 1, 0, 1500.0, 0.0, 0, 1, 1, "EEE", 0, "0", 50, "", 0, 0));  // delta 0
    for (auto qp : {std::make_pair(1, 1), std::make_pair(2, 1), std::make_pair(2, 2), std::make_pair(3, 1)})
        summary.addProtein("P1", 0, 1, 3, 1, qp.first, qp.second, 50,
                           summary.match(qp.first, qp.second)->getIonsScore(), '-', '-', nullptr);
    qv_protein* protein = summary.getProtein("P1");
    protein->sortPeptides(summary);
    // 0.003 on 1000 is 3 ppm and -0.008 on 2000 is -4 ppm. The duplicate's 250 ppm and the record
    // with delta 0 enter neither the sum nor the divisor, which is therefore 2.
    EXPECT_NEAR(protein->getRMSDeltas(summary), std::sqrt((3.0 * 3.0 + 4.0 * 4.0) / 2), 1e-9);
    // Without records there is nothing to divide by, and the answer is 0.
    EXPECT_EQ(qv_protein(0, "P2", true, 0).getRMSDeltas(summary), 0.0);
}

TEST_F(ProteinTest, ComponentsAreNumberedInOrderOfFirstUse) {
    auto file = fileWithQueries(3);
    HitListSummary summary(*file);
    qv_protein a(0, "A", true, 0);
    qv_protein b(0, "B", true, 0);
    qv_protein mixture(0, "Mixture 1", false, 1);
    for (int q = 1; q <= 3; ++q) summary.store(qvtest::makeMatch(q, 1, 50, "0", "SEQ" + std::to_string(q)));
    // The masses rise in the order of insertion, so display positions 1 to 3 are these three
    // records in turn. The component b is used first and gets number 1 although a was created
    // first.
    mixture.addOnePeptide(summary, 0, 1, 3, 1, 1, 1, 50, 50, '-', '-', 900, &b);
    mixture.addOnePeptide(summary, 0, 1, 3, 1, 2, 1, 50, 50, '-', '-', 901, &a);
    mixture.addOnePeptide(summary, 0, 1, 3, 1, 3, 1, 50, 50, '-', '-', 902, &b);
    mixture.sortPeptides(summary);
    ASSERT_EQ(mixture.getNumComponents(), 2);
    // The comparison is by address: the mixture answers with the very proteins handed in, not with
    // copies.
    EXPECT_EQ(mixture.getComponent(1), &b);
    EXPECT_EQ(mixture.getComponent(2), &a);
    EXPECT_EQ(mixture.getPeptideComponentID(1), 1);
    EXPECT_EQ(mixture.getPeptideComponentID(2), 2);
    EXPECT_EQ(mixture.getPeptideComponentID(3), 1);
}

TEST_F(ProteinTest, CopyOwnsItsRecords) {
    auto file = fileWithQueries(2);
    HitListSummary summary(*file);
    summary.add("P1", 1, 1, 50, "AAAA", 1, 4);
    summary.add("P1", 2, 1, 40, "CCCC", 5, 8);
    qv_protein* original = summary.getProtein("P1");
    original->sortPeptides(summary);
    qv_protein copy(*original);
    // If copy and original shared their records, this mark would show up in the original too.
    copy.setPeptideIsBold(1);
    EXPECT_TRUE(copy.getPeptideIsBold(1));
    EXPECT_FALSE(original->getPeptideIsBold(1));
    qv_protein assigned(0, "X", true, 0);
    // Assignment replaces what the target held, its accession "X" included.
    assigned = copy;
    // Further records added to the copy are sorted in the copy only.
    summary.store(qvtest::makeMatch(2, 2, 30, "0", "DDDD"));
    // Shares query 2 with the CCCC record but has the lower raw score, 30 against 40, so the sort
    // removes it as type 1 under the default flags.
    assigned.addOnePeptide(summary, 0, 20, 23, 1, 2, 2, 30, 30, '-', '-', 0, nullptr);
    assigned.sortPeptides(summary);
    EXPECT_EQ(original->getNumPeptides(), 2);
    EXPECT_EQ(assigned.getNumPeptides(), 2);  // type 1, removed
    // The mark set on the copy survives both the assignment and the new sort.
    EXPECT_TRUE(assigned.getPeptideIsBold(1));
    EXPECT_EQ(assigned.getAccession(), "P1");
}

// --- Families ---

struct FamilyCase {
    const char* name;
    std::vector<int> leaderQueries;  // each query q holds the sequence "S<q>" at rank 1
    std::vector<int> candidateQueries;
    // Shorter sequences are left out when matches are compared, yet the number of records still
    // tells 3 from 2. In the last two cases S10 is the one long match on both sides: 2 records
    // against 2 give 3, but 3 against 2 give 2.
    int minLength;
    bool compareQueries;
    // 3 for the same set as the leader, 2 for a subset, 1 when the candidate does not belong to
    // the leader's family.
    int status;
};

TEST_F(ProteinTest, FamilyStatusOfACandidate) {
    const FamilyCase cases[] = {
        {"same set", {1, 2, 3}, {1, 2, 3}, 0, false, 3},
        {"subset", {1, 2, 3}, {1, 3}, 0, false, 2},
        {"one match outside", {1, 2, 3}, {1, 4}, 0, false, 1},
        {"superset", {1, 2}, {1, 2, 3}, 0, false, 1},
        {"same count, other order", {1, 2, 3}, {1, 2, 5}, 0, false, 1},
        {"sequences by query", {1, 2, 3}, {2, 3}, 0, true, 2},
        // Sequences "S1".."S9" are 2 long: with a minimum of 3 nothing counts.
        {"nothing long enough", {1, 2}, {1, 2}, 3, false, 1},
        // Query 10 has the sequence "S10" (3 long): only it counts.
        {"only long records count", {1, 10}, {4, 10}, 3, false, 3},
        {"short record outside, long one matched", {1, 2, 10}, {4, 10}, 3, false, 2},
    };
    auto file = fileWithQueries(10);
    for (const FamilyCase& c : cases) {
        SCOPED_TRACE(c.name);
        HitListSummary summary(*file, qv_vornixresults::RESFLAG_REMOVE_DUPLICATES_SET);
        summary.minPepLenInPepSummary = c.minLength;
        // Leader and candidate use the same formula for sequence and position, so a query in both
        // lists yields the same match in both proteins.
        for (int q : c.leaderQueries) summary.add("LEAD", q, 1, 50, "S" + std::to_string(q), q * 10, q * 10 + 5);
        for (int q : c.candidateQueries) summary.add("CAND", q, 1, 50, "S" + std::to_string(q), q * 10, q * 10 + 5);
        qv_protein* leader = summary.getProtein("LEAD");
        qv_protein* candidate = summary.getProtein("CAND");
        leader->sortPeptides(summary);
        candidate->sortPeptides(summary);
        EXPECT_EQ(candidate->findASimilarProtein(leader, &summary, c.compareQueries), c.status);
        EXPECT_EQ(candidate->getFamilyStatus(), c.status);
        // The leader is recorded just when the candidate is placed; a status of 1 leaves the
        // accession empty.
        EXPECT_EQ(candidate->getLeaderAccession(), c.status > 1 ? "LEAD" : "");
        // A placed member answers its status again, also to another leader.
        if (c.status > 1) {
            // Compared afresh with itself the candidate would be the same set and give 3, so the
            // cases with status 2 prove that the stored status is answered.
            EXPECT_EQ(candidate->findASimilarProtein(candidate, &summary, c.compareQueries), c.status);
        }
    }
}

TEST_F(ProteinTest, SameSequenceFromOtherQueriesIsTheSameMatchUnlessQueriesAreCompared) {
    auto file = fileWithQueries(4);
    // A candidate once placed keeps its status, so each setting needs its own summary and
    // proteins.
    for (bool compareQueries : {false, true}) {
        HitListSummary summary(*file, qv_vornixresults::RESFLAG_REMOVE_DUPLICATES_SET);
        summary.add("LEAD", 1, 1, 50, "AAAA", 1, 4);
        summary.add("LEAD", 2, 1, 50, "CCCC", 5, 8);
        summary.add("CAND", 3, 1, 50, "AAAA", 1, 4);
        qv_protein* leader = summary.getProtein("LEAD");
        qv_protein* candidate = summary.getProtein("CAND");
        leader->sortPeptides(summary);
        candidate->sortPeptides(summary);
        // AAAA comes from query 1 in the leader and from query 3 in the candidate. By sequence the
        // candidate is a subset, 2; with the queries compared it has a match the leader lacks, 1.
        EXPECT_EQ(candidate->findASimilarProtein(leader, &summary, compareQueries), compareQueries ? 1 : 2);
    }
}

TEST_F(ProteinTest, MixtureAndProteinAreNeverOneFamily) {
    auto file = fileWithQueries(2);
    HitListSummary summary(*file);
    summary.add("LEAD", 1, 1, 50, "AAAA", 1, 4);
    summary.add("CAND", 1, 1, 50, "AAAA", 1, 4);
    qv_protein* leader = summary.getProtein("LEAD");
    qv_protein* candidate = summary.getProtein("CAND");
    leader->sortPeptides(summary);
    candidate->sortPeptides(summary);
    leader->setIsPMFMixture();
    // The matches are identical, so the differing mixture mark alone keeps the two apart. A status
    // of 1 places nothing, which is why the same candidate can be asked again below.
    EXPECT_EQ(candidate->findASimilarProtein(leader, &summary, false), 1);
    candidate->setIsPMFMixture();
    EXPECT_EQ(candidate->findASimilarProtein(leader, &summary, false), 3);
    // A mixture answers no coverage, although its record spans 1 to 4.
    EXPECT_EQ(candidate->getCoverage(), 0);
}

// --- Classification against the rule applied record by record ---

struct RandomRecord {
    int q;
    int p;
    long start;
    long end;
};

// The classification as the rule states it: every record against every
// earlier kept record, the bits accumulating.
struct ReferenceResult {
    std::vector<std::pair<int, int>> shown;  // (query, rank) in display order
    // Runs parallel to shown; both count from 0, while the protein's getters count from 1.
    std::vector<int> duplicate;
    double standardScore;
};

// Puts the records in score order, classifies each against those kept before it, then adds up the
// score and sorts for display. The matches must hold an entry for each record's query and rank, or
// at() throws.
ReferenceResult classifyByTheRule(const HitListSummary& summary, const std::vector<RandomRecord>& records,
                                  const std::map<std::pair<int, int>, qv_peptide>& matches) {
    std::vector<int> order;
    // Score order; equivalent records (same score, query, rank) keep the first.
    for (std::size_t i = 0; i < records.size(); ++i) {
        bool equivalent = false;
        // The score belongs to the match, so an equal query and rank implies an equal score. The
        // first such record stays even if a later one has another start and end.
        for (int j : order) equivalent = equivalent || (records[j].q == records[i].q && records[j].p == records[i].p);
        if (!equivalent) order.push_back(static_cast<int>(i));
    }
    auto score = [&](int i) { return matches.at({records[i].q, records[i].p}).getIonsScore(); };
    // Higher score first, then higher query, then lower rank. This order decides which of two
    // related records is kept. Query and rank are unique by now, so no two records tie and the
    // result is definite.
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        if (score(a) != score(b)) return score(a) > score(b);
        if (records[a].q != records[b].q) return records[a].q > records[b].q;
        return records[a].p < records[b].p;
    });
    // This and bitsOf are indexed by position in records, not by position in the score order.
    std::vector<int> duplicate(records.size(), 0);
    std::vector<std::uint16_t> bitsOf(records.size(), 0);
    std::vector<int> kept;
    for (int r : order) {
        // Reset per record, not per comparison, so bits from different partners add up: one kept
        // record with the same query gives 1, another with the same peptide and modifications
        // gives 6, and together they make type 7.
        std::uint16_t bits = 0;
        bool removed = false;
        const qv_peptide& mr = matches.at({records[r].q, records[r].p});
        for (int e : kept) {
            const qv_peptide& me = matches.at({records[e].q, records[e].p});
            if (mr.getQuery() == me.getQuery()) bits |= 1;
            // The bits 4 and 8 are set just for a matching sequence, so equal modifications or
            // positions of different peptides mean nothing.
            if (mr.isSamePeptideStr(&me)) {
                bits |= 2;
                if (mr.isSameVarModsStr(&me)) bits |= 4;
                if (records[r].start == records[e].start && records[r].end == records[e].end) bits |= 8;
            }
            // Asked after each comparison with the bits so far, so a record can go before later
            // partners are seen. If type 0 is removed, an unrelated first comparison is enough.
            // The top record has no partner and stays.
            if (summary.queryRemoveThisPeptide(bits)) {
                removed = true;
                break;
            }
            // Tests the accumulated bits: once one partner has set a bit, the kept records
            // compared after it are marked too, related or not. Marks already given stay even if
            // this record is removed by a later comparison.
            if (bits != 0) {
                // A partner already marked 1 or 2 as a repeat itself is not turned into a 3.
                if (duplicate[e] == 0) duplicate[e] = 3;
                // A mark of 1 can rise to 2 when a later partner shares the query, but a 2 does
                // not fall back.
                if (duplicate[r] != 2) duplicate[r] = (bits & 1) ? 2 : 1;
            }
        }
        bitsOf[r] = bits;
        if (!removed) kept.push_back(r);
    }
    ReferenceResult result;
    result.standardScore = 0;
    // Uses the final bits of each kept record. Zero and negative scores add nothing.
    for (int r : kept)
        if (summary.queryScoreThisPeptide(bitsOf[r]) && score(r) > 0) result.standardScore += score(r);
    // Mass is left out, so this matches the protein's order just for records of equal mass.
    std::sort(kept.begin(), kept.end(), [&](int a, int b) {
        if (records[a].q != records[b].q) return records[a].q < records[b].q;
        return records[a].p < records[b].p;
    });
    for (int r : kept) {
        result.shown.emplace_back(records[r].q, records[r].p);
        result.duplicate.push_back(duplicate[r]);
    }
    return result;
}

// A summary that keeps a number for the sequence of each match beside it,
// as the peptide summary does, except for the matches of query 7; its match
// facts come without an object, as from a summary that makes none.
class NumberingSummary : public HitListSummary {
public:
    using HitListSummary::HitListSummary;

    bool getPeptideFacts(int q, int p, matchFacts& facts) const override {
        // The base class fills the facts first; clearing the pointer before that call would let it
        // be set again.
        const bool held = HitListSummary::getPeptideFacts(q, p, facts);
        facts.object = nullptr;
        return held;
    }

    bool heldMatchSequence(int q, int p, int& sequence, long& length) const override {
        qv_peptide* match = nullptr;
        // False means that no number is known, not that there is no match: query 7 may have one
        // stored. The two outputs are left as they were.
        if (q == 7 || !getPeptide(q, p, match) || match == nullptr) return false;
        sequence = sequenceNumber(match->peptideText());
        length = static_cast<long>(match->getPeptideStr(true).size());
        return true;
    }
};

// Random proteins of 1 to maxRecords records over the queries 1 to
// numQueries (ranks 1 to 3), classified by the protein and by the rule.
template <typename Summary = HitListSummary>
void expectClassificationByTheRule(quelto_varnhal::qv_vornixresfile& file, int numQueries, int maxRecords, int rounds,
                                   std::uint32_t seed) {
    // The rounds take these seven sets in turn, so 400 rounds run each of them at least 57 times.
    const std::uint32_t flagSets[] = {
        0,
        qv_vornixresults::RESFLAG_REMOVE_DUPLICATES_SET,
        qv_vornixresults::RESFLAG_REMOVE_DUPLICATE_0,
        qv_vornixresults::RESFLAG_REMOVE_DUPLICATE_6 | qv_vornixresults::RESFLAG_REMOVE_DUPLICATE_3,
        qv_vornixresults::RESFLAG_REMOVE_DUPLICATE_2 | qv_vornixresults::RESFLAG_REMOVE_DUPLICATE_10 |
            qv_vornixresults::RESFLAG_SCORE_DUPLICATE_14 | qv_vornixresults::RESFLAG_SCORE_DUPLICATE_6,
        qv_vornixresults::RESFLAG_REMOVE_DUPLICATE_14 | qv_vornixresults::RESFLAG_REMOVE_DUPLICATE_11 |
            qv_vornixresults::RESFLAG_SCORE_DUPLICATE_3 | qv_vornixresults::RESFLAG_SCORE_DUPLICATE_1,
        0x3FE000u,
    };
    // With three sequences and two modification states, unrelated queries often hold the same
    // peptide, which brings up the types beyond 0 and 1.
    const char* const sequences[] = {"AAA", "CCC", "DDD"};
    const char* const mods[] = {"0", "1"};
    // The fixed seed gives the same records on each run, so the round and flags in the trace are
    // enough to find a failing case again.
    std::mt19937 random(seed);
    for (int round = 0; round < rounds; ++round) {
        const std::uint32_t flags = flagSets[round % (sizeof flagSets / sizeof flagSets[0])];
        SCOPED_TRACE(testing::Message() << "round " << round << " flags 0x" << std::hex << flags);
        Summary summary(file, flags);
        std::map<std::pair<int, int>, qv_peptide> matches;
        std::vector<RandomRecord> records;
        // At least one record, so the protein P exists when it is fetched below.
        const int count = 1 + static_cast<int>(random() % static_cast<unsigned>(maxRecords));
        for (int i = 0; i < count; ++i) {
            RandomRecord r{1 + static_cast<int>(random() % static_cast<unsigned>(numQueries)),
                           1 + static_cast<int>(random() % 3), 0, 0};
            // Two possible places, 1 to 6 and 11 to 16, so that equal positions come up about as
            // often as different ones.
            r.start = 1 + static_cast<long>(random() % 2) * 10;
            r.end = r.start + 5;
            const std::pair<int, int> key(r.q, r.p);
            // A repeated query and rank reuses its match: the score and sequence belong to the
            // pair, and both sides rely on that when they drop equivalent records.
            if (!matches.count(key)) {
                // Scores are 0, 10, 20, 30 or 40, which makes ties common and so tests the order
                // by query and rank; the zeros test that they add nothing.
                qv_peptide m = qvtest::makeMatch(r.q, r.p, 10.0 * static_cast<double>(random() % 5), mods[random() % 2],
                                                 sequences[random() % 3]);
                matches.emplace(key, m);
                summary.store(m);
            }
            records.push_back(r);
            const double s = matches.at(key).getIonsScore();
            summary.addProtein("P", 0, r.start, r.end, 1, r.q, r.p, s, s, '-', '-', nullptr);
        }
        const ReferenceResult expected = classifyByTheRule(summary, records, matches);
        qv_protein* protein = summary.getProtein("P");
        protein->sortPeptides(summary);
        // Guards the indexing of expected.shown below. On failure it leaves this function, and the
        // calling test goes on.
        ASSERT_EQ(protein->getNumPeptides(), static_cast<int>(expected.shown.size()));
        for (int i = 1; i <= protein->getNumPeptides(); ++i) {
            EXPECT_EQ(protein->getPeptideQuery(i), expected.shown[i - 1].first) << i;
            EXPECT_EQ(protein->getPeptideP(i), expected.shown[i - 1].second) << i;
            EXPECT_EQ(protein->getPeptideDuplicate(i), expected.duplicate[i - 1]) << i;
        }
        EXPECT_DOUBLE_EQ(protein->getNonMudpitScore(), expected.standardScore);
    }
}

TEST_F(ProteinTest, ClassificationMatchesTheRecordByRecordRule) {
    auto file = fileWithQueries(6);
    // Six queries with three ranks allow 18 different pairs, so up to 14 records often share a
    // query or repeat a pair.
    expectClassificationByTheRule(*file, 6, 14, 400, 12345);
}

// Proteins that keep more records than are compared one by one.
TEST_F(ProteinTest, ClassificationOfLargeProteinsMatchesTheRecordByRecordRule) {
    auto file = fileWithQueries(40);
    // Forty queries with three ranks give 120 pairs, enough for proteins of up to 90 records to
    // keep many distinct ones.
    expectClassificationByTheRule(*file, 40, 90, 200, 54321);
}

// Sequences compared by the summary's numbers: every record numbered (six
// queries), and records of query 7 without a number among numbered ones.
TEST_F(ProteinTest, ClassificationBySequenceNumbersMatchesTheRecordByRecordRule) {
    auto file = fileWithQueries(40);
    expectClassificationByTheRule<NumberingSummary>(*file, 6, 14, 400, 2468);
    // Drawing from 40 queries includes query 7, so numbered and unnumbered records meet within one
    // protein; the call above stops at query 6.
    expectClassificationByTheRule<NumberingSummary>(*file, 40, 90, 200, 1357);
}

}  // namespace
