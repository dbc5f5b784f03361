// Test support for the section readers and writers of the configuration
// file class: feed a section's text to a reader, and capture what a writer
// writes. Readers and writers take the stream as void*: an std::istream for
// reading, a FILE for writing.
#pragma once

#include <functional>
#include <string>

#include "qv_datfile.h"

namespace qvtest {

using SectionReader = void (quelto_varnhal::qv_datfile::*)(void*);
using SectionWriter = void (quelto_varnhal::qv_datfile::*)(void*);

// Runs reader(stream) over the text: the section's lines up to and including
// its end line, as they follow the section's name line, and possibly lines
// after it. Answers what the reader left unread; empty when it read to the
// end of the text.
std::string readSection(const std::string& text, const std::function<void(void*)>& reader);
std::string readSection(quelto_varnhal::qv_datfile& dat, SectionReader reader, const std::string& text);

// What writer(file) writes.
std::string writeSection(const std::function<void(void*)>& writer);
std::string writeSection(quelto_varnhal::qv_datfile& dat, SectionWriter writer);

}  // namespace qvtest
