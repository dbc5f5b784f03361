// Results files for the tests of the peptide summary and the protein
// summary: a header with the number of queries and a version, a summary
// section with the observed mass and the qmatch value of every query, and
// the sections the test adds (lines of the same section are merged).
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "qv_vornixresfile.h"
#include "test_summary.h"

namespace qvtest {

class SummaryTestFile : public SummaryFileTest {
protected:
    // n queries, query q observed at 1000 + q (charge 1+) with qmatch 1000.
    std::unique_ptr<quelto_varnhal::qv_vornixresfile> searchFile(int n, std::vector<ResultsSection> more,
                                                                 const std::string& version = "2.1.0",
                                                                 const std::string& name = "F001.dat") {
        std::vector<ResultsSection> sections = {
            {"HEADER", {"version=" + version, "queries=" + std::to_string(n)}},
            {"SUMMARY", {}},
        };
        for (int q = 1; q <= n; ++q) {
            addUnlessGiven(sections[1], more, "qexp" + std::to_string(q), std::to_string(1000 + q) + ".0,1+");
            addUnlessGiven(sections[1], more, "qmatch" + std::to_string(q), "1000");
        }
        for (const ResultsSection& s : more) {
            bool merged = false;
            for (ResultsSection& existing : sections) {
                if (existing.name == s.name) {
                    existing.lines.insert(existing.lines.end(), s.lines.begin(), s.lines.end());
                    merged = true;
                }
            }
            if (!merged) sections.push_back(s);
        }
        ::mkdir(tree().path(folderOf(name)).c_str(), 0755);
        tree().write("data/" + name, iniResultsText(withRequiredSections(withQueries(n, sections))));
        return openResultsFile(tree().path("data/" + name));
    }

private:
    // Adds key=value to the summary lines unless a SUMMARY line of `more`
    // sets that key.
    static void addUnlessGiven(ResultsSection& summary, const std::vector<ResultsSection>& more, const std::string& key,
                               const std::string& value) {
        for (const ResultsSection& s : more) {
            if (s.name != "SUMMARY") continue;
            for (const std::string& line : s.lines) {
                if (line.compare(0, key.size() + 1, key + "=") == 0) return;
            }
        }
        summary.lines.push_back(key + "=" + value);
    }

    static std::string folderOf(const std::string& name) {
        const std::size_t slash = name.rfind('/');
        return slash == std::string::npos ? std::string("data") : "data/" + name.substr(0, slash);
    }
};

}  // namespace qvtest
