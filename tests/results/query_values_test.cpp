// Per-query values of the summary section read in one pass (qmatch and
// qplughole for the thresholds) or from near the line found last (the
// observed values) answer exactly what a look-up of each key answers: keys
// compare with a-z folded, the first line of a key answers for it, and a key
// written otherwise than "<name><q>" is no query's key.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "qv_vornixresfile.h"
#include "results_file.h"
#include "results_numbers.h"
#include "scratch_tree.h"
#include "test_summary.h"

namespace {

using quelto_varnhal::qv_vornixresfile;
using qvtest::ResultsLayout;
using qvtest::ResultsSection;
using qvtest::TestSummary;

const qv_vornixresfile::section kSummary = qv_vornixresfile::SECTION_SUMMARY;

struct summaryCase {
    const char* name;
    int queries;
    std::vector<std::string> summary;
};

// Files whose summary lines a pass could read otherwise than the look-ups.
const summaryCase kCases[] = {
    {"plain", 3, {"qmatch1=1000", "qplughole1=12.5", "qmatch2=50", "qplughole2=33", "qmatch3=7", "qplughole3=0"}},
    {"capitals", 3, {"QMATCH1=2000", "QPlugHole1=17.9", "qMatch2=300", "qpLUGHOLE2=8", "qmatch3=4000"}},
    {"repeated keys, the first answers",
     3,
     {"qmatch1=100", "qplughole1=11", "QMATCH1=900", "qmatch1=5", "QPLUGHOLE1=44", "qplughole2=", "qplughole2=22",
      "qmatch2=800", "qMatch2=80"}},
    {"leading zeros, signs and blanks are other keys",
     4,
     {"qmatch01=55", "qplughole01=9", "qmatch+2=66", "qplughole+2=9", "qmatch 3=77", "qmatch3 =78", "qmatch-4=88",
      "qmatch00000000004=99", "qmatch4=1500", "qplughole4=14"}},
    {"queries beyond the count and past 32 bits",
     3,
     {"qmatch0=123", "qplughole0=5", "qmatch4=456", "qplughole4=6", "qmatch9=1000", "qmatch4294967297=5000",
      "qplughole4294967297=3", "qmatch99999999999=5", "qmatch2=250"}},
    {"values that do not parse",
     9,
     {"qmatch1=abc", "qmatch2= 12", "qmatch3=1e3", "qmatch4=12abc", "qmatch5=inf", "qmatch6=", "qmatch7",
      "qmatch8=0x10", "qmatch9=-40", "qplughole1=x", "qplughole2=  7.9", "qplughole3=nan", "qplughole4=-3",
      "qplughole5=1e1", "qplughole6=", "qplughole7"}},
    {"missing values", 5, {"qmatch2=5000", "qplughole4=12", "qmass1=1000.5", "qexp1=1000.5,1+"}},
    {"keys that only begin like a query's",
     2,
     {"qmatchx1=10", "qmatch1x=11", "qmatch1_=12", "xqmatch1=13", "qmatc1=14", "qplughol2=15", "qmatch2=600",
      "qplughole2=21", "qmatch=16", "qplughole=17"}},
    {"other lines between", 2, {"num_hits=1", "h1=P1,100.0", "qmass1=1", "qmatch1=321", "h1_text=x", "qplughole1=13"}},
    // More queries than the summary has keys: the values are looked up one
    // key at a time.
    {"more queries than keys", 12, {"qmatch1=1000", "qplughole1=20", "QMATCH7=70", "qmatch12=1200", "qplughole12=1"}},
};

class QueryValuesTest : public qvtest::ScratchTreeTest, public testing::WithParamInterface<ResultsLayout> {
protected:
    std::unique_ptr<qv_vornixresfile> openCase(const summaryCase& c, const std::vector<ResultsSection>& extra = {}) {
        std::vector<ResultsSection> sections = {
            {"parameters", {"SEARCH=MIS", "ERRORTOLERANT=0"}},
            {"masses", {"A=71.037114"}},
            {"header",
             {"version=2.1.0", "queries=" + std::to_string(c.queries), "sequences_after_tax=100000",
              // Keys of another section are not the summary's.
              "qmatch1=999999", "qplughole1=99"}},
            {"summary", c.summary},
        };
        for (int q = 1; q <= c.queries; ++q)
            sections.push_back({"query" + std::to_string(q), {"title=" + std::to_string(q)}});
        for (const ResultsSection& e : extra) {
            bool replaced = false;
            for (ResultsSection& s : sections) {
                if (s.name == e.name) {
                    s = e;
                    replaced = true;
                }
            }
            if (!replaced) sections.push_back(e);
        }
        sections.push_back({"index", {"parameters=4"}});
        const std::string name = "F" + std::to_string(++files) + ".dat";
        tree().write("data/" + name, qvtest::resultsText(GetParam(), sections));
        return qvtest::openResultsFile(tree().path("data/" + name));
    }

    int files = 0;
};

// The key's value as a look-up in the key index reads it (the text getter
// asks the index for every key).
double byKey(const qv_vornixresfile& file, const std::string& key) {
    const std::string value = file.getSectionValueStr(kSummary, key.c_str());
    return value.empty() ? 0.0 : kelvrida_internal::readResultsDouble(value);
}

// The answers of the summary's public calls that rest on query q's qmatch
// and qplughole values, from the values a look-up by key gives: the
// expectation value at score 0 is qmatch / 20, and the homology threshold
// at one in 20 the truncated qplughole while it does not pass the identity
// threshold (10 log10 qmatch).
struct thresholdAnswers {
    double expectation;
    int homology;
    int identity;
};

thresholdAnswers expectedAnswers(const qv_vornixresfile& file, int q) {
    const double m = byKey(file, "qmatch" + std::to_string(q));
    const double h = byKey(file, "qplughole" + std::to_string(q));
    thresholdAnswers a;
    a.expectation = m > 0.0 ? m / 20.0 : 0.0;
    a.identity = m > 0.0 ? static_cast<int>(10.0 * std::log10(m)) : -1;
    a.homology = h <= a.identity ? static_cast<int>(h) : 0;
    return a;
}

TEST_P(QueryValuesTest, ThresholdsOfEveryQueryAnswerAsTheLookUpByKey) {
    for (const summaryCase& c : kCases) {
        SCOPED_TRACE(c.name);
        auto file = openCase(c);
        ASSERT_TRUE(file);
        ASSERT_EQ(file->getNumQueries(), c.queries);
        const int errors = file->getNumberOfErrors();
        TestSummary summary(*file);
        // Asked from the last query backwards and again forwards, with the
        // queries around the file's count and far beyond it.
        std::vector<int> order;
        for (int q = c.queries + 2; q >= -1; --q) order.push_back(q);
        for (int q = -1; q <= c.queries + 2; ++q) order.push_back(q);
        order.push_back(9);
        for (const int q : order) {
            SCOPED_TRACE(testing::Message() << "q" << q);
            const thresholdAnswers expected = expectedAnswers(*file, q);
            EXPECT_EQ(summary.getPeptideExpectationValue(0.0, q), expected.expectation);
            EXPECT_EQ(summary.getPeptideIdentityThreshold(q, 20.0), expected.identity);
            EXPECT_EQ(summary.getHomologyThreshold(q, 20.0), expected.homology);
        }
        EXPECT_EQ(file->getNumberOfErrors(), errors);
    }
}

TEST_P(QueryValuesTest, HandPickedValuesOfTheAwkwardKeys) {
    // The same files, with the answers written out: a look-up by key that
    // went wrong would not hide a pass that went wrong with it.
    const struct {
        int caseIndex;
        int q;
        double expectation;
        int homology;
    } cases[] = {
        {0, 1, 50.0, 12}, {0, 2, 2.5, 0},    {0, 3, 0.35, 0},  {1, 1, 100.0, 17}, {1, 2, 15.0, 8},  {2, 1, 5.0, 11},
        {2, 2, 40.0, 0},  {3, 1, 0.0, 0},    {3, 2, 0.0, 0},   {3, 3, 0.0, 0},    {3, 4, 75.0, 14}, {4, 0, 6.15, 5},
        {4, 1, 0.0, 0},   {4, 2, 12.5, 0},   {4, 4, 22.8, 6},  {5, 2, 0.6, 7},    {5, 3, 50.0, 0},  {5, 4, 0.6, -3},
        {5, 5, 0.0, 0},   {5, 7, 0.0, 0},    {5, 9, 0.0, 0},   {6, 2, 250.0, 0},  {6, 4, 0.0, 0},   {7, 1, 0.0, 0},
        {7, 2, 30.0, 21}, {8, 1, 16.05, 13}, {9, 1, 50.0, 20}, {9, 7, 3.5, 0},    {9, 12, 60.0, 1}, {9, 5, 0.0, 0},
    };
    for (const auto& c : cases) {
        const summaryCase& file = kCases[c.caseIndex];
        SCOPED_TRACE(testing::Message() << file.name << ", q" << c.q);
        auto opened = openCase(file);
        ASSERT_TRUE(opened);
        TestSummary summary(*opened);
        EXPECT_DOUBLE_EQ(summary.getPeptideExpectationValue(0.0, c.q), c.expectation);
        EXPECT_EQ(summary.getHomologyThreshold(c.q, 20.0), c.homology);
    }
}

TEST_P(QueryValuesTest, EveryKeyedLineIsTheLineItsKeyFinds) {
    // Repeated keys in capitals, lines without '=' and a line with an empty
    // key: each key is visited once, with the value its look-up gives.
    auto file = openCase({"mixed",
                          2,
                          {"qmatch1=10", "QMATCH1=20", "qexp1=500.5,2+", "no value here", "Qexp1=1.0,1+", "qintensity2",
                           "qintensity2=77", "=starts with its value", "h1=P1,1.0"}},
                         {{"query1", {"title=a", "Ions1=100.1:1,200.2:2", "TITLE=b"}}});
    ASSERT_TRUE(file);
    for (const auto s : {qv_vornixresfile::SECTION_SUMMARY, qv_vornixresfile::SECTION_HEADER,
                         qv_vornixresfile::SECTION_PARAMETERS, qv_vornixresfile::SECTION_MIXTURE}) {
        SCOPED_TRACE(s);
        std::vector<std::string> keys;
        file->forEachKeyedLine(s, [&](const qv_vornixresfile::keyedLine& line) {
            const std::string key(line.key());
            keys.push_back(key);
            const std::string_view found = file->getSectionValueView(s, key.c_str());
            EXPECT_EQ(line.value().data(), found.data()) << key;
            EXPECT_EQ(line.value(), found) << key;
        });
        EXPECT_EQ(keys.size(), file->countSectionKeys(s));
    }
    EXPECT_EQ(file->getSectionValueView(kSummary, "QMatch1"), "10");
    EXPECT_EQ(file->getSectionValueView(kSummary, "qexp1"), "500.5,2+");
}

TEST_P(QueryValuesTest, ObservedValuesInAnyOrderAnswerAsTheLookUpByKey) {
    // The observed values are looked for near the line found last: asked
    // forwards, backwards, by strides and twice in a row, each equals the
    // look-up of its key, and a missing qexp records its error each time.
    auto file = openCase(
        {"observed",
         6,
         {"qmass1=999.5", "qexp1=1000.5,1+", "qintensity1=250", "QMASS2=1998.9", "QEXP2=1000.46,2+", "qexp2=1.0,3+",
          "qmass3=1", "qmass4=400.25", "qexp4=401.25,3-", "qintensity4=7", "qexp04=9.0,1+", "qexp5=abc,Mr",
          "qintensity5=x", "qexp60=5.5,1+", "qexp6=600.5", "qexp7=700.5,2+", "qmass6=600.5", "qintensity6=66"}});
    ASSERT_TRUE(file);
    const struct {
        int q;
        int charge;
    } charges[] = {{1, 1}, {2, 2}, {3, -100}, {4, -3}, {5, 0}, {6, -100}};
    std::vector<int> order;
    for (int q = 1; q <= 6; ++q) order.push_back(q);
    for (int q = 6; q >= 1; --q) order.push_back(q);
    for (const int q : {1, 4, 2, 5, 3, 6, 6, 1, 1}) order.push_back(q);
    for (const int q : order) {
        SCOPED_TRACE(testing::Message() << "q" << q);
        const std::string n = std::to_string(q);
        EXPECT_EQ(file->getObservedMass(q), byKey(*file, "qexp" + n));
        EXPECT_EQ(file->getObservedMrValue(q), byKey(*file, "qmass" + n));
        EXPECT_EQ(file->getObservedIntensity(q), byKey(*file, "qintensity" + n));
        file->clearAllErrors();
        EXPECT_EQ(file->getObservedCharge(q), charges[q - 1].charge);
        EXPECT_EQ(file->getNumberOfErrors(), q == 3 ? 1 : 0);
    }
    EXPECT_EQ(file->getObservedMass(2), 1000.46);
    EXPECT_EQ(file->getObservedMass(4), 401.25);
    EXPECT_EQ(file->getObservedMass(7), 0.0);
}

// Looks the keys up in their order, backwards, and by strides of 2 to 7:
// each look-up that starts near the line found last gives the key index's
// value.
void expectLookUpsAsTheKeyIndex(const qv_vornixresfile& file, qv_vornixresfile::section s,
                                const std::vector<std::string>& keys) {
    std::vector<std::string> order = keys;
    order.insert(order.end(), keys.rbegin(), keys.rend());
    for (std::size_t stride = 2; stride <= 7; ++stride)
        for (std::size_t i = 0; i < keys.size(); i += stride) order.push_back(keys[i]);
    for (const std::string& key : order) {
        SCOPED_TRACE(key);
        EXPECT_EQ(file.getSectionValueView(s, key.c_str()), file.getSectionValueStr(s, key.c_str()));
    }
}

TEST_P(QueryValuesTest, SummaryLookUpsInAnyOrderAnswerAsTheKeyIndex) {
    // Values of the summary are looked for near the line found last first:
    // keys asked in the file's order, backwards, in other cases, repeated,
    // absent, or cut at an '=', each give the key index's value.
    auto file = openCase(
        {"look-ups",
         4,
         {"qmass1=1", "qexp1=2,1+", "qintensity1=3", "QMASS2=4", "qmass2=5", "qexp2=6,2+", "qexp20=7", "h1=P1,1.0",
          "h1_text=first", "qmass3", "qmass3=8", "qexp3=", "qintensity4=9", "h2=P2,2.0", "h2_text=second"}});
    ASSERT_TRUE(file);
    const std::vector<std::string> keys = {
        "qmass1", "qexp1", "qintensity1", "qmass2", "qexp2",   "qintensity2", "qmass3",  "qexp3", "qintensity3",
        "qmass4", "qexp4", "qintensity4", "h1",     "h1_text", "h2",          "h2_text", "QEXP2", "Qexp20",
        "qexp2=", "qexp0", "qexp200",     "qexp2x", "",        "q",           "qmass",   "h3",    "H1_TEXT"};
    expectLookUpsAsTheKeyIndex(*file, kSummary, keys);
    EXPECT_EQ(file->getSectionValueView(kSummary, "qmass2"), "4");
    // A line without its "=" is no key of its own: the next line answers.
    EXPECT_EQ(file->getSectionValueView(kSummary, "qmass3"), "8");
}

TEST_P(QueryValuesTest, PeptidesLookUpsInAnyOrderAnswerAsTheKeyIndex) {
    // The export asks for match lines query after query, skipping some: the
    // same near-first search stands for the peptides section.
    auto file =
        openCase({"peptides", 3, {"qmatch1=10"}},
                 {{"peptides",
                   {"q1_p1=0,100.1,0.1,2,PEPTIDE,10,0000000,20.0,0000000000000000000,0,0;\"P1\":0:1:7:1",
                    "q1_p1_terms=K,A", "q1_p2=-1", "Q2_P1=0,200.2,0.2,3,SECOND,11,000000,30.0,0,0,0;\"P2\":0:2:7:1",
                    "q2_p1=0,1,1,1,REPEAT,1,0,1,0,0,0;\"P3\":0:1:1:1", "q2_p1_terms=-,-", "q2_p10",
                    "q2_p10=0,3,0,1,TEN,1,0,1,0,0,0;\"P4\":0:1:1:1", "q3_p1_subst=1,X,A"}}});
    ASSERT_TRUE(file);
    const qv_vornixresfile::section peptides = qv_vornixresfile::SECTION_PEPTIDES;
    const std::vector<std::string> keys = {"q1_p1", "q1_p1_terms", "q1_p2",  "q2_p1",  "Q2_P1_TERMS", "q2_p10",
                                           "q3_p1", "q3_p1_subst", "q1_p10", "q2_p1=", "q20_p1",      "q"};
    expectLookUpsAsTheKeyIndex(*file, peptides, keys);
    // The first line of a repeated key answers; a line without its "=" is
    // no key of its own.
    EXPECT_EQ(file->getSectionValueView(peptides, "q2_p1").substr(0, 9), "0,200.2,0");
    EXPECT_EQ(file->getSectionValueView(peptides, "q2_p10"), "0,3,0,1,TEN,1,0,1,0,0,0;\"P4\":0:1:1:1");
}

TEST_P(QueryValuesTest, AnyTagAnswersAsAskingEveryQuery) {
    // Query sections are passed over when their bytes cannot hold a tag
    // line; each file's answer is that of asking every query for its "Tag1"
    // and "Etag1" values.
    const struct {
        const char* name;
        std::vector<std::string> query2;
        bool tag;
    } cases[] = {
        {"none", {"title=charge 2+", "charge=2+", "num_vals=1", "Ions1=100.1:1"}, false},
        {"a tag", {"title=x", "Tag1=100.5,PEP,200.5"}, true},
        {"an error-tolerant tag in capitals", {"ETAG1=1,2,3"}, true},
        {"folded", {"tAG1=1"}, true},
        {"empty values", {"Tag1=", "Etag1="}, false},
        {"the bytes, but no such key", {"title=tag1 and etag1", "xtag1=5", "Tag10=5", "Tag1x=5", "Ions1=1.0:1"}, false},
        {"no '='", {"Tag1", "num_vals=0"}, false},
        {"a repeated key, the first empty", {"Tag1=", "TAG1=5"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool last : {false, true}) {
            SCOPED_TRACE(last ? "in the last query" : "in the second query");
            auto file = openCase({"tags", 3, {"qmatch1=1000"}}, {{last ? "query3" : "query2", c.query2}});
            ASSERT_TRUE(file);
            ASSERT_EQ(file->getNumQueries(), 3);
            bool asked = false;
            for (int q = 1; q <= 3; ++q)
                asked = asked || !file->getQuerySectionValueStr(q, "Tag1").empty() ||
                        !file->getQuerySectionValueStr(q, "Etag1").empty();
            EXPECT_EQ(asked, c.tag);
            EXPECT_EQ(file->anyTag(), c.tag);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, QueryValuesTest, testing::Values(ResultsLayout::MIME, ResultsLayout::INI),
                         [](const testing::TestParamInfo<ResultsLayout>& info) {
                             return std::string(qvtest::layoutName(info.param));
                         });

}  // namespace
