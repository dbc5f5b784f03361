// Reading and writing the Cluster section of the configuration file,
// following "@include" lines into other files.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "qv_datfile.h"
#include "qv_error_codes.h"
#include "qv_fileutilities.h"
#include "section_line_text.h"
#include "string_helpers.h"

namespace quelto_varnhal {

namespace {

const char INCLUDE_KEYWORD[] = "@include";
constexpr std::size_t INCLUDE_KEYWORD_LEN = sizeof INCLUDE_KEYWORD - 1;

// The file name of an "@include" line: from its tenth character on (the
// character right after the keyword is passed over whatever it is), with
// leading blanks and tabs skipped, to the end of the line.
std::string includedFileName(const std::string& line) {
    if (line.size() <= INCLUDE_KEYWORD_LEN + 1) return std::string();
    const std::size_t start = line.find_first_not_of(" \t", INCLUDE_KEYWORD_LEN + 1);
    return start == std::string::npos ? std::string() : line.substr(start);
}

}  // namespace

// Lines of an included file stand in place of the "@include" line. Only one
// file is followed at a time: an "@include" inside an included file is
// reported (1543) and skipped.
void qv_datfile::get_cluster_params(void* stream) {
    clusterParams_._startRead();
    if (stream == nullptr) return;
    qv_errs* errs = getErrorHandler();
    const std::string fileName = getFileName();
    std::ifstream included;
    bool inInclude = false;
    std::string line;
    for (;;) {
        void* current = inInclude ? static_cast<void*>(&included) : stream;
        if (!_readLine(current, line)) {
            if (!inInclude) break;
            included.close();
            inInclude = false;
            continue;
        }
        if (kelvrida_internal::queltoStrnicmp(line.c_str(), "end", 3) == 0) break;
        if (!kelvrida_internal::isEmptyLine(line.c_str())) {
            if (line.compare(0, INCLUDE_KEYWORD_LEN, INCLUDE_KEYWORD) == 0) {
                if (inInclude) {
                    std::string shown = line;
                    kelvrida_internal::stripTrailingSpaces(&shown[0]);
                    errs->setError(kErrClusterEntry, fileName.c_str(), shown.c_str());
                    continue;
                }
                const std::string name = includedFileName(line);
                if (!qv_fileutilities::doesFileExist(name.c_str())) {
                    errs->setError(kErrFileNotFound, name.c_str());
                    continue;
                }
                included.clear();
                included.open(name, std::ios::in | std::ios::binary);
                if (!included.is_open()) {
                    errs->setError(kErrFileOpenFailed, name.c_str(), "r");
                    continue;
                }
                inInclude = true;
                continue;
            }
        }
        // Kept whole for write-back, NUL bytes included; read up to a NUL.
        kelvrida_internal::trimLineEnd(line);
        clusterParams_.appendText(line, false);
        const std::string text = kelvrida_internal::interpretedText(line);
        if (text.empty() || text[0] == '#' || kelvrida_internal::isEmptyLine(text.c_str())) continue;
        clusterParams_._interpretLine(text.c_str(), errs, fileName);
    }
}

// The stored lines, not the typed fields, are written.
void qv_datfile::save_cluster_params(void* file) { _writeKeyedSection(file, "Cluster", clusterParams_, kWholeSection); }

}  // namespace quelto_varnhal
