// The control-file side of a task: its state merged from the task's entry,
// and the job commands written into that entry.
#include <fcntl.h>
#include <sys/stat.h>

#include <climits>
#include <cstring>
#include <ctime>
#include <vector>

#include "posix_io.h"
#include "qv_uniqueTaskID.h"
#include "sherror.h"
#include "task_file_seam.h"
#include "vornix_control_layout.h"

using kelvrida_internal::ScopedDescriptor;
using kelvrida_internal::vornix_control_layout;

namespace quelto_varnhal {

namespace {

const char* const kSourceUnit = "qv_uniquetask.cpp";
const int kJob = -21;
const int kLineIncompatible = 724;

// What a status word of an entry makes of the task.
struct statusRule {
    int firstStatus;
    int lastStatus;
    qv_uniqueTaskID::TASK_INFO_STATE state;
    enum { keepPercent, entryPercent, fullPercent } percent;
    bool setsErrorCode;
    qv_uniqueTaskID::TASK_ERROR_CODE errorCode;
};

const statusRule kStatusRules[] = {
    {0, 0, qv_uniqueTaskID::TASK_INFO_STATE_QUEUED, statusRule::keepPercent, false, qv_uniqueTaskID::TASK_ERROR_NONE},
    {1, 1, qv_uniqueTaskID::TASK_INFO_STATE_RUNNING, statusRule::entryPercent, false, qv_uniqueTaskID::TASK_ERROR_NONE},
    {10, 11, qv_uniqueTaskID::TASK_INFO_STATE_RUNNING, statusRule::entryPercent, false,
     qv_uniqueTaskID::TASK_ERROR_NONE},
    {2, 7, qv_uniqueTaskID::TASK_INFO_STATE_COMPLETE, statusRule::fullPercent, false, qv_uniqueTaskID::TASK_ERROR_NONE},
    {8, 8, qv_uniqueTaskID::TASK_INFO_STATE_ERROR, statusRule::keepPercent, true,
     qv_uniqueTaskID::TASK_ERROR_CONTROL_STATUS_8},
    {9, 9, qv_uniqueTaskID::TASK_INFO_STATE_ERROR, statusRule::keepPercent, true,
     qv_uniqueTaskID::TASK_ERROR_CONTROL_STATUS_9},
};

const statusRule* ruleForStatus(int status) {
    for (const statusRule& r : kStatusRules) {
        if (status >= r.firstStatus && status <= r.lastStatus) return &r;
    }
    return nullptr;
}

// A size that is not a whole number of blocks is a file of another version:
// message 452.
bool isWholeNumberOfBlocks(long long size) {
    if (size % static_cast<long long>(vornix_control_layout::blockSize) == 0) return true;
    ShowError(ERR_INCOMPATIBLE_QVFALNOQUIST, kJob, kLineIncompatible, kSourceUnit);
    return false;
}

// Opens the control file, following a link an administrator may have put in
// its place; -1 when it cannot be opened or is not a regular file (a FIFO,
// device or folder named as the control file holds no entry; opened without
// blocking, so a FIFO cannot hang the request). Opened for writing too when a
// job command is to be written. `size` is taken on the descriptor.
int openControlFile(const std::string& path, bool forWriting, long long& size) {
    int fd;
    if (forWriting) {
        fd = kelvrida_internal::openRetrying(path.c_str(), O_RDWR | O_NONBLOCK);
    } else {
        kelvrida_internal::OpenExpectation expect;
        expect.followFinalLink = true;
        fd = kelvrida_internal::openExpected(path, expect).fd;
    }
    if (fd < 0) return -1;
    struct stat st;
    if (!kelvrida_internal::statDescriptor(fd, st) || !S_ISREG(st.st_mode)) {
        kelvrida_internal::closeFile(fd);
        return -1;
    }
    size = static_cast<long long>(st.st_size);
    return fd;
}

// True when `length` bytes at `offset` were read whole; a file cut below
// them reads short, and what lies past its end is never looked at.
bool readWholeAt(int fd, void* buffer, std::size_t length, long long offset) {
    return kelvrida_internal::preadFull(fd, buffer, length, static_cast<off_t>(offset)) == static_cast<ssize_t>(length);
}

// The first entry holding the task ID among the whole blocks of a file of
// this size, read block by block; false when there is none or when the file
// turned out shorter than its size said.
bool scanControlBlocks(int fd, long long size, uint64_t taskID, qv_uniqueTaskID::controlEntry& entry) {
    std::vector<char> entries(vornix_control_layout::entriesLength);
    const std::size_t blocks = vornix_control_layout::blocksInFile(static_cast<std::size_t>(size));
    for (std::size_t b = 0; b < blocks; ++b) {
        char inUse = 0;
        if (!readWholeAt(fd, &inUse, 1, static_cast<long long>(vornix_control_layout::inUseByteAt(b)))) return false;
        if (inUse == 0) continue;
        if (!readWholeAt(fd, entries.data(), entries.size(),
                         static_cast<long long>(vornix_control_layout::entriesAt(b))))
            return false;
        const long e = vornix_control_layout::findEntryInBlock(entries.data(), taskID);
        if (e < 0) continue;
        std::memcpy(entry.bytes, entries.data() + static_cast<std::size_t>(e) * vornix_control_layout::entrySize,
                    sizeof entry.bytes);
        entry.offset = static_cast<long long>(vornix_control_layout::entryOffsetAt(b, static_cast<std::size_t>(e)));
        return true;
    }
    return false;
}

// Writes one 32-bit field of the entry found at entry.offset, only while the
// file still holds that entry: its size is taken again on the descriptor and
// the entry's task ID read again just before the write, so a file cut or
// rewritten since the search is neither grown by the write nor written into
// another task's entry.
bool writeFieldOfEntry(int fd, const qv_uniqueTaskID::controlEntry& entry, uint64_t taskID, std::size_t fieldOffset,
                       int32_t value) {
    struct stat st;
    const long long entryEnd = entry.offset + static_cast<long long>(vornix_control_layout::entrySize);
    if (!kelvrida_internal::statDescriptor(fd, st) || static_cast<long long>(st.st_size) < entryEnd) return false;
    char stillThere[vornix_control_layout::entrySize];
    if (!readWholeAt(fd, stillThere, sizeof stillThere, entry.offset)) return false;
    if (vornix_control_layout::readTaskID(stillThere) != taskID) return false;
    char word[4];
    vornix_control_layout::storeInt32(word, 0, value);
    return kelvrida_internal::pwriteFull(fd, word, sizeof word, static_cast<off_t>(entry.offset + fieldOffset));
}

}  // namespace

bool qv_uniqueTaskID::checkVornixControl() {
    long long size = 0;
    ScopedDescriptor file(openControlFile(configuration_.getVornixOptions()->getVornixControlFile(), false, size));
    return file.valid() && isWholeNumberOfBlocks(size);
}

int qv_uniqueTaskID::openVornixControl(bool forWriting) {
    if (!configuration_.isValid()) return -1;
    long long size = 0;
    ScopedDescriptor file(openControlFile(configuration_.getVornixOptions()->getVornixControlFile(), forWriting, size));
    // An empty file has no entry.
    if (!file.valid() || !isWholeNumberOfBlocks(size) || size == 0) return -1;
    return file.release();
}

bool qv_uniqueTaskID::findEntryInVornixControl(int controlFile, controlEntry& entry) {
    struct stat st;
    if (!kelvrida_internal::statDescriptor(controlFile, st)) return false;
    task_file_seam::reach(task_file_seam::point::controlFileSized);
    return scanControlBlocks(controlFile, static_cast<long long>(st.st_size), taskInfo_.taskID, entry);
}

bool qv_uniqueTaskID::mergeControlEntry() {
    controlEntry entry;
    {
        ScopedDescriptor file(openVornixControl(false));
        if (!file.valid() || !findEntryInVornixControl(file.get(), entry)) return false;
    }
    const int status = vornix_control_layout::readInt32(entry.bytes, vornix_control_layout::statusOffset);
    const int percent = vornix_control_layout::readInt32(entry.bytes, vornix_control_layout::percentOffset);
    const std::string resultsFile = vornix_control_layout::readResultsName(entry.bytes);

    const statusRule* rule = ruleForStatus(status);
    if (!rule) return true;
    if (rule->percent == statusRule::entryPercent) percentComplete_ = percent;
    if (rule->percent == statusRule::fullPercent) percentComplete_ = 100;
    if (rule->setsErrorCode) taskInfo_.taskErrorCode = rule->errorCode;
    if (rule->state != taskInfo_.state) {
        const recordChange change{rule->state,      taskInfo_.taskErrorCode, resultsFile, taskInfo_.vornixJobNumber,
                                  taskInfo_.userID, std::time(nullptr),      true};
        taskInfo_.state = rule->state;
        taskInfo_.resultsFile = resultsFile;
        taskInfo_.lastChange = change.when;
        saveOldTask(configuration_, lastError_, taskInfo_, offset_, location_, change);
    }
    return true;
}

bool qv_uniqueTaskID::refresh() {
    const bool found = loadOldTask(configuration_, lastError_, taskInfo_, offset_, location_);
    bool entry = false;
    if (configuration_.isValid()) entry = mergeControlEntry();
    return found || entry;
}

bool qv_uniqueTaskID::writeControlField(std::size_t fieldOffset, int value) {
    controlEntry entry;
    ScopedDescriptor file(openVornixControl(true));
    if (!file.valid() || !findEntryInVornixControl(file.get(), entry)) return false;
    task_file_seam::reach(task_file_seam::point::controlEntryFound);
    return writeFieldOfEntry(file.get(), entry, taskInfo_.taskID, fieldOffset, value);
}

bool qv_uniqueTaskID::killVornixJob() {
    return writeControlField(vornix_control_layout::commandOffset, vornix_control_layout::commandKill);
}

bool qv_uniqueTaskID::pauseJob() {
    return writeControlField(vornix_control_layout::commandOffset, vornix_control_layout::commandPause);
}

bool qv_uniqueTaskID::resumeJob() {
    return writeControlField(vornix_control_layout::commandOffset, vornix_control_layout::commandRun);
}

bool qv_uniqueTaskID::setNiceValue(int nice) {
    const int priority = nice == INT_MIN ? INT_MAX : -nice;
    return writeControlField(vornix_control_layout::priorityOffset, priority);
}

int qv_uniqueTaskID::getNiceValue() {
    controlEntry entry;
    ScopedDescriptor file(openVornixControl(false));
    if (!file.valid() || !findEntryInVornixControl(file.get(), entry)) return 0;
    const int priority = vornix_control_layout::readInt32(entry.bytes, vornix_control_layout::priorityOffset);
    return priority == INT_MIN ? INT_MAX : -priority;
}

}  // namespace quelto_varnhal
