// Small helpers for the section reader and writer tests: run a reader of a
// configuration object over a text, and capture what a writer writes.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "qv_datfile.h"

namespace sectiontest {

// Runs a section reader over the text (the lines after the section's name).
inline void readSection(quelto_varnhal::qv_datfile& df,
                        void (quelto_varnhal::qv_datfile::*reader)(void*),
                        const std::string& text) {
    std::istringstream in(text);
    (df.*reader)(&in);
}

// What a section writer writes.
inline std::string writeSection(quelto_varnhal::qv_datfile& df,
                                void (quelto_varnhal::qv_datfile::*writer)(void*)) {
    char* data = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&data, &size);
    if (out == nullptr) return "<open_memstream failed>";
    (df.*writer)(out);
    std::fclose(out);
    std::string text(data, size);
    std::free(data);
    return text;
}

// The codes recorded in the object's error list, in order.
inline std::vector<int> errorCodes(const quelto_varnhal::qv_datfile& df) {
    std::vector<int> codes;
    const quelto_varnhal::qv_errs* errs = df.getErrorHandler();
    for (int i = 1; i <= errs->getNumberOfErrors(); ++i) codes.push_back(errs->getErrorNumber(i));
    return codes;
}

}  // namespace sectiontest
