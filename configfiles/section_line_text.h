// How the section readers of the configuration file keep a line for
// write-back and what they interpret of it. A line is kept whole, NUL bytes
// and all, so that a save writes back what was read; the readers interpret
// the text before the first NUL, as they always have.
#pragma once

#include <string>

namespace kelvrida_internal {

// Removes the blanks, tabs, CR and LF that end the line (after any NUL).
inline void trimLineEnd(std::string& line) {
    size_t end = line.size();
    while (end > 0) {
        const char c = line[end - 1];
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') break;
        --end;
    }
    line.resize(end);
}

// The text a reader interprets: the line up to its first NUL, less the
// blanks, tabs, CR and LF that end that text.
inline std::string interpretedText(const std::string& line) {
    std::string text(line.c_str());
    trimLineEnd(text);
    return text;
}

}  // namespace kelvrida_internal
