// One chunk of a results file held in memory: whole lines, NUL-terminated.
#pragma once

#include <cstddef>
#include <memory>

namespace quelto_varnhal {

struct multiBuf {
    // Room for the chunk size plus one byte; the characters and then a NUL.
    std::unique_ptr<char[]> characters;
    // Number of characters.
    std::size_t length = 0;
    // The chunk's last character (null for an empty chunk).
    const char* last = nullptr;

    const char* begin() const { return characters.get(); }
    // The terminating NUL.
    const char* end() const { return characters.get() + length; }
};

}  // namespace quelto_varnhal
