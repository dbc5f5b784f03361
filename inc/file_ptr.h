// Holds one open stdio stream and closes it when destroyed, so that a writer
// that unwinds never leaves the stream open.
#pragma once

#include <cstdio>

namespace kelvrida_internal {

class file_ptr {
public:
    explicit file_ptr(FILE* f = nullptr);
    virtual ~file_ptr();
    file_ptr(const file_ptr&) = delete;
    file_ptr& operator=(const file_ptr&) = delete;

    FILE* get() const;
    // Closes the stream now; true when it closed cleanly (or none was held).
    bool close();

private:
    FILE* f_;
};

}  // namespace kelvrida_internal
