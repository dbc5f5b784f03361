// Reading and writing the Options section of the configuration file.
#include <cstdio>
#include <string>

#include "qv_datfile.h"
#include "string_helpers.h"

namespace quelto_varnhal {

// Every line up to the first one that begins with "end" (case-sensitive) is
// stored with its trailing blanks removed, then interpreted.
void qv_datfile::get_options(void* stream) {
    vornixOptions_.setSectionAvailable(true);
    if (stream == nullptr) return;
    const std::string fileName = getFileName();
    std::string line;
    while (_readLine(stream, line)) {
        if (line.compare(0, 3, "end") == 0) break;
        kelvrida_internal::stripTrailingSpaces(&line[0]);
        line.resize(std::char_traits<char>::length(line.c_str()));
        vornixOptions_.appendText(line.c_str(), false);
        vornixOptions_._interpretLine(line.c_str(), getErrorHandler(), fileName);
    }
}

// The stored lines, not the typed fields, are written.
void qv_datfile::save_options(void* file) {
    FILE* out = static_cast<FILE*>(file);
    if (out == nullptr) return;
    std::fputs("Options\n", out);
    const int count = vornixOptions_.getNumberOfProperties();
    for (int i = 0; i < count; ++i) {
        std::fprintf(out, "%s\n", vornixOptions_.getLineText(i).c_str());
    }
    std::fputs("end\n", out);
}

}  // namespace quelto_varnhal
