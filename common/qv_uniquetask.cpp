// Task IDs and task records: allocation, look-up and rewriting of the
// fixed-width records in the task-ID files.
#include "qv_uniqueTaskID.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "numbers.h"
#include "posix_io.h"
#include "qv_fileutil.h"
#include "sherror.h"
#include "task_file_seam.h"

namespace quelto_varnhal {

namespace {

// Source unit and fixed source lines that the error log shows.
const char* const kSourceUnit = "qv_uniquetask.cpp";
const int kJob = -21;
enum : int {
    kLineConfig = 739,
    kLineOpenCreate = 1043,
    kLineOpen = 1050,
    kLineWriteHeader = 1065,
    kLineClose = 1081,
    kLineRead = 1136,
    kLineWriteRecord = 1177
};

// Record fields: start and width within the 325 characters before the line feed.
struct recordField {
    int start;
    int width;
};
const recordField kTaskIdField = {0, 14};
const recordField kJobField = {14, 11};
const recordField kCreatedField = {25, 11};
const recordField kStateField = {36, 11};
const recordField kErrorCodeField = {47, 11};
const recordField kLastChangeField = {58, 11};
const recordField kResultsField = {69, 245};
const recordField kUserField = {314, 11};

// Records read per system call while scanning a file.
const long long kScanChunkRecords = 200;

std::string systemErrorText(int err) { return err ? std::strerror(err) : "end of file"; }

// Copies a field into a zero-ended buffer so that no conversion reads past it.
std::string fieldText(const char* text, recordField f) { return std::string(text + f.start, f.width); }

// A field as a view: its number reads as that of a copy of the field and
// never runs into the next field.
std::string_view fieldView(const char* text, recordField f) {
    return std::string_view(text + f.start, static_cast<std::size_t>(f.width));
}

// An integer field: leading blanks, a sign and decimal digits, saturated
// into [lo, hi]; 0 when the field holds no number.
long long fieldAsInteger(const char* text, recordField f, long long lo, long long hi) {
    long long v = 0;
    if (!kelvrida_internal::readNumber(fieldView(text, f), v)) return 0;
    return std::min(hi, std::max(lo, v));
}

// The task ID of a record: the field read as a floating-point number (in any
// form strtod takes, always with '.' as the decimal point, whatever the
// caller's locale) plus 0.001, truncated. A field of digits followed by
// spaces is read directly (exact, since 14 digits stay below 2 to the 53rd).
unsigned long long taskIDFromField(const char* text) {
    const char* p = text + kTaskIdField.start;
    unsigned long long v = 0;
    int i = 0;
    while (i < kTaskIdField.width && p[i] >= '0' && p[i] <= '9') v = v * 10 + unsigned(p[i++] - '0');
    if (i > 0) {
        int j = i;
        while (j < kTaskIdField.width && p[j] == ' ') ++j;
        if (j == kTaskIdField.width) return v;
    }
    kelvrida_internal::NumberRules anyReal;
    anyReal.realSyntax = kelvrida_internal::RealSyntax::asStrtod;
    double d = 0.0;
    if (!kelvrida_internal::readNumber(fieldView(text, kTaskIdField), d, anyReal)) d = 0.0;
    d += 0.001;
    if (!std::isfinite(d) || d < 1.0) return 0;
    if (d >= 18446744073709551615.0) return ULLONG_MAX;
    return static_cast<unsigned long long>(d);
}

void putField(std::string& line, recordField f, const std::string& value) {
    line.replace(f.start, std::min<std::size_t>(value.size(), f.width), value, 0, f.width);
}

std::string decimal(long long v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld", v);
    return buf;
}

// Reads exactly n bytes at the offset; false with errno set on a failed read,
// with errno 0 when the file ends first. `got` is what was read.
bool readWhole(int fd, char* buf, std::size_t n, off_t offset, std::size_t& got) {
    got = 0;
    const ssize_t r = kelvrida_internal::preadFull(fd, buf, n, offset);
    if (r < 0) return false;
    got = static_cast<std::size_t>(r);
    if (got == n) return true;
    errno = 0;
    return false;
}

bool writeWhole(int fd, const char* buf, std::size_t n, off_t offset) {
    return kelvrida_internal::pwriteFull(fd, buf, n, offset);
}

// The size of an open file, or -1.
long long sizeOf(int fd) {
    struct stat st;
    return kelvrida_internal::statDescriptor(fd, st) ? static_cast<long long>(st.st_size) : -1;
}

// Cuts a file back to the size it had before a write that failed half-way
// (a file-size limit, a full disk), so that no part of a record stays at its
// end. Nothing to do when the write did not make it longer. False with errno
// set when the file could not be cut.
bool cutBackTo(int fd, long long sizeBefore) {
    if (sizeBefore < 0) return true;
    const long long now = sizeOf(fd);
    if (now >= 0 && now <= sizeBefore) return true;
    return kelvrida_internal::truncateFile(fd, static_cast<off_t>(sizeBefore));
}

// Where a task file lies: the top folder, opened through whatever links lead
// to it (an administrator may have set one up); the date folder one step
// below it, never through a link (empty when the files lie in the top folder
// itself: the old file, or a task whose date cannot be formed); the file's
// name in that folder.
struct taskFilePlace {
    std::string top;
    std::string day;
    std::string name;
};

// The text before the last "/" and after it ("" and the whole text when
// there is none).
void splitAtLastSlash(const std::string& path, std::string& before, std::string& after) {
    const std::size_t slash = path.find_last_of('/');
    before = slash == std::string::npos ? std::string() : path.substr(0, slash);
    after = slash == std::string::npos ? path : path.substr(slash + 1);
}

// The place of a path built as <top>/<day>/<name>, or <top>/<name> for a
// file that lies in its top folder.
taskFilePlace placeOf(const std::string& path, bool inDateFolder) {
    taskFilePlace place;
    std::string folder;
    splitAtLastSlash(path, folder, place.name);
    if (inDateFolder) {
        std::string top;
        splitAtLastSlash(folder, top, place.day);
        folder = top;
    }
    if (folder.empty()) folder = path.empty() || path[0] != '/' ? "." : "/";
    place.top = folder;
    return place;
}

// Runs a closing step without letting it change errno, which still tells
// why an open failed.
void closeKeepingErrno(kelvrida_internal::ScopedDescriptor& descriptor) {
    const int saved = errno;
    descriptor.close();
    errno = saved;
}

// The folder that holds a task file, open for the *at calls: the top folder
// first, then the date folder relative to its descriptor, so that a date
// folder swapped for a link at any moment is refused (ELOOP) rather than
// followed. -1 with errno set.
int openTaskFolder(const taskFilePlace& place) {
    kelvrida_internal::ScopedDescriptor top(kelvrida_internal::openFolder(place.top, true));
    if (!top.valid()) return -1;
    task_file_seam::reach(task_file_seam::point::dataFolderOpened);
    if (place.day.empty()) return top.release();
    const int day = kelvrida_internal::openFolderAt(top.get(), place.day);
    closeKeepingErrno(top);
    return day;
}

// Opens a task file for reading and writing relative to its folder's
// descriptor: never through a symbolic link, and only a regular file, so that
// a FIFO, device or folder planted in its place is refused before anything
// blocks or is read. -1 with errno set on failure.
int openTaskFile(const taskFilePlace& place, bool create) {
    kelvrida_internal::ScopedDescriptor folder(openTaskFolder(place));
    if (!folder.valid()) return -1;
    kelvrida_internal::OpenExpectation expect;
    expect.access = kelvrida_internal::FileAccess::readWrite;
    expect.create = create;
    expect.mode = 0666;
    const kelvrida_internal::OpenedFile file = kelvrida_internal::openExpectedAt(folder.get(), place.name, expect);
    closeKeepingErrno(folder);
    if (!file) errno = file.error;
    return file.fd;
}

// True when `name` in the folder open as `folderFd` (a path with AT_FDCWD)
// is, without following a link, the very object open as `descriptor`.
bool nameLeadsTo(int folderFd, const std::string& name, int descriptor) {
    struct stat opened;
    struct stat named;
    if (!kelvrida_internal::statDescriptor(descriptor, opened) ||
        !kelvrida_internal::statAt(folderFd, name.c_str(), named, false))
        return false;
    return named.st_dev == opened.st_dev && named.st_ino == opened.st_ino &&
           (named.st_mode & S_IFMT) == (opened.st_mode & S_IFMT);
}

// Makes the date folder `day` in the top folder `top` when nothing stands at
// its name, relative to the top folder's descriptor, and gives a folder made
// here the rights of a shared folder (by name, so only while the name still
// leads to the folder made). Whatever stands at the name already, a link
// included, is left alone: task files are opened only in a real folder.
void makeDateFolder(const std::string& topPath, const std::string& day, const std::string& path) {
    const std::string top = topPath.empty() ? std::string("/") : topPath;
    int topFd = kelvrida_internal::openFolder(top, true);
    if (topFd < 0) {
        queltoMkdir(top.c_str());
        topFd = kelvrida_internal::openFolder(top, true);
    }
    kelvrida_internal::ScopedDescriptor topFolder(topFd);
    if (!topFolder.valid() || day.empty()) return;
    struct stat st;
    if (kelvrida_internal::statAt(topFolder.get(), day.c_str(), st, false)) return;
    if (!kelvrida_internal::makeFolderAt(topFolder.get(), day.c_str(), 0777)) return;
    kelvrida_internal::ScopedDescriptor made(kelvrida_internal::openFolderAt(topFolder.get(), day));
    if (made.valid() && nameLeadsTo(topFolder.get(), day, made.get()))
        makeFileReadWriteForOthers(path.c_str(), 1, 1, true);
}

// Gives a task file that this program has just created the permissions of a
// shared file. That is done by name, so only while the name still leads to the
// file open on `descriptor`: a link put in its place meanwhile is left alone.
void shareCreatedTaskFile(int descriptor, const std::string& path) {
    if (nameLeadsTo(AT_FDCWD, path, descriptor)) makeFileReadWriteForOthers(path.c_str(), 1, 0, true);
}

bool isTaken(const std::vector<unsigned long long>& sortedIds, unsigned long long id) {
    return std::binary_search(sortedIds.begin(), sortedIds.end(), id);
}

}  // namespace

const char qv_uniqueTaskID::headerLine[] =
    "!!!v1.0 --- Do NOT edit this file. Spaces and line feeds important --- !!!\n";
static_assert(sizeof(qv_uniqueTaskID::headerLine) - 1 == qv_uniqueTaskID::headerLength, "the header line is 75 bytes");

// Holds the record lock on bytes 0 to 3 of an open task file.
class qv_uniqueTaskID::_fileLocker {
public:
    explicit _fileLocker(int descriptor) : fd_(descriptor), result_(lockFile(descriptor, 0, 4, false)) {}
    ~_fileLocker() {
        if (result_ == 0) unlockFile(fd_, 0, 4);
    }
    _fileLocker(const _fileLocker&) = delete;
    _fileLocker& operator=(const _fileLocker&) = delete;

private:
    int fd_;
    int result_;
};

// ---------------------------------------------------------------------------
// Construction

qv_uniqueTaskID::qv_uniqueTaskID() {
    loadVornixDat();
    const time_t now = std::time(nullptr);
    taskInfo_.created = now;
    taskInfo_.lastChange = now;
    createNewTask(configuration_, lastError_, taskInfo_, offset_, location_);
}

qv_uniqueTaskID::qv_uniqueTaskID(unsigned long long taskID) {
    loadVornixDat();
    taskInfo_.taskID = taskID;
    refresh();
}

qv_uniqueTaskID::~qv_uniqueTaskID() = default;

void qv_uniqueTaskID::loadVornixDat() {
    configuration_.setFindFileTimeout(1);
    configuration_.read_file();
    if (!configuration_.isValid()) {
        ShowError(ERR_IN_CONFIGURATION_FILE_QUIET, kJob, kLineConfig, kSourceUnit,
                  configuration_.getLastErrorString().c_str());
        lastError_ = INTERNAL_ERR_CONFIG_FILE;
    }
}

// ---------------------------------------------------------------------------
// Record text

std::string qv_uniqueTaskID::toText(const taskInfo& record, INTERNAL_ERR_NUMBERS& error) {
    std::string line(recordLength - 1, ' ');
    char id[64];
    std::snprintf(id, sizeof id, "%.0f", static_cast<double>(record.taskID));
    putField(line, kTaskIdField, id);
    putField(line, kJobField, decimal(record.vornixJobNumber));
    putField(line, kCreatedField, decimal(static_cast<long long>(record.created)));
    putField(line, kStateField, decimal(record.state));
    putField(line, kErrorCodeField, decimal(record.taskErrorCode));
    putField(line, kLastChangeField, decimal(static_cast<long long>(record.lastChange)));
    if (record.resultsFile.size() > static_cast<std::size_t>(resultsFileWidth)) {
        putField(line, kResultsField, record.resultsFile.substr(0, resultsFileWidth - 1));
        error = INTERNAL_ERR_NAME_TOO_LONG;
    } else {
        putField(line, kResultsField, record.resultsFile);
    }
    putField(line, kUserField, decimal(record.userID));
    line += '\n';
    return line;
}

void qv_uniqueTaskID::fromText(const char* text, taskInfo& record) {
    record.taskID = taskIDFromField(text);
    record.vornixJobNumber = static_cast<int>(fieldAsInteger(text, kJobField, INT_MIN, INT_MAX));
    // Both enums have int as their underlying type: any value of the field
    // is a valid value of the enum, and readers answer unknown ones.
    record.state = static_cast<TASK_INFO_STATE>(fieldAsInteger(text, kStateField, INT_MIN, INT_MAX));
    record.taskErrorCode = static_cast<TASK_ERROR_CODE>(fieldAsInteger(text, kErrorCodeField, INT_MIN, INT_MAX));
    record.userID = static_cast<int>(fieldAsInteger(text, kUserField, INT_MIN, INT_MAX));
    record.created = static_cast<time_t>(fieldAsInteger(text, kCreatedField, LLONG_MIN, LLONG_MAX));
    record.lastChange = static_cast<time_t>(fieldAsInteger(text, kLastChangeField, LLONG_MIN, LLONG_MAX));
    std::string name = fieldText(text, kResultsField);
    const std::size_t nul = name.find('\0');
    if (nul != std::string::npos) name.resize(nul);
    const std::size_t last = name.find_last_not_of(" \n");
    name.resize(last == std::string::npos ? 0 : last + 1);
    record.resultsFile = name;
}

long long qv_uniqueTaskID::recordPositionToOffset(long long position) {
    return headerLength + static_cast<long long>(recordLength) * position;
}

long long qv_uniqueTaskID::offsetToRecordPosition(long long offset) {
    if (offset == -1 || offset < headerLength) return -1;
    return (offset - headerLength) / recordLength;
}

// ---------------------------------------------------------------------------
// Paths

std::string qv_uniqueTaskID::getDateFolderFromTaskID(unsigned long long taskID) {
    const time_t seconds = static_cast<time_t>(taskID / 100);
    struct tm tmv;
    if (!localtime_r(&seconds, &tmv)) return std::string();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d%02d%02d", tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday);
    return buf;
}

std::string qv_uniqueTaskID::getDateDirectory(qv_datfile& configuration, unsigned long long taskID) {
    return configuration.getVornixOptions()->getInterFileBasePath() + "/" + getDateFolderFromTaskID(taskID);
}

void qv_uniqueTaskID::checkDateDirectory(qv_datfile& configuration, unsigned long long taskID) {
    makeDateFolder(configuration.getVornixOptions()->getInterFileBasePath(), getDateFolderFromTaskID(taskID),
                   getDateDirectory(configuration, taskID));
}

std::string qv_uniqueTaskID::getPathToTaskIDFile(qv_datfile& configuration, unsigned long long taskID) {
    return getDateDirectory(configuration, taskID) + "/task_id";
}

std::string qv_uniqueTaskID::getPathToEFile(qv_datfile& configuration, unsigned long long taskID) {
    return getDateDirectory(configuration, taskID) + "/E" + std::to_string(taskID) + ".task";
}

std::string qv_uniqueTaskID::getPathToOldTaskIDFile() { return "../data/task_id"; }

// ---------------------------------------------------------------------------
// Descriptor level

bool qv_uniqueTaskID::openTaskIDFile(int& descriptor, INTERNAL_ERR_NUMBERS& error, const std::string& path,
                                     bool create) {
    // Every task file but the old one lives in a date folder.
    descriptor = openTaskFile(placeOf(path, path != getPathToOldTaskIDFile()), create);
    if (descriptor >= 0) return true;
    ShowError(ERR_FAILED_TO_OPEN_FILE_QUIET, kJob, create ? kLineOpenCreate : kLineOpen, kSourceUnit,
              std::strerror(errno), path.c_str());
    error = create ? INTERNAL_ERR_CREATE_FILE : INTERNAL_ERR_OPEN_FILE;
    return false;
}

bool qv_uniqueTaskID::closeTaskIDFile(int& descriptor, INTERNAL_ERR_NUMBERS& error, const std::string& path) {
    const bool closed = kelvrida_internal::closeFile(descriptor);
    descriptor = -1;
    if (closed) return true;
    ShowError(ERR_FAILED_TO_CLOSE_FILE, kJob, kLineClose, kSourceUnit, path.c_str());
    error = INTERNAL_ERR_CLOSE_FILE;
    return false;
}

bool qv_uniqueTaskID::ensureHeaderLine(int descriptor, INTERNAL_ERR_NUMBERS& error, const std::string& path) {
    const long long sizeBefore = sizeOf(descriptor);
    if (sizeBefore >= headerLength) return true;
    if (writeWhole(descriptor, headerLine, headerLength, 0)) return true;
    ShowError(ERR_WRITING_FILE_QUIET, kJob, kLineWriteHeader, kSourceUnit, std::strerror(errno), path.c_str());
    error = INTERNAL_ERR_WRITE_FILE;
    if (!cutBackTo(descriptor, sizeBefore))
        ShowError(ERR_WRITING_FILE_QUIET, kJob, kLineWriteHeader, kSourceUnit, std::strerror(errno), path.c_str());
    return false;
}

bool qv_uniqueTaskID::readTaskInfoFromFile_Offset(int descriptor, INTERNAL_ERR_NUMBERS& error, const std::string& path,
                                                  long long offset, taskInfo& record, bool quiet) {
    char buf[recordLength];
    std::size_t got = 0;
    if (!readWhole(descriptor, buf, sizeof buf, static_cast<off_t>(offset), got)) {
        if (!quiet) {
            ShowError(ERR_READING_FILE_QUIET, kJob, kLineRead, kSourceUnit, systemErrorText(errno).c_str(),
                      path.c_str());
            error = INTERNAL_ERR_READ_FILE;
        }
        return false;
    }
    fromText(buf, record);
    return true;
}

bool qv_uniqueTaskID::writeTaskInfoToFile_Offset(int descriptor, INTERNAL_ERR_NUMBERS& error, const std::string& path,
                                                 long long offset, const taskInfo& record) {
    const std::string text = toText(record, error);
    const long long sizeBefore = sizeOf(descriptor);
    if (writeWhole(descriptor, text.data(), text.size(), static_cast<off_t>(offset))) return true;
    ShowError(ERR_WRITING_FILE_QUIET, kJob, kLineWriteRecord, kSourceUnit, std::strerror(errno), path.c_str());
    error = INTERNAL_ERR_WRITE_FILE;
    // The caller holds the file's lock: no other process has appended since
    // the size was taken.
    if (!cutBackTo(descriptor, sizeBefore))
        ShowError(ERR_WRITING_FILE_QUIET, kJob, kLineWriteRecord, kSourceUnit, std::strerror(errno), path.c_str());
    return false;
}

long long qv_uniqueTaskID::getNumTasksFile(int descriptor) {
    const long long size = sizeOf(descriptor);
    return size < 0 ? -1 : offsetToRecordPosition(size);
}

bool qv_uniqueTaskID::appendTaskInfoToFile(int descriptor, INTERNAL_ERR_NUMBERS& error, const std::string& path,
                                           const taskInfo& record, long long& offset) {
    // A file whose size cannot be told gets no record: one written at a
    // guessed place could land on another task's.
    const long long size = sizeOf(descriptor);
    if (size < 0) {
        ShowError(ERR_WRITING_FILE_QUIET, kJob, kLineWriteRecord, kSourceUnit, std::strerror(errno), path.c_str());
        error = INTERNAL_ERR_WRITE_FILE;
        return false;
    }
    const long long count = std::max(0LL, offsetToRecordPosition(size));
    const long long at = recordPositionToOffset(count);
    if (!writeTaskInfoToFile_Offset(descriptor, error, path, at, record)) return false;
    offset = at;
    return true;
}

bool qv_uniqueTaskID::scanRecords(int descriptor, INTERNAL_ERR_NUMBERS& error, const std::string& path,
                                  unsigned long long taskID, long long& position,
                                  std::vector<unsigned long long>* idsFrom, unsigned long long floor) {
    position = -1;
    const long long count = getNumTasksFile(descriptor);
    if (count <= 0) return true;
    std::vector<char> buf(static_cast<std::size_t>(std::min(count, kScanChunkRecords)) * recordLength);
    for (long long p = 0; p < count;) {
        const long long n = std::min(count - p, kScanChunkRecords);
        const std::size_t bytes = static_cast<std::size_t>(n) * recordLength;
        std::size_t got = 0;
        const bool whole = readWhole(descriptor, buf.data(), bytes, static_cast<off_t>(recordPositionToOffset(p)), got);
        const int readErrno = errno;
        const long long records = static_cast<long long>(got / recordLength);
        for (long long i = 0; i < records; ++i) {
            const unsigned long long id = taskIDFromField(buf.data() + i * recordLength);
            if (id == taskID && position < 0) {
                position = p + i;
                if (!idsFrom) return true;
            }
            if (idsFrom && id >= floor) idsFrom->push_back(id);
        }
        if (!whole) {
            ShowError(ERR_READING_FILE_QUIET, kJob, kLineRead, kSourceUnit, systemErrorText(readErrno).c_str(),
                      path.c_str());
            error = INTERNAL_ERR_READ_FILE;
            return false;
        }
        p += n;
    }
    return true;
}

// ---------------------------------------------------------------------------
// File level: each opens, locks, works, unlocks and closes.

bool qv_uniqueTaskID::findTaskInFile(const std::string& path, INTERNAL_ERR_NUMBERS& error, unsigned long long taskID,
                                     long long& offset) {
    offset = -1;
    int fd = -1;
    if (!openTaskIDFile(fd, error, path, false)) return false;
    long long position = -1;
    {
        _fileLocker lock(fd);
        scanRecords(fd, error, path, taskID, position, nullptr, 0);
    }
    closeTaskIDFile(fd, error, path);
    if (position >= 0) offset = recordPositionToOffset(position);
    return offset != -1;
}

void qv_uniqueTaskID::collectTaskIDs(const std::string& path, unsigned long long floor,
                                     std::vector<unsigned long long>& ids) {
    INTERNAL_ERR_NUMBERS ignored = INTERNAL_ERR_NONE;
    int fd = -1;
    if (!openTaskIDFile(fd, ignored, path, false)) return;
    long long position = -1;
    {
        _fileLocker lock(fd);
        scanRecords(fd, ignored, path, 0, position, &ids, floor);
    }
    closeTaskIDFile(fd, ignored, path);
    std::sort(ids.begin(), ids.end());
}

bool qv_uniqueTaskID::loadTaskFromFile(INTERNAL_ERR_NUMBERS& error, const std::string& path, taskInfo& record,
                                       long long offset) {
    int fd = -1;
    if (!openTaskIDFile(fd, error, path, false)) return false;
    bool ok;
    {
        _fileLocker lock(fd);
        ok = readTaskInfoFromFile_Offset(fd, error, path, offset, record);
    }
    if (!closeTaskIDFile(fd, error, path)) ok = false;
    return ok;
}

bool qv_uniqueTaskID::updateTaskInFile(INTERNAL_ERR_NUMBERS& error, const std::string& path, taskInfo& record,
                                       long long& offset, bool withHeader, const recordChange& change) {
    const bool existed = doesFileExist(path.c_str());
    int fd = -1;
    if (!openTaskIDFile(fd, error, path, !existed)) return false;
    bool ok = true;
    {
        _fileLocker lock(fd);
        if (withHeader) ok = ensureHeaderLine(fd, error, path);
        taskInfo stored;
        bool haveStored = false;
        long long at = offset;
        if (ok && at >= 0) {
            if (readTaskInfoFromFile_Offset(fd, error, path, at, stored, true)) {
                haveStored = stored.taskID == record.taskID;
                // Another task's record is there now: never write over it.
                if (!haveStored && withHeader) at = -1;
            }
            // Nothing whole at the offset: the file was cut or made anew, and
            // the record goes back to its place.
        }
        if (ok && at < 0 && withHeader) {
            long long position = -1;
            ok = scanRecords(fd, error, path, record.taskID, position, nullptr, 0);
            if (ok && position >= 0) {
                at = recordPositionToOffset(position);
                haveStored =
                    readTaskInfoFromFile_Offset(fd, error, path, at, stored, true) && stored.taskID == record.taskID;
            }
        }
        if (ok && change.fromControlFile && haveStored && stored.state == change.state) {
            record = stored;  // already written by another process: nothing to do
            offset = at;
        } else if (ok) {
            taskInfo next = haveStored ? stored : record;
            next.taskID = record.taskID;
            next.state = change.state;
            next.taskErrorCode = change.code;
            next.resultsFile = change.resultsFile;
            next.lastChange = change.when;
            if (!change.fromControlFile) {
                next.vornixJobNumber = change.jobNumber;
                next.userID = change.userID;
            }
            if (at >= 0) {
                ok = writeTaskInfoToFile_Offset(fd, error, path, at, next);
            } else {
                ok = appendTaskInfoToFile(fd, error, path, next, at);
            }
            record = next;
            if (ok) offset = at;
        }
    }
    if (!existed) shareCreatedTaskFile(fd, path);
    if (!closeTaskIDFile(fd, error, path)) ok = false;
    return ok;
}

// ---------------------------------------------------------------------------
// Task level

bool qv_uniqueTaskID::createNewTask(qv_datfile& configuration, INTERNAL_ERR_NUMBERS& error, taskInfo& record,
                                    long long& offset, TASK_LOCATION& location) {
    offset = -1;
    unsigned long long candidate = static_cast<unsigned long long>(record.created) * 100ULL + 1;

    // The old file only ever loses nothing and gains nothing from this
    // program: one pass collects the IDs that could collide.
    std::vector<unsigned long long> oldIds;
    const std::string oldPath = getPathToOldTaskIDFile();
    if (doesFileExist(oldPath.c_str())) collectTaskIDs(oldPath, candidate, oldIds);

    for (;;) {
        checkDateDirectory(configuration, candidate);
        const std::string dateFolder = getDateFolderFromTaskID(candidate);
        const std::string dayPath = getPathToTaskIDFile(configuration, candidate);
        const bool existed = doesFileExist(dayPath.c_str());
        int fd = -1;
        if (!openTaskIDFile(fd, error, dayPath, !existed)) return false;
        bool ok = true;
        bool allocated = false;
        {
            // One locked descriptor from the search to the end of the append.
            _fileLocker lock(fd);
            std::vector<unsigned long long> dayIds;
            long long unused = -1;
            ok = ensureHeaderLine(fd, error, dayPath) && scanRecords(fd, error, dayPath, 0, unused, &dayIds, candidate);
            if (ok) {
                std::sort(dayIds.begin(), dayIds.end());
                bool sameDay = true;
                while (isTaken(oldIds, candidate) || isTaken(dayIds, candidate) ||
                       doesFileExist(getPathToEFile(configuration, candidate).c_str())) {
                    ++candidate;
                    if (getDateFolderFromTaskID(candidate) != dateFolder) {
                        sameDay = false;
                        break;
                    }
                }
                if (sameDay) {
                    record.taskID = candidate;
                    record.state = TASK_INFO_STATE_ID_ASSIGNED;
                    location = TASK_LOCATION_DAY_FILE;
                    ok = appendTaskInfoToFile(fd, error, dayPath, record, offset);
                    allocated = true;
                }
            }
        }
        if (!existed) shareCreatedTaskFile(fd, dayPath);
        if (!closeTaskIDFile(fd, error, dayPath)) ok = false;
        if (!ok || allocated) return ok;
        // The candidates ran into the next day: search that day's file.
    }
}

bool qv_uniqueTaskID::loadOldTask(qv_datfile& configuration, INTERNAL_ERR_NUMBERS& error, taskInfo& record,
                                  long long& offset, TASK_LOCATION& location) {
    location = TASK_LOCATION_OLD_FILE;
    offset = -1;
    const unsigned long long id = record.taskID;

    // A record is taken only when it holds the task asked for: an E-file or
    // a rewritten file may hold another task's record at that place. A read
    // that fails is a failure; a record of another task is passed over.
    bool readFailed = false;
    auto loadIfOurs = [&](const std::string& path, long long at) {
        taskInfo found = record;
        if (!loadTaskFromFile(error, path, found, at)) {
            readFailed = true;
            return false;
        }
        if (found.taskID != id) return false;
        record = found;
        return true;
    };

    const std::string oldPath = getPathToOldTaskIDFile();
    if (doesFileExist(oldPath.c_str())) {
        INTERNAL_ERR_NUMBERS ignored = INTERNAL_ERR_NONE;
        long long at = -1;
        if (findTaskInFile(oldPath, ignored, id, at)) {
            if (loadIfOurs(oldPath, at)) {
                offset = at;
                return true;
            }
            if (readFailed) return false;
        }
    }
    const std::string ePath = getPathToEFile(configuration, id);
    if (doesFileExist(ePath.c_str())) {
        if (loadIfOurs(ePath, 0)) {
            location = TASK_LOCATION_E_FILE;
            offset = 0;
            return true;
        }
        if (readFailed) {
            location = TASK_LOCATION_E_FILE;
            offset = 0;
            return false;
        }
    }
    const std::string dayPath = getPathToTaskIDFile(configuration, id);
    if (doesFileExist(dayPath.c_str())) {
        long long at = -1;
        if (findTaskInFile(dayPath, error, id, at)) {
            location = TASK_LOCATION_DAY_FILE;
            offset = at;
            if (loadIfOurs(dayPath, at)) return true;
            if (readFailed) return false;
        }
    }
    location = TASK_LOCATION_DAY_FILE;
    offset = -1;
    record.state = TASK_INFO_STATE_UNKNOWN_ID;
    return false;
}

bool qv_uniqueTaskID::saveOldTask(qv_datfile& configuration, INTERNAL_ERR_NUMBERS& error, taskInfo& record,
                                  long long& offset, TASK_LOCATION& location, const recordChange& change) {
    if (offset < 0) {
        // Position unknown: appended to the day file, never over the header.
        location = TASK_LOCATION_DAY_FILE;
        checkDateDirectory(configuration, record.taskID);
        return updateTaskInFile(error, getPathToTaskIDFile(configuration, record.taskID), record, offset, true, change);
    }
    switch (location) {
    case TASK_LOCATION_OLD_FILE: return updateTaskInFile(error, getPathToOldTaskIDFile(), record, offset, true, change);
    case TASK_LOCATION_E_FILE:
        return updateTaskInFile(error, getPathToEFile(configuration, record.taskID), record, offset, false, change);
    default:
        return updateTaskInFile(error, getPathToTaskIDFile(configuration, record.taskID), record, offset, true, change);
    }
}

bool qv_uniqueTaskID::updateTaskIDFile(TASK_INFO_STATE state, TASK_ERROR_CODE code, const std::string& resultsFile,
                                       int jobNumber, int userID) {
    const recordChange change{state, code, resultsFile, jobNumber, userID, std::time(nullptr), false};
    taskInfo_.state = state;
    taskInfo_.taskErrorCode = code;
    taskInfo_.resultsFile = resultsFile;
    taskInfo_.vornixJobNumber = jobNumber;
    taskInfo_.userID = userID;
    taskInfo_.lastChange = change.when;
    return saveOldTask(configuration_, lastError_, taskInfo_, offset_, location_, change);
}

}  // namespace quelto_varnhal
