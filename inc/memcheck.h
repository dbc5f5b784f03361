// Allocation with one rule for the whole program: a failed allocation
// surfaces as std::bad_alloc. The global operator new and operator delete are
// replaced (see memcheck.cpp); these wrappers give the same rule to code that
// uses the malloc-style interface.
#pragma once

#include <cstddef>

void* tamblix_malloc(size_t size);
void* tamblix_calloc(size_t count, size_t size);
void* tamblix_realloc(void* p, size_t size);
void tamblix_free(void* p);

// Prepares the one-shot out-of-memory report for a process that works for
// search job `job` (error-log path and entry, with the time of this call).
void initMemoryReporting(int job);
// Reports the lack of memory once (standard output and error log) and ends the
// process with exit status 255; a later call returns at once.
void reportOutOfMem();
// Start-up hook; nothing to do on this platform.
void initialiseMemoryDebugging();
