// Small results files for the tests of the search parameters, the input
// queries and the UniGene index: written in the INI layout into the scratch
// tree and opened as a qv_vornixresfile.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qv_vornixresfile.h"
#include "scratch_tree.h"

namespace resbtest {

// A section: its bracketed name without brackets ("PARAMETERS", "QUERY1")
// and its lines, each "key=value" without line end.
struct Section {
    std::string name;
    std::vector<std::string> lines;
};

// The text of an INI results file with the given sections; the required
// sections that are not given are added, empty.
inline std::string iniResultsText(std::vector<Section> sections)
{
    for (const char* required : {"PARAMETERS", "HEADER", "MASSES", "INDEX"}) {
        bool present = false;
        for (const Section& s : sections)
            present = present || s.name == required;
        if (!present)
            sections.push_back(Section{required, {}});
    }
    std::string text = "[ZI VorOzore]\n";
    for (const Section& s : sections) {
        text += "[" + s.name + "]\n";
        for (const std::string& line : s.lines)
            text += line + "\n";
    }
    return text;
}

class SearchFileTest : public qvtest::ScratchTreeTest {
protected:
    // Writes the file to data/<name> in the scratch tree and opens it.
    std::unique_ptr<quelto_varnhal::qv_vornixresfile> open(const std::vector<Section>& sections,
                                                           const std::string& name = "F001.dat")
    {
        tree().write("data/" + name, iniResultsText(sections));
        return std::unique_ptr<quelto_varnhal::qv_vornixresfile>(
            new quelto_varnhal::qv_vornixresfile(tree().path("data/" + name).c_str(), 0,
                                                 "<!-- %d seconds -->\n"));
    }
};

}  // namespace resbtest
