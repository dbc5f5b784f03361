// The XML results export: its text helpers, the report size, the failure
// answer and the documents of small MS/MS and PMF results files, captured
// from standard output.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLString.hpp>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "scratch_tree.h"
#include "resfile_fixture.h"
#include "search_file_fixture.h"
#include "vantolier_export.h"

using quelto_varnhal::GetQueryNumber;
using quelto_varnhal::OutputVantolierResult;
using quelto_varnhal::vantolierReportSizeOf;
namespace text = quelto_varnhal::vantolier_text;

namespace {

// The root tag as far as its File attribute, which differs from test to test. The trailing blank
// lets a test append File="..." directly; the export writes the whole tag on one line.
const std::string kRoot =
    "<VantolierVornixSearch majorVersion=\"1\" minorVersion=\"0\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xmlns=\"http://www.vornix.example/xmlns/schema/vantolier_vornix_search_1\" "
    "xsi:schemaLocation=\"http://www.vornix.example/xmlns/schema/vantolier_vornix_search_1 "
    "http://www.vornix.example/xmlns/schema/vantolier_vornix_search_1/vantolier_vornix_search_1.xsd\" ";

using Captured = qvtest::ExportRun;

// The scratch argument is a path under the test's own tree; the answer holds the return value of
// the export in result and the captured output in out.
Captured runExport(const std::string& fileName, const char* reportTop, const std::string& scratch) {
    return qvtest::runExportCaptured(fileName, reportTop, scratch);
}

// Splits at line feeds. A last line without one gets the mark "<no newline>", so "a\nb" gives "a"
// and "b<no newline>" and a lost final line feed shows up as a difference. Text that ends in a
// line feed yields no extra empty line, and empty text yields none.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos) {
            lines.push_back(text.substr(start) + "<no newline>");
            break;
        }
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

// The line with its exp="..." value replaced by "*" (the expectation value
// belongs to the threshold arithmetic, tested with the summary base).
std::string maskExp(std::string line) {
    // The search text starts with a blank so that it matches a whole attribute name. It is 6
    // characters long, hence the offsets: exp="0.01" becomes exp="*", and the quotes stay.
    const std::size_t at = line.find(" exp=\"");
    if (at != std::string::npos) {
        const std::size_t end = line.find('"', at + 6);
        line.replace(at + 6, end - at - 6, "*");
    }
    return line;
}

// The loop runs to the longer of the two lists, so a missing line and a surplus line are both
// reported with their number. Only the lines received are masked; expected lines must spell out
// exp="*" themselves.
void expectLines(const std::string& out, const std::vector<std::string>& expected) {
    const std::vector<std::string> lines = linesOf(out);
    for (std::size_t i = 0; i < expected.size() || i < lines.size(); ++i) {
        const std::string got = i < lines.size() ? maskExp(lines[i]) : "<missing>";
        const std::string want = i < expected.size() ? expected[i] : "<none>";
        EXPECT_EQ(got, want) << "line " << i + 1;
    }
}

// Values go in as given, so a caller must pass them already escaped for XML.
std::vector<std::string> parameterLines(const std::vector<std::pair<std::string, std::string>>& values) {
    std::vector<std::string> lines;
    for (const auto& v : values) lines.push_back("<Parameter name=\"" + v.first + "\" value=\"" + v.second + "\" />");
    return lines;
}

// A document parsed by the XML library (no validation, no outside
// resources): the number of errors the parser met and the value attributes
// of the Parameter elements by name, in UTF-8.
struct ParsedDocument {
    int errors = 0;
    std::map<std::string, std::string> parameters;
};

// Counts errors instead of stopping on them. The fatalError of HandlerBase throws, and without the
// override a malformed document would end the test by an exception rather than by a count that can
// be compared with 0.
class countingErrorHandler : public xercesc::HandlerBase {
public:
    void warning(const xercesc::SAXParseException&) override {}
    void error(const xercesc::SAXParseException&) override { ++errors; }
    void fatalError(const xercesc::SAXParseException&) override { ++errors; }
    int errors = 0;
};

// The transcoder owns the buffer that str() points to, so the bytes are copied into a string
// before it goes out of scope.
std::string utf8Of(const XMLCh* text) {
    xercesc::TranscodeToStr utf8(text, "UTF-8");
    return std::string(reinterpret_cast<const char*>(utf8.str()), utf8.length());
}

ParsedDocument parseDocument(const std::string& text) {
    using namespace xercesc;
    // Initialize and Terminate must be paired. The inner block destroys the parser, and with it
    // the document it owns, before Terminate takes down the library that their destructors still
    // need.
    XMLPlatformUtils::Initialize();
    ParsedDocument parsed;
    {
        XercesDOMParser parser;
        // Without validation the count covers well-formedness alone. The next two settings keep
        // the parser from fetching anything the document refers to, so the test needs no network.
        parser.setValidationScheme(XercesDOMParser::Val_Never);
        parser.setLoadExternalDTD(false);
        parser.setDisableDefaultEntityResolution(true);
        countingErrorHandler handler;
        parser.setErrorHandler(&handler);
        // The source reads the caller's bytes in place, so the text must stay alive until parse()
        // has returned.
        MemBufInputSource source(reinterpret_cast<const XMLByte*>(text.data()), text.size(), "export");
        parser.parse(source);
        parsed.errors = handler.errors;
        if (DOMDocument* doc = parser.getDocument()) {
            // Each buffer is one longer than the limit given to transcode(), which leaves room for
            // the closing null.
            XMLCh tagName[16], nameAttr[8], valueAttr[8];
            XMLString::transcode("Parameter", tagName, 15);
            XMLString::transcode("name", nameAttr, 7);
            XMLString::transcode("value", valueAttr, 7);
            DOMNodeList* list = doc->getElementsByTagName(tagName);
            for (XMLSize_t i = 0; list != nullptr && i < list->getLength(); ++i) {
                const DOMElement* e = static_cast<const DOMElement*>(list->item(i));
                // A name that occurs twice keeps its last value.
                parsed.parameters[utf8Of(e->getAttribute(nameAttr))] = utf8Of(e->getAttribute(valueAttr));
            }
        }
    }
    XMLPlatformUtils::Terminate();
    return parsed;
}

class VantolierExportTest : public qvtest::SearchFileTest {
protected:
    // Writes an ini-style results file into the data folder and returns its full path. A second
    // call with the same name replaces the file, so a test that compares two files must name them
    // differently.
    std::string write(const std::vector<qvtest::ResultsSection>& sections, const std::string& name = "F001.dat") {
        tree().write("data/" + name, qvtest::iniResultsText(qvtest::withRequiredSections(sections)));
        return tree().path("data/" + name);
    }
};

}  // namespace

TEST(VantolierText, QueryNumberFromTitle) {
    // A number counts when it stands at the start of the title or right after a backslash and is
    // followed at once by a colon. "12 scans" and "42" lack the colon and give the fallback. In
    // "x\\12\\3:" the 12 is followed by a backslash, so the search moves on and finds 3. A number
    // too large for a long stops at the greatest one.
    const struct {
        const char* title;
        long fallback;
        long expected;
    } cases[] = {
        {"", 5, 5},
        {"12: spot A", 5, 12},
        {"12:", 5, 12},
        {"12 scans", 5, 5},
        {"42", 5, 5},
        {"sample", 5, 5},
        {"scan\\7: run", 5, 7},
        {"C:\\data\\run\\7:x", 5, 7},  // earlier backslashes without digits and ':' are passed over
        {"x\\12\\3:", 9, 3},
        {"x\\:y", 9, 0},  // no digits between the backslash and ':'
        {"x\\12.raw", 9, 9},
        {"trailing\\", 4, 4},
        {"99999999999999999999999:", 1, 9223372036854775807L},
    };
    for (const auto& c : cases) EXPECT_EQ(GetQueryNumber(c.fallback, c.title), c.expected) << c.title;
}

TEST(VantolierText, EscapesDescriptionsAndXmlValues) {
    // In these cases letters, digits and the underscore stay, and another byte becomes a percent
    // sign with two small hex digits: the comma turns into %2c.
    EXPECT_EQ(text::escapeString("Keratin, type I"), "Keratin%2c%20type%20I");
    EXPECT_EQ(text::escapeString("a_Z9\xE9/\x01"), "a_Z9%e9%2f%01");
    // The explicit length puts the NUL inside the string; a plain literal would end there before
    // the function saw it. Escaping stops at the NUL.
    EXPECT_EQ(text::escapeString(std::string("ab\0cd", 5)), "ab");
    EXPECT_EQ(text::escapeString(""), "");
    // Every byte escaped: the text grows threefold.
    std::string threefold;
    // 300 bytes must give 900 characters, which shows that long input is not cut.
    for (int i = 0; i < 300; ++i) threefold += "%ff";
    EXPECT_EQ(text::escapeString(std::string(300, '\xFF')), threefold);
    // The apostrophe needs no escape because the export encloses its attribute values in double
    // quotes.
    EXPECT_EQ(text::xmlValue("a&b<c>\"d'e"), "a&amp;b&lt;c&gt;&quot;d'e");
    EXPECT_EQ(text::xmlValue("plain 1.5"), "plain 1.5");
}

// Attribute values stay well-formed XML in UTF-8 whatever bytes the results
// file holds.
TEST(VantolierText, XmlValuesAreUtf8WithoutControlCharacters) {
    const std::string fffd = "\xEF\xBF\xBD";
    // Valid UTF-8 passes through. A byte that belongs to no valid sequence is read alone as
    // Latin-1: in E2 82 followed by "x", E2 becomes C3 A2, while 82 is a control character there
    // and becomes U+FFFD. A refused character gives one replacement however many bytes it took, so
    // C2 85 and a lone 85 give two. TAB, LF and CR are written as references because an XML parser
    // turns the raw characters into blanks inside attributes.
    const struct {
        const char* what;
        std::string in;
        std::string out;
    } cases[] = {
        {"UTF-8 of two to four bytes unchanged", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x99\x82 \xF4\x8F\xBF\xBD",
         "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x99\x82 \xF4\x8F\xBF\xBD"},
        {"Latin-1 bytes transcoded", "caf\xE9 \xFF\xA0", "caf\xC3\xA9 \xC3\xBF\xC2\xA0"},
        {"sequence cut at the end", "ab\xC3", "ab\xC3\x83"},
        {"sequence cut by a plain byte", "\xE2\x82x", "\xC3\xA2" + fffd + "x"},
        {"overlong form", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0" + fffd},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "\xC3\xB4" + fffd + fffd + fffd},
        {"TAB, LF and CR as references", "a\tb\nc\rd", "a&#9;b&#10;c&#13;d"},
        {"C0 controls, DEL and NUL", std::string("\x01x\x1F\x7F\0", 5), fffd + "x" + fffd + fffd + fffd},
        {"C1 control in UTF-8 and in Latin-1", "\xC2\x85\x85", fffd + fffd},
        {"noncharacters XML refuses", "\xEF\xBF\xBE\xEF\xBF\xBF", fffd + fffd},
        {"markup next to other bytes", "<\xE9&\x02\"", "&lt;\xC3\xA9&amp;" + fffd + "&quot;"},
    };
    for (const auto& c : cases) EXPECT_EQ(text::xmlValue(c.in), c.out) << c.what;
}

TEST(VantolierText, ReportSize) {
    // The word "file" in any case takes the report number of the results file. A number other than
    // 0, given or taken so, sets the hit limit and drops the probability limit to 0. Everything
    // else falls back to 0.05 and 999999: a 0 from either source, "auto", an empty text, or a word
    // such as "files". Text after a number is ignored, so "5x" means 5, and a negative number is
    // kept as it is.
    const struct {
        const char* text;
        int fileReport;
        double minProbability;
        int maxHits;
    } cases[] = {
        {"file", 0, 0.05, 999999}, {"File", 7, 0.0, 7},    {"FILE", 12, 0.0, 12},    {"auto", 7, 0.05, 999999},
        {"AUTO", 7, 0.05, 999999}, {"0", 7, 0.05, 999999}, {"abc", 7, 0.05, 999999}, {"", 7, 0.05, 999999},
        {"20", 7, 0.0, 20},        {"5x", 7, 0.0, 5},      {"-3", 7, 0.0, -3},       {"files", 7, 0.05, 999999},
    };
    for (const auto& c : cases) {
        const quelto_varnhal::vantolierReportSize size = vantolierReportSizeOf(c.text, c.fileReport);
        EXPECT_EQ(size.minProbability, c.minProbability) << c.text;
        EXPECT_EQ(size.maxHitsToReport, c.maxHits) << c.text;
    }
}

TEST_F(VantolierExportTest, InvalidFileWritesTheFailureTextOnly) {
    // This file was never written, and the next one exists but is no results file. A caller gets
    // the same answer for both: -1 and a plain text reply, with no part of an XML document before
    // or after it.
    Captured c = runExport(tree().path("data/none.dat"), "AUTO", tree().path("logs"));
    EXPECT_EQ(c.result, -1);
    EXPECT_EQ(c.out, "content-type: text/plain\n\nerror=FileNotFoundOrInvalid\n");

    tree().write("data/junk.dat", "this is not a results file\n");
    c = runExport(tree().path("data/junk.dat"), "AUTO", tree().path("logs"));
    EXPECT_EQ(c.result, -1);
    EXPECT_EQ(c.out, "content-type: text/plain\n\nerror=FileNotFoundOrInvalid\n");
}

TEST_F(VantolierExportTest, OtherSearchTypeWritesParametersWithoutResult) {
    // The search type XYZ has no result section of its own, so the document goes from the
    // parameters straight to the closing root tag and the call still succeeds. The file name holds
    // &, < and > to show that the File attribute is escaped too.
    const std::string name = write({{"PARAMETERS",
                                     {"SEARCH=XYZ", "COM=a \"b\" & <c>", "ITOL=1234.5678", "TOL=0.00001234", "PFA=2",
                                      "REPORT=5", "ICAT=On", "_zeta=last", "_Alpha=<1>", "_beta=2"}},
                                    {"HEADER", {"queries=0"}}},
                                   "F&<2>.dat");
    const Captured c = runExport(name, "FILE", tree().path("logs"));
    EXPECT_EQ(c.result, 0);
    std::vector<std::string> expected = {"<?xml version=\"1.0\" encoding=\"utf-8\" ?>", "",
                                         kRoot + "File=\"" + tree().path("data/F&amp;&lt;2&gt;.dat") + "\">",
                                         "<SearchParameters>"};
    // The parameters come in a fixed order, whether the file holds them or not. A missing text is
    // empty, while the missing SEG reads -1. Numbers are written with six significant digits, so
    // 1234.5678 becomes 1234.57 and 0.00001234 becomes 1.234e-05; "On" becomes 1.
    for (const std::string& line : parameterLines({{"SEARCH", "XYZ"},
                                                   {"COM", "a &quot;b&quot; &amp; &lt;c&gt;"},
                                                   {"DB", ""},
                                                   {"CLE", ""},
                                                   {"TAXONOMY", ""},
                                                   {"ITOL", "1234.57"},
                                                   {"ITOLU", ""},
                                                   {"TOL", "1.234e-05"},
                                                   {"TOLU", ""},
                                                   {"INSTRUMENT", ""},
                                                   {"PFA", "2"},
                                                   {"SEG", "-1"},
                                                   {"ICAT", "1"},
                                                   {"MODS", ""},
                                                   {"IT_MODS", ""},
                                                   {"REPORT", "5"},
                                                   {"MASS", ""}}))
        expected.push_back(line);
    expected.push_back("</SearchParameters>");
    expected.push_back("<UserDefinedParameters>");
    // Parameters whose name starts with an underscore go into a section of their own, ordered by
    // name: _zeta comes first in the file but last here.
    for (const std::string& line : parameterLines({{"_Alpha", "&lt;1&gt;"}, {"_beta", "2"}, {"_zeta", "last"}}))
        expected.push_back(line);
    expected.push_back("</UserDefinedParameters>");
    // The blank after the closing tag is part of the output and has to be matched.
    expected.push_back("</VantolierVornixSearch> ");
    expectLines(c.out, expected);
}

// An MS/MS search of two queries: query 1 has a modified match in two
// proteins, query 2 a match whose protein comes only from the peptides
// section's protein list and one whose protein is unknown to the summary.
TEST_F(VantolierExportTest, MsmsSearchWritesQueriesAndPeptides) {
    // The keys q1_p1, q2_p3 and so on carry the query and the rank of a match. The value -1 of
    // q1_p2 stands for no match, and ranks 2 and 4 to 9 of query 2 are left out on purpose.
    const std::string name = write(
        {{"PARAMETERS", {"SEARCH=MIS", "COM=run 4", "REPORT=3"}},
         {"HEADER", {"queries=2"}},
         {"SUMMARY", {"qmatch1=1000", "qmatch2=1000"}},
         {"PEPTIDES",
          {"q1_p1=1,1234.5,0.01,5,PEPTIDE,12,00100,45.6,0002,0,0;\"P1\":0:10:16:1,\"P2\":0:20:26:1",
           "q1_p1_primary_nl=00200", "q1_p2=-1", "q2_p1=0,1000,0,3,KLMN,3,0000,0,0001,0,0;\"P1\":3:1:4:1",
           // A key in capitals, then its repeat: the first line answers.
           "Q2_P3=0,900,0,3,KLMQ,3,0000,0,0001,0,0;\"NOPE\":2:1:4:1",
           "q2_p10=0,800,0,3,KLMR,3,0000,0,0001,0,0;\"TEN\":-4:1:4:1",
           "q2_p3=0,900,0,3,KLMQ,3,0000,0,0001,0,0;\"LATER\":1:1:4:1"}},
         {"PROTEINS",
          {"\"P1\"=12345.6,\"Keratin, type I cytoskeletal 9 (Cytokeratin-9) of the skin\"", "\"P2\"=2000,\"Second\""}},
         {"QUERY1", {"title=12%3a%20spot%20A"}},
         {"QUERY2", {"title=scan"}}});
    const Captured c = runExport(name, "AUTO", tree().path("logs"));
    EXPECT_EQ(c.result, 0);
    const std::vector<std::string> lines = linesOf(c.out);
    // The result starts at index 24: the XML declaration, an empty line and the root tag make 3
    // lines, the search parameters with their tags 19, and the empty user section 2. A test that
    // sets an underscore parameter would have to move this offset. The ASSERT before it keeps the
    // iterator inside the list.
    ASSERT_GE(lines.size(), 24u) << c.out;
    std::vector<std::string> tail(lines.begin() + 24, lines.end());
    std::string tailText;
    // A missing final line feed is not hidden by the one added here, because linesOf() has already
    // put its mark into the last line.
    for (const std::string& l : tail) tailText += l + "\n";
    // PeakListIndex is 12 from the decoded title "12: spot A", while "scan" holds no number and
    // gives the query's own number 2. MrExp is the calculated mass plus the difference, 1234.5 +
    // 0.01, and 45.6 is rounded to 46. The description is cut to 40 characters before it is
    // escaped. P2 is not written, since a peptide names one protein. Rank 10 follows rank 3 by
    // number, and a protein unknown to the summary has just its accession and frame.
    expectLines(tailText,
                {"<SearchTypeMIS>", "<query Query=\"1\" PeakListIndex=\"12\">",
                 "<peptide  hitnum=\"1\" MrExp=\"1234.51\" MrCalc=\"1234.5\" pepStr=\"PEPTIDE\" exp=\"*\" "
                 "modStr=\"00100\" NLs=\"00200\" ion_score=\"46\">",
                 " <protein  acc=\"P1\" frame=\"0\" score=\"46\" "
                 "desc=\"Keratin%2c%20type%20I%20cytoskeletal%209%20%28Cytokera\" "
                 "queryMatch=\"1\" />",
                 "</peptide>", "</query>", "<query Query=\"2\" PeakListIndex=\"2\">",
                 "<peptide  hitnum=\"1\" MrExp=\"1000\" MrCalc=\"1000\" pepStr=\"KLMN\" exp=\"*\" modStr=\"\" NLs=\"\" "
                 "ion_score=\"0\">",
                 " <protein  acc=\"P1\" frame=\"3\" score=\"46\" "
                 "desc=\"Keratin%2c%20type%20I%20cytoskeletal%209%20%28Cytokera\" "
                 "queryMatch=\"1\" />",
                 "</peptide>",
                 "<peptide  hitnum=\"3\" MrExp=\"900\" MrCalc=\"900\" pepStr=\"KLMQ\" exp=\"*\" modStr=\"\" NLs=\"\" "
                 "ion_score=\"0\">",
                 " <protein  acc=\"NOPE\" frame=\"2\" />", "</peptide>",
                 "<peptide  hitnum=\"10\" MrExp=\"800\" MrCalc=\"800\" pepStr=\"KLMR\" exp=\"*\" modStr=\"\" NLs=\"\" "
                 "ion_score=\"0\">",
                 " <protein  acc=\"TEN\" frame=\"-4\" />", "</peptide>", "</query>", "</SearchTypeMIS>",
                 "</VantolierVornixSearch> "});
}

// A match the export reads through a copy (here for its substitution) and
// that is in no hit names the protein of its own line, the first line of its
// key.
TEST_F(VantolierExportTest, MatchReadThroughACopyNamesTheProteinOfItsLine) {
    // Two lines share a key that differs in case, and the substitution line between them is what
    // sends the export through the copy. The copy must keep the protein of the first line, FIRST
    // with frame 2.
    const std::string name = write({{"PARAMETERS", {"SEARCH=MIS", "REPORT=3"}},
                                    {"HEADER", {"queries=1"}},
                                    {"SUMMARY", {"qmatch1=1000"}},
                                    {"PEPTIDES",
                                     {"Q1_P2=0,900,0,3,KLMQ,3,0000,0,0001,0,0;\"FIRST\":2:1:4:1", "q1_p2_subst=1,K,X",
                                      "q1_p2=0,900,0,3,KLMQ,3,0000,0,0001,0,0;\"LATER\":1:1:4:1"}},
                                    {"QUERY1", {"title=scan"}}});
    const Captured c = runExport(name, "AUTO", tree().path("logs"));
    EXPECT_EQ(c.result, 0);
    // The searched text runs from the protein line to the end of the query, so it also proves that
    // no second protein follows and that no score or description is written.
    EXPECT_NE(c.out.find("\n <protein  acc=\"FIRST\" frame=\"2\" />\n</peptide>\n</query>\n"), std::string::npos)
        << c.out;
    EXPECT_EQ(c.out.find("LATER"), std::string::npos) << c.out;
}

// A PMF search with two hits and a mixture of both.
TEST_F(VantolierExportTest, PmfSearchWritesHitsMixturesAndModifiedPeptides) {
    // REPORT=0 together with the argument "file" sets no hit limit, so every hit is written. The
    // mixture names its members by accession, and these are looked up among the protein hits.
    const std::string name =
        write({{"PARAMETERS", {"SEARCH=PMF", "COM=7: gel spot", "REPORT=0"}},
               {"HEADER", {"queries=3"}},
               {"SUMMARY",
                {"num_hits=2", "h1=P1,80.4,0.1,12345.6", "h1_text=First protein", "h1_frame=0",
                 "h1_q1=0,1000,0,10,16,5,PEPTIDE,3,00100,0,1,0,0,0", "h1_q2=0,1100,0,20,26,5,PEPTIDK,3,0000,0,1,0,0,0",
                 "h2=P2,40.2,0.1,2222.5", "h2_text=Keratin, type I", "h2_frame=0",
                 "h2_q3=0,900,0,5,9,5,KLMN,3,000,0,1,0,0,0"}},
               {"MIXTURE", {"num_hits=1", "h1_score=95.5", "h1_numprot=2", "h1_m1=P1", "h1_m2=P2"}},
               {"QUERY1", {}},
               {"QUERY2", {}},
               {"QUERY3", {}}});
    const Captured c = runExport(name, "file", tree().path("logs"));
    EXPECT_EQ(c.result, 0);
    const std::vector<std::string> lines = linesOf(c.out);
    ASSERT_GE(lines.size(), 24u) << c.out;
    std::string tailText;
    for (std::size_t i = 24; i < lines.size(); ++i) tailText += lines[i] + "\n";
    // The same component text is expected inside the mixture and inside the protein's own hit,
    // with the same hit number. The count of peptides is the number of h1_q lines, here 2.
    const std::string p1 =
        "<hit_component hit=\"1\" accession=\"P1\" mass=\"12345.6\" score=\"80\" frame=\"0\" "
        "description=\"First%20protein\" numPeptides=\"2\">";
    const std::string p2 =
        "<hit_component hit=\"2\" accession=\"P2\" mass=\"2222.5\" score=\"40\" frame=\"0\" "
        "description=\"Keratin%2c%20type%20I\" numPeptides=\"1\">";
    // Start and end come from the h1_q1 line. The second peptide of P1 has the modification string
    // 0000 and is not listed.
    const std::string p1Mods = "<modpeptide start=\"10\" end=\"16\" modStr=\"00100\"/>";
    // Hits come by falling score: 95.5 is written as 96, 80.4 as 80 and 40.2 as 40. P2 has no
    // modified peptide, so its modpeptides element is left out altogether. PeakListIndex is read
    // from the COM text "7: gel spot", since this search has one peak list for all its queries.
    expectLines(tailText, {"<SearchTypePMF PeakListIndex=\"7\" >",
                           "<hit type=\"Mixture\" score=\"96\">",
                           "<hit_components>",
                           p1,
                           "<modpeptides>",
                           p1Mods,
                           "</modpeptides>",
                           "</hit_component>",
                           p2,
                           "</hit_component>",
                           "</hit_components>",
                           "</hit>",
                           "<hit type=\"Protein\" score=\"80\">",
                           "<hit_components>",
                           p1,
                           "<modpeptides>",
                           p1Mods,
                           "</modpeptides>",
                           "</hit_component>",
                           "</hit_components>",
                           "</hit>",
                           "<hit type=\"Protein\" score=\"40\">",
                           "<hit_components>",
                           p2,
                           "</hit_component>",
                           "</hit_components>",
                           "</hit>",
                           "</SearchTypePMF>",
                           "</VantolierVornixSearch> "});

    // A report size of 1 keeps only the best hit, the mixture.
    const Captured top = runExport(name, "1", tree().path("logs"));
    // The blank in "<hit " keeps hit_components and hit_component lines out of the count.
    std::size_t hits = 0;
    for (const std::string& line : linesOf(top.out)) hits += line.compare(0, 5, "<hit ") == 0;
    EXPECT_EQ(hits, 1u);
    EXPECT_NE(top.out.find("<hit type=\"Mixture\" score=\"96\">"), std::string::npos);
}

// Whatever bytes the results file holds, the document parses; each value
// reads back as the text written, in UTF-8 (Latin-1 bytes transcoded, control
// characters replaced, a TAB kept through its reference).
TEST_F(VantolierExportTest, DocumentIsWellFormedWhateverTheFileHolds) {
    const std::string fffd = "\xEF\xBF\xBD";
    // Each row gives the bytes stored in the file and the text the parser must hand back. The
    // second differs from what the document contains: escapes are already resolved, so the TAB and
    // the markup characters return as themselves.
    const struct {
        const char* key;
        std::string stored;
        std::string read;
    } values[] = {
        {"_utf8", "Prot\xC3\xA9ine \xE2\x82\xAC", "Prot\xC3\xA9ine \xE2\x82\xAC"},
        {"_latin1", "Prot\xE9ine \xB5g", "Prot\xC3\xA9ine \xC2\xB5g"},
        {"_controls", "a\x01\x02\x1B[0mb\x7F", "a" + fffd + fffd + fffd + "[0mb" + fffd},
        {"_tab", "x\ty", "x\ty"},
        {"_mixed", "<\xC3\xA9&\xE9\x85\"", "<\xC3\xA9&\xC3\xA9" + fffd + "\""},
    };
    std::vector<std::string> parameters = {"SEARCH=MIS", "COM=run \xE9\x03 4"};
    for (const auto& v : values) parameters.push_back(std::string(v.key) + "=" + v.stored);
    // The literals are split after \xC9 and \xE9 because a hex escape takes in every hex digit
    // that follows; unsplit, the D and E of the peptide and the 1 of the accession would become
    // part of it. The accession has the same bytes in both sections, or the protein would not be
    // found. The file name carries odd bytes as well, for the File attribute.
    const std::string name = write({{"PARAMETERS", parameters},
                                    {"HEADER", {"queries=1"}},
                                    {"SUMMARY", {"qmatch1=1000"}},
                                    {"PEPTIDES",
                                     {"q1_p1=1,1234.5,0.01,5,PEP\x01T\xC9"
                                      "DE,12,00100,45.6,0002,0,0;\"P\xE9"
                                      "1\x02\":0:10:16:1"}},
                                    {"PROTEINS",
                                     {"\"P\xE9"
                                      "1\x02\"=12345.6,\"Keratin \xE9\x01\""}},
                                    {"QUERY1", {"title=spot\x04\xFF"}}},
                                   "F\xE9\x01.dat");
    const Captured c = runExport(name, "AUTO", tree().path("logs"));
    ASSERT_EQ(c.result, 0) << c.out;
    // Without a peptide in the output the parser would be judging the parameters alone, and the
    // odd bytes in the sequence and accession would go untested.
    ASSERT_NE(c.out.find("<peptide "), std::string::npos) << c.out;
    const ParsedDocument parsed = parseDocument(c.out);
    EXPECT_EQ(parsed.errors, 0) << c.out;
    // at() throws for a missing name, so a lost parameter cannot pass as an empty one.
    EXPECT_EQ(parsed.parameters.at("COM"), "run \xC3\xA9" + fffd + " 4");
    for (const auto& v : values) EXPECT_EQ(parsed.parameters.at(v.key), v.read) << v.key;
}

// Each protein line carries the description of its own protein, however the
// matches of the queries alternate between proteins.
TEST_F(VantolierExportTest, ProteinLinesCarryTheirOwnDescriptions) {
    // The three queries name P2, P1 and P2 again, so a description remembered from the line before
    // would show up under the wrong protein.
    const std::string name = write({{"PARAMETERS", {"SEARCH=MIS", "REPORT=3"}},
                                    {"HEADER", {"queries=3"}},
                                    {"SUMMARY", {"qmatch1=1000", "qmatch2=1000", "qmatch3=1000"}},
                                    {"PEPTIDES",
                                     {"q1_p1=0,1000,0,3,KLMN,3,0000,40,0001,0,0;\"P2\":0:1:4:1",
                                      "q2_p1=0,1100,0,3,PQRS,3,0000,50,0001,0,0;\"P1\":0:1:4:1",
                                      "q3_p1=0,1200,0,3,TVWY,3,0000,30,0001,0,0;\"P2\":0:5:8:1"}},
                                    {"PROTEINS", {"\"P1\"=1000,\"First & best\"", "\"P2\"=2000,\"Second\""}},
                                    {"QUERY1", {"title=a"}},
                                    {"QUERY2", {"title=b"}},
                                    {"QUERY3", {"title=c"}}});
    const Captured c = runExport(name, "AUTO", tree().path("logs"));
    EXPECT_EQ(c.result, 0);
    std::vector<std::string> proteins;
    // The line is cut before queryMatch, which this test leaves open.
    for (const std::string& line : linesOf(c.out))
        if (line.compare(0, 10, " <protein ") == 0) proteins.push_back(line.substr(0, line.find(" queryMatch")));
    // The score is that of the protein and not of the match: P2 has 40 + 30 = 70 from queries 1
    // and 3 and shows it on both of its lines, while P1 has 50.
    const std::vector<std::string> expected = {
        " <protein  acc=\"P2\" frame=\"0\" score=\"70\" desc=\"Second\"",
        " <protein  acc=\"P1\" frame=\"0\" score=\"50\" desc=\"First%20%26%20best\"",
        " <protein  acc=\"P2\" frame=\"0\" score=\"70\" desc=\"Second\"",
    };
    EXPECT_EQ(proteins, expected) << c.out;
}

// The same over more proteins than the export's first table of descriptions
// holds, named again and again in an order that wraps around.
TEST_F(VantolierExportTest, ManyProteinsKeepTheirOwnDescriptions) {
    const int queries = 1500;
    const int proteins = 700;
    std::vector<std::string> summary, peptides, descriptions;
    std::vector<qvtest::ResultsSection> sections = {{"PARAMETERS", {"SEARCH=MIS", "REPORT=3"}},
                                                    {"HEADER", {"queries=" + std::to_string(queries)}}};
    // Query q names protein q * 7 % 700: query 1 names P7, query 100 names P0 and query 101 names
    // P7 again. The check below repeats this formula, so both must change together.
    for (int q = 1; q <= queries; ++q) {
        summary.push_back("qmatch" + std::to_string(q) + "=1000");
        peptides.push_back("q" + std::to_string(q) + "_p1=0,1000,0,3,KLMN,3,0000,40,0001,0,0;\"P" +
                           std::to_string(q * 7 % proteins) + "\":0:1:4:1");
    }
    for (int n = 0; n < proteins; ++n)
        descriptions.push_back("\"P" + std::to_string(n) + "\"=1000,\"Protein " + std::to_string(n) + "\"");
    sections.push_back({"SUMMARY", summary});
    sections.push_back({"PEPTIDES", peptides});
    sections.push_back({"PROTEINS", descriptions});
    for (int q = 1; q <= queries; ++q)
        sections.push_back({"QUERY" + std::to_string(q), {"title=" + std::to_string(q)}});
    const Captured c = runExport(write(sections), "AUTO", tree().path("logs"));
    EXPECT_EQ(c.result, 0);
    int q = 0;
    for (const std::string& line : linesOf(c.out)) {
        if (line.compare(0, 10, " <protein ") != 0) continue;
        // The counter stands for the query number. This holds because every query has one match
        // with one protein and the export writes the queries in order.
        ++q;
        const std::string n = std::to_string(q * 7 % proteins);
        // The closing quote belongs to the searched text, here and in the next check; without it
        // P7 would also be found in a line for P70.
        EXPECT_NE(line.find("acc=\"P" + n + "\" "), std::string::npos) << line;
        EXPECT_NE(line.find("desc=\"Protein%20" + n + "\""), std::string::npos) << line;
    }
    // The checks in the loop say nothing about lines that are absent, so the count has to show
    // that no query was dropped.
    EXPECT_EQ(q, queries);
}

// A summary that claims two thousand million hits and holds three: the
// masses and descriptions of proteins without a line of their own are found
// among the hit lines the file holds, as fast as for an honest count, and
// the document is the one the honest count gives.
TEST_F(VantolierExportTest, ClaimedHitCountCostsOnlyTheHitLinesHeld) {
    // There is no PROTEINS section in these files, so masses and descriptions have to come from
    // the hit lines. The mark of the first case is the stored text "Third%20one" escaped once
    // more, its percent sign turned into %25. The mark of the second is the mass in the line of
    // h2.
    const struct {
        const char* search;
        std::vector<std::string> lines;  // summary lines after the hits
        const char* mark;                // a value found among the hit lines
    } cases[] = {
        {"MIS", {"qmatch1=1000", "qmatch2=1000"}, "desc=\"Third%2520one\""},
        {"PMF",
         {"h1_q1=0,1000,0,10,16,5,PEPTIDE,3,00100,0,1,0,0,0", "h2_q2=0,1100,0,20,26,5,PEPTIDK,3,0000,0,1,0,0,0",
          "h3_q2=0,900,0,5,9,5,KLMN,3,000,0,1,0,0,0"},
         "mass=\"2222.5\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search);
        // Builds two files that differ in nothing but num_hits and their name, so a difference
        // between the documents must come from the claimed count.
        auto search = [&](const std::string& numHits, const std::string& name) {
            std::vector<std::string> summary = {"num_hits=" + numHits,   "h1=P9,40,0.1,1111.5", "h1_text=Nine",
                                                "h2=P1,70.5,0.1,2222.5", "h2_text=First%20one", "h3=P2,30,0.1,3333.5",
                                                "h3_text=Third%20one"};
            summary.insert(summary.end(), c.lines.begin(), c.lines.end());
            return write({{"PARAMETERS", {std::string("SEARCH=") + c.search, "COM=claimed", "REPORT=AUTO"}},
                          {"HEADER", {"queries=2", "version=2.1.0"}},
                          {"SUMMARY", summary},
                          {"PEPTIDES",
                           {"q1_p1=1,1234.5,0.01,5,PEPTIDE,12,00100,45.6,0002,0,0;\"P1\":0:10:16:1,\"P2\":0:20:26:1",
                            "q2_p1=0,1000,0,3,KLMN,3,0000,30,0001,0,0;\"P2\":3:1:4:1"}},
                          {"QUERY1", {"title=one"}},
                          {"QUERY2", {"title=two"}}},
                         name);
        };
        const std::string honest = search("3", "F001.dat");
        const std::string claimed = search("2000000000", "F002.dat");
        const Captured expected = runExport(honest, "AUTO", tree().path("logs"));
        // The clock covers the claimed file alone. Half a second is ample for three hit lines but
        // not for trying two thousand million hit numbers one after another.
        const auto t0 = std::chrono::steady_clock::now();
        Captured got = runExport(claimed, "AUTO", tree().path("logs"));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_LT(seconds, 0.5);
        EXPECT_EQ(got.result, 0);
        // Two documents that both lacked the data would still be equal, so the honest one is first
        // checked for a value from the hit lines.
        EXPECT_NE(expected.out.find(c.mark), std::string::npos) << expected.out;
        const std::size_t at = got.out.find("F002.dat");
        ASSERT_NE(at, std::string::npos);
        // The File attribute holds the path, so the 8 characters of the name are put back to those
        // of the honest file before the comparison.
        got.out.replace(at, 8, "F001.dat");
        EXPECT_EQ(expected.out, got.out);
    }
}
