// Small results files for the tests of the search parameters, the input
// queries and the UniGene index: written in the INI layout into the scratch
// tree and opened as a qv_vornixresfile.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "qv_vornixresfile.h"
#include "results_file.h"
#include "scratch_tree.h"

namespace qvtest {

class SearchFileTest : public ScratchTreeTest {
protected:
    // Writes the file, in the INI layout with the required sections that are
    // not given added empty, to data/<name> in the scratch tree and opens it.
    std::unique_ptr<quelto_varnhal::qv_vornixresfile> open(const std::vector<ResultsSection>& sections,
                                                           const std::string& name = "F001.dat") {
        tree().write("data/" + name, iniResultsText(withRequiredSections(sections)));
        return openResultsFile(tree().path("data/" + name));
    }
};

}  // namespace qvtest
