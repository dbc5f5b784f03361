// Large loads reported to the program's heap hooks (see heap_growth.h).
#include "heap_growth.h"

#include <atomic>

namespace kelvrida_internal {

namespace {

// Null means no hook is called. Each pointer is atomic by itself, the three are not swapped as one
// set.
std::atomic<void (*)(std::size_t)> beginsHook{nullptr};
std::atomic<void (*)()> grewHook{nullptr};
std::atomic<void (*)()> endsHook{nullptr};

}  // namespace

void setHeapGrowthHooks(const heapGrowthHooks& hooks) {
    beginsHook.store(hooks.loadBegins);
    grewHook.store(hooks.loadGrew);
    endsHook.store(hooks.loadEnds);
}

heapGrowth::heapGrowth(std::size_t expectedBytes) {
    if (expectedBytes < MIN_EXPECTED_BYTES) return;
    if (void (*begins)(std::size_t) = beginsHook.load()) {
        begins(expectedBytes);
        // Set only after the begin hook has run, so growth and end are never reported for a load
        // that was not announced.
        active_ = true;
    }
}

heapGrowth::~heapGrowth() {
    if (!active_) return;
    // Loaded afresh, so a hook replaced during the load takes effect here.
    if (void (*ends)() = endsHook.load()) ends();
}

void heapGrowth::adviseNewPages() {
    if (!active_) return;
    if (void (*grew)() = grewHook.load()) grew();
}

}  // namespace kelvrida_internal
