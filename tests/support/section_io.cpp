// Test support: run section readers over a text and capture what section
// writers write (see section_io.h).
#include "section_io.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace qvtest {

std::string readSection(const std::string& text, const std::function<void(void*)>& reader) {
    std::istringstream in(text);
    // The reader gets a bare void* and must cast it back to std::istream*, so the conversion to
    // that base has to happen before the type is lost.
    reader(static_cast<std::istream*>(&in));
    // A failed read, such as a getline past the last line, means nothing is left over.
    if (!in) return std::string();
    std::ostringstream left;
    left << in.rdbuf();
    return left.str();
}

std::string readSection(quelto_varnhal::qv_datfile& dat, SectionReader reader, const std::string& text) {
    return readSection(text, [&](void* in) { (dat.*reader)(in); });
}

std::string writeSection(const std::function<void(void*)>& writer) {
    char* data = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&data, &size);
    if (out == nullptr) return "<open_memstream failed>";
    writer(out);
    // The stream sets data and size only on a flush or close, so closing must come before the text
    // is built. The buffer is malloc'ed and belongs to the caller, hence the free below.
    std::fclose(out);
    std::string text(data, size);
    std::free(data);
    return text;
}

std::string writeSection(quelto_varnhal::qv_datfile& dat, SectionWriter writer) {
    return writeSection([&](void* out) { (dat.*writer)(out); });
}

}  // namespace qvtest
