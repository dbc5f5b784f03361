// Positions in the chunks of a results file.
#include "multiBufMemPtr.h"

#include <cstring>
#include <functional>

namespace quelto_varnhal {

bool multiBufMemPtr::operator<(const multiBufMemPtr& other) const {
    // The null position (chunk -1) comes first.
    const long long a = isNull() ? -1 : static_cast<long long>(chunk_);
    const long long b = other.isNull() ? -1 : static_cast<long long>(other.chunk_);
    if (a != b) return a < b;
    // Pointers of one chunk are compared through std::less, which gives a total order even where
    // the built-in < on unrelated pointers does not.
    return std::less<const char*>()(ptr_, other.ptr_);
}

void multiBufMemPtr::increment(const std::vector<multiBuf>& chunks) {
    if (isNull() || ptr_ == nullptr || chunk_ >= chunks.size()) return;
    const multiBuf& buf = chunks[chunk_];
    if (ptr_ >= buf.end()) return;  // already on the end of the data
    // From the last byte of a chunk the position goes straight to the next chunk; only in the last
    // chunk does it come to rest on end().
    if (ptr_ + 1 < buf.end() || chunk_ + 1 >= chunks.size()) {
        ++ptr_;
        return;
    }
    ++chunk_;
    ptr_ = chunks[chunk_].begin();
}

void multiBufMemPtr::decrement(const std::vector<multiBuf>& chunks) {
    if (isNull() || chunk_ >= chunks.size()) return;
    if (ptr_ > chunks[chunk_].begin()) {
        --ptr_;
        return;
    }
    // Stepping back from the first byte of chunk 0 gives the null position, which ends backward
    // loops.
    if (chunk_ == 0) {
        *this = multiBufMemPtr();
        return;
    }
    --chunk_;
    const multiBuf& prev = chunks[chunk_];
    ptr_ = prev.length > 0 ? prev.end() - 1 : prev.begin();
}

// Ends just behind the nearest earlier byte that is in set, or null when there is none. NUL bytes
// are tested apart because strchr would match the terminator of set.
void multiBufMemPtr::decrementUntil(const std::vector<multiBuf>& chunks, const char* set) {
    if (isNull()) return;
    decrement(chunks);
    while (!isNull() && (*ptr_ == '\0' || std::strchr(set, *ptr_) == nullptr)) decrement(chunks);
    if (!isNull()) increment(chunks);
}

}  // namespace quelto_varnhal
