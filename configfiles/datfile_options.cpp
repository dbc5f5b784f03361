// Reading and writing the Options section of the configuration file.
#include <cstdio>
#include <string>

#include "qv_datfile.h"
#include "section_line_text.h"

namespace quelto_varnhal {

// Every line up to the first one that begins with "end" (case-sensitive) is
// stored with its trailing blanks removed, then interpreted. A NUL byte does
// not end the stored line; the value is read from the text before it.
void qv_datfile::get_options(void* stream) {
    vornixOptions_.setSectionAvailable(true);
    if (stream == nullptr) return;
    const std::string fileName = getFileName();
    std::string line;
    while (_readLine(stream, line)) {
        if (line.compare(0, 3, "end") == 0) break;
        kelvrida_internal::trimLineEnd(line);
        vornixOptions_.appendText(line, false);
        vornixOptions_._interpretLine(kelvrida_internal::interpretedText(line).c_str(), getErrorHandler(), fileName);
    }
}

// The stored lines, not the typed fields, are written.
void qv_datfile::save_options(void* file) { _writeKeyedSection(file, "Options", vornixOptions_, kWholeSection); }

}  // namespace quelto_varnhal
