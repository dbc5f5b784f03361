// A position in the chunks of a results file: a chunk index and a pointer to
// a character of that chunk. The null position has no chunk.
// Threads: a plain value; copies may be read from several threads at once
// while the chunks they point into stay unchanged.
#pragma once

#include <cstddef>
#include <vector>

#include "multiBuf.h"

namespace quelto_varnhal {

class multiBufMemPtr {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    multiBufMemPtr() = default;
    multiBufMemPtr(std::size_t chunk, const char* ptr) : chunk_(chunk), ptr_(ptr) {}

    bool isNull() const { return chunk_ == npos; }
    std::size_t chunk() const { return chunk_; }
    const char* ptr() const { return ptr_; }
    // The character at the position; 0 for the null position.
    char ch() const { return (isNull() || ptr_ == nullptr) ? '\0' : *ptr_; }

    // Chunk index first, then the place within the chunk.
    bool operator<(const multiBufMemPtr& other) const;
    bool operator==(const multiBufMemPtr& other) const { return chunk_ == other.chunk_ && ptr_ == other.ptr_; }

    // One character forward, from a chunk's last character to the next
    // chunk's first, and from the last chunk's last character to its NUL.
    void increment(const std::vector<multiBuf>& chunks);
    // One character back; from the first character of chunk 0 to null.
    void decrement(const std::vector<multiBuf>& chunks);
    // Steps back once, then on until the character is in `set` (or null);
    // having stopped on a character of the set, steps forward once.
    void decrementUntil(const std::vector<multiBuf>& chunks, const char* set);

private:
    std::size_t chunk_ = npos;
    const char* ptr_ = nullptr;
};

}  // namespace quelto_varnhal
