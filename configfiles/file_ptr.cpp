// The owning stdio stream holder that the configuration writers use, so that
// a writer that unwinds never leaves its stream open.
#include "file_ptr.h"

#include <cerrno>

#include "posix_io.h"

namespace kelvrida_internal {

file_ptr::file_ptr(FILE* f) : f_(f) {}

file_ptr::~file_ptr() { close(); }

FILE* file_ptr::get() const { return f_; }

bool file_ptr::close() {
    if (f_ == nullptr) return true;
    FILE* f = f_;
    f_ = nullptr;
    return closeStream(f);
}

}  // namespace kelvrida_internal
