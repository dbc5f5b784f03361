// The results file reader's tests: a complete small search to build files
// from, and a fixture that writes a results file into the scratch tree and
// opens it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "qv_vornixresfile.h"
#include "results_file.h"
#include "scratch_tree.h"
#include "vantolier_export.h"

namespace qvtest {

// A complete small MS/MS search with two queries.
inline std::vector<ResultsSection> twoQuerySearch() {
    return {
        {"parameters", {"SEARCH=MIS", "TOL=1.5", "ERRORTOLERANT=0", "_zeta=last", "_Alpha=first"}},
        {"masses", {"A=71.037114", "C=103.009185", "Electron=0.000549"}},
        {"header",
         {"sequences=5000", "sequences_after_tax=4000", "residues=1234567.5", "exec_time=12", "date=1000000000",
          "version=2.1.0", "release=SwissProt_51.6.fasta", "taskid=12345678", "queries=2"}},
        {"summary",
         {"num_hits=3", "qmass1=999.5", "qexp1=1000.5,1+", "qintensity1=250.25", "qmass2=1998.9", "qexp2=1000.46,2+"}},
        {"peptides", {"q1_p1=-1", "q2_p1=0,1998.9,0.1,1,PEPTIDE,12,0000000,45.6"}},
        {"proteins", {"\"P12345\"=100.5,\"A protein\""}},
        {"query1", {"title=first%20query", "charge=1+", "num_vals=3", "Ions1=100.1:10,200.2:20,300.3:30"}},
        {"query2", {"title=second", "charge=2+", "num_vals=2", "Ions1=150.5:5,250.5:25"}},
        {"index", {"parameters=4", "header=20"}},
    };
}

// What the XML export wrote to standard output, and its result.
struct ExportRun {
    int result = 0;
    std::string out;
};

// Runs the XML export of a results file with standard output caught in a
// file of the scratch folder.
inline ExportRun runExportCaptured(const std::string& fileName, const char* reportTop, const std::string& scratch) {
    const std::string capture = scratch + "/stdout.txt";
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    const int fd = ::open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_GE(::dup2(fd, STDOUT_FILENO), 0);
    ::close(fd);
    ExportRun run;
    run.result = quelto_varnhal::OutputVantolierResult(fileName.c_str(), reportTop);
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    run.out = readFile(capture);
    return run;
}

class ResfileTest : public ScratchTreeTest {
protected:
    // Writes data/<name> in the scratch tree and opens it as the front end does.
    std::unique_ptr<quelto_varnhal::qv_vornixresfile> openText(const std::string& text,
                                                               const std::string& name = "F981229.dat") {
        tree().write("data/" + name, text);
        return openPath(tree().path("data/" + name));
    }

    static std::unique_ptr<quelto_varnhal::qv_vornixresfile> openPath(const std::string& path) {
        return openResultsFile(path);
    }
};

}  // namespace qvtest
