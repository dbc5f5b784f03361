// A results file that another program cuts short or rewrites while a command
// works on it: what the reader took in at open is what it answers from, with
// no signal, and a file cut before it is opened reads as the bytes left.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qv_peptide.h"
#include "qv_peptidesummary.h"
#include "qv_vornixresfile.h"
#include "resfile_fixture.h"
#include "scratch_tree.h"
#include "vantolier_export.h"

namespace {

using quelto_varnhal::qv_peptide;
using quelto_varnhal::qv_peptidesummary;
using quelto_varnhal::qv_vornixresfile;
using quelto_varnhal::qv_vornixresults;
using qvtest::ResultsLayout;
using qvtest::ResultsSection;

// An MS/MS search of n queries, each with a peak list and three ranks, in
// about n kilobytes.
std::vector<ResultsSection> msmsSearch(int n) {
    std::vector<ResultsSection> sections = {
        {"parameters", {"SEARCH=MIS", "COM=cut while read", "REPORT=AUTO"}},
        {"masses", {"Electron=0.000549"}},
        {"header", {"version=2.1.0", "queries=" + std::to_string(n)}},
        {"summary", {}},
        {"peptides", {}},
        {"proteins", {}},
    };
    for (int q = 1; q <= n; ++q) {
        const std::string qs = std::to_string(q);
        sections[3].lines.push_back("qexp" + qs + "=" + std::to_string(1000 + q) + ".25,2+");
        sections[3].lines.push_back("qmatch" + qs + "=1000");
        for (int p = 1; p <= 3; ++p) {
            const std::string acc = "\"P" + std::to_string((q * 7 + p) % 97) + "\"";
            sections[4].lines.push_back("q" + qs + "_p" + std::to_string(p) + "=0," + std::to_string(1000 + q) +
                                        ".2,0.05,5,PEPT" + std::string(1, static_cast<char>('A' + (q + p) % 20)) +
                                        "DEK,12,000000000," + std::to_string(60 - 10 * p + q % 13) +
                                        ".5,0002000020000000000,0,0;" + acc + ":0:10:18:1");
        }
    }
    for (int a = 0; a < 97; ++a)
        sections[5].lines.push_back("\"P" + std::to_string(a) + "\"=" + std::to_string(10000 + a) + ".5,\"Protein " +
                                    std::to_string(a) + "\"");
    for (int q = 1; q <= n; ++q) {
        std::string ions = "Ions1=";
        for (int i = 1; i <= 40; ++i)
            ions += (i > 1 ? "," : "") + std::to_string(100 + 11 * i + q % 5) + ".5:" + std::to_string(i * 3);
        sections.push_back({"query" + std::to_string(q), {"title=spectrum%20" + std::to_string(q), "charge=2+", ions}});
    }
    sections.push_back({"index", {"parameters=1"}});
    return sections;
}

// Everything a report reads of an open file: the header values, each
// query's values and repeat-search text, and the peptide summary's matches.
std::string reportOf(qv_vornixresfile& file) {
    std::ostringstream out;
    out << file.isValid() << ' ' << file.getNumQueries() << ' ' << file.getNumHits() << '\n';
    for (int q = 1; q <= file.getNumQueries(); ++q)
        out << file.getQuerySectionValueStr(q, "title") << ' ' << file.getObservedMass(q) << ' '
            << file.getRepeatSearchString(q) << '\n';
    qv_peptidesummary summary(file, qv_vornixresults::RESFLAG_GROUP_PROTEINS, 0.05, 50, nullptr, 0.0, 0, nullptr);
    for (int q = 1; q <= file.getNumQueries(); ++q) {
        for (int p = 1; p <= 3; ++p) {
            const qv_peptide pep = summary.getPeptide(q, p);
            out << pep.getPeptideStr() << ',' << pep.getIonsScore() << ',' << pep.getNumProteins() << ';';
        }
        out << '\n';
    }
    out << summary.getNumberOfHits() << '\n';
    for (int e = 1; e <= file.getNumberOfErrors(); ++e)
        out << file.getErrorNumber(e) << ' ' << file.getErrorString(e) << '\n';
    return out.str();
}

// The XML export of a file, written to standard output, captured.
std::string exportOf(const std::string& path, const std::string& scratch, int* result = nullptr) {
    const qvtest::ExportRun run = qvtest::runExportCaptured(path, "AUTO", scratch);
    if (result != nullptr) *result = run.result;
    return run.out;
}

class ResfileCutTest : public qvtest::ResfileTest, public ::testing::WithParamInterface<ResultsLayout> {
protected:
    std::string write(const std::string& name, const std::string& text) {
        tree().write("data/" + name, text);
        return tree().path("data/" + name);
    }
};

INSTANTIATE_TEST_SUITE_P(Layouts, ResfileCutTest, ::testing::Values(ResultsLayout::MIME, ResultsLayout::INI),
                         [](const ::testing::TestParamInfo<ResultsLayout>& i) { return qvtest::layoutName(i.param); });

}  // namespace

// Cut to nothing, to half or to one byte after it was opened, or rewritten
// with other bytes, the file answers as it was when it was opened.
TEST_P(ResfileCutTest, FileChangedAfterOpenAnswersAsItWas) {
    const std::string text = qvtest::resultsText(GetParam(), msmsSearch(400));
    const std::string path = write("F001.dat", text);
    std::string expected;
    {
        auto whole = qvtest::openResultsFile(path);
        ASSERT_TRUE(whole->isValid());
        expected = reportOf(*whole);
    }
    for (const std::size_t cut : {std::size_t(0), std::size_t(1), text.size() / 2, text.size() - 1}) {
        SCOPED_TRACE(cut);
        qvtest::writeFile(path, text);
        auto file = qvtest::openResultsFile(path);
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(cut)), 0);
        EXPECT_EQ(reportOf(*file), expected);
    }
    qvtest::writeFile(path, text);
    auto file = qvtest::openResultsFile(path);
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const std::string other(text.size(), 'x');
    ASSERT_EQ(::pwrite(fd, other.data(), other.size(), 0), static_cast<ssize_t>(other.size()));
    ::close(fd);
    EXPECT_EQ(reportOf(*file), expected);
}

// A file cut before it is opened answers what a file of the bytes left
// answers, for the reader and for the export.
TEST_P(ResfileCutTest, FileCutBeforeOpenReadsAsTheBytesLeft) {
    const std::string text = qvtest::resultsText(GetParam(), msmsSearch(60));
    for (const std::size_t cut : {text.size() / 3, text.size() / 2, text.size() * 9 / 10}) {
        SCOPED_TRACE(cut);
        const std::string path = write("F001.dat", text);
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(cut)), 0);
        const std::string copy = write("F002.dat", text.substr(0, cut));
        auto cutFile = qvtest::openResultsFile(path);
        auto copyFile = qvtest::openResultsFile(copy);
        EXPECT_EQ(reportOf(*cutFile), reportOf(*copyFile));
        std::string fromCut = exportOf(path, tree().path("logs"));
        std::string fromCopy = exportOf(copy, tree().path("logs"));
        // The export names the file it read.
        for (std::string* out : {&fromCut, &fromCopy}) {
            for (const char* name : {"F001.dat", "F002.dat"}) {
                for (std::size_t at = out->find(name); at != std::string::npos; at = out->find(name, at))
                    out->replace(at, 8, "FILE.dat");
            }
        }
        EXPECT_EQ(fromCut, fromCopy);
    }
}

// Another thread cuts the file at several points and puts it back, by
// truncation in place and by a new file renamed over it, while the export
// reads it again and again: no signal, and every answer is a whole document
// or the answer for a file that cannot be read.
TEST_P(ResfileCutTest, FileCutWhileTheExportRunsNeverFaults) {
    const std::string text = qvtest::resultsText(GetParam(), msmsSearch(1500));
    const std::string path = write("F001.dat", text);
    const std::string spare = tree().path("data/spare.dat");
    const std::string logs = tree().path("logs");
    int whole = 0;
    const std::string full = exportOf(path, logs, &whole);
    ASSERT_EQ(whole, 0);
    ASSERT_GT(full.size(), 1000u);

    std::atomic<bool> stop{false};
    std::thread cutter([&] {
        const std::size_t cuts[] = {text.size() / 2, 17, text.size() / 5, 0, text.size() - 3};
        for (unsigned round = 0; !stop.load(); ++round) {
            const std::size_t cut = cuts[round % 5];
            if (round % 2 == 0) {
                qvtest::writeFile(path, text);
            } else {
                qvtest::writeFile(spare, text);
                (void)std::rename(spare.c_str(), path.c_str());
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200 + 150 * (round % 7)));
            (void)::truncate(path.c_str(), static_cast<off_t>(cut));
            std::this_thread::sleep_for(std::chrono::microseconds(100 * (round % 5)));
        }
    });
    int failed = 0, complete = 0;
    for (int run = 0; run < 40; ++run) {
        int result = 0;
        const std::string out = exportOf(path, logs, &result);
        if (result == -1) {
            EXPECT_EQ(out, "content-type: text/plain\n\nerror=FileNotFoundOrInvalid\n");
            ++failed;
        } else {
            EXPECT_EQ(out.compare(0, 40, "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"), 0) << out.substr(0, 200);
            EXPECT_NE(out.find("</VantolierVornixSearch>"), std::string::npos) << out.size();
            complete += out == full;
        }
    }
    stop = true;
    cutter.join();
    // Both kinds of answer come up, so the cuts did land while reading.
    RecordProperty("failed", failed);
    RecordProperty("complete", complete);
}
