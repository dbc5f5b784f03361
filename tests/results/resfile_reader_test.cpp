// Reading a results file: layouts, chunks, sections, the key index, peak list
// lines kept on disk, construction errors and malformed input.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <random>
#include <string>

#include "qv_searchparams.h"
#include "error_list.h"
#include "resfile_fixture.h"

using quelto_varnhal::qv_vornixresfile;
using qvtest::ResfileTest;
using qvtest::ResultsLayout;
using qvtest::ResultsSection;

namespace {

// Joins the fixture that writes and opens files with a layout parameter, so each TEST_P below runs
// once for MIME and once for INI. A test calls GetParam() to build the text and to choose the
// section name that error messages quote, which differs between the layouts.
class ResfileLayoutTest : public ResfileTest, public ::testing::WithParamInterface<ResultsLayout> {};

// The name generator puts the layout's name into the test name, so a failure shows which layout
// broke.
INSTANTIATE_TEST_SUITE_P(Layouts, ResfileLayoutTest, ::testing::Values(ResultsLayout::MIME, ResultsLayout::INI),
                         [](const ::testing::TestParamInfo<ResultsLayout>& i) { return qvtest::layoutName(i.param); });

}  // namespace

TEST_P(ResfileLayoutTest, ReadsHeaderValuesSectionsAndQueries) {
    // The whole set of answers must be the same for both line ends; a CR left at the end of a
    // value would break the string comparisons below.
    for (const char* eol : {"\n", "\r\n"}) {
        SCOPED_TRACE(eol[0] == '\r' ? "CR LF" : "LF");
        auto f = openText(qvtest::resultsText(GetParam(), qvtest::twoQuerySearch(), eol));
        ASSERT_TRUE(f->isValid()) << f->getLastErrorString();
        EXPECT_EQ(f->getNumberOfErrors(), 0);
        EXPECT_EQ(f->getNumQueries(), 2);
        // The hit count stands in the summary section as num_hits, while the sequence, residue,
        // time and date values around it stand in the header section.
        EXPECT_EQ(f->getNumHits(), 3);
        EXPECT_EQ(f->getNumSeqs(), 5000);
        EXPECT_EQ(f->getNumSeqsAfterTax(), 4000);
        EXPECT_DOUBLE_EQ(f->getNumResidues(), 1234567.5);
        EXPECT_EQ(f->getExecTime(), 12);
        EXPECT_EQ(f->getDate(), 1000000000);
        EXPECT_EQ(f->getVersion(), "2.1.0");
        EXPECT_EQ(f->getRelease(), "SwissProt_51.6.fasta");
        ASSERT_NE(f->getSearchParams(), nullptr);
        EXPECT_EQ(f->getSearchParams()->getSEARCH(), "MIS");
        // The sample search has a section for each enum value except the mixture one, so only that
        // index may report false. A section added to the enum needs an entry in twoQuerySearch()
        // as well, or this loop fails.
        for (int s = 0; s < qv_vornixresfile::NUM_SECTIONS; ++s)
            EXPECT_EQ(f->doesSectionExist(static_cast<qv_vornixresfile::section>(s)),
                      s != qv_vornixresfile::SECTION_MIXTURE)
                << s;
        // Keys are found whatever the case of their letters; values end before CR LF.
        EXPECT_EQ(f->getSectionValueStr(qv_vornixresfile::SECTION_PARAMETERS, "search"), "MIS");
        EXPECT_EQ(f->getSectionValueStr(qv_vornixresfile::SECTION_MASSES, "electron"), "0.000549");
        EXPECT_EQ(f->getSectionValueStr(qv_vornixresfile::SECTION_SUMMARY, "QEXP2"), "1000.46,2+");
        EXPECT_EQ(f->getQuerySectionValueStr(1, "TITLE"), "first%20query");
        EXPECT_EQ(f->getQuerySectionValueStr(2, "charge"), "2+");
        // Values of one section are not found in another.
        EXPECT_EQ(f->getSectionValueStr(qv_vornixresfile::SECTION_PARAMETERS, "queries"), "");
        EXPECT_EQ(f->getQuerySectionValueStr(1, "qexp1"), "");
        EXPECT_EQ(f->getSectionValueStr(qv_vornixresfile::SECTION_MIXTURE, "anything"), "");
    }
}

TEST_P(ResfileLayoutTest, PeakListsStayOnDiskAndAreReadBackWhole) {
    auto sections = qvtest::twoQuerySearch();
    // Added behind the real Ions1 line of query 1. Look-ups ignore case, so both lines answer to
    // the same key and the earlier one must win, even though one value is read from disk and the
    // other is held in memory.
    sections[6].lines.push_back("ions1=in,memory");    // other case: not a peak list line
    sections[6].lines.push_back("Ions2=2.5:1,3.5:2");  // other series stay in memory
    for (const char* eol : {"\n", "\r\n"}) {
        // Each round writes the same file name anew, because the round before it has removed the
        // name while its object was still open.
        auto f = openText(qvtest::resultsText(GetParam(), sections, eol));
        ASSERT_TRUE(f->isValid());
        EXPECT_EQ(f->getQuerySectionValueStr(1, "Ions1"), "100.1:10,200.2:20,300.3:30");
        // The key is asked in upper case here: a peak list line is recognised by its exact
        // spelling, but found whatever the case of the question.
        EXPECT_EQ(f->getQuerySectionValueStr(2, "IONS1"), "150.5:5,250.5:25");
        EXPECT_EQ(f->getQuerySectionValueStr(1, "Ions2"), "2.5:1,3.5:2");
        // The reader holds the file it opened: removing its name changes
        // no answer.
        const std::string path = tree().path("data/F981229.dat");
        ASSERT_EQ(unlink(path.c_str()), 0);
        EXPECT_EQ(f->getQuerySectionValueStr(1, "Ions1"), "100.1:10,200.2:20,300.3:30");
        EXPECT_EQ(f->getQuerySectionValueStr(1, "Ions2"), "2.5:1,3.5:2");
    }
}

// One required section is dropped at a time. The reader must report exactly one error, code 13,
// and become invalid, yet go on indexing, which the summary value at the end proves.
TEST_P(ResfileLayoutTest, MissingRequiredSectionsAreFatalButTheRestIsRead) {
    struct Case {
        const char* dropped;
        const char* mime;
        const char* ini;
    };
    const Case cases[] = {{"parameters", "name=\"parameters\"", "[PARAMETERS]"},
                          {"header", "name=\"header\"", "[HEADER]"},
                          {"masses", "name=\"masses\"", "[MASSES]"},
                          {"index", "name=\"index\"", "[INDEX]"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dropped);
        auto sections = qvtest::twoQuerySearch();
        for (auto it = sections.begin(); it != sections.end(); ++it)
            if (it->name == c.dropped) {
                // Erasing invalidates the iterator, so the loop has to be left at once.
                sections.erase(it);
                break;
            }
        auto f = openText(qvtest::resultsText(GetParam(), sections));
        EXPECT_FALSE(f->isValid());
        EXPECT_EQ(qvtest::errorCodes(*f), std::vector<int>{13});
        // The message quotes the section's name line as the layout writes it, for example
        // name="masses" in MIME and [MASSES] in INI.
        EXPECT_EQ(
            f->getLastErrorString(),
            std::string("Failed to find ") + (GetParam() == ResultsLayout::MIME ? c.mime : c.ini) + " section in file");
        EXPECT_EQ(f->getSectionValueStr(qv_vornixresfile::SECTION_SUMMARY, "qmass2"), "1998.9");
    }
}

// Repeats are placed in parameters, proteins and query2, and each is spelled in another case than
// the first line. They are warnings: the object stays valid and the first value is kept.
TEST_P(ResfileLayoutTest, RepeatedKeysKeepTheFirstLineAndWarn) {
    auto sections = qvtest::twoQuerySearch();
    sections[0].lines.push_back("tol=9.9");
    sections[5].lines.push_back("\"p12345\"=1,\"again\"");
    sections[7].lines.push_back("CHARGE=3+");
    auto f = openText(qvtest::resultsText(GetParam(), sections));
    EXPECT_TRUE(f->isValid());
    EXPECT_EQ(f->getSectionValueStr(qv_vornixresfile::SECTION_PARAMETERS, "TOL"), "1.5");
    EXPECT_EQ(f->getQuerySectionValueStr(2, "charge"), "2+");
    const std::string nameLine = GetParam() == ResultsLayout::MIME ? "name=\"parameters\"" : "[PARAMETERS]";
    const std::string query2 = GetParam() == ResultsLayout::MIME ? "name=\"query2\"" : "[QUERY2]";
    // Errors come in the order of the sections in the file. A repeat in the proteins section has
    // its own code, 19, between the two of code 24, so no two neighbours share a code here.
    ASSERT_EQ(qvtest::errorCodes(*f), (std::vector<int>{24, 19, 24}));
    // The message shows the key as the repeated line spells it, "tol" and not the "TOL" of the
    // line that was kept.
    EXPECT_EQ(f->getErrorString(1), "Duplicate key (tol) in section " + nameLine);
    EXPECT_EQ(f->getErrorString(2), "Possible duplicate accession string (\"p12345\")");
    EXPECT_EQ(f->getErrorString(3), "Duplicate key (CHARGE) in section " + query2);
}

TEST_P(ResfileLayoutTest, QueryLookUpsKeepTheFirstLineOfEachKeyWhateverTheSectionSize) {
    // Query 1 holds a few lines, query 2 more than forty, keys longer than a
    // byte counts and repeats of keys in another case. They are asked in
    // turn, each a few times.
    const std::string longKey(300, 'L');
    auto sections = qvtest::twoQuerySearch();
    // This key belongs to the parameters section. Query 1 is later asked for the plain long key
    // and must answer with nothing, so neither this line nor query 2's may be found from there.
    sections[0].lines.push_back(longKey + "x=parameter");
    sections[6].lines.push_back("Comp1=first");
    for (int i = 1; i <= 40; ++i) sections[7].lines.push_back("Seq" + std::to_string(i) + "=s" + std::to_string(i));
    sections[7].lines.push_back("TITLE=again");
    sections[7].lines.push_back(longKey + "=long");
    sections[7].lines.push_back(std::string(300, 'l') + "=repeat");
    // With 301 letters this key differs from the one two lines above only by its length. It is a
    // key of its own, not a repeat, and must keep its own value.
    sections[7].lines.push_back(longKey + "L=longer");
    auto f = openText(qvtest::resultsText(GetParam(), sections));
    ASSERT_TRUE(f->isValid()) << f->getLastErrorString();

    struct Ask {
        int query;
        std::string key;
        std::string value;
    };
    // The questions jump between the queries, and some name a key that only the other query has,
    // such as Seq1 for query 1. An answer must therefore not depend on which query was asked
    // before.
    const Ask asks[] = {
        {1, "title", "first%20query"},
        {2, "seq40", "s40"},
        {1, "comp1", "first"},
        {2, "Title", "second"},
        {2, std::string(300, 'l'), "long"},
        {2, longKey + "l", "longer"},
        {1, "Seq1", ""},
        {2, "comp1", ""},
        {1, longKey, ""},
        {2, "Ions1", "150.5:5,250.5:25"},
        {1, "IONS1", "100.1:10,200.2:20,300.3:30"},
        {2, "seq41", ""},
    };
    // The second round asks the same questions again, so a first look-up must leave nothing behind
    // that changes a later one.
    for (int round = 0; round < 2; ++round)
        for (const Ask& a : asks)
            EXPECT_EQ(f->getQuerySectionValueStr(a.query, a.key.c_str()), a.value) << a.query << " " << a.key;

    EXPECT_EQ(f->getSectionValueStr(qv_vornixresfile::SECTION_PARAMETERS, (longKey + "X").c_str()), "parameter");
    // In key order the parameters are ERRORTOLERANT, the long key, SEARCH, TOL, _Alpha and _zeta,
    // which puts the long key at position 2; positions count from 1.
    EXPECT_EQ(f->enumerateSectionKeys(qv_vornixresfile::SECTION_PARAMETERS, 2), longKey + "x");
    const std::string query2 = GetParam() == ResultsLayout::MIME ? "name=\"query2\"" : "[QUERY2]";
    // Two errors of one code both keep their own entry. Folding begins with the third in a row, so
    // both messages can be read in full.
    ASSERT_EQ(qvtest::errorCodes(*f), (std::vector<int>{24, 24}));
    EXPECT_EQ(f->getErrorString(1), "Duplicate key (TITLE) in section " + query2);
    EXPECT_EQ(f->getErrorString(2), "Duplicate key (" + std::string(300, 'l') + ") in section " + query2);
}

TEST_P(ResfileLayoutTest, MissingQueriesTruncateTheCount) {
    struct Case {
        const char* claimed;
        std::vector<int> present;
        int expectedQueries;
        std::string warning;
    };
    // The count ends at the first gap: with 1, 2, 4 and 5 present and 5 claimed, 2 remain, and
    // without query 1 none do. A number too large for an int is held at 2147483647 before it is
    // checked. A negative claim gives 0 and a claim below the number present is kept, both without
    // a warning.
    const Case cases[] = {
        {"5", {1, 2, 4, 5}, 2, "Invalid number of queries in results file (5) - truncated to (2)"},
        {"3", {2, 3}, 0, "Invalid number of queries in results file (3) - truncated to (0)"},
        {"2000000000", {1, 2}, 2, "Invalid number of queries in results file (2000000000) - truncated to (2)"},
        {"99999999999999999999", {1}, 1, "Invalid number of queries in results file (2147483647) - truncated to (1)"},
        {"-7", {1, 2}, 0, ""},
        {"2", {1, 2, 3}, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.claimed);
        std::vector<ResultsSection> sections = {
            {"parameters", {"SEARCH=MIS"}}, {"header", {std::string("queries=") + c.claimed}}, {"masses", {"A=1"}}};
        for (int q : c.present) sections.push_back({"query" + std::to_string(q), {"num_vals=" + std::to_string(q)}});
        sections.push_back({"index", {"x=1"}});
        auto f = openText(qvtest::resultsText(GetParam(), sections));
        EXPECT_TRUE(f->isValid());
        EXPECT_EQ(f->getNumQueries(), c.expectedQueries);
        EXPECT_EQ(f->getLastErrorString(), c.warning);
        // Each query stores its own number in num_vals, so a look-up that lands in a neighbouring
        // query section shows up here.
        for (int q = 1; q <= c.expectedQueries; ++q) EXPECT_EQ(f->getQuerySectionValueInt(q, "num_vals"), q);
        // The count limits look-ups too. In the last case query3 stands in the file with a value,
        // but the header claims 2 queries, so asking for it yields nothing.
        EXPECT_EQ(f->getQuerySectionValueStr(c.expectedQueries + 1, "num_vals"), "");
    }
}

TEST_P(ResfileLayoutTest, LinesWithoutAValueAndBlankLinesAreIndexedButYieldNothing) {
    std::vector<ResultsSection> sections = qvtest::twoQuerySearch();
    // This replaces the sample lines, so SEARCH is gone as well. A key runs to the next '=', even
    // over line ends: the line "no value here" has the key "no value here\nA", which is why asking
    // for its text alone finds nothing.
    sections[0].lines = {"b=2", "", "no value here", "A=1", "", "", "c=", "=orphan", "a2=3"};
    auto f = openText(qvtest::resultsText(GetParam(), sections));
    EXPECT_TRUE(f->isValid()) << f->getLastErrorString();
    const auto P = qv_vornixresfile::SECTION_PARAMETERS;
    EXPECT_EQ(f->getSectionValueStr(P, "no value here"), "");
    EXPECT_EQ(f->getSectionValueStr(P, "c"), "");
    // The line "=orphan" has an empty key, and an empty question finds its value.
    EXPECT_EQ(f->getSectionValueStr(P, ""), "orphan");
    EXPECT_EQ(f->getSectionValueStr(P, "a"), "1");
    // Keys in key order (case ignored, a prefix first), blank lines not counted.
    const std::vector<std::string> expected = {"", "A", "a2", "b", "c"};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(f->enumerateSectionKeys(P, static_cast<int>(i) + 1), expected[i]) << i;
    // Position 6 lies behind the last of five keys and position 0 before the first. Both give an
    // empty string, the same answer as the empty key at position 1.
    EXPECT_EQ(f->enumerateSectionKeys(P, 6), "");
    EXPECT_EQ(f->enumerateSectionKeys(P, 0), "");
}

TEST_P(ResfileLayoutTest, RepeatsOfKeysRunningOverLineEndsAreReportedHoweverManyThereAre) {
    // A blank line's key runs on to the next '=': n blank lines in front of
    // "dup=" give n equal keys, few or many, besides n lines of the key "dup".
    for (int n : {2, 7, 12}) {
        SCOPED_TRACE(n);
        auto sections = qvtest::twoQuerySearch();
        for (int i = 0; i < n; ++i) {
            sections[0].lines.push_back("");
            sections[0].lines.push_back("dup=" + std::to_string(i));
        }
        // For n = 2 the added lines have the keys "\ndup", "dup", "\ndup", "dup", so the third and
        // the fourth are the repeats.
        auto f = openText(qvtest::resultsText(GetParam(), sections));
        EXPECT_TRUE(f->isValid());
        EXPECT_EQ(f->getSectionValueStr(qv_vornixresfile::SECTION_PARAMETERS, "DUP"), "0");
        const std::string in =
            std::string(" in section ") + (GetParam() == ResultsLayout::MIME ? "name=\"parameters\"" : "[PARAMETERS]");
        // In the order of the lines: a blank line, then its "dup" line; a
        // run of errors of one code is folded into its second entry.
        const int repeats = 2 * (n - 1);
        // For n = 7 there are 12 repeats: the first has its own entry and the second entry stands
        // for the other 11. The list thus has two entries for each n tried.
        ASSERT_EQ(qvtest::errorCodes(*f), (std::vector<int>{24, 24}));
        EXPECT_EQ(f->getErrorString(1), "Duplicate key (\ndup)" + in);
        EXPECT_EQ(f->getErrorString(2),
                  "Duplicate key (dup)" + in +
                      (repeats > 2 ? " (Error repeated " + std::to_string(repeats - 1) + " times)" : ""));
    }
}

TEST_P(ResfileLayoutTest, RunsOfLinesWithoutKeysRepeatOnlyWhereTheirTextsAreEqual) {
    // Keys of one run of blank lines end together, so none of them repeats
    // another; a later run repeats the keys of an earlier one of the same
    // text, whether they stand in a named section or a query section. The
    // list folds a run of errors of one code into its second entry: the
    // first repeated key is read from the list, the others counted.
    struct Case {
        std::size_t section;
        std::vector<std::string> lines;
        std::string firstRepeatedKey;
        int repeats;
    };
    // In the first case the keys are "\n\nx", "\nx" and "x", and the second run brings all three
    // again. With "y" at its end the second run shares none. In the third case the shorter second
    // run repeats only "\nx" and "x", so the first report is not for the longest key.
    const Case cases[] = {
        {0, {"", "", "x=1", "", "", "x=2"}, "\n\nx", 3}, {0, {"", "", "x=1", "", "", "y=2"}, "", 0},
        {0, {"", "", "", "x=1", "", "x=2"}, "\nx", 2},   {7, {"", "", "x=1", "", "", "X=2"}, "\n\nX", 3},
        {7, {"", "x=1", "", "x=1"}, "\nx", 2},
    };
    for (const Case& c : cases) {
        auto sections = qvtest::twoQuerySearch();
        SCOPED_TRACE(sections[c.section].name + ": " + std::to_string(c.lines.size()) + " lines");
        for (const std::string& l : c.lines) sections[c.section].lines.push_back(l);
        auto f = openText(qvtest::resultsText(GetParam(), sections));
        EXPECT_TRUE(f->isValid());
        int repeats = 0;
        for (int e = 1; e <= f->getNumberOfErrors(); ++e) {
            EXPECT_EQ(f->getErrorNumber(e), 24);
            const std::string text = f->getErrorString(e);
            const std::size_t folded = text.find("(Error repeated ");
            // A folded entry carries its count behind the 16 characters of "(Error repeated ", and
            // a plain entry counts as one. Three repeats give one plain entry and one with the
            // count 2, so the sum is 3.
            repeats += folded == std::string::npos ? 1 : std::stoi(text.substr(folded + 16));
        }
        EXPECT_EQ(repeats, c.repeats);
        if (c.repeats > 0) {
            // 15 is the length of "Duplicate key (". The comparison ends with the key, so it needs
            // no section name.
            EXPECT_EQ(f->getErrorString(1).substr(0, 15 + c.firstRepeatedKey.size()),
                      "Duplicate key (" + c.firstRepeatedKey);
        }
    }
}

TEST_P(ResfileLayoutTest, DiagnosticCheckRebuildsTheFileText) {
    auto sections = qvtest::twoQuerySearch();
    auto f = openText(qvtest::resultsText(GetParam(), sections, "\r\n"));
    ::testing::internal::CaptureStdout();
    // Writes the text rebuilt from the chunks to check.txt and prints a summary to standard
    // output, which is captured to keep it out of the test log. The file must match byte for byte,
    // CR LF and peak list lines included.
    f->debugCheckReadFileOK();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(qvtest::readFile("check.txt"), qvtest::resultsText(GetParam(), sections, "\r\n"));
    EXPECT_NE(out.find(" chunks giving total file size = "), std::string::npos);
}

TEST_F(ResfileTest, ConstructionFailuresLeaveAnInvalidEmptyObject) {
    tree().write("data/empty.dat", "");
    tree().write("data/junk.dat", "not a results file\nSEARCH=MIS\n");
    mkdir(tree().path("data/folder.dat").c_str(), 0755);
    // A FIFO without a writer would block a plain open for reading, so a reader that opened it
    // that way would hang the test instead of failing it.
    ASSERT_EQ(mkfifo(tree().path("data/fifo.dat").c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::vector<int> expected;
    };
    // A FIFO or a device is refused before anything can block or read on.
    const Case cases[] = {
        {tree().path("data/missing.dat"), {2}},   {tree().path("data/folder.dat"), {3, 2}},
        {tree().path("data/fifo.dat"), {3, 2}},   {"/dev/zero", {3, 2}},
        {tree().path("data/empty.dat"), {30, 2}}, {tree().path("data/junk.dat"), {30, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto f = openPath(c.path);
        EXPECT_FALSE(f->isValid());
        EXPECT_EQ(qvtest::errorCodes(*f), c.expected);
        // With nothing read, the integer counts answer -1, which sets them apart from a real count
        // of 0. Residues answer 0.0, strings are empty and the parameters pointer is null, so
        // callers must check isValid() before using it.
        EXPECT_EQ(f->getNumQueries(), -1);
        EXPECT_EQ(f->getNumHits(), -1);
        EXPECT_EQ(f->getNumResidues(), 0.0);
        EXPECT_EQ(f->getRelease(), "");
        EXPECT_EQ(f->getSearchParams(), nullptr);
        EXPECT_EQ(f->getNumberOfChunks(), 0u);
        EXPECT_FALSE(f->doesSectionExist(qv_vornixresfile::SECTION_HEADER));
        EXPECT_EQ(f->getSectionValueStr(qv_vornixresfile::SECTION_HEADER, "queries"), "");
        EXPECT_FALSE(f->anyMSMS());
    }
}

TEST_F(ResfileTest, SignatureIsSoughtInTheWholeFirstMillionBytes) {
    // The INI signature later in the file: read in the MIME layout.
    auto sections = qvtest::twoQuerySearch();
    std::string ini = qvtest::iniResultsText(sections);
    auto f = openText("junk line\n" + ini);
    EXPECT_FALSE(f->isValid());
    // The message names the section in MIME spelling, which shows the layout that was chosen; in
    // the INI layout it would quote [PARAMETERS].
    EXPECT_EQ(f->getErrorString(1), "Failed to find name=\"parameters\" section in file");

    // The MIME signature at byte 999,000 of a line cut back into the second chunk.
    std::string mime = qvtest::mimeResultsText(sections);
    // 998,999 fill characters and a line end put the MIME text at offset 999,000. Its start lies
    // inside the first million bytes and its end behind them.
    std::string text = std::string(998999, 'x') + "\n" + mime;
    // Each object gets its own file name, because the earlier ones are still alive and hold their
    // files open for peak lists.
    auto g = openText(text, "F2.dat");
    EXPECT_TRUE(g->isValid()) << g->getLastErrorString();
    EXPECT_EQ(g->getNumberOfChunks(), 2u);
    EXPECT_EQ(g->getQuerySectionValueStr(2, "Ions1"), "150.5:5,250.5:25");

    // Beyond the first million bytes the signature is not seen.
    auto h = openText(std::string(1000000, '\n') + mime, "F3.dat");
    EXPECT_EQ(qvtest::errorCodes(*h), (std::vector<int>{30, 2}));
}

TEST_F(ResfileTest, LinesLongerThanAChunkAreReadWhole) {
    auto sections = qvtest::twoQuerySearch();
    // At 2.5 million characters the value is longer than two full chunks, so a reader that cuts
    // only at line ends finds none to cut at.
    const std::string longValue(2500000, 'L');
    sections[0].lines.push_back("LONG=" + longValue);
    sections[6].lines.push_back("Ions1=" + std::string(1500000, '7'));  // repeated key: ignored
    sections[7].lines.push_back("Ions3=" + longValue);
    auto f = openText(qvtest::mimeResultsText(sections));
    ASSERT_TRUE(f->isValid() || f->getLastError() == 24) << f->getLastErrorString();
    EXPECT_EQ(f->getSectionValueStr(qv_vornixresfile::SECTION_PARAMETERS, "long"), longValue);
    EXPECT_EQ(f->getQuerySectionValueStr(2, "Ions3"), longValue);
    EXPECT_EQ(f->getQuerySectionValueStr(1, "Ions1"), "100.1:10,200.2:20,300.3:30");
    EXPECT_EQ(f->getQuerySectionValueStr(2, "Ions1"), "150.5:5,250.5:25");
    ::testing::internal::CaptureStdout();
    f->debugCheckReadFileOK();
    ::testing::internal::GetCapturedStdout();
    // The rebuilt text also holds the repeated Ions1 line of query 1, although look-ups ignore
    // that line.
    EXPECT_EQ(qvtest::readFile("check.txt"), qvtest::mimeResultsText(sections));
}

TEST_F(ResfileTest, LastLineWithoutLineEndAndOneByteRemainder) {
    // A last line without a line end, also a peak list line.
    std::string text = qvtest::iniResultsText(qvtest::twoQuerySearch());
    text += "[QUERY3]\nnum_vals=1\nIons1=1:2,3:4";
    auto f = openText(text);
    EXPECT_EQ(f->getQuerySectionValueStr(3, "Ions1"), "");  // the header claims 2 queries
    EXPECT_EQ(f->getSectionValueStr(qv_vornixresfile::SECTION_QUERY1, "title"), "first%20query");

    // Exactly one byte behind the first full chunk: a last chunk of one character.
    const std::string sectionsText = "[PARAMETERS]\nSEARCH=PMF\n[HEADER]\nqueries=0\n[MASSES]\n[INDEX]\nlast=Z\n";
    std::string padded = "[ZI VorOzore]\n";
    // The fill line takes up what the signature line, its own line end and the sections leave of
    // one million, so "last=Z" and its line end close the first chunk and the single "Q" is byte
    // 1,000,001.
    padded += std::string(1000000 - padded.size() - sectionsText.size() - 1, 'p') + "\n" + sectionsText + "Q";
    ASSERT_EQ(padded.size(), 1000001u);
    auto g = openText(padded, "F9.dat");
    EXPECT_TRUE(g->isValid()) << g->getLastErrorString();
    EXPECT_EQ(g->getNumberOfChunks(), 2u);
    EXPECT_EQ(g->getSectionValueStr(qv_vornixresfile::SECTION_INDEX, "last"), "Z");
    // The "Q" has no '=' behind it before the data ends, so it yields no value, and reading its
    // key must stop at the end of the last chunk.
    EXPECT_EQ(g->getSectionValueStr(qv_vornixresfile::SECTION_INDEX, "Q"), "");
}

TEST_F(ResfileTest, IniSectionHeaderStartingAChunkEndsThePreviousSection) {
    // The parameters section fills the first chunk exactly; the header
    // section begins the second one.
    const std::string head = "[ZI VorOzore]\n[PARAMETERS]\nSEARCH=PMF\n";
    // The 5 stands for "PAD=" and the line end, the 1 for the blank line added next. With the 38
    // characters of head this makes 38 + 4 + 999,956 + 1 + 1 = 1,000,000.
    std::string text = head + "PAD=" + std::string(1000000 - head.size() - 5 - 1, 'x') + "\n";
    text += "\n";
    ASSERT_EQ(text.size(), 1000000u);
    text += "[HEADER]\nqueries=0\nrelease=DB_1\n[MASSES]\nA=1\n[INDEX]\nx=1\n";
    auto f = openText(text);
    ASSERT_GE(f->getNumberOfChunks(), 2u);
    EXPECT_TRUE(f->isValid()) << f->getLastErrorString();
    EXPECT_EQ(f->getRelease(), "DB_1");
    // If the section header at the start of the second chunk were missed, the parameters section
    // would run on and this key would be found in it.
    EXPECT_EQ(f->getSectionValueStr(qv_vornixresfile::SECTION_PARAMETERS, "release"), "");
    EXPECT_EQ(f->getSectionValueStr(qv_vornixresfile::SECTION_PARAMETERS, "search"), "PMF");
}

TEST_F(ResfileTest, NumbersIgnoreTheCallersLocaleAndNonFiniteValuesCountAsZero) {
    // This locale writes a decimal comma, so a conversion that follows the locale would read "1.5"
    // as 1. Without the locale installed nothing would be tested, hence the skip.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "de_DE.UTF-8 not installed";
    struct Case {
        const char* residues;
        double expected;
    };
    // "2,5" gives 2.0 because the number ends at the comma whatever the locale. "1e999" is too
    // large for a double and counts as zero, like the infinities it would turn into.
    const Case cases[] = {{"1.5", 1.5}, {"nan", 0.0}, {"inf", 0.0}, {"-infinity", 0.0}, {"1e999", 0.0}, {"2,5", 2.0}};
    for (const Case& c : cases) {
        auto f = openText(
            qvtest::iniResultsText({{"parameters", {}},
                                    {"header", {std::string("residues=") + c.residues, "exec_time=99999999999"}},
                                    {"masses", {}},
                                    {"index", {}}}));
        EXPECT_EQ(f->getNumResidues(), c.expected) << c.residues;
        // 99999999999 does not fit an int and is held at the largest one.
        EXPECT_EQ(f->getExecTime(), 2147483647);
    }
}

TEST_F(ResfileTest, KeepAliveTextIsPrintedOnlyWhenTheIntervalHasPassed) {
    tree().write("data/F1.dat", qvtest::iniResultsText(qvtest::twoQuerySearch()));
    // An interval of 0 turns the text off: this object prints nothing, though its text is valid.
    qv_vornixresfile quiet(tree().path("data/F1.dat").c_str(), 0, "<!-- %d seconds -->\n");
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(quiet.outputKeepAlive());
    qv_vornixresfile f(tree().path("data/F1.dat").c_str(), 1, "<!-- %d seconds %s -->\n");
    EXPECT_FALSE(f.outputKeepAlive());
    usleep(1100000);
    EXPECT_TRUE(f.outputKeepAlive());
    // Printing starts the interval again, so an immediate second call stays silent and the
    // captured output holds the text once.
    EXPECT_FALSE(f.outputKeepAlive());
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The "%s" is replaced by nothing, which leaves two spaces. Either count is accepted, since
    // 1.1 seconds can span two ticks of a clock of whole seconds: from 10.95 to 12.05 is 12 - 10 =
    // 2.
    EXPECT_TRUE(out == "<!-- 1 seconds  -->\n" || out == "<!-- 2 seconds  -->\n") << out;
}

TEST_F(ResfileTest, MalformedInputNeverCrashes) {
    const std::string base = qvtest::mimeResultsText(qvtest::twoQuerySearch());
    const std::string baseIni = qvtest::iniResultsText(qvtest::twoQuerySearch());
    // The fixed seed gives the same 300 texts on each run, so a failing round can be repeated.
    std::mt19937 rng(12345);
    int opened = 0;
    for (int round = 0; round < 300; ++round) {
        // The layout follows round modulo 2 and the damage round modulo 5. As 2 and 5 share no
        // factor, each damage meets both layouts, 30 times each.
        std::string text = (round % 2 == 0) ? base : baseIni;
        switch (round % 5) {
        case 0: text.resize(rng() % text.size()); break;
        case 1:
            // The first 14 bytes, as many as the INI signature line takes with its line end, stay
            // untouched here and in the cases below, so that most damage gets past the signature
            // check. Only the cut in case 0 can reach into them, down to an empty file.
            for (int i = 0; i < 8; ++i) text[14 + rng() % (text.size() - 14)] = static_cast<char>(rng() % 256);
            break;
        case 2:
            // Picks among the five characters that matter for finding lines, keys and section
            // names. The leading NUL counts as one of them, so the index must stay below 5.
            for (int i = 0; i < 4; ++i) text[14 + rng() % (text.size() - 14)] = "\0\n\r=["[rng() % 5];
            break;
        case 3: text.insert(14 + rng() % (text.size() - 14), std::string(rng() % 50, '\n')); break;
        default: text.erase(14 + rng() % (text.size() - 14), rng() % 40); break;
        }
        auto f = openText(text, "F" + std::to_string(round) + ".dat");
        opened += f->getNumberOfChunks() > 0;
        // Runs from below the first query to one behind the last, so numbers out of range are
        // asked too. For a file that failed to open the count is -1 and the loop still asks -1 and
        // 0.
        for (int q = -1; q <= f->getNumQueries() + 1; ++q) {
            f->getQuerySectionValueStr(q, "Ions1");
            f->getQuerySectionValueStr(q, "title");
            if (q >= 1) {
                f->getObservedCharge(q);
                f->getObservedMass(q);
            }
        }
        for (int s = 0; s < qv_vornixresfile::NUM_SECTIONS; ++s)
            for (int n = 1; n < 12; ++n) f->enumerateSectionKeys(static_cast<qv_vornixresfile::section>(s), n);
        f->anyMSMS();
        f->anyPMF();
        f->anyPeptideSummaryMatches();
        f->getLastErrorString();
    }
    // Guards against a test that passes because nearly all texts were refused at opening and the
    // look-ups had nothing to work on.
    EXPECT_GT(opened, 100);
}

TEST_F(ResfileTest, RunsOfLinesWithoutValuesAreIndexedInLinearTime) {
    // 400,000 blank lines and lines without '=' in one section, repeated in
    // a second run: keys that run over many lines must not make the index
    // quadratic.
    std::string body;
    for (int i = 0; i < 200000; ++i) body += "\n";
    // The key of the first blank line runs over the whole body to the next '=': 200,000 line ends,
    // 100,000 times "x" with its line end, and "B" make 400,001 characters. Going through each
    // such key in full would touch tens of billions of characters for one run.
    for (int i = 0; i < 100000; ++i) body += "x\n";
    // The second body ends at "C" instead of "B". Keys at the same place in both runs therefore
    // agree up to their last character, which is the worst case for comparing them one by one.
    std::string text = "[ZI VorOzore]\n[PARAMETERS]\nA=1\n" + body + "B=2\n" + body + "C=3\n" +
                       "[HEADER]\nqueries=0\n[MASSES]\n[INDEX]\n";
    const auto t0 = std::chrono::steady_clock::now();
    auto f = openText(text);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The limit is coarse on purpose: it is there to catch quadratic growth, not to measure speed.
    EXPECT_LT(seconds, 20.0);
    EXPECT_EQ(f->getSectionValueStr(qv_vornixresfile::SECTION_PARAMETERS, "C"), "3");
    EXPECT_EQ(f->getSectionValueStr(qv_vornixresfile::SECTION_PARAMETERS, "B"), "2");
    EXPECT_TRUE(f->isValid());
}

TEST_F(ResfileTest, SectionsAcrossChunkBoundaries) {
    // The summary's name line ends exactly at the last character of the first
    // chunk; the section then runs over three chunks.
    std::string text = "[ZI VorOzore]\n[PARAMETERS]\nSEARCH=PMF\nPAD=";
    const std::string name = "[SUMMARY]\n";
    // The 42 characters so far, 999,947 fill characters, a line end and the 10 of the name line
    // add up to one million.
    text += std::string(1000000 - text.size() - 1 - name.size(), 'x') + "\n" + name;
    ASSERT_EQ(text.size(), 1000000u);
    const int entries = 150000;
    // These lines come to about 2.9 million characters, which is what carries the summary over
    // several chunks.
    for (int q = 1; q <= entries; ++q) text += "qmass" + std::to_string(q) + "=" + std::to_string(q) + ".5\n";
    text += "[HEADER]\nqueries=0\n[MASSES]\n[INDEX]\n";
    auto f = openText(text);
    ASSERT_TRUE(f->isValid()) << f->getLastErrorString();
    ASSERT_GE(f->getNumberOfChunks(), 3u);
    // The first two keys lie right behind the chunk boundary, 70000 in the middle and the last two
    // at the end of the section. In key order they stand elsewhere, since "qmass70000" sorts
    // behind "qmass149999".
    for (int q : {1, 2, 70000, 149999, entries})
        EXPECT_DOUBLE_EQ(
            f->getSectionValueDouble(qv_vornixresfile::SECTION_SUMMARY, ("qmass" + std::to_string(q)).c_str()), q + 0.5)
            << q;
    // The neighbours on both sides stay out: "queries" belongs to the header behind the section
    // and "PAD" to the parameters in front of it.
    EXPECT_EQ(f->getSectionValueStr(qv_vornixresfile::SECTION_SUMMARY, "queries"), "");
    EXPECT_EQ(f->getSectionValueStr(qv_vornixresfile::SECTION_SUMMARY, "PAD"), "");
}
