// The hook that tests install at the points of task_file_seam.
#include "task_file_seam.h"

#include <atomic>

namespace quelto_varnhal {

namespace {

std::atomic<task_file_seam::hook> installedHook{nullptr};

}  // namespace

void task_file_seam::install(hook h) { installedHook.store(h, std::memory_order_release); }

void task_file_seam::reach(point p) {
    const hook h = installedHook.load(std::memory_order_acquire);
    if (h) h(p);
}

}  // namespace quelto_varnhal
