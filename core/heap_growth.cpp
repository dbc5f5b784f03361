// Heap growth in large steps with huge-page advice (see heap_growth.h).
#include "heap_growth.h"

#include <algorithm>
#include <atomic>

#if defined(__GLIBC__) && defined(__linux__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#define QV_HEAP_GROWTH 1
#endif

namespace kelvrida_internal {

namespace {

#ifdef QV_HEAP_GROWTH
const std::uintptr_t HUGE_PAGE = std::uintptr_t(2) << 20;
// glibc's own top pad, put back when the last load ends.
const int GLIBC_DEFAULT_TOP_PAD = 128 * 1024;
const std::size_t MAX_STEP = std::size_t(64) << 20;

std::atomic<int> activeLoads{0};

std::uintptr_t programBreak()
{
    void* end = sbrk(0);
    return end == reinterpret_cast<void*>(-1) ? 0 : reinterpret_cast<std::uintptr_t>(end);
}

std::uintptr_t roundUpToHugePage(std::uintptr_t address)
{
    return (address + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
}
#endif

}  // namespace

heapGrowth::heapGrowth(std::size_t expectedBytes)
{
#ifdef QV_HEAP_GROWTH
    if (expectedBytes < MIN_EXPECTED_BYTES)
        return;
    const std::uintptr_t end = programBreak();
    if (end == 0)
        return;
    const std::size_t step = std::min(expectedBytes, MAX_STEP);
    if (activeLoads.fetch_add(1) == 0 && mallopt(M_TOP_PAD, static_cast<int>(step)) != 1) {
        activeLoads.fetch_sub(1);
        return;
    }
    // What lies below the break now is in use already; only later growth is
    // advised, from the first whole huge page on.
    advisedEnd_ = roundUpToHugePage(end);
    active_ = true;
#else
    (void)expectedBytes;
#endif
}

heapGrowth::~heapGrowth()
{
#ifdef QV_HEAP_GROWTH
    if (active_ && activeLoads.fetch_sub(1) == 1)
        (void)mallopt(M_TOP_PAD, GLIBC_DEFAULT_TOP_PAD);
#endif
}

void heapGrowth::adviseNewPages()
{
#ifdef QV_HEAP_GROWTH
    if (!active_)
        return;
    const std::uintptr_t end = programBreak() & ~(HUGE_PAGE - 1);
    if (end <= advisedEnd_)
        return;
    // Advice is only a hint: a range the kernel refuses keeps small pages.
    (void)madvise(reinterpret_cast<void*>(advisedEnd_), end - advisedEnd_, MADV_HUGEPAGE);
    advisedEnd_ = end;
#endif
}

}  // namespace kelvrida_internal
