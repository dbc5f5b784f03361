// Fuzz target: the task-ID files and the control file. The input holds up
// to four files separated by a line "@@@@": a day file (also used as the
// file of today, where new IDs are allocated), the E-file of the first task,
// the old single task file and the control file (padded with zeros to whole
// blocks when its first byte is even). Tasks of the day file, of the E-file
// and of fixed IDs are then looked up, refreshed and given job commands, and
// a new task is allocated.
#include <climits>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "fuzz_tree.h"
#include "qv_uniqueTaskID.h"
#include "vornix_control_layout.h"

using Task = quelto_varnhal::qv_uniqueTaskID;
using kelvrida_internal::vornix_control_layout;
using qvfuzz::kConfig;
using qvfuzz::kFirstTask;

namespace {

unsigned long long idOfRecordAt(const std::string& file, size_t offset) {
    if (file.size() < offset + Task::recordLength) return 0;
    Task::taskInfo record;
    Task::fromText(file.c_str() + offset, record);
    return record.taskID;
}

// Every reader's answer for the state, as the front end gives it.
int answerFor(const Task& task) {
    switch (task.getState()) {
    case Task::TASK_INFO_STATE_UNKNOWN_ID: return 0;
    case Task::TASK_INFO_STATE_ID_ASSIGNED:
    case Task::TASK_INFO_STATE_QUEUED: return 1;
    case Task::TASK_INFO_STATE_RUNNING: return 2;
    case Task::TASK_INFO_STATE_COMPLETE: return 3;
    case Task::TASK_INFO_STATE_ERROR: return static_cast<int>(task.getTaskErrorCode()) == INT_MIN ? 4 : 5;
    default: return 6;
    }
}

void exercise(unsigned long long id) {
    if (id == 0) return;
    Task task(id);
    if (task.getTaskID() != id && task.getState() != Task::TASK_INFO_STATE_UNKNOWN_ID) abort();
    const std::string name = task.getResultsFileName();
    switch (answerFor(task)) {
    case 1: task.updateTaskIDFile(Task::TASK_INFO_STATE_QUEUED, Task::TASK_ERROR_NONE, "", 0, 0); break;
    case 2:
        task.getNiceValue();
        task.pauseJob();
        task.setNiceValue(5);
        task.resumeJob();
        task.killVornixJob();
        break;
    default: break;
    }
    task.refresh();
    answerFor(task);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const qvfuzz::FuzzTree& tree = qvfuzz::FuzzTree::get();
    const std::vector<std::string> files = qvfuzz::splitInput(data, size, "\n@@@@\n", 4);
    const std::string dayFolder = "data/" + Task::getDateFolderFromTaskID(kFirstTask);
    const std::string today =
        "data/" + Task::getDateFolderFromTaskID(static_cast<unsigned long long>(time(nullptr)) * 100);
    tree.write("config/vornix.dat", kConfig);
    tree.write("logs/errorlog.txt", "");
    tree.mkdirs(dayFolder);
    tree.mkdirs(today);

    const std::string empty;
    const std::string& day = files[0];
    const std::string& eFile = files.size() > 1 ? files[1] : empty;
    const std::string& oldFile = files.size() > 2 ? files[2] : empty;
    std::string control = files.size() > 3 ? files[3] : empty;
    if (!control.empty() && (static_cast<unsigned char>(control[0]) % 2) == 0) {
        const size_t blocks =
            (control.size() + vornix_control_layout::blockSize - 1) / vornix_control_layout::blockSize;
        control.resize(blocks * vornix_control_layout::blockSize, '\0');
    }
    tree.write(dayFolder + "/task_id", day);
    tree.write(today + "/task_id", day);
    const std::string eName = dayFolder + "/E" + std::to_string(kFirstTask) + ".task";
    if (files.size() > 1)
        tree.write(eName, eFile);
    else
        tree.remove(eName);
    if (files.size() > 2)
        tree.write("data/task_id", oldFile);
    else
        tree.remove("data/task_id");
    if (files.size() > 3)
        tree.write("data/vornix.control", control);
    else
        tree.remove("data/vornix.control");

    qvfuzz::QuietStdout quiet;
    exercise(kFirstTask);
    exercise(kFirstTask + 1);
    exercise(idOfRecordAt(day, Task::headerLength));
    exercise(idOfRecordAt(day, Task::headerLength + Task::recordLength));
    exercise(idOfRecordAt(eFile, 0));
    exercise(idOfRecordAt(oldFile, Task::headerLength));
    Task created;
    answerFor(created);
    return 0;
}
