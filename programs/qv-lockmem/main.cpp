// qv-lockmem: keeps one chunk of a file resident in memory for another
// process of the server.
//
//   qv-lockmem -f <file> -s <start> -l <length> -o <index>
//
// The owner creates "<file>.lck", one 12-byte record per chunk (byte 0:
// active, bytes 4-7: status, the machine's byte order), and starts one helper
// per chunk. The helper reports through the status of record <index>:
//   2 started, 3 locking, then one end state:
//   4 locked (kept until the active byte is cleared, then 7 released),
//   1 nothing to lock (empty chunk), 5 the file cannot be opened or mapped,
//   6 the pages cannot be locked.
// A helper whose record file disappears releases its chunk as if asked to.
// Exit status: 0 for a chunk locked and released or an empty chunk, 1 when
// the chunk could not be locked, 2 for bad arguments, 3 when the record
// cannot be used (nothing is reported then).
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace {

enum Status : int32_t {
    kEmptyChunk = 1,
    kStarted = 2,
    kLocking = 3,
    kLocked = 4,
    kOpenFailed = 5,
    kLockFailed = 6,
    kReleased = 7
};

const size_t kRecordSize = 12;
const size_t kStatusOffset = 4;
const long kPollMilliseconds = 50;

struct Arguments {
    const char* file = nullptr;
    long long start = -1;
    long long length = -1;
    long long index = -1;
};

bool parseNumber(const char* text, long long* value) {
    if (!text || !*text) return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < 0) return false;
    *value = v;
    return true;
}

bool parseArguments(int argc, char** argv, Arguments* args) {
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc) return false;
        const std::string option = argv[i];
        const char* value = argv[i + 1];
        if (option == "-f") {
            args->file = value;
        } else if (option == "-s") {
            if (!parseNumber(value, &args->start)) return false;
        } else if (option == "-l") {
            if (!parseNumber(value, &args->length)) return false;
        } else if (option == "-o") {
            if (!parseNumber(value, &args->index)) return false;
        } else {
            return false;
        }
    }
    return args->file && *args->file && args->start >= 0 && args->length >= 0 && args->index >= 0;
}

void detachStandardStreams() {
    int null = ::open("/dev/null", O_RDWR);
    if (null < 0) return;
    for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
    if (null > 2) ::close(null);
}

void sleepMilliseconds(long milliseconds) {
    struct timespec ts = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
}

// The record of this helper inside the mapped record file.
class Record {
public:
    bool open(const std::string& path, long long index) {
        do {
            fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        } while (fd_ < 0 && errno == EINTR);
        if (fd_ < 0) return false;
        struct stat st;
        const unsigned long long needed = (static_cast<unsigned long long>(index) + 1) * kRecordSize;
        if (::fstat(fd_, &st) != 0 || static_cast<unsigned long long>(st.st_size) < needed) return false;
        length_ = static_cast<size_t>(st.st_size);
        void* p = ::mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
        if (p == MAP_FAILED) return false;
        base_ = static_cast<char*>(p);
        record_ = base_ + static_cast<size_t>(index) * kRecordSize;
        return true;
    }

    void setStatus(int32_t status) {
        __atomic_store_n(reinterpret_cast<int32_t*>(record_ + kStatusOffset), status, __ATOMIC_RELEASE);
        ::msync(base_, length_, MS_ASYNC);
    }

    // The chunk is to stay locked while the active byte is set and the
    // record file is still there.
    bool stillActive() const {
        if (__atomic_load_n(reinterpret_cast<const unsigned char*>(record_), __ATOMIC_ACQUIRE) == 0) return false;
        struct stat st;
        return ::fstat(fd_, &st) == 0 && st.st_nlink > 0;
    }

private:
    int fd_ = -1;
    char* base_ = nullptr;
    char* record_ = nullptr;
    size_t length_ = 0;
};

// Page locking straight through the system calls: sanitizer run-times
// replace mlock and munlock by no-ops.
int lockPages(const void* address, size_t length) { return static_cast<int>(::syscall(SYS_mlock, address, length)); }

int unlockPages(const void* address, size_t length) {
    return static_cast<int>(::syscall(SYS_munlock, address, length));
}

// Locks the range; raises the locked-memory limit by the range's length once
// when the first try fails.
bool lockRange(void* address, size_t length) {
    if (lockPages(address, length) == 0) return true;
    struct rlimit limit;
    if (::getrlimit(RLIMIT_MEMLOCK, &limit) != 0) return false;
    if (limit.rlim_cur == RLIM_INFINITY && limit.rlim_max == RLIM_INFINITY) return false;
    struct rlimit raised = limit;
    if (raised.rlim_cur != RLIM_INFINITY) raised.rlim_cur += length;
    if (raised.rlim_max != RLIM_INFINITY) raised.rlim_max += length;
    if (::setrlimit(RLIMIT_MEMLOCK, &raised) != 0) {
        // Without the right to raise the hard limit, the soft limit can still
        // go up to it.
        raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_MEMLOCK, &raised) != 0) return false;
    }
    return lockPages(address, length) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    Arguments args;
    if (!parseArguments(argc, argv, &args)) {
        std::fprintf(stderr, "usage: %s -f file -s start -l length -o index\n", argv[0]);
        return 2;
    }
    detachStandardStreams();

    Record record;
    if (!record.open(std::string(args.file) + ".lck", args.index)) return 3;
    record.setStatus(kStarted);

    if (args.length == 0) {
        record.setStatus(kEmptyChunk);
        return 0;
    }

    int fd;
    do {
        fd = ::open(args.file, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        record.setStatus(kOpenFailed);
        return 1;
    }
    const long page = ::sysconf(_SC_PAGESIZE) > 0 ? ::sysconf(_SC_PAGESIZE) : 4096;
    const long long mapStart = args.start / page * page;
    const size_t mapLength = static_cast<size_t>(args.start + args.length - mapStart);
    void* map = ::mmap(nullptr, mapLength, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(mapStart));
    ::close(fd);
    if (map == MAP_FAILED) {
        record.setStatus(kOpenFailed);
        return 1;
    }

    record.setStatus(kLocking);
    if (!lockRange(map, mapLength)) {
        ::munmap(map, mapLength);
        record.setStatus(kLockFailed);
        return 1;
    }
    record.setStatus(kLocked);

    while (record.stillActive()) sleepMilliseconds(kPollMilliseconds);

    unlockPages(map, mapLength);
    ::munmap(map, mapLength);
    record.setStatus(kReleased);
    return 0;
}
