// Typed values of sections and queries, field splitting, the kind of search,
// observed values and identity values of a results file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "resfile_fixture.h"

using quelto_varnhal::qv_vornixresfile;
using qvtest::ResfileTest;
using qvtest::ResultsLayout;
using qvtest::ResultsSection;

namespace {

const auto P = qv_vornixresfile::SECTION_PARAMETERS;
const auto H = qv_vornixresfile::SECTION_HEADER;

}  // namespace

// What a getter gives for an absent key differs: the section integer is -1, the query integer 0
// and the section real 0.0, so a caller cannot test for absence in one way.
TEST_F(ResfileTest, TypedGettersAndTheirMissingValues) {
    auto sections = qvtest::twoQuerySearch();
    // Sections are picked by position: sections[0] must be the parameters and sections[6] the
    // first query for these lines to reach the getters below, so a change of order in
    // twoQuerySearch breaks this test.
    sections[0].lines.push_back("NUM=42abc");
    sections[0].lines.push_back("TEN=0123456789");
    sections[0].lines.push_back("EMPTY=");
    sections[6].lines.push_back("num_used=17xyz");
    auto f = openText(qvtest::mimeResultsText(sections));
    ASSERT_TRUE(f->isValid());
    // An integer ends at the first character that is not a digit: "42abc" reads as 42 and, in the
    // query, "17xyz" as 17.
    EXPECT_EQ(f->getSectionValueInt(P, "NUM"), 42);
    EXPECT_EQ(f->getQuerySectionValueInt(1, "num_used"), 17);
    EXPECT_EQ(f->getSectionValueInt(P, "missing"), -1);
    // A key that is present with nothing after its '=' counts as absent here, hence -1 and not 0.
    EXPECT_EQ(f->getSectionValueInt(P, "EMPTY"), -1);
    EXPECT_EQ(f->getQuerySectionValueInt(1, "missing"), 0);
    EXPECT_EQ(f->getSectionValueDouble(P, "missing"), 0.0);
    EXPECT_DOUBLE_EQ(f->getSectionValueDouble(P, "TOL"), 1.5);
    EXPECT_EQ(f->getQuerySectionValueDouble(3, "num_vals"), 0.0);

    char buffer[16];
    // The filler shows how far a call writes, since an untouched byte is still '#'.
    std::memset(buffer, '#', sizeof(buffer));
    // The size passed counts the closing NUL, while the result is the length of the whole value.
    // With 5, ten characters are cut to "0123" plus a NUL in buffer[4], and 10 is returned; a
    // result not below the size tells the caller that the value was cut.
    EXPECT_EQ(f->getSectionValue(P, "TEN", buffer, 5), 10);
    EXPECT_STREQ(buffer, "0123");
    EXPECT_EQ(buffer[5], '#');
    EXPECT_EQ(f->getSectionValue(P, "SEARCH", buffer, 5), 3);
    EXPECT_STREQ(buffer, "MIS");
    // An absent key still writes to the buffer: the "MIS" left by the call before is replaced by
    // an empty string.
    EXPECT_EQ(f->getSectionValue(P, "missing", buffer, 5), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(f->getQuerySectionValue(2, "title", buffer, 4), 6);
    EXPECT_STREQ(buffer, "sec");

    // Query numbers out of range give empty values and record nothing.
    for (int q : {0, -1, 3, 1000000}) EXPECT_EQ(f->getQuerySectionValueStr(q, "title"), "") << q;
    EXPECT_EQ(f->getNumberOfErrors(), 0);
}

TEST_F(ResfileTest, NextSubStringSplitsFields) {
    // The file is opened to have an object to call through; the text that is split comes from each
    // case.
    auto f = openText(qvtest::iniResultsText(qvtest::twoQuerySearch()));
    struct Case {
        std::string text;
        const char* separator;
        bool quoted;
        std::vector<std::string> fields;
    };
    // Blanks before a field are dropped, and a separator may be longer than one character. Empty
    // text holds one empty field, and "a," holds two. In the quoted case the comma inside "x,1"
    // does not split, and the last field keeps its closing quote.
    const Case cases[] = {
        {"a, b", ",", false, {"a", "b"}},
        {"\"x,1\",\"y\"", ",", true, {"x,1", "y\""}},
        {"1::2:: 3", "::", false, {"1", "2", "3"}},
        {"", ",", false, {""}},
        {"a,", ",", false, {"a", ""}},
        {"\t lone", ",", false, {"lone"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The position carries the progress from call to call, so it starts at 0 for each text and
        // is left alone in between.
        unsigned pos = 0;
        std::string field;
        std::vector<std::string> got;
        while (f->getNextSubStr(c.text, pos, field, c.separator, c.quoted)) got.push_back(field);
        EXPECT_EQ(got, c.fields);
        // The call that finds no further field also clears the variable, so the last field has to
        // be used before the next call.
        EXPECT_EQ(field, "");
    }
    // A position past the end gives an empty last field.
    unsigned pos = 50;
    // The old content shows that the field is overwritten. A position past the end is not the same
    // as being finished: this call still returns true, where the loop above ended on false.
    std::string field = "x";
    EXPECT_TRUE(f->getNextSubStr("short", pos, field, ",", false));
    EXPECT_EQ(field, "");
}

TEST_F(ResfileTest, ObservedValuesOfAQuery) {
    auto sections = qvtest::twoQuerySearch();
    // A qexp value is a mass, a comma and a charge; "Mr" in place of the charge gives charge 0.
    // The Mr value is not worked out from it but read from its own key, qmass.
    sections[3].lines = {"qexp1=1000.5,3+", "qexp2=500.25,Mr", "qmass1=997.48", "qintensity2=12.5"};
    auto f = openText(qvtest::mimeResultsText(sections));
    EXPECT_DOUBLE_EQ(f->getObservedMass(1), 1000.5);
    EXPECT_EQ(f->getObservedCharge(1), 3);
    EXPECT_EQ(f->getObservedCharge(2), 0);
    EXPECT_DOUBLE_EQ(f->getObservedMrValue(1), 997.48);
    EXPECT_EQ(f->getObservedMrValue(2), 0.0);
    EXPECT_DOUBLE_EQ(f->getObservedIntensity(2), 12.5);
    // Query 2 has no qmass2, and asking for its Mr value gave 0.0 without making the file invalid,
    // unlike an absent qexp.
    EXPECT_TRUE(f->isValid());

    struct ChargeCase {
        const char* qexp;
        int charge;
    };
    // The sign follows the digit: "8-" is -8, while "+2" is refused. A charge of 8 is accepted and
    // 9 is not; what cannot be read gives -100. A blank before the charge or another field after
    // it does no harm.
    const ChargeCase charges[] = {{"1,8-", -8},   {"1,1+", 1}, {"1,8+", 8},  {"1,9+", -100},
                                  {"1,+2", -100}, {"1", -100}, {"1, 2+", 2}, {"1,2+,x", 2}};
    for (const ChargeCase& c : charges) {
        // Each case has its own file, with queries=1 so that query 1 is in range and -100 can come
        // from the text alone.
        auto g = openText(qvtest::iniResultsText({{"parameters", {}},
                                                  {"header", {"queries=1"}},
                                                  {"masses", {}},
                                                  {"summary", {std::string("qexp1=") + c.qexp}},
                                                  {"query1", {"num_vals=0"}},
                                                  {"index", {}}}),
                          "F2.dat");
        EXPECT_EQ(g->getObservedCharge(1), c.charge) << c.qexp;
        // A charge that is present but unreadable gives -100 without an error, whereas an absent
        // qexp gives -100 and records one.
        EXPECT_EQ(g->getNumberOfErrors(), 0) << c.qexp;
    }
}

TEST_F(ResfileTest, ObservedValuesRecordTheirErrors) {
    struct Case {
        const char* operation;
        // Lambdas without captures convert to this plain function pointer; the integer charge is
        // cast to double to share the signature.
        double (*call)(qv_vornixresfile&, int);
        int q;
        const char* text;
    };
    const Case cases[] = {
        {"mass", [](qv_vornixresfile& f, int q) { return f.getObservedMass(q); }, 0,
         "Query out of range. In function getObservedMass. Request query 0, num queries: 2"},
        {"mr", [](qv_vornixresfile& f, int q) { return f.getObservedMrValue(q); }, 3,
         "Query out of range. In function getObservedMrValue. Request query 3, num queries: 2"},
        {"intensity", [](qv_vornixresfile& f, int q) { return f.getObservedIntensity(q); }, -5,
         "Query out of range. In function getObservedIntensity. Request query -5, num queries: 2"},
        {"charge", [](qv_vornixresfile& f, int q) { return static_cast<double>(f.getObservedCharge(q)); }, 3,
         "Query out of range. In function getObservedCharge. Request query 3, num queries: 2"},
    };
    for (const Case& c : cases) {
        // A newly opened file for each case means that the error checked below was recorded by
        // this one call.
        auto f = openText(qvtest::iniResultsText(qvtest::twoQuerySearch()));
        const double v = c.call(*f, c.q);
        // For the charge, 0 is a real answer, the one for "Mr", so failure is told by -100; the
        // other three give 0.0.
        EXPECT_EQ(v, std::string(c.operation) == "charge" ? -100.0 : 0.0) << c.operation;
        EXPECT_FALSE(f->isValid());
        EXPECT_EQ(f->getLastError(), 4);
        EXPECT_EQ(f->getLastErrorString(), c.text);
    }
    auto sections = qvtest::twoQuerySearch();
    // Query 2 is in range but has no qexp2, so the error names the key instead of the range, and
    // it too makes the file invalid.
    sections[3].lines = {"qexp1=1000.5,3+"};
    auto f = openText(qvtest::iniResultsText(sections));
    EXPECT_EQ(f->getObservedCharge(2), -100);
    EXPECT_EQ(f->getLastErrorString(), "Missing entry. In function getObservedCharge, requesting key qexp2");
    EXPECT_FALSE(f->isValid());
}

TEST_F(ResfileTest, KindOfSearchQuestions) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> queries;
        bool msms, pmf, sq, tag;
    };
    // The answers come from the keys of the queries: num_vals=0 makes a PMF query, num_vals=4 an
    // MS/MS one, seq1 or Comp1 an SQ one, and etag1 or Tag1 a tag. One such query is enough, and a
    // file can answer yes to several questions, as the last case does.
    const Case cases[] = {
        {"none", {}, false, false, false, false},
        {"pmf", {{"num_vals=0"}, {"title=x"}}, false, true, false, false},
        {"msms second", {{"seq1=ABC"}, {"num_vals=4"}}, true, false, true, false},
        {"comp", {{"Comp1=A2"}}, false, false, true, false},
        {"etag", {{"etag1=e,1,2"}}, false, false, false, true},
        {"tag and pmf", {{"Tag1=t,1"}, {"num_vals=0"}}, false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The query count in the header is taken from the case, so that it agrees with the
        // sections added next; for "none" it is 0.
        std::vector<ResultsSection> sections = {
            {"parameters", {"SEARCH=SQ"}}, {"header", {"queries=" + std::to_string(c.queries.size())}}, {"masses", {}}};
        for (std::size_t q = 0; q < c.queries.size(); ++q)
            sections.push_back({"query" + std::to_string(q + 1), c.queries[q]});
        sections.push_back({"index", {}});
        auto f = openText(qvtest::mimeResultsText(sections));
        ASSERT_TRUE(f->isValid()) << f->getLastErrorString();
        EXPECT_EQ(f->anyMSMS(), c.msms);
        EXPECT_EQ(f->anyPMF(), c.pmf);
        EXPECT_EQ(f->anySQ(), c.sq);
        EXPECT_EQ(f->anyTag(), c.tag);
        // Asked again after the other questions, to show that they leave this answer unchanged.
        EXPECT_EQ(f->anyMSMS(), c.msms);
        // These three go by SEARCH=SQ and not by the queries: even the "none" case, which has no
        // query, is SQ.
        EXPECT_TRUE(f->isSQ());
        EXPECT_FALSE(f->isPMF());
        EXPECT_FALSE(f->isMSMS());
    }
}

TEST_F(ResfileTest, SearchTypeAndErrorTolerantFlagAreExact) {
    struct Case {
        const char* search;
        const char* errorTolerant;
        bool pmf, msms, sq, tolerant;
    };
    // Case and trailing blanks count in SEARCH, so "pmf" and "SQ " are none of the three types.
    // ERRORTOLERANT is taken by its number: "01" is as good as "1", while "2" and an empty value
    // are not tolerant.
    const Case cases[] = {{"PMF", "1", true, false, false, true},
                          {"pmf", "2", false, false, false, false},
                          {"MIS", "01", false, true, false, true},
                          {"SQ ", "", false, false, false, false}};
    for (const Case& c : cases) {
        auto f = openText(qvtest::iniResultsText(
            {{"parameters", {std::string("SEARCH=") + c.search, std::string("ERRORTOLERANT=") + c.errorTolerant}},
             {"header", {}},
             {"masses", {}},
             {"index", {}}}));
        EXPECT_EQ(f->isPMF(), c.pmf) << c.search;
        EXPECT_EQ(f->isMSMS(), c.msms) << c.search;
        EXPECT_EQ(f->isSQ(), c.sq) << c.search;
        EXPECT_EQ(f->isErrorTolerant(), c.tolerant) << c.search;
    }
}

TEST_F(ResfileTest, PeptideSummaryMatchesNeedARankOneMatch) {
    struct Case {
        const char* name;
        bool withSection;
        std::vector<std::string> lines;
        bool expected;
    };
    // In a key such as q2_p1 the first number is the query and the second the rank; the value -1
    // stands for no match. One match of rank one is enough, but its query must lie within
    // queries=2, so q3_p1 does not count.
    const Case cases[] = {
        {"no section", false, {}, false},
        {"no match", true, {"q1_p1=-1", "q2_p1=-1"}, false},
        {"second", true, {"q1_p1=-1", "q2_p1=0,1.0"}, true},
        {"beyond the queries", true, {"q3_p1=0,1.0"}, false},
        {"rank two only", true, {"q1_p2=0,1.0"}, false},
    };
    for (const Case& c : cases) {
        std::vector<ResultsSection> sections = {{"parameters", {}}, {"header", {"queries=2"}},
                                                {"masses", {}},     {"query1", {}},
                                                {"query2", {}},     {"index", {}}};
        // Place 3 lies between masses and query1, which keeps index as the last section.
        if (c.withSection) sections.insert(sections.begin() + 3, ResultsSection{"peptides", c.lines});
        auto f = openText(qvtest::mimeResultsText(sections));
        EXPECT_EQ(f->anyPeptideSummaryMatches(), c.expected) << c.name;
    }
}

TEST_F(ResfileTest, JobNumberTaskIDAndVersion) {
    const std::string text = qvtest::iniResultsText(qvtest::twoQuerySearch());
    struct Case {
        const char* name;
        int job;
    };
    // The number is made of the digits between a capital F and ".dat", without leading zeros:
    // F0012345.dat gives 12345. Digits in a folder name, as in 20061231, take no part, and a name
    // of another form gives 0.
    const Case cases[] = {{"F0012345.dat", 12345}, {"F981229.dat", 981229}, {"20061231/F000042.dat", 42},
                          {"Fdir/x0042.dat", 0},   {"f00042.dat", 0},       {"F00042.txt", 0}};
    for (const Case& c : cases) {
        std::string rel = std::string("data/") + c.name;
        const std::size_t slash = rel.rfind('/');
        // The slash of "data/" is at index 4, so a later one means a further folder, which has to
        // exist before the file is written into it.
        if (slash > 4) mkdir(tree().path(rel.substr(0, slash)).c_str(), 0755);
        tree().write(rel, text);
        // A relative name, so that no letter of the scratch folder counts.
        auto f = openPath("../" + rel);
        // The file must open well even under a name without a job number, so that a 0 below is due
        // to the name.
        ASSERT_TRUE(f->isValid()) << c.name;
        EXPECT_EQ(f->getJobNumber(), c.job) << c.name;
    }
    auto f = openText(text);
    EXPECT_EQ(f->getUniqueTaskID(), "12345678");
    EXPECT_EQ(f->getKelvridaVersion(), "2.1.0.0");
}

// The observed mass and charge of a query come from one "qexp" value: asked
// for in any order, each query answers its own, and a missing value is
// reported every time it is asked for.
TEST_F(ResfileTest, ObservedMassAndChargeOfQueriesAskedInTurn) {
    auto sections = qvtest::twoQuerySearch();
    for (ResultsSection& s : sections) {
        // This relies on the number of queries being the last line of the header, since back()
        // replaces that line.
        if (s.name == "header") s.lines.back() = "queries=5";
        if (s.name == "summary") s.lines = {"qexp1=617.75,2+", "qexp2=400.2,3-", "qexp3=500.5", "qexp5=300, Mr"};
    }
    // The last section is the index. Inserting before it, with the iterator taken anew each time,
    // gives query3, query4, query5, index.
    for (int q = 3; q <= 5; ++q)
        sections.insert(sections.end() - 1, ResultsSection{"query" + std::to_string(q), {"num_vals=0"}});
    auto f = openText(qvtest::mimeResultsText(sections));
    ASSERT_TRUE(f->isValid());
    ASSERT_EQ(f->getNumQueries(), 5);
    // The order is part of the test: query 1 comes back after query 2, which would expose an
    // answer kept from another query, and query 4 comes twice in a row, which would expose an
    // error reported just once.
    const struct {
        int q;
        double mass;
        int charge;
        bool missing;
    } cases[] = {
        {1, 617.75, 2, false}, {2, 400.2, -3, false}, {1, 617.75, 2, false}, {3, 500.5, -100, false},
        {4, 0.0, -100, true},  {4, 0.0, -100, true},  {5, 300.0, 0, false},  {2, 400.2, -3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "query " << c.q);
        // Errors of earlier rounds are dropped first, so that the count below belongs to this
        // query alone.
        f->clearAllErrors();
        EXPECT_EQ(f->getObservedCharge(c.q), c.charge);
        EXPECT_DOUBLE_EQ(f->getObservedMass(c.q), c.mass);
        // For query 4 the two calls leave one error between them, in the name of the charge, which
        // is asked first. Query 3 has a mass without a charge, so its -100 leaves none.
        EXPECT_EQ(f->getNumberOfErrors(), c.missing ? 1 : 0);
        if (c.missing) {
            EXPECT_EQ(f->getLastErrorString(), "Missing entry. In function getObservedCharge, requesting key qexp4");
        }
    }
    f->clearAllErrors();
    EXPECT_EQ(f->getObservedCharge(6), -100);
    EXPECT_EQ(f->getObservedMass(0), 0.0);
    EXPECT_EQ(f->getLastError(), 4);
}

// Sections whose key index, or its look-ups by key, were given back answer
// every key as before, asked in the order of the file, from the first line
// again, backwards and for keys that are not there; their keys are visited
// and numbered as before; the repeats reported when the file was read are
// not reported again.
TEST_F(ResfileTest, SectionsWhoseKeyIndexWasGivenBackAnswerAlike) {
    auto sections = qvtest::twoQuerySearch();
    // Kept in the order of the lines, so that asking for the keys in turn follows the file.
    std::vector<std::string> summaryKeys;
    for (ResultsSection& s : sections) {
        if (s.name == "summary") {
            s.lines.clear();
            for (int q = 1; q <= 40; ++q)
                for (const char* name : {"qmass", "qexp", "qmatch"}) {
                    summaryKeys.push_back(name + std::to_string(q));
                    // The key is already in the list, so it counts itself. The values rise from
                    // line to line and no two are equal: qmass1 is 10 + 1 = 11, and qmass7, the
                    // 19th key, is 70 + 19 = 89. A look-up that lands on a wrong line therefore
                    // shows.
                    s.lines.push_back(summaryKeys.back() + "=" + std::to_string(q * 10 + summaryKeys.size()));
                }
            // This differs from qmass7 in case alone and so repeats that key; the first line keeps
            // the answer.
            s.lines.push_back("QMASS7=repeat");
        }
        if (s.name == "peptides") s.lines.push_back("Q2_P1=repeat");
    }
    auto f = openText(qvtest::mimeResultsText(sections));
    ASSERT_TRUE(f->isValid());
    // The repeats have been recorded by now and the file is still valid; the count must be the
    // same at the end of the test.
    const int errors = f->getNumberOfErrors();
    const auto S = qv_vornixresfile::SECTION_SUMMARY;
    const auto PEP = qv_vornixresfile::SECTION_PEPTIDES;
    std::vector<std::string> asked = summaryKeys;
    asked.push_back("qmass41");
    asked.push_back("QEXP3");
    std::vector<std::string> before;
    // These answers are taken before anything is given back, since each later round is measured
    // against them.
    for (const std::string& key : asked) before.push_back(f->getSectionValueStr(S, key.c_str()));
    const std::string match = f->getSectionValueStr(PEP, "q2_p1");
    ASSERT_EQ(before[0], "11");
    ASSERT_EQ(before[3 * 6], "89");  // qmass7: its first line
    ASSERT_EQ(match, "0,1998.9,0.1,1,PEPTIDE,12,0000000,45.6");
    // Joins the number of keys, the keys, the keyed lines and the first three numbered keys into
    // one string, so that one comparison shows a difference in any of them or in their order.
    auto visited = [&](qv_vornixresfile::section s) {
        std::string keys = std::to_string(f->countSectionKeys(s)) + ":";
        f->forEachSectionKey(s, [&](const char* key, std::size_t length) { keys.append(key, length) += ','; });
        f->forEachKeyedLine(s, [&](const qv_vornixresfile::keyedLine& line) {
            keys.append(line.key()).append("=").append(line.value()) += ';';
        });
        for (int n = 1; n <= 3; ++n) keys += f->enumerateSectionKeys(s, n) + "|";
        return keys;
    };
    const std::string summaryVisited = visited(S);
    const std::string peptidesVisited = visited(PEP);

    // Even rounds give back the look-ups and odd rounds the key index, so each kind of release is
    // also tried after the other.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        if (round % 2 == 0) {
            f->releaseKeyLookups(S);
            f->releaseKeyLookups(PEP);
        } else {
            f->releaseKeyIndex(S);
            f->releaseKeyIndex(PEP);
        }
        // Here the keys are visited straight after the index was given back, before a look-up is
        // made, so visiting cannot lean on work that a look-up did in this round.
        if (round == 3) {
            EXPECT_EQ(visited(S), summaryVisited);
            EXPECT_EQ(visited(PEP), peptidesVisited);
        }
        for (std::size_t i = 0; i < asked.size(); ++i) {
            // Round 1 runs backwards: with 122 keys, i = 0 asks for number 121.
            const std::size_t k = round == 1 ? asked.size() - 1 - i : i;
            ASSERT_EQ(std::string(f->getSectionValueView(S, asked[k].c_str())), before[k]) << asked[k];
            ASSERT_EQ(f->getSectionValueStr(S, asked[k].c_str()), before[k]) << asked[k];
        }
        EXPECT_EQ(f->getSectionValueStr(PEP, "Q2_p1"), match);
        EXPECT_EQ(f->getSectionValueStr(PEP, "q3_p1"), "");
    }
    EXPECT_EQ(visited(S), summaryVisited);
    EXPECT_EQ(f->getNumberOfErrors(), errors);
}
