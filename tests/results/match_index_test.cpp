// The load of the peptide summary takes the texts of each match from the
// keys of the peptides section wherever they stand: keys in load order are
// read as they come, any others are sorted into it first. Every layout of
// the same keys gives the same summary.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "error_list.h"
#include "qv_error_codes.h"
#include "qv_peptide.h"
#include "qv_peptidesummary.h"
#include "qv_protein.h"
#include "qv_vornixresfile.h"
#include "summary_fixture.h"

namespace {

using quelto_varnhal::qv_peptide;
using quelto_varnhal::qv_peptidesummary;
using quelto_varnhal::qv_protein;
using quelto_varnhal::qv_vornixresfile;
using quelto_varnhal::qv_vornixresults;
using qvtest::errorCodes;
using qvtest::errorTexts;

// The last query has no lines.
const int kQueries = 9;

std::string matchLine(const char* sequence, const char* score, const char* proteins) {
    return std::string("1,1000.5,0.01,5,") + sequence + ",12,000000000," + score + ",0002,0,0;" + proteins;
}

// The lines of each query of the peptides section, in load order: ranks
// left out, a query without lines (4), one with texts but no match line
// (5), "-1" lines, keys with letters in capitals, neutral-loss and
// substitution texts, a match line with too few fields, terms that do not
// parse.
std::vector<std::vector<std::string>> queryLines() {
    return {
        {"q1_p1=" + matchLine("PEPTIDE", "55.5", "\"P1\":0:10:16:1,\"P2\":0:20:26:1"), "q1_p1_terms=K,A:R,G",
         "q1_p2=" + matchLine("PEPTIDER", "40", "\"P3\":0:1:8:1"), "q1_p2_terms=-,S", "q1_p2_primary_nl=00100000",
         "q1_p10=" + matchLine("SAMPLEK", "3", "\"P1\":0:40:46:1")},
        {"q2_p1=" + matchLine("ELVISK", "70", "\"P2\":0:5:10:1"), "q2_p1_terms=R", "q2_p1_subst=2,L,X", "q2_p3=-1"},
        {"q3_p1=" + matchLine("MASSIVE", "61", "\"P4\":0:3:9:2,\"P1\":1:50:56:1"), "q3_p1_terms=K,-:K,E",
         "q3_p2=1,1000.5,0.01,5,MASSIVE"},
        {},
        {"q5_p1_terms=K,A", "q5_p2_primary_nl=0001"},
        {"Q6_P1=" + matchLine("PEPTIDE", "45", "\"P1\":0:10:16:1"), "q6_p1_TERMS=R,A",
         "q6_P2=" + matchLine("PEPTIDE", "45", "\"P2\":0:20:26:1")},
        {"q7_p1=-1"},
        {"q8_p1=" + matchLine("SAMPLEK", "80", "\"P5\":0:1:7:1,\"P3\":0:9:15:1"), "q8_p1_terms=K,A:K,B",
         "q8_p1_subst=3,M,X", "q8_p1_primary_nl=00200000", "q8_p4=" + matchLine("SAMPLER", "9", "\"P5\":0:1:7:1")},
    };
}

// Keys that are no match texts of a query within the count; the load skips
// them wherever they stand.
const std::vector<std::string> kOtherKeys = {
    "q10_p1=" + matchLine("OUTSIDE", "99", "\"P9\":0:1:7:1"),  // beyond the last query
    "q0_p1=" + matchLine("OUTSIDE", "99", "\"P9\":0:1:7:1"),
    "q01_p1=" + matchLine("OUTSIDE", "99", "\"P9\":0:1:7:1"),
    "q1_p11=" + matchLine("OUTSIDE", "99", "\"P9\":0:1:7:1"),
    "q1_p1_db=01",
    "q2_p1x=" + matchLine("OUTSIDE", "99", "\"P9\":0:1:7:1"),
    "q3_p1_terms_=K,A",
    "q10000000000_p1=" + matchLine("OUTSIDE", "99", "\"P9\":0:1:7:1"),
};

std::vector<std::string> joined(const std::vector<std::vector<std::string>>& groups) {
    std::vector<std::string> lines;
    for (const auto& g : groups) lines.insert(lines.end(), g.begin(), g.end());
    return lines;
}

// A layout of the same keys: the lines of the peptides section.
struct layout {
    const char* what;
    std::vector<std::string> (*lines)();
};

std::vector<std::string> inLoadOrder() {
    std::vector<std::string> lines = joined(queryLines());
    lines.insert(lines.end(), kOtherKeys.begin(), kOtherKeys.end());
    return lines;
}

std::vector<std::string> eachQueryBackwards() {
    auto groups = queryLines();
    for (auto& g : groups) std::reverse(g.begin(), g.end());
    std::vector<std::string> lines = kOtherKeys;
    const std::vector<std::string> rest = joined(groups);
    lines.insert(lines.end(), rest.begin(), rest.end());
    return lines;
}

// Every match line of a query first, then its other texts.
std::vector<std::string> textsAfterTheMatchLines() {
    std::vector<std::string> lines;
    for (const auto& g : queryLines()) {
        std::vector<std::string> matches, texts;
        for (const std::string& l : g) {
            const std::string key = l.substr(0, l.find('='));
            (key.find('_', key.find('_') + 1) == std::string::npos ? matches : texts).push_back(l);
        }
        lines.insert(lines.end(), matches.begin(), matches.end());
        lines.insert(lines.end(), texts.begin(), texts.end());
        lines.push_back(kOtherKeys[lines.size() % kOtherKeys.size()]);
    }
    return lines;
}

// The first line of a key holds: repeats later on change nothing.
std::vector<std::string> withRepeatedKeys() {
    auto groups = queryLines();
    groups[4].push_back("q1_p1=" + matchLine("REPEAT", "99", "\"P9\":0:1:7:1"));
    groups[4].push_back("Q2_P1_TERMS=X,Y");
    groups[7].push_back("q8_p1_subst=9,Z,Z");
    groups[7].push_back("q8_p1_primary_nl=00300000");
    return joined(groups);
}

std::vector<std::string> queriesBackwards() {
    auto groups = queryLines();
    std::reverse(groups.begin(), groups.end());
    return joined(groups);
}

// Query by query but for one text of query 2, at the end.
std::vector<std::string> oneTextLate() {
    auto groups = queryLines();
    const std::string late = groups[1][1];
    groups[1].erase(groups[1].begin() + 1);
    groups.push_back({late});
    return joined(groups);
}

// The lines of queries 1 and 2 taken in turn, then the rest.
std::vector<std::string> twoQueriesInterleaved() {
    auto groups = queryLines();
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < std::max(groups[0].size(), groups[1].size()); ++i)
        for (int g = 0; g < 2; ++g)
            if (i < groups[g].size()) lines.push_back(groups[g][i]);
    groups.erase(groups.begin(), groups.begin() + 2);
    const std::vector<std::string> rest = joined(groups);
    lines.insert(lines.end(), rest.begin(), rest.end());
    return lines;
}

// The last query first: the only line out of query order.
std::vector<std::string> lastQueryFirst() {
    auto groups = queryLines();
    std::rotate(groups.begin(), groups.end() - 1, groups.end());
    return joined(groups);
}

const layout kLayouts[] = {
    {"load order", inLoadOrder},
    {"each query backwards", eachQueryBackwards},
    {"texts after the match lines", textsAfterTheMatchLines},
    {"repeated keys", withRepeatedKeys},
    {"queries backwards", queriesBackwards},
    {"one text late", oneTextLate},
    {"two queries interleaved", twoQueriesInterleaved},
    {"last query first", lastQueryFirst},
};

// Every field a caller can read of a match.
std::string describe(const qv_peptide& m) {
    std::ostringstream out;
    out.precision(17);
    out << m.getQuery() << '|' << m.getRank() << '|' << m.getPrettyRank() << '|' << m.getMissedCleavages() << '|'
        << m.getMrCalc() << '|' << m.getDelta() << '|' << m.getObservedMass() << '|' << m.getNumIonsMatched() << '|'
        << m.getPeptideStr() << '|' << m.getPeptideStr(true) << '|' << m.getVarModsStr() << '|' << m.getIonsScore()
        << '|' << m.getSeriesUsedStr() << '|' << m.getPrimaryNlStr() << '|' << m.getAmbiguityString() << '|'
        << m.getNumProteins();
    for (int i = 1; i <= m.getNumProteins(); ++i)
        out << '|' << (m.getProtein(i) != nullptr ? m.getProtein(i)->getAccession() : std::string("-"));
    return out.str();
}

// The summary as its callers see it: every match (by facts and by object),
// every hit with its records, and the errors recorded while it loaded.
std::string describe(qv_peptidesummary& summary, const qv_vornixresfile& file) {
    std::ostringstream out;
    out.precision(17);
    for (int q = 1; q <= kQueries; ++q) {
        for (int p = 1; p <= qv_peptidesummary::MAX_RANK; ++p) {
            qv_vornixresults::matchFacts f;
            out << 'q' << q << "_p" << p << '\n';
            if (summary.getPeptideFacts(q, p, f))
                out << "facts " << f.query << '|' << f.rank << '|' << f.prettyRank << '|' << f.ionsScore << '|'
                    << f.sequence << '|' << f.modifications << '\n';
            qv_peptide* pep = nullptr;
            if (summary.getPeptide(q, p, pep)) out << "match " << describe(*pep) << '\n';
        }
    }
    for (int h = 1; h <= summary.getNumberOfHits(); ++h) {
        const qv_protein* protein = summary.getHit(h);
        out << "hit " << h << ' ' << protein->getAccession() << ' ' << protein->getScore() << '\n';
        for (int i = 1; i <= protein->getNumPeptides(); ++i)
            out << "  " << protein->getPeptideQuery(i) << '|' << protein->getPeptideP(i) << '|'
                << protein->getPeptideFrame(i) << '|' << protein->getPeptideStart(i) << '|' << protein->getPeptideEnd(i)
                << '|' << protein->getPeptideMultiplicity(i) << '|' << protein->getPeptideResidueBefore(i)
                << protein->getPeptideResidueAfter(i) << '|' << protein->getPeptideIonsScore(i) << '|'
                << protein->getPeptideDuplicate(i) << '\n';
    }
    for (const std::string& e : errorTexts(file)) out << "error " << e << '\n';
    return out.str();
}

class MatchIndexTest : public qvtest::SummaryTestFile {
protected:
    // The summary of a file with these peptides lines, described; errors
    // of the file's own reading (repeated keys) are left out.
    std::string summaryOf(const std::vector<std::string>& lines, const std::string& name) {
        auto file = searchFile(kQueries, {{"PEPTIDES", lines}}, "2.1.0", name);
        file->clearAllErrors();
        qv_peptidesummary summary(*file, qv_vornixresults::RESFLAG_GROUP_PROTEINS, 0.0, 50, nullptr, 0.0, 0, nullptr);
        return describe(summary, *file);
    }
};

TEST_F(MatchIndexTest, EveryLayoutOfTheKeysGivesTheSameSummary) {
    const std::string expected = summaryOf(inLoadOrder(), "L0.dat");
    // What the file holds, read through the load's own path.
    for (const char* part : {
             "match 1|1|1|1|1000.5|0.01|1001|5|PEPTIDE|PEPTIDE|000000000|55.5|0002|||2|P2|P1\n",
             "match 1|2|2|1|1000.5|0.01|1001|5|PEPTIDER|PEPTIDER|000000000|40|0002|00100000||1|P3\n",
             "match 1|10|9|1|",
             "match 2|1|1|1|1000.5|0.01|1002|5|ELVISK|EXVISK|000000000|70|0002||2,L,X|1|P2\n",
             "match 2|3|3|-1|",
             "match 6|2|1|1|1000.5|0.01|1006|5|PEPTIDE|",
             "match 7|1|1|-1|",
             "match 8|1|1|1|1000.5|0.01|1008|5|SAMPLEK|SAXPLEK|000000000|80|0002|00200000|3,M,X|1|P3\n",
             "match 8|4|3|1|",
             "  1|1|0|20|26|1|RG|55.5|",
             "  1|2|0|1|8|1|-S|40|",
             "  3|1|1|50|56|1|KE|61|",
             "  6|1|0|10|16|1|RA|45|",
             "  8|1|0|9|15|1|KB|80|",
             "error Malformed terminal residue string or not enough members: [R]",
             "error Could not parse peaks used from ions1 from peptide string for q:3, p:2",
         })
        EXPECT_NE(std::string::npos, expected.find(part)) << part << "\nin\n" << expected;
    // Nothing of one query reaches another, nor any key the load skips.
    for (const char* absent :
         {"match 2|2|", "match 3|10|", "match 4|", "match 5|", "match 7|2|", "match 9|", "P9", "OUTSIDE"})
        EXPECT_EQ(std::string::npos, expected.find(absent)) << absent << "\nin\n" << expected;

    int n = 0;
    for (const layout& l : kLayouts) {
        SCOPED_TRACE(l.what);
        EXPECT_EQ(expected, summaryOf(l.lines(), "L" + std::to_string(++n) + ".dat"));
    }
}

// A value runs to the first line feed, carriage return or NUL, as a key
// look-up reads it: a text holding one of them reads as the text cut there,
// with the keys in load order or not. (A NUL also ends the walk over the
// section's lines, so the line that holds one comes last.)
TEST_F(MatchIndexTest, ValuesEndAtACarriageReturnOrNul) {
    const std::string line = matchLine("PEPTIDE", "55.5", "\"P1\":0:10:16:1,\"P2\":0:20:26:1");
    const struct {
        const char* suffix;
        std::string value;
        std::size_t cutAt;
    } texts[] = {
        {"", line, line.size() - 8},  // within the second protein
        {"", line, line.find("TIDE")}, {"_terms", "K,A:R,G", 2}, {"_primary_nl", "00100000", 3}, {"_subst", "3,P,X", 1},
    };
    int n = 0;
    for (const char stop : {'\r', '\0'}) {
        for (const bool inLoadOrder : {true, false}) {
            for (const auto& t : texts) {
                // In load order the text is the last one of the last query;
                // otherwise it belongs to query 1 and comes after query 2.
                const std::string key = std::string(inLoadOrder ? "q2_p1" : "q1_p1") + t.suffix;
                SCOPED_TRACE(key + (stop == '\r' ? " CR" : " NUL") + " at " + std::to_string(t.cutAt));
                auto linesWith = [&](const std::string& value) {
                    const std::string second = "q2_p1=" + matchLine("ELVISK", "70", "\"P2\":0:5:10:1");
                    std::vector<std::string> lines;
                    if (inLoadOrder) {
                        lines = {"q1_p1=" + line, "q1_p1_terms=K,A:R,G"};
                        if (key != "q2_p1") lines.push_back(second);
                    } else {
                        lines = {second, "q2_p1_terms=R,A"};
                        if (key != "q1_p1") lines.push_back("q1_p1=" + line);
                        if (key != "q1_p1_terms") lines.push_back("q1_p1_terms=K,A:R,G");
                    }
                    lines.push_back(key + "=" + value);
                    return lines;
                };
                const std::string name = std::to_string(++n) + ".dat";
                const std::string cut = summaryOf(linesWith(t.value.substr(0, t.cutAt)), "C" + name);
                EXPECT_NE(summaryOf(linesWith(t.value), "W" + name), cut);
                EXPECT_EQ(
                    cut, summaryOf(linesWith(t.value.substr(0, t.cutAt) + stop + t.value.substr(t.cutAt)), "S" + name));
            }
        }
    }
}

}  // namespace

namespace {

// The load gives back the part of its index that it has read, a few MB at a
// time: a section of more than a million keys, in load order or not, still
// gives every query its own match (the last ones read after most of the
// index went back) and the masses of its match line.
class LongLoadTest : public qvtest::SummaryTestFile {};

TEST_F(LongLoadTest, EveryQueryKeepsItsMatchAfterTheIndexIsGivenBack) {
    const int queries = 110000;
    auto sequenceOf = [](int q) {
        std::string s;
        for (int n = q; n > 0; n /= 20) s += "ACDEFGHIKLMNPQRSTVWY"[n % 20];
        return s;
    };
    for (const bool inLoadOrder : {true, false}) {
        SCOPED_TRACE(inLoadOrder ? "in load order" : "last query first");
        auto firstMatch = [&](int q) {
            return "q" + std::to_string(q) + "_p1=1," + std::to_string(q) + ".25,0.5,5," + sequenceOf(q) +
                   ",12,000000000,40,0002,0,0;\"P1\":0:1:8:1";
        };
        std::vector<std::string> lines;
        lines.reserve(static_cast<std::size_t>(queries) * 10 + 1);
        for (int q = inLoadOrder ? 1 : 2; q <= queries; ++q) {
            lines.push_back(firstMatch(q));
            for (int p = 2; p <= 10; ++p) lines.push_back("q" + std::to_string(q) + "_p" + std::to_string(p) + "=-1");
        }
        if (!inLoadOrder) lines.push_back(firstMatch(1));
        auto file = searchFile(queries, {{"PEPTIDES", lines}}, "2.1.0", inLoadOrder ? "G1.dat" : "G2.dat");
        qv_peptidesummary summary(*file, 0, 0.0, 50, nullptr, 0.0, 0, nullptr);
        int wrong = 0;
        for (int q = 1; q <= queries && wrong < 5; ++q) {
            qv_vornixresults::matchFacts first;
            qv_vornixresults::matchFacts last;
            const bool held = summary.getPeptideFacts(q, 1, first) && summary.getPeptideFacts(q, 10, last);
            if (!held || first.sequence != sequenceOf(q) || first.mrCalc != q + 0.25 || first.mrExp != q + 0.75 ||
                last.mrCalc != 0.0 || last.ionsScore != 0.0) {
                ADD_FAILURE() << "query " << q << ": " << first.sequence << ' ' << first.mrCalc;
                ++wrong;
            }
        }
    }
}

}  // namespace
