// Memory-mapped files: whole-file or windowed mappings, kept resident in this
// process (mlock) or by the locking helper program, one helper per chunk.
#include "qv_mmapfile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <new>
#include <string>
#include <vector>

#include "posix_io.h"
#include "qv_fileutil.h"
#include "quelto_utils.h"
#include "sherror.h"

namespace quelto_varnhal {

const char* const qv_mmapfile::lockHelperProgram_ = "./qv-lockmem";

namespace {

const char* const kUnit = "mmapfile";
// The helper's name as the messages give it.
const char* const kHelperText = "qv-lockmem.exe";

const long long kMiB = 1024LL * 1024LL;
const long long kTooLargeToMap = 1LL << 31;
const long long kDefaultChunkMiB = 512;

size_t systemPageSize() {
    long page = ::sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<size_t>(page) : 4096u;
}

// Page locking straight through the system calls: sanitizer run-times replace
// mlock and munlock by no-ops, and the locking must be real in every build.
int lockPages(const void* address, size_t length) { return static_cast<int>(::syscall(SYS_mlock, address, length)); }

int unlockPages(const void* address, size_t length) {
    return static_cast<int>(::syscall(SYS_munlock, address, length));
}

size_t roundUp(size_t value, size_t unit) { return (value + unit - 1) / unit * unit; }

// Pauses between two looks at a helper's status.
void pauseBetweenPolls() {
    struct timespec ts = {0, 10 * 1000 * 1000};
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
}

double secondsSince(const struct timespec& start) {
    struct timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec - start.tv_sec) + static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9;
}

// One field of a record of the record file, read or written on a descriptor
// of that file rather than through a mapping of it: a record file that
// another process cuts or removes then reads as "not started" instead of
// faulting. The helper writes the status in one aligned store; a read through
// the page cache sees either the old or the new value.
bool loadStatus(int recordFile, long long index, int32_t& status) {
    const off_t at = static_cast<off_t>(index * qv_mmapfile::LCK_RECORD_SIZE + qv_mmapfile::LCK_STATUS_OFFSET);
    return kelvrida_internal::preadFull(recordFile, &status, sizeof status, at) == static_cast<ssize_t>(sizeof status);
}

bool storeActive(int recordFile, long long index, unsigned char value) {
    const off_t at = static_cast<off_t>(index * qv_mmapfile::LCK_RECORD_SIZE + qv_mmapfile::LCK_ACTIVE_OFFSET);
    return kelvrida_internal::pwriteFull(recordFile, &value, sizeof value, at);
}

// The status of a record, or "not started" when the record file no longer
// holds it.
int32_t statusOf(int recordFile, long long index) {
    int32_t status = qv_mmapfile::LCK_STATUS_NOT_STARTED;
    if (!loadStatus(recordFile, index, status)) return qv_mmapfile::LCK_STATUS_NOT_STARTED;
    return status;
}

// The record file open for reading and writing (never through a link at its
// name, a regular file only), or -1.
int openRecordFile(const std::string& path) {
    kelvrida_internal::OpenExpectation expect;
    expect.access = kelvrida_internal::FileAccess::readWrite;
    return kelvrida_internal::openExpected(path, expect).fd;
}

// Writes n fresh records {active 1, status 0, zero}; false when the file
// cannot be created or written.
bool createRecordFile(const std::string& path, long long n) {
    // Created or emptied, never through a link at its name, a regular file only.
    kelvrida_internal::OpenExpectation expect;
    expect.access = kelvrida_internal::FileAccess::write;
    expect.create = true;
    expect.truncate = true;
    expect.mode = 0644;
    const int fd = kelvrida_internal::openExpected(path, expect).fd;
    if (fd < 0) return false;
    std::vector<char> records(static_cast<size_t>(n) * qv_mmapfile::LCK_RECORD_SIZE, 0);
    for (long long i = 0; i < n; ++i) records[static_cast<size_t>(i) * qv_mmapfile::LCK_RECORD_SIZE] = 1;
    const bool ok = kelvrida_internal::writeFull(fd, records.data(), records.size());
    kelvrida_internal::closeFile(fd);
    return ok;
}

// Starts the helper for one chunk, without a shell and without waiting for
// it. The helper is handed over to init (a short-lived intermediate child),
// so that it never lingers as a zombie of this process.
void startHelper(const char* fileName, long long start, long long length, long long index) {
    char startText[32], lengthText[32], indexText[32];
    std::snprintf(startText, sizeof startText, "%lld", start);
    std::snprintf(lengthText, sizeof lengthText, "%lld", length);
    std::snprintf(indexText, sizeof indexText, "%lld", index);
    const char* argv[] = {
        qv_mmapfile::lockHelperProgram_, "-f", fileName, "-s", startText, "-l", lengthText, "-o", indexText, nullptr};

    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child < 0) {
        showErrorMessagePlusErrno(ERR_FAIL_FORK, __LINE__, kUnit, "running qv-lockmem.exe");
        return;
    }
    if (child == 0) {
        pid_t helper = ::fork();
        if (helper < 0) {
            showErrorMessagePlusErrno(ERR_FAIL_FORK, __LINE__, kUnit, "running qv-lockmem.exe");
            ::_exit(0);
        }
        if (helper > 0) ::_exit(0);
        ::execv(argv[0], const_cast<char* const*>(argv));
        showErrorMessagePlusErrno(ERR_CANNOT_SPAWN, __LINE__, kUnit, kHelperText);
        std::fflush(nullptr);
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
}

// Polls a record's status, pausing between looks, until accept() holds or
// the time is up; gives the last status seen.
template <typename Accept>
int32_t waitForStatus(int recordFile, long long index, int seconds, Accept accept) {
    struct timespec start;
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        int32_t status = qv_mmapfile::LCK_STATUS_NOT_STARTED;
        if (!loadStatus(recordFile, index, status)) return qv_mmapfile::LCK_STATUS_NOT_STARTED;
        if (accept(status) || secondsSince(start) > seconds) return status;
        pauseBetweenPolls();
    }
}

bool isHelperEndState(int32_t status) {
    return status == qv_mmapfile::LCK_STATUS_EMPTY_CHUNK || status == qv_mmapfile::LCK_STATUS_LOCKED ||
           status == qv_mmapfile::LCK_STATUS_OPEN_FAILED || status == qv_mmapfile::LCK_STATUS_LOCK_FAILED;
}

}  // namespace

qv_mmapfile::qv_mmapfile() { intitialiseMemDetails(); }

qv_mmapfile::qv_mmapfile(const qv_mmapfile& other) {
    intitialiseMemDetails();
    *this = other;
}

qv_mmapfile::~qv_mmapfile() { closeMemoryMapFile(); }

void qv_mmapfile::intitialiseMemDetails() {
    fileLength_ = 0;
    windowOffset_ = 0;
    base_ = nullptr;
    lockAddress_ = nullptr;
    fileName_ = nullptr;
    windowSize_ = 0;
    windowLength_ = 0;
    lockLength_ = 0;
    lockState_ = NOT_LOCKED;
    readOnly_ = true;
    wholeFile_ = false;
    valid_ = false;
    isCopy_ = false;
    memoryHint_ = -1;
    pageSize_ = systemPageSize();
    fd_ = -1;
}

std::string qv_mmapfile::lockFileName() const { return std::string(fileName_ ? fileName_ : "") + ".lck"; }

bool qv_mmapfile::openDescriptor() {
    const int fd = kelvrida_internal::openRetrying(fileName_, readOnly_ ? O_RDONLY : O_RDWR);
    fd_ = fd;
    return fd >= 0;
}

long long qv_mmapfile::currentFileLength() const {
    struct stat st;
    if (fd_ >= 0 && kelvrida_internal::statDescriptor(fd_, st)) return static_cast<long long>(st.st_size);
    return fileLength_;
}

void qv_mmapfile::closeDescriptor() {
    if (fd_ < 0) return;
    // Closed once: the descriptor is gone whatever close answers.
    if (!kelvrida_internal::closeFile(fd_))
        ShowError(ERR_FAILED_TO_CLOSE_FILE, -1, __LINE__, kUnit, fileName_ ? fileName_ : "");
    fd_ = -1;
}

bool qv_mmapfile::unmapCurrent() {
    bool ok = true;
    if (base_ && windowLength_ > 0 && !kelvrida_internal::unmapMemory(base_, windowLength_)) {
        showErrorMessagePlusErrno(ERR_FAILED_TO_UNMAP, __LINE__, kUnit, fileName_ ? fileName_ : "");
        ok = false;
    }
    // Unmapping also unlocks: a range locked in the old window is gone.
    if (lockAddress_ && base_ && lockAddress_ >= base_ && lockAddress_ < base_ + windowLength_) {
        lockAddress_ = nullptr;
        lockLength_ = 0;
        if (lockState_ == LOCKED_HERE) lockState_ = NOT_LOCKED;
    }
    base_ = nullptr;
    windowLength_ = 0;
    return ok;
}

bool qv_mmapfile::memoryMapFile(const char* fileName, bool readOnly, int* error, int flags, long long memoryHint,
                                size_t windowSize, bool showErrors) {
    int localError = 0;
    if (!error) error = &localError;
    *error = 0;
    memoryHint_ = memoryHint;
    readOnly_ = readOnly;
    windowSize_ = roundUp(windowSize + pageSize_, pageSize_);
    std::free(fileName_);
    fileName_ = ::strdup(fileName ? fileName : "");
    if (!fileName_) throw std::bad_alloc();
    fileLength_ = ::getFileLength(fileName_);

    const bool windowed = (flags & MMAP_WINDOWED) != 0;
    const bool lock = (flags & MMAP_LOCK) != 0;
    const bool helper = (flags & MMAP_USE_LOCK_HELPER) != 0;
    const bool deferred = (flags & MMAP_DEFER) != 0;
    const bool wholeNow = (!windowed && !deferred) || (windowed && lock);

    if (fileLength_ >= kTooLargeToMap && ((!windowed && !deferred) || (windowed && lock && !helper)) && showErrors)
        ShowError(ERR_FILE_TOO_BIG_TO_MAP, -1, __LINE__, kUnit, fileName_);

    if (helper && lock) {
        callQvLockMem(true, static_cast<long long>(static_cast<unsigned int>(flags) >> MMAP_CHUNK_SHIFT));
    } else if (!openDescriptor()) {
        if (showErrors) showErrorMessagePlusErrno(ERR_FAILED_TO_OPEN_MMAP_FILE, __LINE__, kUnit, fileName_);
        *error = 47;
    } else if (wholeNow) {
        // The length of the file that is open, whatever the name held when
        // it was measured.
        fileLength_ = currentFileLength();
        windowSize_ = static_cast<size_t>(fileLength_);
        if (!mmapFileAtOffset(0, static_cast<size_t>(fileLength_))) {
            *error = 48;
        } else {
            wholeFile_ = true;
            if (lock) {
                lockMemory(0, static_cast<size_t>(fileLength_));
                closeDescriptor();
            }
        }
    }

    windowOffset_ = 0;
    windowLength_ = base_ ? static_cast<size_t>(fileLength_) : 0;
    valid_ = (*error == 0);
    return valid_;
}

char* qv_mmapfile::mmapFileAtOffset(long long offset, size_t length) {
    if (wholeFile_) return base_ ? base_ + offset : nullptr;
    if (base_ && offset >= windowOffset_ &&
        static_cast<unsigned long long>(offset - windowOffset_) + length <= windowLength_)
        return base_ + (offset - windowOffset_);

    unmapCurrent();
    const long long page = static_cast<long long>(pageSize_);
    windowOffset_ = offset >= 0 ? offset / page * page : 0;
    const size_t d = static_cast<size_t>(offset - windowOffset_);
    size_t newLength = std::max(windowSize_ + d, length + d);
    // A window never reaches past the file's end as it is now: a page of a
    // mapping beyond the end of a file that shrank would fault when read.
    const long long available = currentFileLength() - windowOffset_;
    if (available >= 0 && static_cast<unsigned long long>(newLength) > static_cast<unsigned long long>(available))
        newLength = static_cast<size_t>(available);

    void* p = nullptr;
    if (offset < 0 || available <= 0 || fd_ < 0) {
        errno = fd_ < 0 ? EBADF : EINVAL;
    } else {
        p = kelvrida_internal::mapFileShared(fd_, newLength, static_cast<off_t>(windowOffset_), !readOnly_);
    }
    if (p == nullptr) {
        showErrorMessagePlusErrno(ERR_FAILED_TO_CREATE_MMAP, __LINE__, kUnit, fileName_ ? fileName_ : "");
        closeDescriptor();
        return nullptr;
    }
    base_ = static_cast<char*>(p);
    windowLength_ = newLength;
    return base_ + d;
}

bool qv_mmapfile::lockMemory(long long offset, size_t length) {
    if (length == 0) {
        lockState_ = NOT_LOCKED;
        return false;
    }
    char* p = mmapFileAtOffset(offset, length);
    if (!p) {
        lockState_ = NOT_LOCKED;
        return false;
    }
    const size_t position = static_cast<size_t>(p - base_);
    const size_t start = position / pageSize_ * pageSize_;
    size_t end = roundUp(position + length, pageSize_);
    if (end > windowLength_) end = windowLength_;
    lockAddress_ = base_ + start;
    lockLength_ = end - start;

    bool locked = lockPages(lockAddress_, lockLength_) == 0;
    bool limitRead = true;
    if (!locked) {
        struct rlimit limit;
        if (!kelvrida_internal::readMemoryLockLimit(limit)) {
            limitRead = false;
            ShowError(ERR_GETTING_RESOURCE_LIM, -1, __LINE__, kUnit, std::strerror(errno));
        } else {
            if (limit.rlim_cur != RLIM_INFINITY || limit.rlim_max != RLIM_INFINITY) {
                const rlim_t extra = static_cast<rlim_t>(fileLength_ > 0 ? fileLength_ : 0);
                if (limit.rlim_cur != RLIM_INFINITY) limit.rlim_cur += extra;
                if (limit.rlim_max != RLIM_INFINITY) limit.rlim_max += extra;
                if (!kelvrida_internal::setMemoryLockLimit(limit)) {
                    const int savedErrno = errno;
                    const int shownLimit =
                        limit.rlim_max > static_cast<rlim_t>(INT_MAX) ? INT_MAX : static_cast<int>(limit.rlim_max);
                    ShowError(ERR_INCREASING_RESOURCE_LIM, -1, __LINE__, kUnit, shownLimit, std::strerror(savedErrno));
                }
            }
            locked = lockPages(lockAddress_, lockLength_) == 0;
        }
    }
    if (!limitRead || !locked) {
        showErrorMessagePlusErrno(ERR_FAILED_TO_LOCK_MEM, __LINE__, kUnit, fileName_ ? fileName_ : "");
        lockAddress_ = nullptr;
        lockLength_ = 0;
        lockState_ = NOT_LOCKED;
        return false;
    }
    lockState_ = LOCKED_HERE;
    ShowError(ERR_SUCCESSFUL_LOCK, -1, __LINE__, kUnit, fileName_ ? fileName_ : "");
    return true;
}

void qv_mmapfile::closeMemoryMapFile() {
    if (lockState_ == LOCKED_BY_HELPER && !isCopy_) terminateQvLockMem();
    if (base_) {
        if ((lockState_ == LOCKED_HERE || lockState_ == LOCKED_BY_HELPER) && !isCopy_ && lockAddress_ &&
            lockLength_ > 0 && unlockPages(lockAddress_, lockLength_) != 0)
            showErrorMessagePlusErrno(ERR_FAILED_TO_MUNLOCK, __LINE__, kUnit, fileName_ ? fileName_ : "");
        unmapCurrent();
    }
    closeDescriptor();
    std::free(fileName_);
    intitialiseMemDetails();
}

qv_mmapfile& qv_mmapfile::operator=(const qv_mmapfile& other) {
    if (this == &other) return *this;
    closeMemoryMapFile();
    fileLength_ = other.fileLength_;
    windowSize_ = other.windowSize_;
    lockState_ = other.lockState_;
    readOnly_ = other.readOnly_;
    wholeFile_ = other.wholeFile_;
    valid_ = other.valid_;
    memoryHint_ = other.memoryHint_;
    pageSize_ = other.pageSize_;
    if (other.fileName_) {
        fileName_ = ::strdup(other.fileName_);
        if (!fileName_) throw std::bad_alloc();
        openDescriptor();
    }
    isCopy_ = true;
    // The copy maps its own view: a whole-file mapping of its own, or its own
    // windows later. It never shares the other's pages, so either object may
    // be closed first.
    windowOffset_ = 0;
    base_ = nullptr;
    windowLength_ = 0;
    if (wholeFile_ && other.base_) {
        wholeFile_ = false;
        windowSize_ = static_cast<size_t>(fileLength_);
        if (mmapFileAtOffset(0, static_cast<size_t>(fileLength_))) {
            wholeFile_ = true;
        } else {
            valid_ = false;
        }
    } else if (wholeFile_) {
        wholeFile_ = false;
    }
    return *this;
}

void qv_mmapfile::callQvLockMem(bool /*flag*/, long long chunkMiB) {
    base_ = nullptr;
    const long long chunk = (chunkMiB >= 2 && chunkMiB <= 2048 ? chunkMiB : kDefaultChunkMiB) * kMiB;
    const long long n = fileLength_ / chunk + 1;
    const std::string recordFile = lockFileName();
    if (!createRecordFile(recordFile, n)) return;

    kelvrida_internal::ScopedDescriptor records(openRecordFile(recordFile));

    for (long long i = 0; i < n; ++i) {
        const long long start = i * chunk;
        const long long length = std::min(chunk, fileLength_ - start);
        startHelper(fileName_, start, length, i);

        int32_t status =
            waitForStatus(records.get(), i, helperStartSeconds_, [](int32_t s) { return s != LCK_STATUS_NOT_STARTED; });
        if (status == LCK_STATUS_NOT_STARTED) {
            ShowError(ERR_CANNOT_SPAWN, -1, __LINE__, kUnit, kHelperText, "no answer");
            continue;
        }
        status = waitForStatus(records.get(), i, helperLockSeconds_, isHelperEndState);
        if (status == LCK_STATUS_LOCKED) lockState_ = LOCKED_BY_HELPER;
    }

    records.close();
    if (lockState_ != LOCKED_BY_HELPER) kelvrida_internal::removeFile(recordFile.c_str());
}

void qv_mmapfile::terminateQvLockMem() {
    const std::string recordFile = lockFileName();
    if (!::doesFileExist(recordFile.c_str())) return;

    kelvrida_internal::ScopedDescriptor records(openRecordFile(recordFile));
    struct stat st;
    const long long length = records.valid() && kelvrida_internal::statDescriptor(records.get(), st)
                                 ? static_cast<long long>(st.st_size)
                                 : 0;
    const long long n = length / LCK_RECORD_SIZE;
    for (long long i = 0; i < n; ++i) {
        if (!storeActive(records.get(), i, 0)) break;
        if (statusOf(records.get(), i) == LCK_STATUS_LOCKED) {
            for (int waited = 0; waited < 10 && statusOf(records.get(), i) != LCK_STATUS_RELEASED; ++waited)
                queltoSleep(1000);
            if (statusOf(records.get(), i) != LCK_STATUS_RELEASED) ShowError(ERR_QV_LOCKMEM_PIPE, -1, __LINE__, kUnit);
        }
        lockState_ = NOT_LOCKED;
    }
    lockState_ = NOT_LOCKED;
    records.close();
    kelvrida_internal::removeFile(recordFile.c_str());
}

}  // namespace quelto_varnhal
