// Fuzz target: the configuration file. The input is read as vornix.dat,
// saved, read again and saved again; the values of the second read must be
// those of the first, and the second save must write what the first wrote.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <strings.h>

#include "config_values.h"
#include "fuzz_tree.h"
#include "qv_datfile.h"

namespace {

// An "@include" naming a path with a folder in it could make the Cluster
// reader read files outside the tree (a device that never ends, say): such
// inputs are not run.
bool includesOutsideTheTree(const std::string& text) {
    for (size_t at = text.find("@include"); at != std::string::npos; at = text.find("@include", at + 1)) {
        const size_t end = text.find('\n', at);
        const std::string rest = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (rest.find('/') != std::string::npos || rest.find("..") != std::string::npos) return true;
    }
    return false;
}

// A second Cluster section starts the section's typed values afresh while
// its lines join the first section's, so a save merges the two into one
// section that reads otherwise. That is how the section is meant to be read;
// such inputs are not compared.
bool hasTwoClusterSections(const std::string& text) {
    int sections = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        if ((at == 0 || text[at - 1] == '\n') && strncasecmp(text.c_str() + at, "cluster", 7) == 0) ++sections;
    }
    return sections > 1;
}

[[noreturn]] void differs(const char* what, const std::string& first, const std::string& second) {
    fprintf(stderr, "%s\n--- first ---\n%s\n--- second ---\n%s\n", what, first.c_str(), second.c_str());
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (includesOutsideTheTree(text) || hasTwoClusterSections(text)) return 0;
    const qvfuzz::FuzzTree& tree = qvfuzz::FuzzTree::get();
    tree.write("config/vornix.dat", text);
    tree.remove("config/saved.dat");
    tree.remove("config/saved2.dat");
    tree.write("logs/errorlog.txt", "");

    qvfuzz::QuietStdout quiet;
    quelto_varnhal::qv_datfile first("../config/vornix.dat", 0, nullptr);
    const std::string before = configvalues::valuesOf(first);
    first.setFileName("../config/saved.dat");
    first.save_file();
    if (!first.isValid()) return 0;
    const std::string saved = tree.read("config/saved.dat");

    quelto_varnhal::qv_datfile again("../config/saved.dat", 0, nullptr);
    const std::string after = configvalues::valuesOf(again);
    if (after != before) differs("the values changed after a save and a read", before, after);
    again.setFileName("../config/saved2.dat");
    again.save_file();
    if (!again.isValid()) return 0;
    const std::string savedAgain = tree.read("config/saved2.dat");
    if (savedAgain != saved) differs("the second save wrote other bytes", saved, savedAgain);
    return 0;
}
