// A large summary load changes nothing of the process: signal dispositions
// and the signal mask stay, and the heap is advised for nothing (that is the
// program's own choice, made through the heap hooks it installs).
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "qv_peptidesummary.h"
#include "qv_vornixresfile.h"
#include "resfile_fixture.h"

namespace {

using quelto_varnhal::qv_peptidesummary;
using quelto_varnhal::qv_vornixresults;
using qvtest::ResultsSection;

// Loads a large peptide summary and compares the state of the process before and after.
// largeSearch builds the sections of the results file, currentSignalState records the handlers,
// flags and mask of the signals, and heapIsAdvised reads the memory map of the process. The test
// takes both readings once the file is open and again after the summary is destroyed, so a change
// left behind by either end of its life shows.
struct signalState {
    std::vector<std::string> dispositions;
    sigset_t mask;
};

// Only reads: sigaction with a null new action reports the current one and changes nothing.
signalState currentSignalState() {
    signalState state;
    for (int s = 1; s < NSIG; ++s) {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        if (sigaction(s, nullptr, &action) != 0) {
            // Signal numbers that cannot be queried still get an entry, so signal s stays at index
            // s - 1.
            state.dispositions.push_back("-");
            continue;
        }
        // The two handler members may share storage, and SA_SIGINFO tells which one is in use.
        const void* handler = action.sa_flags & SA_SIGINFO ? reinterpret_cast<const void*>(action.sa_sigaction)
                                                           : reinterpret_cast<const void*>(action.sa_handler);
        state.dispositions.push_back(std::to_string(reinterpret_cast<std::uintptr_t>(handler)) + "/" +
                                     std::to_string(action.sa_flags));
    }
    // With a null set the first argument has no effect and the current mask is just copied out.
    sigprocmask(SIG_BLOCK, nullptr, &state.mask);
    return state;
}

// True when the heap mapping carries the huge-page advice.
bool heapIsAdvised() {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inHeap = false;
    while (std::getline(smaps, line)) {
        unsigned long start = 0, end = 0;
        // A line that starts with an address range opens a new mapping; the lines up to the next
        // range, VmFlags among them, belong to it.
        if (std::sscanf(line.c_str(), "%lx-%lx ", &start, &end) == 2)
            inHeap = line.find("[heap]") != std::string::npos;
        else if (inHeap && line.rfind("VmFlags:", 0) == 0 && (line + " ").find(" hg ") != std::string::npos)
            return true;
    }
    return false;
}

// An MS/MS search with enough match lines that its summary counts as a large
// load (about 16 MB of heap expected).
std::vector<ResultsSection> largeSearch(int queries) {
    // The loop fills summary and peptides by their indices 2 and 3, so the order here matters.
    std::vector<ResultsSection> sections = {
        {"parameters", {"SEARCH=MIS"}},
        {"header", {"version=2.1.0", "queries=" + std::to_string(queries)}},
        {"summary", {}},
        {"peptides", {}},
    };
    for (int q = 1; q <= queries; ++q) {
        const std::string qs = std::to_string(q);
        sections[2].lines.push_back("qexp" + qs + "=" + std::to_string(500 + q % 900) + ".5,2+");
        // Ten matches per query, scored from 49.0 down to 40.0, make 70000 lines for 7000 queries.
        // They share seven peptide texts and 500 proteins.
        for (int p = 1; p <= 10; ++p)
            sections[3].lines.push_back("q" + qs + "_p" + std::to_string(p) + "=0,1000.5,0.1,5,PEPTIDE" +
                                        std::to_string(q % 7) + ",12,000000000," + std::to_string(50 - p) +
                                        ".0,0002,0,0;\"P" + std::to_string(q % 500) + "\":0:1:8:1");
    }
    return sections;
}

class SummaryProcessStateTest : public qvtest::ResfileTest {};

}  // namespace

TEST_F(SummaryProcessStateTest, LargeLoadLeavesSignalsAndHeapAsTheyWere) {
    auto file = openText(qvtest::resultsText(
        qvtest::ResultsLayout::INI, qvtest::withRequiredSections(qvtest::withQueries(7000, largeSearch(7000)))));
    ASSERT_TRUE(file->isValid()) << file->getLastErrorString();
    // Taken after the file is open, so effects of opening it are not counted against the summary.
    const signalState before = currentSignalState();
    const bool advisedBefore = heapIsAdvised();
    {
        qv_peptidesummary summary(*file, qv_vornixresults::RESFLAG_GROUP_PROTEINS, 0.05, 50, nullptr, 0.0, 0, nullptr);
        // Shows that the matches were really loaded; an empty summary would pass the other checks
        // without testing anything.
        EXPECT_GT(summary.getNumberOfHits(), 0);
    }
    const signalState after = currentSignalState();
    EXPECT_EQ(before.dispositions, after.dispositions);
    // sigset_t has no comparison operator, so the masks are compared signal by signal.
    for (int s = 1; s < NSIG; ++s) EXPECT_EQ(sigismember(&before.mask, s), sigismember(&after.mask, s)) << s;
    EXPECT_EQ(advisedBefore, heapIsAdvised());
}
