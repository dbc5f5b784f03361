// One search task: its record in the task-ID files, its state, and its job's
// entry in the shared control file.
//
// Records are fixed-width text lines of 326 bytes, kept in three kinds of
// file: the file of the day (<InterFileBasePath>/<yyyymmdd>/task_id, a 75-byte
// header line followed by records), a file of its own for one task
// (<InterFileBasePath>/<yyyymmdd>/E<id>.task, one record, no header), and the
// single file of older installations ("../data/task_id", laid out like a day
// file). Every file operation opens, locks bytes 0 to 3, works, unlocks and
// closes; nothing stays open between calls.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "posix_io.h"
#include "qv_datfile.h"
#include "vornix_control_layout.h"

namespace quelto_varnhal {

class qv_uniqueTaskID {
public:
    // The state and error code are read from files that other programs
    // write: they may hold any int, so both enums have a fixed underlying
    // type and every reader has an answer for values not listed here.
    enum TASK_INFO_STATE : int {
        TASK_INFO_STATE_UNKNOWN_ID = 0,
        TASK_INFO_STATE_ID_ASSIGNED = 1,
        TASK_INFO_STATE_QUEUED = 2,
        TASK_INFO_STATE_RUNNING = 3,
        TASK_INFO_STATE_COMPLETE = 4,
        TASK_INFO_STATE_ERROR = 5
    };

    enum TASK_ERROR_CODE : int {
        TASK_ERROR_NONE = 0,
        TASK_ERROR_CONTROL_STATUS_8 = -1,
        TASK_ERROR_CONTROL_STATUS_9 = -2
    };

    enum TASK_LOCATION { TASK_LOCATION_OLD_FILE = 0, TASK_LOCATION_E_FILE = 1, TASK_LOCATION_DAY_FILE = 2 };

    // Also the exit statuses of the front end.
    enum INTERNAL_ERR_NUMBERS {
        INTERNAL_ERR_NONE = 0,
        INTERNAL_ERR_OPEN_FILE = 1,
        INTERNAL_ERR_CREATE_FILE = 2,
        INTERNAL_ERR_READ_FILE = 3,
        INTERNAL_ERR_WRITE_FILE = 4,
        INTERNAL_ERR_CLOSE_FILE = 5,
        INTERNAL_ERR_CONFIG_FILE = 7,
        INTERNAL_ERR_NAME_TOO_LONG = 9
    };

    // What one text record holds.
    struct taskInfo {
        unsigned long long taskID = 0;
        int vornixJobNumber = 0;
        time_t created = 0;
        TASK_INFO_STATE state = TASK_INFO_STATE_UNKNOWN_ID;
        TASK_ERROR_CODE taskErrorCode = TASK_ERROR_NONE;
        time_t lastChange = 0;
        std::string resultsFile;
        int userID = 0;
    };

    // Fixed sizes of the task-ID files.
    static constexpr int headerLength = 75;
    static constexpr int recordLength = 326;
    static constexpr int resultsFileWidth = 245;
    static const char headerLine[];  // the 75-byte header line, line feed included

    // Allocates and records a new task ID in the file of the day.
    qv_uniqueTaskID();
    // Loads the task with this ID and merges its state from the control file.
    explicit qv_uniqueTaskID(unsigned long long taskID);
    ~qv_uniqueTaskID();

    qv_uniqueTaskID(const qv_uniqueTaskID&) = delete;
    qv_uniqueTaskID& operator=(const qv_uniqueTaskID&) = delete;

    // Reloads the record, then merges the state of the task's control-file entry.
    bool refresh();
    // Sets the five fields and the time of the last change, then saves the record.
    bool updateTaskIDFile(TASK_INFO_STATE state, TASK_ERROR_CODE code, const std::string& resultsFile, int jobNumber,
                          int userID);

    // Job commands: one field of the task's control-file entry.
    bool killVornixJob();
    bool pauseJob();
    bool resumeJob();
    bool setNiceValue(int nice);
    int getNiceValue();

    // The control file exists and its size is a whole number of blocks.
    bool checkVornixControl();
    // A copy of the task's control-file entry, and where it lies in the file.
    struct controlEntry {
        char bytes[kelvrida_internal::vornix_control_layout::entrySize];
        long long offset = -1;
    };
    // Finds the task's entry, the first in file order, in the control file
    // open on `controlFile` and copies it. The blocks are read with bounded
    // reads up to the size taken on that descriptor: a file cut or rewritten
    // meanwhile ends the search with what was read, never with a fault.
    bool findEntryInVornixControl(int controlFile, controlEntry& entry);

    INTERNAL_ERR_NUMBERS getLastError() const { return lastError_; }
    std::string getResultsFileName() const { return taskInfo_.resultsFile; }
    int getUserID() const { return taskInfo_.userID; }
    int getVornixJobNumber() const { return taskInfo_.vornixJobNumber; }
    int getPercentageComplete() const { return percentComplete_; }
    TASK_ERROR_CODE getTaskErrorCode() const { return taskInfo_.taskErrorCode; }
    TASK_INFO_STATE getState() const { return taskInfo_.state; }
    unsigned long long getTaskID() const { return taskInfo_.taskID; }

    // The record's text form and its reading; the one place the layout lives.
    // toText sets error to 9 when the name had to be cut.
    static std::string toText(const taskInfo& record, INTERNAL_ERR_NUMBERS& error);
    static void fromText(const char* text, taskInfo& record);

    // The date part of the task's folder ("yyyymmdd", empty when the date
    // cannot be formed) and the old single task file.
    static std::string getDateFolderFromTaskID(unsigned long long taskID);
    static std::string getPathToOldTaskIDFile();

    static long long recordPositionToOffset(long long position);
    static long long offsetToRecordPosition(long long offset);

private:
    class _fileLocker;

    // How a rewrite changes the stored record.
    struct recordChange {
        TASK_INFO_STATE state;
        TASK_ERROR_CODE code;
        std::string resultsFile;
        int jobNumber;
        int userID;
        time_t when;
        // A state taken from the control file: the stored job number and
        // user ID stay, and nothing is written when the stored state is
        // already this one.
        bool fromControlFile;
    };

    void loadVornixDat();
    bool createNewTask(qv_datfile& configuration, INTERNAL_ERR_NUMBERS& error, taskInfo& record, long long& offset,
                       TASK_LOCATION& location);
    bool loadOldTask(qv_datfile& configuration, INTERNAL_ERR_NUMBERS& error, taskInfo& record, long long& offset,
                     TASK_LOCATION& location);
    bool saveOldTask(qv_datfile& configuration, INTERNAL_ERR_NUMBERS& error, taskInfo& record, long long& offset,
                     TASK_LOCATION& location, const recordChange& change);

    bool findTaskInFile(const std::string& path, INTERNAL_ERR_NUMBERS& error, unsigned long long taskID,
                        long long& offset);
    bool loadTaskFromFile(INTERNAL_ERR_NUMBERS& error, const std::string& path, taskInfo& record, long long offset);
    // Rewrites the record under the file's lock: the record at the offset is
    // read again first and the change applied to what is stored there.
    bool updateTaskInFile(INTERNAL_ERR_NUMBERS& error, const std::string& path, taskInfo& record, long long& offset,
                          bool withHeader, const recordChange& change);

    // The control-file state of the task merged into the record; true when
    // the task has an entry.
    bool mergeControlEntry();
    // The control file open for the search of an entry (for writing too when
    // asked), or -1 when no entry can be found in it: no valid
    // configuration, no regular file, a size that is not a whole number of
    // blocks (message 452) or an empty file.
    int openVornixControl(bool forWriting);
    bool writeControlField(std::size_t fieldOffset, int value);

    static std::string getDateDirectory(qv_datfile& configuration, unsigned long long taskID);
    static void checkDateDirectory(qv_datfile& configuration, unsigned long long taskID);
    static std::string getPathToTaskIDFile(qv_datfile& configuration, unsigned long long taskID);
    static std::string getPathToEFile(qv_datfile& configuration, unsigned long long taskID);

    static bool openTaskIDFile(int& descriptor, INTERNAL_ERR_NUMBERS& error, const std::string& path, bool create);
    static bool closeTaskIDFile(int& descriptor, INTERNAL_ERR_NUMBERS& error, const std::string& path);
    // Writes the header line when the file holds fewer than its 75 bytes, so
    // that no record is ever written over the place of the header.
    static bool ensureHeaderLine(int descriptor, INTERNAL_ERR_NUMBERS& error, const std::string& path);
    static bool readTaskInfoFromFile_Offset(int descriptor, INTERNAL_ERR_NUMBERS& error, const std::string& path,
                                            long long offset, taskInfo& record, bool quiet = false);
    static bool writeTaskInfoToFile_Offset(int descriptor, INTERNAL_ERR_NUMBERS& error, const std::string& path,
                                           long long offset, const taskInfo& record);
    // Appends at the position after the last whole record.
    static bool appendTaskInfoToFile(int descriptor, INTERNAL_ERR_NUMBERS& error, const std::string& path,
                                     const taskInfo& record, long long& offset);
    static long long getNumTasksFile(int descriptor);
    // One sequential pass over the records of an open file: the position of
    // the first record holding the ID (-1 when none), and, when wanted, every
    // ID of the file at or above a floor. False when a record could not be
    // read whole.
    static bool scanRecords(int descriptor, INTERNAL_ERR_NUMBERS& error, const std::string& path,
                            unsigned long long taskID, long long& position, std::vector<unsigned long long>* idsFrom,
                            unsigned long long floor);
    static void collectTaskIDs(const std::string& path, unsigned long long floor, std::vector<unsigned long long>& ids);

    int percentComplete_ = 0;
    qv_datfile configuration_;
    taskInfo taskInfo_;
    long long offset_ = -1;
    TASK_LOCATION location_ = TASK_LOCATION_DAY_FILE;
    INTERNAL_ERR_NUMBERS lastError_ = INTERNAL_ERR_NONE;
};

}  // namespace quelto_varnhal
