// Test support: small results files built in memory from one description of
// their sections, in the MIME layout or the INI layout, and opened as the
// front end opens them.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "qv_vornixresfile.h"

namespace qvtest {

enum class ResultsLayout { MIME, INI };

const char* layoutName(ResultsLayout layout);
void PrintTo(ResultsLayout layout, std::ostream* os);

// A section by its name ("parameters", "query2"; the INI layout writes it in
// capitals) and its lines, each without its line end.
struct ResultsSection {
    std::string name;
    std::vector<std::string> lines;
};

// The whole file in one layout; `eol` ends every line.
std::string mimeResultsText(const std::vector<ResultsSection>& sections, const std::string& eol = "\n");
std::string iniResultsText(const std::vector<ResultsSection>& sections, const std::string& eol = "\n");
std::string resultsText(ResultsLayout layout, const std::vector<ResultsSection>& sections,
                        const std::string& eol = "\n");

// The sections with the ones every file must hold (PARAMETERS, HEADER,
// MASSES, INDEX) added, empty, where they are not given.
std::vector<ResultsSection> withRequiredSections(std::vector<ResultsSection> sections);

// The sections with a query section for each of the queries 1 to n, in
// order, after the others: the one given for that query or an empty one.
std::vector<ResultsSection> withQueries(int n, const std::vector<ResultsSection>& sections);

// The results file at `path`, opened as the front end opens it.
std::unique_ptr<quelto_varnhal::qv_vornixresfile> openResultsFile(const std::string& path);

}  // namespace qvtest
