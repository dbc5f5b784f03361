// Large loads on the heap. While a summary of a large results file is built,
// a heapGrowth tells the program how the load goes: when it starts (with the
// bytes it expects to need), every few thousand allocations, and when it
// ends. The class library itself changes no allocator setting and advises no
// memory it did not map: a program that tunes its heap for such loads (for
// example backing the new heap with transparent huge pages before it is first
// touched) installs hooks at start-up; without them a heapGrowth does nothing.
#pragma once

#include <cstddef>

namespace kelvrida_internal {

struct heapGrowthHooks {
    // A load expected to need about expectedBytes of heap begins.
    void (*loadBegins)(std::size_t expectedBytes) = nullptr;
    // The load went on (called every few thousand allocations).
    void (*loadGrew)() = nullptr;
    // The load ended.
    void (*loadEnds)() = nullptr;
};

// Installs the program's hooks (null members: nothing to call). Meant for the
// program's start-up, before any load runs.
void setHeapGrowthHooks(const heapGrowthHooks& hooks);

class heapGrowth {
public:
    // Loads expected to need fewer bytes than this are not reported.
    static constexpr std::size_t MIN_EXPECTED_BYTES = std::size_t(16) << 20;

    explicit heapGrowth(std::size_t expectedBytes);
    ~heapGrowth();
    heapGrowth(const heapGrowth&) = delete;
    heapGrowth& operator=(const heapGrowth&) = delete;

    // Tells the program that the load went on.
    void adviseNewPages();
    bool isActive() const { return active_; }

private:
    bool active_ = false;
};

}  // namespace kelvrida_internal
