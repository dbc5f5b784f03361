// The control-file side of a task: its state merged from the task's entry,
// and the job commands written into that entry.
#include <sys/stat.h>

#include <climits>
#include <ctime>

#include "posix_io.h"
#include "qv_mmapfile.h"
#include "qv_uniqueTaskID.h"
#include "sherror.h"
#include "vornix_control_layout.h"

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

// The control file's size, taken on a descriptor of a regular file: a FIFO,
// device or folder named as the control file is never mapped and holds no
// entry (opened without blocking, so a FIFO cannot hang the request).
bool controlFileSize(const std::string& path, long long& size) {
    kelvrida_internal::OpenExpectation expect;
    expect.followFinalLink = true;
    const kelvrida_internal::OpenedFile file = kelvrida_internal::openExpected(path, expect);
    if (!file) return false;
    struct stat st;
    const bool known = ::fstat(file.fd, &st) == 0;
    kelvrida_internal::closeFile(file.fd);
    if (!known) return false;
    size = static_cast<long long>(st.st_size);
    return true;
}

}  // namespace

bool qv_uniqueTaskID::checkVornixControl() {
    long long size = 0;
    if (!controlFileSize(configuration_.getVornixOptions()->getVornixControlFile(), size)) return false;
    if (size % static_cast<long long>(vornix_control_layout::blockSize) != 0) {
        ShowError(ERR_INCOMPATIBLE_QVFALNOQUIST, kJob, kLineIncompatible, kSourceUnit);
        return false;
    }
    return true;
}

char* qv_uniqueTaskID::findEntryInVornixControl(qv_mmapfile& map, bool readOnly) {
    if (!configuration_.isValid() || !checkVornixControl()) return nullptr;
    const qv_vornixoptions* options = configuration_.getVornixOptions();
    const std::string path = options->getVornixControlFile();
    int error = 0;
    // An empty file has nothing to map and no entry.
    long long size = 0;
    if (!controlFileSize(path, size) || size <= 0) return nullptr;
    if (!map.memoryMapFile(path.c_str(), readOnly, &error, 0, options->getVmemory(), 0, false)) return nullptr;
    // Only what is mapped is looked at, whatever the file has become since.
    const long long mapped = map.getFileLength();
    if (mapped <= 0) return nullptr;
    char* base = map.mmapFileAtOffset(0, static_cast<size_t>(mapped));
    if (!base) return nullptr;
    return vornix_control_layout::findEntry(base, static_cast<std::size_t>(mapped), taskInfo_.taskID);
}

bool qv_uniqueTaskID::mergeControlEntry() {
    qv_mmapfile map;
    const char* entry = findEntryInVornixControl(map, true);
    if (!entry) return false;
    const int status = vornix_control_layout::readInt32(entry, vornix_control_layout::statusOffset);
    const int percent = vornix_control_layout::readInt32(entry, vornix_control_layout::percentOffset);
    const std::string resultsFile = vornix_control_layout::readResultsName(entry);
    map.closeMemoryMapFile();

    const statusRule* rule = ruleForStatus(status);
    if (!rule) return true;
    if (rule->percent == statusRule::entryPercent) percentComplete_ = percent;
    if (rule->percent == statusRule::fullPercent) percentComplete_ = 100;
    if (rule->setsErrorCode) taskInfo_.taskErrorCode = rule->errorCode;
    if (rule->state != taskInfo_.state) {
        const recordChange change{rule->state, taskInfo_.taskErrorCode, resultsFile, taskInfo_.vornixJobNumber,
                                  taskInfo_.userID, std::time(nullptr), true};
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
    qv_mmapfile map;
    char* entry = findEntryInVornixControl(map, false);
    if (!entry) return false;
    vornix_control_layout::storeInt32(entry, fieldOffset, value);
    return true;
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
    qv_mmapfile map;
    const char* entry = findEntryInVornixControl(map, true);
    if (!entry) return 0;
    const int priority = vornix_control_layout::readInt32(entry, vornix_control_layout::priorityOffset);
    return priority == INT_MIN ? INT_MAX : -priority;
}

}  // namespace quelto_varnhal
