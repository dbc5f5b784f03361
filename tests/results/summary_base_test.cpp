// The summary base: its construction (version check, duplicate lists, ITOL
// factor), sequence masses and the multiplicity correction of ions scores.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "search_file_fixture.h"
#include "test_summary.h"

namespace {

using quelto_varnhal::qv_vornixresults;
using qvtest::ResultsSection;
using qvtest::TestSummary;

// Checks what the common base of the summaries sets up and computes, through TestSummary objects
// built on small results files. Construction is tested first: the duplicate lists taken from the
// flags, the version check, the single hit and the UniGene index, with problems reported through
// the error state of the file. After that come the ions score correction, sequence and peptide
// masses, and the numbers given to sequence texts. The summary works on the opened file, so each
// test keeps that file alive beside it.
class SummaryBaseTest : public qvtest::SummaryFileTest {};

// Expected lists for one flags value; their order counts, since they are compared as vectors.
struct DuplicateListCase {
    std::uint32_t flags;
    std::vector<std::uint16_t> remove;
    std::vector<std::uint16_t> score;
};

// Without any remove flag the list is 7 and 1, and REMOVE_DUPLICATES_SET alone makes it empty. The
// score list starts with 0 whatever the flags are, so SCORE_DUPLICATE_0 adds a second 0. Types
// follow the fixed order 7, 11, 3, 1, 14, 6, 10, 2, 0 and not the order of the bits: flags for 2,
// 7 and 1 give 7, 1, 2.
TEST_F(SummaryBaseTest, DuplicateListsFollowTheFlags) {
    const DuplicateListCase cases[] = {
        {0, {7, 1}, {0}},
        {qv_vornixresults::RESFLAG_REMOVE_DUPLICATES_SET, {}, {0}},
        {qv_vornixresults::RESFLAG_REMOVE_DUPLICATE_0, {0}, {0}},
        {qv_vornixresults::RESFLAG_SCORE_DUPLICATE_0, {7, 1}, {0, 0}},
        {qv_vornixresults::RESFLAG_REMOVE_DUPLICATE_2 | qv_vornixresults::RESFLAG_REMOVE_DUPLICATE_7 |
             qv_vornixresults::RESFLAG_REMOVE_DUPLICATE_1,
         {7, 1, 2},
         {0}},
        {qv_vornixresults::RESFLAG_SCORE_DUPLICATE_2 | qv_vornixresults::RESFLAG_SCORE_DUPLICATE_7, {7, 1}, {0, 7, 2}},
        // Every score bit, then every remove bit: the lists keep their fixed order.
        {0x3FE000u, {7, 1}, {0, 7, 11, 3, 1, 14, 6, 10, 2, 0}},
        {0xFFC00000u, {7, 11, 3, 1, 14, 6, 10, 2, 0}, {0}},
        // Bits outside both ranges change neither list.
        {0x1FFFu, {7, 1}, {0}},
    };
    auto file = openWithQueries(1, {{"HEADER", {"queries=1", "version=2.1.0"}}});
    for (const DuplicateListCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags);
        TestSummary summary(*file, c.flags);
        EXPECT_EQ(summary.getRemoveDuplicateTypes(), c.remove);
        EXPECT_EQ(summary.getScoreDuplicateTypes(), c.score);
        // Type 15 is in none of the lists and must be refused by both queries.
        for (std::uint16_t type : {0, 1, 2, 3, 6, 7, 10, 11, 14, 15}) {
            bool inRemove = false;
            bool inScore = false;
            for (std::uint16_t t : c.remove) inRemove = inRemove || t == type;
            for (std::uint16_t t : c.score) inScore = inScore || t == type;
            EXPECT_EQ(summary.queryRemoveThisPeptide(type), inRemove) << "type " << type;
            EXPECT_EQ(summary.queryScoreThisPeptide(type), inScore) << "type " << type;
        }
    }
}

// The cases are not a plain numeric comparison: 1.00, 1.01 and 1.01b are refused, while 1.0 and an
// empty version pass.
TEST_F(SummaryBaseTest, OldVersionsAreUnsupportedButTheSummaryIsBuilt) {
    const struct {
        const char* version;
        bool unsupported;
    } cases[] = {
        {"1.00", true}, {"1.01", true}, {"1.01b", true}, {"1.02", false}, {"1.0", false}, {"2.1.0", false}, {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        // Every case opens a new file, because the version error is recorded in the file and would
        // make the next case start invalid.
        auto file = openWithQueries(2, {{"HEADER", {"queries=2", std::string("version=") + c.version}}});
        ASSERT_TRUE(file->isValid());
        TestSummary summary(*file, 0, 0.05, 7, nullptr, "P12345");
        EXPECT_EQ(summary.isUnsupportedVersion(), c.unsupported);
        // The file was valid before the summary was built, so this change comes from the
        // constructor.
        EXPECT_EQ(file->isValid(), !c.unsupported);
        if (c.unsupported) {
            EXPECT_EQ(file->getLastError(), 25);
            EXPECT_EQ(file->getLastErrorString(), std::string("Unsupported results file (Version ") + c.version +
                                                      "). Parser requires 1.02 or later");
        }
        // The rest of the construction goes on either way.
        EXPECT_EQ(summary.numQueries, 2);
        EXPECT_EQ(summary.singleHit, "P12345");
        EXPECT_EQ(summary.getRemoveDuplicateTypes(), (std::vector<std::uint16_t>{7, 1}));
        EXPECT_EQ(summary.getProteinScoreForHistogram(1), -1.0);
    }
}

TEST_F(SummaryBaseTest, EmptyTextsMeanNoSingleHitAndNoUniGeneIndex) {
    auto file = openWithQueries(1, {{"HEADER", {"queries=1"}}});
    TestSummary withEmpty(*file, 0, 0.05, 7, "", "");
    EXPECT_EQ(withEmpty.singleHit, "");
    EXPECT_EQ(withEmpty.unigene, nullptr);
    TestSummary withNull(*file, 0, 0.05, 7, nullptr, nullptr);
    EXPECT_EQ(withNull.unigene, nullptr);
    // An empty name or a null pointer asks for no index, so no error is recorded, unlike the
    // missing file in the next test.
    EXPECT_TRUE(file->isValid());
}

TEST_F(SummaryBaseTest, UniGeneIndexIsKeptEvenWhenItsFileIsMissing) {
    auto file = openWithQueries(1, {{"HEADER", {"queries=1"}}});
    TestSummary summary(*file, 0, 0.05, 7, "no_such_unigene.dat", nullptr);
    // The index object exists although its file could not be read, so a non-null pointer does not
    // mean a usable index; the failure shows in error 23 of the results file.
    EXPECT_NE(summary.unigene, nullptr);
    EXPECT_EQ(file->getLastError(), 23);
}

TEST_F(SummaryBaseTest, NegativeQueryCountCountsAsNone) {
    // The header has no queries line, so the file has no usable count and the summary must take it
    // as 0.
    auto file = open({{"HEADER", {"version=2.1.0"}}});
    TestSummary summary(*file);
    EXPECT_EQ(summary.numQueries, 0);
    summary.createUnassignedList(qv_vornixresults::SORT_BY_QUERY);
    EXPECT_EQ(summary.getNumberOfUnassigned(), 0);
    // The list of unassigned queries was made without asking for a single peptide.
    EXPECT_EQ(summary.peptideRequests, 0);
}

TEST_F(SummaryBaseTest, IonsScoreCorrectionUsesTheItolFactor) {
    // The correction subtracts 10 * factor * log10(multiplicity): with factor 0.65 and
    // multiplicity 100 that is 13, so 50 becomes 37. A multiplicity of 1 or less leaves the score
    // as it is, which also keeps 0 and -4 away from the logarithm. A negative score is lowered in
    // the same way: -2 with 1000 gives -21.5. ITOL missing, 0 or nan leads to the factor 0.25.
    const struct {
        const char* itolLine;  // nullptr: no ITOL parameter
        double factor;
        double score;
        long multiplicity;
        double corrected;
    } cases[] = {
        {nullptr, 0.25, 50.0, 10, 47.5},    {"ITOL=0", 0.25, 50.0, 10, 47.5},    {"ITOL=nan", 0.25, 50.0, 10, 47.5},
        {"ITOL=0.6", 0.65, 50.0, 10, 43.5}, {"ITOL=0.6", 0.65, 50.0, 100, 37.0}, {"ITOL=0.6", 0.65, 50.0, 1, 50.0},
        {"ITOL=0.6", 0.65, 50.0, 0, 50.0},  {"ITOL=0.6", 0.65, 50.0, -4, 50.0},  {"ITOL=0.6", 0.65, -2.0, 1000, -21.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.itolLine ? c.itolLine : "no ITOL") << " m=" << c.multiplicity);
        std::vector<std::string> params;
        if (c.itolLine) params.push_back(c.itolLine);
        auto file = openWithQueries(1, {{"PARAMETERS", params}, {"HEADER", {"queries=1"}}});
        TestSummary summary(*file);
        EXPECT_NEAR(summary.getItolFactor(), c.factor, 1e-12);
        EXPECT_NEAR(summary.getIonsScoreCorrected(c.score, c.multiplicity), c.corrected, 1e-9);
    }
}

TEST_F(SummaryBaseTest, SequenceMassAddsResiduesAndTermini) {
    auto file =
        openWithQueries(1, {{"HEADER", {"queries=1"}},
                            {"MASSES", {"A=71.037114", "C=103.009185", "N_term=1.007825", "C_term=17.002740"}}});
    TestSummary summary(*file);
    const double ac = 71.037114 + 103.009185 + 1.007825 + 17.002740;
    // Letters count in either case and other characters are skipped, so a-C*1 weighs the same as
    // AC. The termini are added once: AAA is 213.111342 + 18.010565 = 231.121907. When the
    // residues add up to nothing the result is 0, not the mass of the termini.
    const struct {
        const char* sequence;
        double mass;
    } cases[] = {
        {"AC", ac},        {"ac", ac},     {"a-C*1", ac}, {"AAA", 3 * 71.037114 + 1.007825 + 17.002740},
        {"", 0.0},         {"12-*", 0.0},  {"ZZ", 0.0},  // letters without a mass: no termini either
        {"\xc3\xa4", 0.0}, {nullptr, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sequence ? c.sequence : "(null)");
        EXPECT_NEAR(summary.getSequenceMass(c.sequence), c.mass, 1e-9);
    }
}

TEST_F(SummaryBaseTest, PeptideMrExpComesFromTheStoredMatch) {
    auto file = openWithQueries(2, {{"HEADER", {"queries=2"}}});
    TestSummary summary(*file);
    summary.store(qvtest::makeMatch(1, 1, 40.0));  // mass 1000 and delta 0
    EXPECT_DOUBLE_EQ(summary.getPeptideMrExp(1, 1), 1000.0);
    // Query 2 has no stored match, which gives 0 and not an error.
    EXPECT_EQ(summary.getPeptideMrExp(2, 1), 0.0);
}

// Numbers count up from 0 in the order texts are first seen, are equal for
// equal texts and differ otherwise, whether the text is copied or lasts in
// place, and stay so while the number table grows.
TEST_F(SummaryBaseTest, SequenceNumbersAreEqualExactlyForEqualTexts) {
    auto file = openWithQueries(1, {{"HEADER", {"queries=1", "version=2.1.0"}}});
    TestSummary summary(*file);
    // The two long texts differ in their last character alone, so they get different numbers only
    // if the whole length is compared.
    const std::string longText(70000, 'K');
    std::string longOther = longText;
    longOther.back() = 'R';
    // The texts with a zero byte are built with an explicit length of 8; if they were cut at that
    // byte, both would be PEP and share a number.
    const struct {
        std::string text;
        int number;
    } cases[] = {
        {"", 0},
        {"PEPTIDE", 1},
        {"PEPTIDEK", 2},
        {"peptide", 3},
        {std::string("PEP\0TIDE", 8), 4},
        {std::string("PEP\0TIDX", 8), 5},
        {longText, 6},
        {longOther, 7},
        {"PEPTIDE", 1},
        {"", 0},
        {longText, 6},
        {"PEPTID", 8},
    };
    // Every other text is asked for in place; the lasting texts live in
    // `cases` while the summary does.
    bool lasting = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        // The first text is asked for in place, the second is copied, and so on. PEPTIDE and the
        // empty text come back the other way round, so both calls must share one numbering.
        lasting = !lasting;
        const int number = lasting ? summary.sequenceNumberOfLastingText(c.text) : summary.sequenceNumber(c.text);
        EXPECT_EQ(number, c.number);
    }

    // Thousands more texts make the table grow several times; every number
    // stays what it was.
    std::vector<std::string> many;
    // 7919 has no common factor with 5000, so the remainders hit each value from 0 to 4999 once:
    // 5000 different texts in scattered order, starting SEQ0, SEQ2919, SEQ838.
    for (int i = 0; i < 5000; ++i) many.push_back("SEQ" + std::to_string(i * 7919 % 5000));
    std::vector<int> first;
    for (const std::string& text : many) first.push_back(summary.sequenceNumber(text));
    for (std::size_t i = 0; i < many.size(); ++i) {
        EXPECT_EQ(summary.sequenceNumberOfLastingText(many[i]), first[i]) << many[i];
        // The cases above used up 0 to 8, so the first of these texts gets 9.
        EXPECT_EQ(first[i], static_cast<int>(9 + i)) << many[i];
    }
    for (const auto& c : cases) EXPECT_EQ(summary.sequenceNumber(c.text), c.number);
}

// A copied text keeps its number after the caller's buffer changes; the
// changed buffer is a new text.
TEST_F(SummaryBaseTest, CopiedSequenceTextsDoNotFollowTheCallersBuffer) {
    auto file = openWithQueries(1, {{"HEADER", {"queries=1", "version=2.1.0"}}});
    TestSummary summary(*file);
    std::string buffer = "AAAAK";
    EXPECT_EQ(summary.sequenceNumber(buffer), 0);
    // Changes the text in place at the same length: an entry that merely pointed into this buffer
    // would now read CAAAK, and AAAAK would be lost.
    buffer[0] = 'C';
    EXPECT_EQ(summary.sequenceNumber(buffer), 1);
    EXPECT_EQ(summary.sequenceNumber("AAAAK"), 0);
    EXPECT_EQ(summary.sequenceNumber("CAAAK"), 1);
}

}  // namespace
