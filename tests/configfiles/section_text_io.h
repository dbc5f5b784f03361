// Test helpers for the section readers and writers of the configuration
// file class: feed a section's text to a reader, capture what a writer
// writes, and list the codes recorded in the error list.
#pragma once

#include <stdio.h>

#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "qv_datfile.h"

namespace qvtest {

// Runs reader(stream) over the text; the text holds the section's lines up
// to and including its end line, as they follow the section's name line.
inline void readSectionText(const std::string& text,
                            const std::function<void(void*)>& reader) {
    std::istringstream in(text);
    reader(static_cast<std::istream*>(&in));
}

// What writer(file) writes.
inline std::string captureWrite(const std::function<void(void*)>& writer) {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&buffer, &size);
    if (out == nullptr) return "<open_memstream failed>";
    writer(out);
    fclose(out);
    std::string text(buffer, size);
    free(buffer);
    return text;
}

inline std::vector<int> errorCodes(const quelto_varnhal::qv_datfile& dat) {
    std::vector<int> codes;
    const quelto_varnhal::qv_errs* errs = dat.getErrorHandler();
    for (int i = 1; i <= errs->getNumberOfErrors(); ++i) codes.push_back(errs->getErrorNumber(i));
    return codes;
}

inline std::string errorText(const quelto_varnhal::qv_datfile& dat, int n) {
    return dat.getErrorHandler()->getErrorString(n);
}

}  // namespace qvtest
