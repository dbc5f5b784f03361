// The peptide summary keeps its matches compactly and makes a match object
// on the first pointer request: the object is the same on every request,
// keeps a caller's writes, carries the summary's own marks, and every other
// way of reading a match (copies, the internal readers) answers as the
// object does.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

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
using qvtest::ResultsSection;

const int kRanks = qv_peptidesummary::MAX_RANK;

// Every field a caller can read of a match, as one text.
std::string describe(const qv_peptide& m) {
    std::ostringstream out;
    out.precision(17);
    out << m.getQuery() << '|' << m.getRank() << '|' << m.getPrettyRank() << '|' << m.getMissedCleavages() << '|'
        << m.getMrCalc() << '|' << m.getDelta() << '|' << m.getObservedMass() << '|' << m.getMrExp() << '|'
        << m.getCharge() << '|' << m.getNumIonsMatched() << '|' << m.getPeptideStr() << '|' << m.getPeptideStr(true)
        << '|' << m.getPeaksUsedFromIons1() << '|' << m.getVarModsStr() << '|' << m.getIonsScore() << '|'
        << m.getSeriesUsedStr() << '|' << m.getPeaksUsedFromIons2() << '|' << m.getPeaksUsedFromIons3() << '|'
        << m.getBoldHitNumber() << '|' << m.getObservedIntensity() << '|' << m.getPrimaryNlStr() << '|'
        << m.getAmbiguityString() << '|' << m.getNumProteins();
    for (int i = 1; i <= m.getNumProteins(); ++i)
        out << '|' << (m.getProtein(i) != nullptr ? m.getProtein(i)->getAccession() : std::string("-"));
    return out.str();
}

// What the summary's own readers take of a match, as one text, in the form
// describeAsFacts gives for an object.
std::string describe(const qv_vornixresults::matchFacts& f) {
    std::ostringstream out;
    out.precision(17);
    out << f.query << '|' << f.rank << '|' << f.prettyRank << '|' << f.boldHitNumber << '|' << f.mrCalc << '|'
        << f.delta << '|' << f.mrExp << '|' << f.ionsScore << '|' << f.sequence << '|' << f.modifications;
    return out.str();
}

std::string describeAsFacts(const qv_peptide& m) {
    qv_vornixresults::matchFacts f;
    f.readFrom(m);
    return describe(f);
}

// A summary's file in one of several shapes, generated from a seed: ranks
// left out, "-1" lines, one to four proteins a match from a small pool,
// neutral-loss and substitution texts, equal scores (pretty ranks), and
// optionally one very long sequence.
struct shape {
    const char* what;
    int queries;
    unsigned seed;
    bool errorTolerant;
    bool longSequence;
    unsigned flags;
};

class lineMaker {
public:
    explicit lineMaker(unsigned seed) : state_(seed * 2654435761u + 1) {}

    unsigned next(unsigned below) {
        state_ = state_ * 1103515245u + 12345u;
        return (state_ >> 8) % below;
    }

    std::vector<std::string> peptides(const shape& s) {
        static const char* const sequences[] = {"PEPTIDE", "PEPTIDER", "SAMPLEK", "ELVISLIVESK", "MASSIVE"};
        std::vector<std::string> lines;
        for (int q = 1; q <= s.queries; ++q) {
            int score = 80 - static_cast<int>(next(20));
            for (int p = 1; p <= kRanks; ++p) {
                if (next(4) == 0) continue;  // no line for this rank
                const std::string key = "q" + std::to_string(q) + "_p" + std::to_string(p);
                if (next(9) == 0) {
                    lines.push_back(key + "=-1");
                    continue;
                }
                std::string sequence = sequences[next(5)];
                if (s.longSequence && q == 1 && p == 1) sequence = std::string(70000, 'A');
                if (next(3) != 0) score -= static_cast<int>(next(6));  // else the same score as the rank before
                std::string line = std::to_string(next(3)) + "," + std::to_string(900 + next(200)) + ".25,0.0" +
                                   std::to_string(next(9)) + "," + std::to_string(next(20)) + "," + sequence + "," +
                                   std::to_string(next(30)) + ",00" + std::to_string(next(3)) + "0000," +
                                   std::to_string(score) + "." + std::to_string(next(10)) + ",000" +
                                   std::to_string(next(2)) + "," + std::to_string(next(4)) + "," +
                                   std::to_string(next(4)) + ";";
                const unsigned proteins = 1 + next(4);
                std::string terms;
                for (unsigned i = 0; i < proteins; ++i) {
                    if (i != 0) {
                        line += ",";
                        terms += ":";
                    }
                    line += "\"ACC" + std::to_string(next(12)) + "\":0:" + std::to_string(1 + next(50)) + ":" +
                            std::to_string(60 + next(50)) + ":1";
                    terms += "K,A";
                }
                lines.push_back(key + "=" + line);
                lines.push_back(key + "_terms=" + terms);
                if (next(5) == 0) lines.push_back(key + "_primary_nl=00" + std::to_string(next(3)) + "0000");
                if (next(6) == 0) lines.push_back(key + "_subst=2,A,X");
            }
        }
        return lines;
    }

private:
    unsigned state_;
};

class LazyMatchTest : public qvtest::SummaryTestFile {
protected:
    std::unique_ptr<qv_vornixresfile> fileOf(const shape& s, const std::string& name) {
        lineMaker maker(s.seed);
        std::vector<ResultsSection> sections = {{"PEPTIDES", maker.peptides(s)}};
        // Intensities for the unassigned list's order, some of them equal.
        ResultsSection summary{"SUMMARY", {}};
        for (int q = 1; q <= s.queries; ++q)
            summary.lines.push_back("qintensity" + std::to_string(q) + "=" + std::to_string(100 + (q * 37) % 50));
        sections.push_back(summary);
        if (s.errorTolerant) {
            // The parent search beats some of the matches of rank 1.
            lineMaker parentMaker(s.seed + 100);
            parent_ = searchFile(s.queries, {{"PEPTIDES", parentMaker.peptides(s)}}, "2.1.0", "20261218/P" + name);
            sections.push_back({"PARAMETERS", {"ERRORTOLERANT=1", "_errortolerantsearchparent=P" + name}});
        }
        return searchFile(s.queries, sections, "2.1.0", "20261218/" + name);
    }

    static std::unique_ptr<qv_peptidesummary> summarise(qv_vornixresfile& file, const shape& s) {
        return std::unique_ptr<qv_peptidesummary>(
            new qv_peptidesummary(file, s.flags, 0.0, 20, nullptr, 0.0, 0, nullptr));
    }

    std::unique_ptr<qv_vornixresfile> parent_;
};

const shape kShapes[] = {
    {"grouped", 40, 1, false, false, qv_vornixresults::RESFLAG_GROUP_PROTEINS},
    {"not grouped", 40, 2, false, false, 0},
    {"bold and red", 60, 3, false, false,
     qv_vornixresults::RESFLAG_GROUP_PROTEINS | qv_vornixresults::RESFLAG_NEED_BOLD_RED},
    {"error tolerant", 40, 4, true, false, qv_vornixresults::RESFLAG_GROUP_PROTEINS},
    {"long sequence", 12, 5, false, true, qv_vornixresults::RESFLAG_GROUP_PROTEINS},
};

// Two summaries of one file: in the first every match object is made
// before anything else is read, in the second the copies and the internal
// readers' facts are read first and the objects last. Every answer agrees,
// and the objects are the same ones on every request.
TEST_F(LazyMatchTest, ObjectsMadeFirstOrLastAnswerAlike) {
    int n = 0;
    for (const shape& s : kShapes) {
        SCOPED_TRACE(s.what);
        auto file = fileOf(s, "F" + std::to_string(++n) + ".dat");
        auto eager = summarise(*file, s);
        std::vector<std::string> made;
        std::vector<qv_peptide*> pointers;
        for (int q = 1; q <= s.queries; ++q) {
            for (int p = 1; p <= kRanks; ++p) {
                qv_peptide* pep = nullptr;
                ASSERT_TRUE(eager->getPeptide(q, p, pep));
                pointers.push_back(pep);
                made.push_back(describe(*pep));
            }
        }

        auto lazy = summarise(*file, s);
        std::size_t i = 0;
        int held = 0;
        for (int q = 1; q <= s.queries; ++q) {
            for (int p = 1; p <= kRanks; ++p, ++i) {
                SCOPED_TRACE("q" + std::to_string(q) + "_p" + std::to_string(p));
                EXPECT_EQ(made[i], describe(lazy->getPeptide(q, p)));
                qv_peptide copy;
                if (lazy->copyHeldPeptide(q, p, copy)) {
                    ++held;
                    EXPECT_EQ(made[i], describe(copy));
                }
                qv_vornixresults::matchFacts facts;
                ASSERT_TRUE(lazy->getPeptideFacts(q, p, facts));
                EXPECT_EQ(nullptr, facts.object);
                EXPECT_EQ(describeAsFacts(*pointers[i]), describe(facts));
                // Besides the masses, the lighter form gives the same.
                qv_vornixresults::matchFacts light;
                ASSERT_TRUE(lazy->getPeptideFactsBesidesMasses(q, p, light));
                light.mrCalc = facts.mrCalc;
                light.delta = facts.delta;
                light.mrExp = facts.mrExp;
                EXPECT_EQ(describe(facts), describe(light));
            }
        }
        EXPECT_GT(held, s.queries);
        i = 0;
        for (int q = 1; q <= s.queries; ++q) {
            for (int p = 1; p <= kRanks; ++p, ++i) {
                qv_peptide* first = nullptr;
                qv_peptide* again = nullptr;
                ASSERT_TRUE(lazy->getPeptide(q, p, first));
                ASSERT_TRUE(lazy->getPeptide(q, p, again));
                EXPECT_EQ(first, again);
                EXPECT_EQ(made[i], describe(*first));
                // The eager summary's objects are still the ones it gave.
                qv_peptide* eagerAgain = nullptr;
                ASSERT_TRUE(eager->getPeptide(q, p, eagerAgain));
                EXPECT_EQ(pointers[i], eagerAgain);
            }
        }
        // Each match names the hits that lead a family and hold it, in
        // hit order.
        std::vector<std::vector<std::string>> hitsOf(pointers.size());
        for (int h = 1; h <= lazy->getNumberOfHits(); ++h) {
            const qv_protein* hit = lazy->getHit(h);
            if (hit->getFamilyStatus() != qv_protein::FAMILY_LEADER) continue;
            for (int k = 1; k <= hit->getNumPeptides(); ++k) {
                const int q = hit->getPeptideQuery(k);
                const int p = hit->getPeptideP(k);
                hitsOf[static_cast<std::size_t>((q - 1) * kRanks + p - 1)].push_back(hit->getAccession());
            }
        }
        // Pretty ranks: a rank scoring as the one before shares its rank.
        for (int q = 1; q <= s.queries; ++q) {
            int running = 1;
            for (int p = 2; p <= kRanks; ++p) {
                const qv_peptide& match = *pointers[static_cast<std::size_t>((q - 1) * kRanks + p - 1)];
                const qv_peptide& previous = *pointers[static_cast<std::size_t>((q - 1) * kRanks + p - 2)];
                if (match.getIonsScore() == 0.0 || match.getIonsScore() < previous.getIonsScore()) running = p;
                EXPECT_EQ(running, match.getPrettyRank()) << "q" << q << "_p" << p;
            }
        }
        int named = 0;
        for (std::size_t m = 0; m < pointers.size(); ++m) {
            std::vector<std::string> accessions;
            for (int k = 1; k <= pointers[m]->getNumProteins(); ++k)
                accessions.push_back(pointers[m]->getProtein(k)->getAccession());
            EXPECT_EQ(hitsOf[m], accessions);
            named += accessions.empty() ? 0 : 1;
        }
        EXPECT_GT(named, 0);
        // The same hits, in the same order, with the same marks.
        ASSERT_EQ(eager->getNumberOfHits(), lazy->getNumberOfHits());
        for (int h = 1; h <= eager->getNumberOfHits(); ++h) {
            const qv_protein* a = eager->getHit(h);
            const qv_protein* b = lazy->getHit(h);
            ASSERT_EQ(a->getAccession(), b->getAccession());
            ASSERT_EQ(a->getNumPeptides(), b->getNumPeptides());
            for (int k = 1; k <= a->getNumPeptides(); ++k) {
                EXPECT_EQ(a->getPeptideIsBold(k), b->getPeptideIsBold(k));
                EXPECT_EQ(a->getPeptideShowCheckbox(k), b->getPeptideShowCheckbox(k));
                EXPECT_EQ(a->getPeptideDuplicate(k), b->getPeptideDuplicate(k));
            }
        }
    }
}

// The marks the summary writes while it builds the hit list reach the
// object made afterwards; what a caller writes to the object is what every
// later reading of the match gives, copies and internal readers included.
TEST_F(LazyMatchTest, CallersWritesShowInEveryReading) {
    const shape s = kShapes[0];
    auto file = fileOf(s, "F10.dat");
    auto summary = summarise(*file, s);
    ASSERT_GT(summary->getNumberOfHits(), 0);
    const qv_protein* hit = summary->getHit(1);
    const int q = hit->getPeptideQuery(1);
    const int p = hit->getPeptideP(1);

    // Before any object: the marks are read from the compact record.
    qv_vornixresults::matchFacts facts;
    ASSERT_TRUE(summary->getPeptideFacts(q, p, facts));
    EXPECT_EQ(nullptr, facts.object);
    EXPECT_NE(0, facts.boldHitNumber);
    const qv_peptide before = summary->getPeptide(q, p);
    EXPECT_EQ(facts.boldHitNumber, before.getBoldHitNumber());
    ASSERT_GE(before.getNumProteins(), 1);
    EXPECT_EQ(hit->getAccession(), before.getProtein(1)->getAccession());

    qv_peptide* pep = nullptr;
    ASSERT_TRUE(summary->getPeptide(q, p, pep));
    EXPECT_EQ(describe(before), describe(*pep));
    EXPECT_EQ(pep, summary->findHeldPeptide(q, p));

    pep->setBoldHitNumber(77);
    pep->setPrettyRank(9);
    pep->setPrimaryNlStr("0020000");
    pep->setObservedIntensity(5.5);
    pep->addProtein(hit);
    const std::string written = describe(*pep);
    EXPECT_EQ(written, describe(summary->getPeptide(q, p)));
    qv_peptide copy;
    ASSERT_TRUE(summary->copyHeldPeptide(q, p, copy));
    EXPECT_EQ(written, describe(copy));
    ASSERT_TRUE(summary->getPeptideFacts(q, p, facts));
    EXPECT_EQ(pep, facts.object);
    EXPECT_EQ(77, facts.boldHitNumber);
    EXPECT_EQ(9, facts.prettyRank);

    // A match assigned over whole is read as assigned.
    *pep = qv_peptide(q, p, 0, 1000.0, 0.5, 1000.0, 1, 1, "PEPTIDEK", 1, "0", 60.0, "", 0, 0);
    EXPECT_DOUBLE_EQ(1000.5, summary->getPeptideMrExp(q, p));
    ASSERT_TRUE(summary->getPeptideFacts(q, p, facts));
    EXPECT_EQ("PEPTIDEK", facts.sequence);
    EXPECT_DOUBLE_EQ(60.0, facts.ionsScore);
}

// A caller's bold mark on a lower rank takes its query out of the
// unassigned list, whether the rank's object was made before the mark or by
// it; a rank without a match stays without an object.
TEST_F(LazyMatchTest, UnassignedListReadsCallersMarks) {
    const std::vector<std::string> lines = {
        "q1_p1=0,1000.0,0.0,5,PEPTIDE,1,0,50,0,0,0",
        "q1_p2=0,1000.0,0.0,5,PEPTIDER,1,0,50,0,0,0",
        "q2_p1=0,1000.0,0.0,5,SAMPLEK,1,0,40,0,0,0",
        "q2_p2=0,1000.0,0.0,5,SAMPLER,1,0,40,0,0,0",
    };
    auto file = searchFile(2, {{"PEPTIDES", lines}});
    auto summary =
        std::unique_ptr<qv_peptidesummary>(new qv_peptidesummary(*file, 0, 0.0, 20, nullptr, 0.0, 0, nullptr));
    summary->createUnassignedList(qv_vornixresults::SORT_BY_QUERY);
    EXPECT_EQ(2, summary->getNumberOfUnassigned());
    // The walk over the lower ranks passed rank 3 of both queries.
    EXPECT_EQ(nullptr, summary->findHeldPeptide(1, 3));
    EXPECT_EQ(nullptr, summary->findHeldPeptide(2, 3));

    qv_peptide* marked = nullptr;
    ASSERT_TRUE(summary->getPeptide(1, 2, marked));
    marked->setBoldHitNumber(3);
    ASSERT_TRUE(summary->getPeptide(2, 2, marked));
    summary->createUnassignedList(qv_vornixresults::SORT_BY_QUERY);
    EXPECT_EQ(1, summary->getNumberOfUnassigned());
    marked->setBoldHitNumber(4);
    summary->createUnassignedList(qv_vornixresults::SORT_BY_QUERY);
    EXPECT_EQ(0, summary->getNumberOfUnassigned());
    EXPECT_EQ(nullptr, summary->findHeldPeptide(1, 3));
}

// What the export prints of each match, read from the record, is what a
// copy of the match gives, before and after objects are made, and a match
// with an object (which a caller may have written to) is read as a copy.
TEST_F(LazyMatchTest, PrintedMatchesAgreeWithCopies) {
    int n = 20;
    for (const shape& s : kShapes) {
        SCOPED_TRACE(s.what);
        auto file = fileOf(s, "F" + std::to_string(++n) + ".dat");
        auto summary = summarise(*file, s);
        int printedCount = 0;
        int copied = 0;
        auto compareAll = [&](int pass) {
            for (int q = 1; q <= s.queries; ++q) {
                for (int p = 1; p <= kRanks; ++p) {
                    SCOPED_TRACE("pass " + std::to_string(pass) + " q" + std::to_string(q) + "_p" + std::to_string(p));
                    qv_peptidesummary::printedMatch printed;
                    const auto read = summary->readPrintedMatch(q, p, printed);
                    qv_peptide copy;
                    const bool held = summary->copyHeldPeptide(q, p, copy);
                    if (read == qv_peptidesummary::NOTHING_HELD) {
                        EXPECT_FALSE(held);
                        continue;
                    }
                    ASSERT_TRUE(held);
                    if (read == qv_peptidesummary::NEEDS_COPY) {
                        ++copied;
                        continue;
                    }
                    ++printedCount;
                    EXPECT_EQ(copy.getMissedCleavages(), printed.missedCleavages);
                    if (copy.getMissedCleavages() == -1) continue;
                    EXPECT_EQ(copy.getMrExp(), printed.mrExp);
                    EXPECT_EQ(copy.getMrCalc(), printed.mrCalc);
                    EXPECT_EQ(copy.getIonsScore(), printed.ionsScore);
                    EXPECT_EQ(copy.getPeptideStr(true), printed.sequence);
                    EXPECT_EQ(copy.getVarModsStr(), printed.modifications);
                    EXPECT_EQ(copy.getPrimaryNlStr(), printed.primaryNl);
                    EXPECT_EQ(copy.getProtein(1), printed.firstProtein);
                }
            }
        };
        compareAll(1);
        EXPECT_GT(printedCount, s.queries);
        // Objects for every other query; one of them rewritten by a caller.
        for (int q = 1; q <= s.queries; q += 2) {
            for (int p = 1; p <= kRanks; ++p) {
                qv_peptide* pep = nullptr;
                ASSERT_TRUE(summary->getPeptide(q, p, pep));
            }
        }
        qv_peptide* rewritten = nullptr;
        ASSERT_TRUE(summary->getPeptide(1, 1, rewritten));
        *rewritten = qv_peptide(1, 1, 2, 1000.0, 0.5, 1000.0, 1, 1, "PEPTIDEK", 1, "0", 60.0, "", 0, 0);
        qv_peptidesummary::printedMatch printed;
        EXPECT_EQ(qv_peptidesummary::NEEDS_COPY, summary->readPrintedMatch(1, 1, printed));
        copied = 0;
        compareAll(2);
        EXPECT_GE(copied, s.queries / 2 * kRanks);
    }
}

// The splitter of match lines gives, field for field, what the results
// file's own splitter gives, on a table of awkward texts and on random ones.
TEST(LineFieldSplitter, AgreesWithTheReadersSplitter) {
    struct splitCase {
        std::string text;
        char separator;
        bool quoted;
    };
    std::vector<splitCase> cases = {
        {"", ',', false},
        {",", ',', false},
        {"0,1000.5,0.01,5,PEPTIDE,3,0000,55.2,0001,2,1", ',', false},
        {" \t0, 1,\t,  ", ',', false},
        {"\"ACC1\":0:1:10:1,\"ACC2\":0:2:3:1", ':', true},
        {"\"AC\"C1\":0:1", ':', true},
        {"\"\":0", ':', true},
        {"ACC1\":0", ':', true},
        {"\"ACC1\"0:1", ':', true},
        {"\"ACC1", ':', true},
        {"\"", ':', true},
        {"\"\"", ':', true},
        {"\":\":", ':', true},
        {"  \"x\":", ':', true},
        {"a:b\r", ':', false},
        {"K,A:R,-\r", ':', false},
        {"0123456789abcdef,0123456789abcdefg,,0123456789abcdefgh", ',', false},
        {"\"ACCESSION_LONGER_THAN_SIXTEEN\":0:1:10:1", ':', true},
    };
    // Random texts over the characters that matter.
    const char alphabet[] = {'a', ',', ':', ';', '"', ' ', '\t', '\r', '0'};
    lineMaker maker(7);
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        const unsigned length = maker.next(48);
        for (unsigned k = 0; k < length; ++k) text += alphabet[maker.next(sizeof alphabet)];
        const char separators[] = {',', ':', ';'};
        cases.push_back({text, separators[maker.next(3)], maker.next(2) == 0});
    }
    for (const splitCase& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\" " + c.separator + (c.quoted ? " quoted" : ""));
        const char separator[] = {c.separator, '\0'};
        std::size_t fast = 0;
        std::size_t reader = 0;
        for (int field = 0; field < 20; ++field) {
            std::string_view a, b;
            const bool fastFound = qv_peptidesummary::nextLineField(c.text, fast, a, c.separator, c.quoted);
            const bool readerFound = qv_vornixresfile::nextSubStr(c.text, reader, b, separator, c.quoted);
            ASSERT_EQ(readerFound, fastFound);
            ASSERT_EQ(b, a);
            ASSERT_EQ(b.data() - c.text.data(), a.data() - c.text.data());
            ASSERT_EQ(reader, fast);
            if (!readerFound) break;
        }
        // A place beyond the text reads as its end.
        std::size_t beyond = c.text.size() + 3;
        std::size_t beyondReader = beyond;
        std::string_view a, b;
        EXPECT_EQ(qv_vornixresfile::nextSubStr(c.text, beyondReader, b, separator, c.quoted),
                  qv_peptidesummary::nextLineField(c.text, beyond, a, c.separator, c.quoted));
        EXPECT_EQ(beyondReader, beyond);
        EXPECT_EQ(b, a);
    }
}

// Malformed match lines record the errors they always did, and add the
// proteins they always did: missing fields, quotes in an accession, empty
// items, blanks, and lines ending in CR LF.
TEST_F(LazyMatchTest, MalformedMatchLinesRecordTheirErrors) {
    struct malformed {
        const char* what;
        std::string line;
        std::string terms;
        // The errors recorded, then the hits (accession, start-end).
        std::string expected;
    };
    const std::string head = "0,1000.5,0.01,5,PEPTIDE,3,0000,55.2,0001,2,1;";
    const std::vector<malformed> cases = {
        {"well formed", head + "\"ACC1\":0:1:10:1,\"ACC2\":0:5:14:1", "K,A:R,-", "ACC1 1-10\nACC2 5-14\n"},
        {"no fields after the sequence", "0,1000.5,0.01,5,PEPTIDE", "",
         "7:Could not parse peaks used from ions1 from peptide string for q:1, p:1\n"},
        {"no protein list", "0,1000.5,0.01,5,PEPTIDE,3,0000,55.2,0001,2,1", "", ""},
        {"a quote inside the accession", head + "\"AC\"C1\":0:1:10:1", "K,A", "AC\"C1 1-10\n"},
        {"no quotes", head + "ACC1:0:1:10:1", "K,A",
         "8:Could not parse frame for accession ACC1:0:1:10:1 from peptide string for q:1, p:1\n"},
        {"no closing quote", head + "\"ACC1:0:1:10:1", "K,A",
         "8:Could not parse frame for accession ACC1:0:1:10:1 from peptide string for q:1, p:1\n"},
        {"a quote not followed by a colon", head + "\"ACC1\"0:1:10:1", "K,A",
         "8:Could not parse frame for accession ACC1\"0:1:10:1 from peptide string for q:1, p:1\n"},
        {"an empty accession", head + "\"\":0:1:10:1", "K,A",
         "17:Null accession number found for query 1, rank 1 in peptides section\n 1-10\n"},
        {"empty protein fields", head + "\"ACC1\"::::", "K,A", "ACC1 0-0\n"},
        {"a trailing comma", head + "\"ACC1\":0:1:10:1,", "K,A:R,-",
         "17:Null accession number found for query 1, rank 1 in peptides section\n"
         "8:Could not parse frame for accession  from peptide string for q:1, p:1\nACC1 1-10\n"},
        {"missing end and multiplicity", head + "\"ACC1\":0:1", "K,A",
         "8:Could not parse end for accession ACC1 from peptide string for q:1, p:1\n"},
        {"blanks before the fields", " 0,\t1000.5, 0.01,5, PEPTIDE,3,0000,55.2,0001,2,1; \"ACC1\": 0: 1:\t10:1", "K,A",
         "ACC1 1-10\n"},
        {"short terminal residues", head + "\"ACC1\":0:1:10:1,\"ACC2\":0:5:14:1", "K",
         "29:Malformed terminal residue string or not enough members: [K] in file\n"
         "29:Malformed terminal residue string or not enough members: [K] in file\nACC1 1-10\nACC2 5-14\n"},
        {"CR LF ends", head + "\"ACC1\":0:1:10:1\r", "K,A\r", "ACC1 1-10\n"},
        {"CR inside the list", head + "\"ACC1\":0:1:10:1\r,\"ACC2\":0:5:14:1", "K,A:R,-", "ACC1 1-10\n"},
    };
    int n = 40;
    for (const malformed& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> lines = {"q1_p1=" + c.line};
        if (!c.terms.empty()) lines.push_back("q1_p1_terms=" + c.terms);
        auto file = searchFile(1, {{"PEPTIDES", lines}}, "2.1.0", "20261218/F" + std::to_string(++n) + ".dat");
        qv_peptidesummary summary(*file, 0, 0.0, 20, nullptr, 0.0, 0, nullptr);
        std::string found;
        for (int e = 1; e <= file->getNumberOfErrors(); ++e)
            found += std::to_string(file->getErrorNumber(e)) + ":" + file->getErrorString(e) + "\n";
        for (int h = 1; h <= summary.getNumberOfHits(); ++h) {
            const qv_protein* hit = summary.getHit(h);
            found += hit->getAccession() + " " + std::to_string(hit->getPeptideStart(1)) + "-" +
                     std::to_string(hit->getPeptideEnd(1)) + "\n";
        }
        EXPECT_EQ(c.expected, found);
    }
}

// The unassigned list makes objects only for the matches it holds; an
// assigned match keeps the intensity the list gave it until its object is
// made. The list and every match answer as when all objects were made
// before the list.
TEST_F(LazyMatchTest, UnassignedListMakesObjectsOnlyForItsMatches) {
    const qv_vornixresults::sortBy orders[] = {qv_vornixresults::SORT_BY_SCORE, qv_vornixresults::SORT_BY_INTENSITY,
                                               qv_vornixresults::SORT_BY_QUERY};
    int n = 60;
    for (const shape& s : kShapes) {
        for (const qv_vornixresults::sortBy order : orders) {
            SCOPED_TRACE(std::string(s.what) + " order " + std::to_string(static_cast<int>(order)));
            auto file = fileOf(s, "F" + std::to_string(++n) + ".dat");
            auto eager = summarise(*file, s);
            for (int q = 1; q <= s.queries; ++q) {
                for (int p = 1; p <= kRanks; ++p) {
                    qv_peptide* pep = nullptr;
                    ASSERT_TRUE(eager->getPeptide(q, p, pep));
                }
            }
            eager->createUnassignedList(order);
            auto lazy = summarise(*file, s);
            lazy->createUnassignedList(order);

            ASSERT_EQ(eager->getNumberOfUnassigned(), lazy->getNumberOfUnassigned());
            for (int u = 1; u <= eager->getNumberOfUnassigned(); ++u) {
                EXPECT_EQ(describe(eager->getUnassigned(u)), describe(lazy->getUnassigned(u))) << u;
                EXPECT_EQ(eager->getUnassignedIsBold(u), lazy->getUnassignedIsBold(u)) << u;
                EXPECT_EQ(eager->getUnassignedShowCheckbox(u), lazy->getUnassignedShowCheckbox(u)) << u;
            }
            int withoutObject = 0;
            for (int q = 1; q <= s.queries; ++q) {
                qv_vornixresults::matchFacts facts;
                ASSERT_TRUE(lazy->getPeptideFacts(q, 1, facts));
                if (facts.object == nullptr) ++withoutObject;
            }
            EXPECT_GT(withoutObject, 0);
            // Copies first, then the objects.
            for (int q = 1; q <= s.queries; ++q) {
                for (int p = 1; p <= kRanks; ++p) {
                    const std::string expected = describe(eager->getPeptide(q, p));
                    EXPECT_EQ(expected, describe(lazy->getPeptide(q, p))) << q << "_" << p;
                    qv_peptide* pep = nullptr;
                    ASSERT_TRUE(lazy->getPeptide(q, p, pep));
                    EXPECT_EQ(expected, describe(*pep)) << q << "_" << p;
                }
            }
            // A list made again over objects made since answers the same.
            lazy->createUnassignedList(order);
            ASSERT_EQ(eager->getNumberOfUnassigned(), lazy->getNumberOfUnassigned());
            for (int u = 1; u <= eager->getNumberOfUnassigned(); ++u)
                EXPECT_EQ(describe(eager->getUnassigned(u)), describe(lazy->getUnassigned(u))) << u;
        }
    }
}

// Each match of a query takes the query's observed mass and charge, whatever
// the charge; a query without its observed value records the missing value
// once for each of its matches, as reading it for each match always did.
TEST_F(LazyMatchTest, MatchesTakeTheirQuerysObservedValues) {
    struct observedCase {
        const char* value;
        double mass;
        int charge;
    };
    const observedCase cases[] = {
        {"1000.5,2+", 1000.5, 2}, {"1200.25,Mr", 1200.25, 0}, {"900.0,1-", 900.0, -1}, {"", 0.0, -100}};
    const int queries = static_cast<int>(sizeof cases / sizeof cases[0]);
    std::vector<std::string> peptides;
    ResultsSection summaryLines{"SUMMARY", {}};
    for (int q = 1; q <= queries; ++q) {
        summaryLines.lines.push_back("qexp" + std::to_string(q) + "=" + cases[q - 1].value);
        for (int p = 1; p <= 3; ++p)
            peptides.push_back("q" + std::to_string(q) + "_p" + std::to_string(p) + "=0,1000.0,0.0,5,PEPTIDE,1,0," +
                               std::to_string(60 - p) + ",0,0,0");
    }
    auto file = searchFile(queries, {{"PEPTIDES", peptides}, summaryLines}, "2.1.0", "20261218/F90.dat");
    qv_peptidesummary summary(*file, 0, 0.0, 20, nullptr, 0.0, 0, nullptr);
    std::string errors;
    for (int e = 1; e <= file->getNumberOfErrors(); ++e) errors += file->getErrorString(e) + "\n";
    EXPECT_EQ(
        "Missing entry. In function getObservedCharge, requesting key qexp4\n"
        "Missing entry. In function getObservedCharge, requesting key qexp4 (Error repeated 2 times)\n",
        errors);
    for (int q = 1; q <= queries; ++q) {
        for (int p = 1; p <= 3; ++p) {
            const qv_peptide match = summary.getPeptide(q, p);
            EXPECT_DOUBLE_EQ(cases[q - 1].mass, match.getObservedMass()) << q << "_" << p;
            EXPECT_EQ(cases[q - 1].charge, match.getCharge()) << q << "_" << p;
        }
    }
}

}  // namespace
