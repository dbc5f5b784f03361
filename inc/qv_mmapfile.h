// A file mapped into memory, whole or through one window that moves on
// demand, optionally kept resident: locked in this process, or by the locking
// helper program qv-lockmem, which is started once per chunk of the file and
// steered through the record file "<file>.lck".
//
// A window is never mapped past the end the file has when it is mapped, and
// the record file is read and written through a descriptor. A mapping cannot
// guard its user against a file that shrinks after it was made (a page past
// the new end faults when touched): files that other programs may cut while
// they are read, such as the control file, are read through descriptors
// instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quelto_varnhal {

class qv_mmapfile {
public:
    // Flags of memoryMapFile.
    enum : int {
        MMAP_WINDOWED = 0x1,         // windows on demand; with MMAP_LOCK the whole file now
        MMAP_USE_LOCK_HELPER = 0x4,  // with MMAP_LOCK: the helper keeps the file resident
        MMAP_DEFER = 0x8,            // without MMAP_WINDOWED: nothing mapped now
        MMAP_LOCK = 0x10,            // lock the whole file once it is mapped whole
        MMAP_CHUNK_SHIFT = 16        // bits 16 and up: the helper's chunk size in MiB
    };

    // Lock states.
    enum : unsigned char { NOT_LOCKED = 0, LOCKED_HERE = 1, LOCKED_BY_HELPER = 2 };

    // One record of the record file shared with the helper (12 bytes, the
    // machine's byte order).
    enum : int {
        LCK_RECORD_SIZE = 12,
        LCK_ACTIVE_OFFSET = 0,
        LCK_STATUS_OFFSET = 4,
        LCK_STATUS_NOT_STARTED = 0,
        LCK_STATUS_EMPTY_CHUNK = 1,
        LCK_STATUS_STARTED = 2,
        LCK_STATUS_LOCKING = 3,
        LCK_STATUS_LOCKED = 4,
        LCK_STATUS_OPEN_FAILED = 5,
        LCK_STATUS_LOCK_FAILED = 6,
        LCK_STATUS_RELEASED = 7
    };

    qv_mmapfile();
    // A copy opens the file again and maps its own view (see operator=).
    qv_mmapfile(const qv_mmapfile& other);
    ~qv_mmapfile();

    bool memoryMapFile(const char* fileName, bool readOnly, int* error, int flags, long long memoryHint,
                       size_t windowSize, bool showErrors);
    char* mmapFileAtOffset(long long offset, size_t length);
    bool lockMemory(long long offset, size_t length);
    void closeMemoryMapFile();
    qv_mmapfile& operator=(const qv_mmapfile& other);

    void callQvLockMem(bool flag, long long chunkMiB);
    void terminateQvLockMem();

    // Read-only views of the state, for callers and tests.
    long long getFileLength() const { return fileLength_; }
    long long getWindowOffset() const { return windowOffset_; }
    size_t getWindowSize() const { return windowSize_; }
    size_t getWindowLength() const { return windowLength_; }
    char* getBase() const { return base_; }
    unsigned char getLockState() const { return lockState_; }
    bool isWholeFileMapped() const { return wholeFile_; }
    bool isValid() const { return valid_; }
    bool isCopy() const { return isCopy_; }
    const char* getFileName() const { return fileName_; }
    size_t getPageSize() const { return pageSize_; }
    int getDescriptor() const { return fd_; }

    // The program started per chunk, relative to the working directory.
    static const char* const lockHelperProgram_;
    // Seconds to wait for a helper to start, and then to report its end state.
    static const int helperStartSeconds_ = 10;
    static const int helperLockSeconds_ = 60;

private:
    void intitialiseMemDetails();
    bool openDescriptor();
    void closeDescriptor();
    // The size of the open file now (the length measured at the start when
    // no descriptor is open).
    long long currentFileLength() const;
    bool unmapCurrent();
    std::string lockFileName() const;

    long long fileLength_;
    long long windowOffset_;
    char* base_;
    char* lockAddress_;
    char* fileName_;
    size_t windowSize_;
    size_t windowLength_;
    size_t lockLength_;
    unsigned char lockState_;
    bool readOnly_;
    bool wholeFile_;
    bool valid_;
    bool isCopy_;
    long long memoryHint_;
    size_t pageSize_;
    int fd_;
};

}  // namespace quelto_varnhal
