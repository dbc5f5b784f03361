// Large loads on the C library's heap. While a summary of a large results
// file is built, the heap is let grow in steps of about the size the load
// will need, and each new stretch is offered to the kernel for transparent
// huge pages before it is first touched. The first touch of a fresh page
// then costs one fault per 2 MiB instead of one per 4 KiB; on a virtual
// machine those faults were about a third of building a summary of a file of
// hundreds of MB.
//
// Only glibc's main heap grows by moving the program break, and only where
// the kernel offers huge pages on request does the advice change anything;
// everywhere else a heapGrowth does nothing. It changes neither what is
// allocated nor any value, only how the pages behind the heap are backed.
// (Setting the growth step also fixes glibc's threshold for mapping large
// blocks on their own at its value then, for the rest of the process.)
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelvrida_internal {

class heapGrowth {
public:
    // Loads expected to need fewer bytes than this keep the heap as it is.
    static constexpr std::size_t MIN_EXPECTED_BYTES = std::size_t(16) << 20;

    // Lets the heap grow by expectedBytes at a time while this object lives,
    // but by no more than 64 MiB: a step is reserved whole, and a system
    // that counts reserved memory strictly must not refuse it where smaller
    // steps would pass. Nested objects share the setting.
    explicit heapGrowth(std::size_t expectedBytes);
    ~heapGrowth();
    heapGrowth(const heapGrowth&) = delete;
    heapGrowth& operator=(const heapGrowth&) = delete;

    // Offers what the heap grew by since the last call for huge pages.
    // Costs a comparison when the heap has not grown: call it every few
    // thousand allocations.
    void adviseNewPages();

    bool isActive() const { return active_; }

private:
    std::uintptr_t advisedEnd_ = 0;
    bool active_ = false;
};

}  // namespace kelvrida_internal
