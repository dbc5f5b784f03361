// The replaced global allocation operators, the malloc-style wrappers with the
// same failure rule, and the one-shot out-of-memory report.
#include "memcheck.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <unistd.h>

#include "core_hooks.h"
#include "error_messages.h"
#include "posix_io.h"
#include "qv_fileutil.h"
#include "qv_mutex.h"

// ---------------------------------------------------------------------------
// Global operators. new never answers null: a zero-byte request that malloc
// serves with null is retried as one byte.

void* operator new(size_t size) {
    void* p = malloc(size);
    if (!p && size == 0) p = malloc(1);
    if (!p) throw std::bad_alloc();
    return p;
}

void* operator new[](size_t size) { return operator new(size); }

// The nothrow forms follow the same rule, with null in place of the exception;
// they are replaced too so that every form allocates and frees alike.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    void* p = malloc(size);
    if (!p && size == 0) p = malloc(1);
    return p;
}

void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }

void operator delete(void* p) noexcept {
    if (p) free(p);
}

void operator delete[](void* p) noexcept { operator delete(p); }

void operator delete(void* p, size_t) noexcept { operator delete(p); }

void operator delete[](void* p, size_t) noexcept { operator delete(p); }

void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }

void operator delete[](void* p, const std::nothrow_t&) noexcept { operator delete(p); }

// ---------------------------------------------------------------------------

void* tamblix_malloc(size_t size) {
    void* p = malloc(size == 0 ? 1 : size);
    if (!p) throw std::bad_alloc();
    return p;
}

void* tamblix_calloc(size_t count, size_t size) {
    size_t total = 0;
    if (__builtin_mul_overflow(count, size, &total)) throw std::bad_alloc();
    void* p = calloc(count, size);
    if (!p && total != 0) throw std::bad_alloc();
    return p;
}

void* tamblix_realloc(void* p, size_t size) {
    void* q = realloc(p, size);
    if (!q && size != 0) throw std::bad_alloc();
    return q;
}

void tamblix_free(void* p) {
    if (p) free(p);
}

void initialiseMemoryDebugging() {}

// ---------------------------------------------------------------------------
// The out-of-memory report: prepared while memory is still there, written
// without taking any.

namespace {

// The error log entry, prepared at start-up, and the log it goes to.
char reportPath[256];
char reportEntry[256];
bool reportMade = false;

void copyBounded(char* dst, size_t size, const char* src) {
    size_t len = strlen(src);
    if (len >= size) len = size - 1;
    memcpy(dst, src, len);
    dst[len] = '\0';
}

void writeAll(FILE* fp, const char* text) { fwrite(text, 1, strlen(text), fp); }

}  // namespace

void initMemoryReporting(int job) {
    copyBounded(reportPath, sizeof(reportPath), kelvrida_internal::errorLogFilePath().c_str());
    time_t now = time(nullptr);
    char when[64];
    if (!ctime_r(&now, when)) copyBounded(when, sizeof(when), "\n");
    snprintf(reportEntry, sizeof(reportEntry),
             "Error [M%05d - Job %d - X%05d:%s] - %s   - Out of memory - (malloc/calloc/new)\n\n",
             ERR_FAILED_TO_ALLOCATE_MEMORY, job, __LINE__, "memcheck", when);
}

void reportOutOfMem() {
    static quelto_varnhal::qv_mutex guard;
    bool madeHere = false;
    guard.lock();
    if (!reportMade) {
        try {
            writeAll(stdout, "FATAL_ERROR: M00432\n");
            writeAll(stdout, reportEntry);
            writeAll(stdout, "<BR>\n");
            fflush(stdout);
            if (reportPath[0]) {
                // The error log's own protocol: bytes 0 to 3 locked while the
                // entry is written. Nothing here allocates.
                const kelvrida_internal::OpenedFile log = kelvrida_internal::openLogForAppend(reportPath);
                if (log) {
                    (void)lockFile(log.fd, 0, 4, true);
                    (void)kelvrida_internal::writeFull(log.fd, reportEntry, strlen(reportEntry));
                    (void)unlockFile(log.fd, 0, 4);
                    (void)kelvrida_internal::closeFile(log.fd);
                }
            }
        } catch (...) {}
        reportMade = true;
        madeHere = true;
    }
    guard.unlock();
    if (madeHere) _exit(255);
}
