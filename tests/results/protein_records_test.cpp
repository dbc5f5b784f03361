// Protein records whose values lie at the edges of what a record holds in
// its narrow form: each getter, the display order, the classification order
// and the scores must answer from the exact values handed in, and copies of
// the protein must keep them.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hitlist_summary.h"
#include "qv_protein.h"

namespace {

using quelto_varnhal::qv_protein;
using quelto_varnhal::qv_vornixresults;
using qvtest::HitListSummary;

class ProteinRecordsTest : public qvtest::ProteinFileTest {};

// One record as handed to addOnePeptide; component is an index into the
// test's component proteins, -1 for none.
struct Row {
    const char* name;
    int frame;
    long start;
    long end;
    long multiplicity;
    int query;
    int p;
    double score;
    double raw;
    char before;
    char after;
    double mrExp;
    int component;
};

const int NUM_QUERIES = 12;
const int NUM_COMPONENTS = 300;

// Every row has its own (query, rank) and no stored match, so no record
// relates to another and all are kept.
const Row edgeRows[] = {
    {"narrow", 0, 10, 20, 1, 1, 1, 50, 50, 'K', 'A', 500, -1},
    {"start and end past 32 bits", 1, 3000000000L, 3000000100L, 1, 2, 1, 45, 45, 'R', 'G', 400, -1},
    {"start far below 32 bits", 2, -5000000000L, 7, 1, 3, 1, 41, 41, 'M', 'P', 300, -1},
    {"raw score other than the score", 3, 30, 40, 3, 4, 1, 38.5, 44.25, 'K', 'L', 450, -1},
    {"raw score only past the threshold", 0, 31, 41, 1, 4, 2, 20, 35, 'K', 'L', 451, -1},
    {"multiplicity 255", 0, 1, 2, 255, 5, 1, 33, 33, '-', 'A', 200, -1},
    {"multiplicity 256", 0, 1, 2, 256, 5, 2, 34, 34, '-', 'A', 201, -1},
    {"negative multiplicity", 0, 1, 2, -1, 6, 1, 35, 35, 'A', '-', 202, -1},
    {"negative frame", -1, 5, 9, 1, 7, 1, 36, 36, 'K', 'A', 600, -1},
    {"frame past a byte", 200, 5, 9, 1, 7, 2, 37, 37, 'K', 'A', 601, -1},
    {"frame below a byte", -129, 5, 9, 1, 7, 3, 38, 38, 'K', 'A', 602, -1},
    // The same mass and query: the rank decides the display order.
    {"rank 127", 0, 5, 9, 1, 8, 127, 39, 39, 'K', 'A', 700, -1},
    {"rank 128", 0, 5, 9, 1, 8, 128, 40, 40, 'K', 'A', 700, -1},
    {"rank 5", 0, 5, 9, 1, 8, 5, 41, 41, 'K', 'A', 700, -1},
    {"rank -1", 0, 5, 9, 1, 9, -1, 42, 42, 'K', 'A', 100, -1},
    {"first component", 0, 5, 9, 1, 10, 1, 43, 43, 'K', 'A', 800, 7},
    {"component 256", 0, 5, 9, 1, 10, 2, 44, 44, 'K', 'A', 801, 255},
    {"component 300", 0, 5, 9, 1, 10, 3, 45, 45, 'K', 'A', 802, 299},
    {"zero score", 0, 5, 9, 1, 11, 1, 0, 0, 'K', 'A', 0, -1},
    {"negative score", 0, 5, 9, 1, 12, 1, -3.5, -3.5, 'K', 'A', 0, -1},
    // End within 16 bits of start, and just past it either way.
    {"end 32767 after start", 0, 100, 32867, 1, 11, 2, 30, 30, 'K', 'A', 900, -1},
    {"end 32768 after start", 0, 100, 32868, 1, 11, 3, 31, 31, 'K', 'A', 901, -1},
    {"end 32768 before start", 0, 40000, 7232, 1, 11, 4, 32, 32, 'K', 'A', 902, -1},
    {"end 32769 before start", 0, 40000, 7231, 1, 12, 2, 33, 33, 'K', 'A', 903, -1},
    {"end and start further apart than a long holds", 0, -6000000000000000000L, 6000000000000000000L, 1, 12, 3, 34, 34,
     'K', 'A', 904, -1},
};

class RecordFixture {
public:
    explicit RecordFixture(const qv_vornixresults& summary) : summary(summary) {
        for (int c = 0; c < NUM_COMPONENTS; ++c)
            components.push_back(std::make_unique<qv_protein>(0, "C" + std::to_string(c), true, 0));
    }

    void add(qv_protein& protein, const Row& row) {
        const qv_protein* component =
            row.component < 0 ? nullptr : components[static_cast<std::size_t>(row.component)].get();
        protein.addOnePeptide(summary, row.frame, row.start, row.end, row.multiplicity, row.query, row.p, row.score,
                              row.raw, row.before, row.after, row.mrExp, component);
    }

    // Checks every getter of every record, the display order and the
    // scores against the plain values of rows.
    void expectRecords(const qv_protein& protein, const std::vector<Row>& rows) const {
        ASSERT_EQ(protein.getNumPeptides(), static_cast<int>(rows.size()));
        std::map<const qv_protein*, int> componentIDs;
        for (const Row& row : rows)
            if (row.component >= 0)
                componentIDs.emplace(components[static_cast<std::size_t>(row.component)].get(),
                                     static_cast<int>(componentIDs.size()) + 1);

        std::vector<qv_protein::PEPINFO> plain(rows.size());
        for (std::size_t k = 0; k < rows.size(); ++k) {
            plain[k] = qv_protein::PEPINFO{};
            plain[k].mrExp = rows[k].mrExp;
            plain[k].query = rows[k].query;
            plain[k].p = rows[k].p;
        }
        std::vector<std::size_t> display(rows.size());
        for (std::size_t k = 0; k < rows.size(); ++k) display[k] = k;
        std::sort(display.begin(), display.end(), [&](std::size_t a, std::size_t b) {
            return quelto_varnhal::prot_sort::smallerQuery(&plain[a], &plain[b]);
        });

        double mudpit = 0;
        double thresholds = 0;
        int counted = 0;
        double standard = 0;
        int shown = 0;
        for (int i = 1; i <= protein.getNumPeptides(); ++i) {
            const Row& row = rows[display[static_cast<std::size_t>(i) - 1]];
            SCOPED_TRACE(row.name);
            EXPECT_EQ(protein.getPeptideQuery(i), row.query);
            EXPECT_EQ(protein.getPeptideP(i), row.p);
            EXPECT_EQ(protein.getPeptideFrame(i), row.frame);
            EXPECT_EQ(protein.getPeptideStart(i), row.start);
            EXPECT_EQ(protein.getPeptideEnd(i), row.end);
            EXPECT_EQ(protein.getPeptideMultiplicity(i), row.multiplicity);
            EXPECT_EQ(protein.getPeptideDuplicate(i), 0);
            const double score = protein.getPeptideIonsScore(i);
            EXPECT_EQ(std::memcmp(&score, &row.score, sizeof score), 0) << score;
            EXPECT_EQ(protein.getPeptideResidueBefore(i), row.before);
            EXPECT_EQ(protein.getPeptideResidueAfter(i), row.after);
            const int componentID =
                row.component < 0 ? 0 : componentIDs.at(components[static_cast<std::size_t>(row.component)].get());
            EXPECT_EQ(protein.getPeptideComponentID(i), componentID);
            EXPECT_TRUE(protein.anyMatchToQueryAndP(row.query, row.p));

            const int threshold = summary.getScoringThreshold(row.query);
            if (row.raw > threshold) {
                mudpit += row.raw - threshold;
                thresholds += threshold;
                ++counted;
            }
            if (row.score > 0) standard += row.score;
            if (row.p != -1) ++shown;
        }
        EXPECT_EQ(protein.getNumDisplayPeptides(), shown);
        EXPECT_DOUBLE_EQ(protein.getNonMudpitScore(), standard);
        EXPECT_DOUBLE_EQ(protein.getScore(), mudpit + (counted ? thresholds / counted : 0));
    }

private:
    const qv_vornixresults& summary;
    std::vector<std::unique_ptr<qv_protein>> components;
};

TEST_F(ProteinRecordsTest, EdgeValuesAnswerExactlyAndCopiesKeepThem) {
    auto file = fileWithQueries(NUM_QUERIES);
    HitListSummary summary(*file,
                           qv_vornixresults::RESFLAG_MUDPIT_SCORE | qv_vornixresults::RESFLAG_REMOVE_DUPLICATES_SET);
    RecordFixture fixture(summary);
    // The component fillers come after the edge rows, so that components
    // are numbered past a byte.
    qv_protein protein(0, "P1", true, 0);
    std::vector<Row> rows(std::begin(edgeRows), std::end(edgeRows));
    for (int c = 0; c < NUM_COMPONENTS; ++c) {
        if (c == 7 || c == 255 || c == 299) continue;
        Row filler = {"component filler", 0, 1, 1, 1, 12, 2 + c, 0, 0, '-', '-', 1000.0 + c, c};
        rows.push_back(filler);
    }
    for (const Row& row : rows) fixture.add(protein, row);
    protein.sortPeptides(summary);
    {
        SCOPED_TRACE("original");
        fixture.expectRecords(protein, rows);
    }

    qv_protein copy(protein);
    qv_protein assigned(0, "X", true, 0);
    assigned = copy;
    {
        SCOPED_TRACE("copy");
        fixture.expectRecords(copy, rows);
    }
    // More wide records in the assigned copy leave the others alone.
    const Row more = {"added to the copy", -7, 1L << 40, (1L << 40) + 5, 1000, 3, 9, 30, 90, 'W', 'Y', 350, 0};
    fixture.add(assigned, more);
    assigned.sortPeptides(summary);
    std::vector<Row> moreRows = rows;
    moreRows.push_back(more);
    {
        SCOPED_TRACE("assigned and added to");
        fixture.expectRecords(assigned, moreRows);
    }
    {
        SCOPED_TRACE("original after the copies");
        fixture.expectRecords(protein, rows);
        fixture.expectRecords(copy, rows);
    }
}

// Start and end that agree in their low 32 bits still cover distinct
// residues.
TEST_F(ProteinRecordsTest, CoverageUsesTheWholeStartAndEnd) {
    auto file = fileWithQueries(2);
    HitListSummary summary(*file);
    qv_protein protein(0, "P1", true, 0);
    protein.addOnePeptide(summary, 0, 1, 10, 1, 1, 1, 50, 50, '-', '-', 100, nullptr);
    protein.addOnePeptide(summary, 0, (1L << 32) + 1, (1L << 32) + 10, 1, 2, 1, 50, 50, '-', '-', 200, nullptr);
    protein.sortPeptides(summary);
    EXPECT_EQ(protein.getCoverage(), 20);
}

// Records are classified in the order of their raw scores, whatever the
// scores handed in with them.
TEST_F(ProteinRecordsTest, RawScoreDecidesWhichRecordOfAQueryStays) {
    auto file = fileWithQueries(2);
    HitListSummary summary(*file);
    summary.store(qvtest::makeMatch(1, 1, 40, "0", "AAAA"));
    summary.store(qvtest::makeMatch(1, 2, 60, "0", "CCCC"));
    qv_protein protein(0, "P1", true, 0);
    // Higher handed-in score, lower raw score: repeats the query of the
    // record below and is removed.
    protein.addOnePeptide(summary, 0, 1, 4, 2, 1, 1, 50, 40, '-', '-', 100, nullptr);
    protein.addOnePeptide(summary, 0, 9, 12, 2, 1, 2, 45, 60, '-', '-', 100, nullptr);
    protein.sortPeptides(summary);
    ASSERT_EQ(protein.getNumPeptides(), 1);
    EXPECT_EQ(protein.getPeptideP(1), 2);
    EXPECT_EQ(protein.getPeptideIonsScore(1), 45);
    EXPECT_DOUBLE_EQ(protein.getNonMudpitScore(), 45);
}

}  // namespace
