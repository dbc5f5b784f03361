// Proteins keep, beside each record, the sequence number the summary gave
// its match when the record came, and classify and group from those numbers
// while the summary hands out no match object. Every answer must be the one
// the matches themselves give: the same proteins built through a summary
// that keeps no numbers are the reference.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "hitlist_summary.h"
#include "qv_protein.h"

namespace {

using quelto_varnhal::qv_peptide;
using quelto_varnhal::qv_protein;
using quelto_varnhal::qv_vornixresfile;
using quelto_varnhal::qv_vornixresults;
using qvtest::HitListSummary;

const unsigned GROUP_LIST_ALL = qv_vornixresults::RESFLAG_GROUP_PROTEINS | qv_vornixresults::RESFLAG_LIST_ALL_PROTEINS;
const int kQueries = 30;

// A summary that numbers the sequence of every match it holds, as the
// peptide summary does, when keepsNumbers is set; otherwise it keeps none
// and grouping reads every match.
class NumberingSummary : public HitListSummary {
public:
    NumberingSummary(qv_vornixresfile& file, bool keepsNumbers)
        : HitListSummary(file, GROUP_LIST_ALL, 0, 999999), keepsNumbers(keepsNumbers) {}

    bool heldMatchSequence(int q, int p, int& sequence, long& length) const override {
        if (!keepsNumbers) return false;
        // Its own look-ups are not counted as reads of a match.
        const int requests = peptideRequests;
        qv_peptide* pep = nullptr;
        const bool held = HitListSummary::getPeptide(q, p, pep);
        peptideRequests = requests;
        if (!held) return false;
        sequence = sequenceNumber(pep->peptideText());
        length = static_cast<long>(pep->getPeptideStr(true).size());
        return true;
    }
    bool matchObjectsMade() const override { return objectsMade; }

    void addUnmatched(const std::string& accession, int q, double score) {
        addProtein(accession, 0, 1, 4, 1, q, 9, score, score, 'K', 'A', nullptr);
    }

    bool keepsNumbers;
    bool objectsMade = false;
};

// The same proteins every time for a seed: up to a dozen records each from
// a small pool of queries, so that records of one protein share a query, a
// sequence, a sequence and its modifications, or a place; the match of a
// query and rank is the same for every protein naming it. Some records lack
// a stored match and some lie far from their start (beyond what a record
// holds narrow).
void fill(NumberingSummary& summary, unsigned seed) {
    static const char* const kModifications[] = {"0000000", "0010000", "0000200"};
    std::mt19937 random(seed);
    auto below = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int protein = 0; protein < 120; ++protein) {
        const std::string accession = "P" + std::to_string(protein);
        const int records = 1 + below(12);
        for (int r = 0; r < records; ++r) {
            const int q = 1 + below(kQueries);
            const int rank = 1 + below(3);
            if (below(25) == 0) {
                summary.addUnmatched(accession, q, 10 + below(60));
                continue;
            }
            const std::string sequence = "SEQ" + std::string(static_cast<std::size_t>(1 + (q * 7 + rank) % 4), 'K');
            const long start = 1 + 5 * below(3);
            const long end = start + (below(30) == 0 ? 40000 : 6);
            summary.add(accession, q, rank, 10 + below(60), sequence, start, end, kModifications[(q + rank) % 3]);
        }
    }
}

struct Shown {
    int query, p, duplicate;
    long start, end;
    bool operator==(const Shown& o) const {
        return query == o.query && p == o.p && duplicate == o.duplicate && start == o.start && end == o.end;
    }
};

struct Outcome {
    std::vector<Shown> records;
    double score, nonMudpitScore;
    int status;
    std::string leader;
};

std::map<std::string, Outcome> outcomes(NumberingSummary& summary) {
    std::map<std::string, Outcome> all;
    for (const qv_protein& protein : summary.proteinsByAccession) {
        Outcome& o = all[protein.getAccession()];
        for (int i = 1; i <= protein.getNumPeptides(); ++i)
            o.records.push_back(Shown{protein.getPeptideQuery(i), protein.getPeptideP(i),
                                      protein.getPeptideDuplicate(i), protein.getPeptideStart(i),
                                      protein.getPeptideEnd(i)});
        o.score = protein.getScore();
        o.nonMudpitScore = protein.getNonMudpitScore();
        o.status = protein.getFamilyStatus();
        o.leader = protein.getLeaderAccession();
    }
    return all;
}

class HeldNumbersTest : public qvtest::SummaryFileTest {};

TEST_F(HeldNumbersTest, ClassesScoresAndFamiliesAreThoseOfTheMatches) {
    auto file = openWithQueries(kQueries, {{"SUMMARY", qvtest::qmatchLines(kQueries)}});
    std::map<int, int> duplicates;
    int families = 0;
    struct variant {
        const char* what;
        bool objectsMade;
        int minLength;
    };
    const variant variants[] = {
        {"numbers kept", false, 0},
        {"numbers kept, a minimum length", false, 5},
        {"numbers kept, a minimum length past 255", false, 300},
        {"objects handed out", true, 0},
    };
    for (const variant& v : variants) {
        for (unsigned seed = 1; seed <= 12; ++seed) {
            SCOPED_TRACE(std::string(v.what) + ", seed " + std::to_string(seed));
            NumberingSummary kept(*file, true);
            kept.objectsMade = v.objectsMade;
            kept.minPepLenInPepSummary = v.minLength;
            fill(kept, seed);
            const int keptBefore = kept.peptideRequests;
            kept.sortByScore();
            NumberingSummary reference(*file, false);
            reference.minPepLenInPepSummary = v.minLength;
            fill(reference, seed);
            const int referenceBefore = reference.peptideRequests;
            reference.sortByScore();

            const auto expected = outcomes(reference);
            const auto got = outcomes(kept);
            ASSERT_EQ(got.size(), expected.size());
            for (const auto& e : expected) {
                SCOPED_TRACE(e.first);
                const Outcome& g = got.at(e.first);
                EXPECT_TRUE(g.records == e.second.records);
                EXPECT_EQ(g.score, e.second.score);
                EXPECT_EQ(g.nonMudpitScore, e.second.nonMudpitScore);
                EXPECT_EQ(g.status, e.second.status);
                EXPECT_EQ(g.leader, e.second.leader);
                for (const Shown& s : e.second.records) ++duplicates[s.duplicate];
                families +=
                    e.second.status == qv_protein::FAMILY_SUBSET || e.second.status == qv_protein::FAMILY_SAME_SET;
            }
            // With the numbers kept and no object handed out, classifying
            // reads a match only where two records share a sequence, so
            // the summary is asked for fewer.
            if (!v.objectsMade) {
                EXPECT_LT(kept.peptideRequests - keptBefore, reference.peptideRequests - referenceBefore);
            }
        }
    }
    // The proteins above have records of every duplicate kind and form
    // families.
    EXPECT_GT(duplicates[1], 50);
    EXPECT_GT(duplicates[2], 50);
    EXPECT_GT(duplicates[3], 50);
    EXPECT_GT(families, 50);
}

// Records that came through another summary do not lend their numbers.
TEST_F(HeldNumbersTest, RecordsOfAnotherSummaryAreReadFromTheMatches) {
    auto file = openWithQueries(4, {{"SUMMARY", qvtest::qmatchLines(4)}});
    NumberingSummary first(*file, true);
    NumberingSummary second(*file, true);
    // The same sequence texts get other numbers in the two summaries.
    first.sequenceNumber("FIRSTONLY");
    first.add("A", 1, 1, 50, "SAME", 1, 4);
    first.add("A", 2, 1, 40, "SAME", 1, 4);
    second.add("A", 1, 1, 50, "OTHER", 1, 4);
    second.add("A", 2, 1, 40, "SAME", 1, 4);
    qv_protein mixed = *first.getProtein("A");
    // Sorted against the second summary, whose matches differ: the
    // records' numbers from the first must not decide.
    mixed.sortPeptides(second);
    ASSERT_EQ(mixed.getNumPeptides(), 2);
    EXPECT_EQ(mixed.getPeptideDuplicate(1), 0);
    EXPECT_EQ(mixed.getPeptideDuplicate(2), 0);
    const auto matches = mixed.getFamilyMatches(&second);
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_NE(matches[0].sequence, matches[1].sequence);
}

}  // namespace
