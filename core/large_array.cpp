// Mappings of their own for large arrays (see large_array.h).
#include "large_array.h"

#include <algorithm>
#include <cstdint>

#include "posix_io.h"

namespace kelvrida_internal {

namespace {

const std::size_t hugePage = std::size_t(2) << 20;
const std::size_t smallPage = 4096;

std::size_t mappedLength(std::size_t bytes) { return (bytes + smallPage - 1) / smallPage * smallPage; }

}  // namespace

void* mapLargeArray(std::size_t bytes) {
    const std::size_t length = mappedLength(bytes);
    if (length < bytes || length > static_cast<std::size_t>(-1) - hugePage) return nullptr;
    // One huge page more than needed, so that the array can start on one;
    // the unused head and tail are given back.
    char* const mapped = static_cast<char*>(mapAnonymous(length + hugePage));
    if (mapped == nullptr) return nullptr;
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(mapped);
    char* const start = mapped + (((at + hugePage - 1) & ~(std::uintptr_t(hugePage) - 1)) - at);
    const std::size_t head = static_cast<std::size_t>(start - mapped);
    const std::size_t tail = hugePage - head;
    if (head > 0) (void)unmapMemory(mapped, head);
    if (tail > 0) (void)unmapMemory(start + length, tail);
    // Only a hint: refused, the array keeps small pages.
    (void)adviseHugePages(start, length);
    return start;
}

void unmapLargeArray(void* address, std::size_t bytes) {
    if (address != nullptr) (void)unmapMemory(address, mappedLength(bytes));
}

void releaseLargeArrayHead(void* address, std::size_t arrayBytes, std::size_t headBytes) {
    // The array starts on a huge page; a page it shares with elements still
    // read is kept whole. Refused, the memory stays as it was, which changes
    // nothing but the peak.
    const std::size_t whole = std::min(headBytes, arrayBytes) / hugePage * hugePage;
    if (address != nullptr && whole > 0) (void)discardPages(address, whole);
}

}  // namespace kelvrida_internal
