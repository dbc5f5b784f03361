// qv-falnoquist: the job-control program of the search server. One run
// performs one command on one search task and answers on standard output,
// one status word or name=value line per line; the exit status carries the
// command's error number. Usage errors go to the error stream with status 1.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#if defined(__GLIBC__) && defined(__linux__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#define QV_HEAP_TUNING 1
#endif

#include "falnoquist_access.h"
#include "falnoquist_answer.h"
#include "falnoquist_reports.h"
#include "heap_growth.h"
#include "lib_startup.h"
#include "numbers.h"
#include "posix_io.h"
#include "qv_fileutil.h"
#include "qv_uniqueTaskID.h"

using quelto_varnhal::qv_uniqueTaskID;
using Task = qv_uniqueTaskID;

namespace {

// The version comes from the build (the project version).
const char* const kVersion = QV_VERSION_TEXT;
const int kJob = -21;
const int kStatusNoResultsFile = 8;
// The record's task-ID field holds 14 digits.
const double kTaskIDLimit = 1e14;

enum Command {
    CMD_NONE = 0,
    CMD_STATUS,
    CMD_RESULT_FILE_NAME,
    CMD_RESULT_FILE_MIME,
    CMD_RESULT_FILE_INI,
    CMD_RESULTS,
    CMD_XMLRESULTS,
    CMD_CREATE_TASK_ID,
    CMD_VORNIX_JOB_NUMBER,
    CMD_KILL_JOB,
    CMD_PAUSE_JOB,
    CMD_RESUME_JOB,
    CMD_NICE_JOB,
    CMD_SET_TO_QUEUED,
    CMD_VERSION,
    CMD_SELF_TEST
};

struct commandOption {
    const char* option;
    Command command;
    bool needsTaskID;
};

const commandOption kCommandOptions[] = {
    {"--status", CMD_STATUS, true},
    {"--result_file_name", CMD_RESULT_FILE_NAME, true},
    {"--result_file_mime", CMD_RESULT_FILE_MIME, true},
    {"--result_file_ini", CMD_RESULT_FILE_INI, true},
    {"--results", CMD_RESULTS, true},
    {"--xmlresults", CMD_XMLRESULTS, true},
    {"--create_task_id", CMD_CREATE_TASK_ID, false},
    {"--vornix_job_number", CMD_VORNIX_JOB_NUMBER, true},
    {"--kill_job", CMD_KILL_JOB, true},
    {"--pause_job", CMD_PAUSE_JOB, true},
    {"--resume_job", CMD_RESUME_JOB, true},
    {"--nice_job", CMD_NICE_JOB, true},
    {"--set_to_queued", CMD_SET_TO_QUEUED, true},
    {"--version", CMD_VERSION, false},
    {"--secret_test_harness", CMD_SELF_TEST, false},
};

// The parsed command line.
struct commandLine {
    Command command = CMD_NONE;
    bool needsTaskID = true;
    unsigned long long taskID = 0;
    bool xmlExport = false;
    std::string sessionID;
    std::string reportTop;
    int nice = 0;
    bool niceGiven = false;
    int selfTestJob = 1234;
    const char* programName = "";
};

// ---------------------------------------------------------------------------
// Argument scan

// A decimal number plus 0.1, truncated. Anything that is not a decimal
// number, a negative value, or a value too large for the record's field
// counts as 0.
unsigned long long toTaskID(const char* text) {
    double d = 0.0;
    if (!kelvrida_internal::readNumber(text, d)) return 0;
    d += 0.1;
    if (d < 0.0 || d >= kTaskIDLimit) return 0;
    return static_cast<unsigned long long>(d);
}

const commandOption* findCommandOption(const char* arg) {
    for (const commandOption& c : kCommandOptions) {
        if (std::strcmp(c.option, arg) == 0) return &c;
    }
    return nullptr;
}

enum valueOption { VALUE_TASK_ID, VALUE_NICE, VALUE_SESSION_ID, VALUE_REPORT_TOP };

struct valueOptionName {
    const char* option;
    valueOption which;
};

const valueOptionName kValueOptions[] = {
    {"--taskID", VALUE_TASK_ID},
    {"--nice", VALUE_NICE},
    {"--sessionID", VALUE_SESSION_ID},
    {"--reporttop", VALUE_REPORT_TOP},
};

void takeValue(valueOption which, const char* value, commandLine& cl) {
    switch (which) {
    case VALUE_TASK_ID: cl.taskID = toTaskID(value); break;
    case VALUE_NICE: {
        const int n = kelvrida_internal::leadingInt(value);
        if (n >= -20 && n <= 20) {
            cl.nice = n;
            cl.niceGiven = true;
        } else {
            printUsage();  // not taken; the scan goes on
        }
        break;
    }
    case VALUE_SESSION_ID: cl.sessionID = value; break;
    case VALUE_REPORT_TOP: cl.reportTop = value; break;
    }
}

// False for a usage error.
bool scanArguments(int argc, char** argv, commandLine& cl) {
    if (argc < 2) return false;
    cl.programName = argv[0];
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (const commandOption* c = findCommandOption(arg)) {
            cl.command = c->command;
            cl.needsTaskID = c->needsTaskID;
            if (c->command == CMD_XMLRESULTS) cl.xmlExport = true;
            if (c->command == CMD_SELF_TEST && i + 1 < argc) cl.selfTestJob = kelvrida_internal::leadingInt(argv[++i]);
            continue;
        }
        bool known = false;
        for (const valueOptionName& v : kValueOptions) {
            if (std::strcmp(v.option, arg) != 0) continue;
            if (i + 1 >= argc) return false;
            takeValue(v.which, argv[++i], cl);
            known = true;
            break;
        }
        if (!known) return false;
    }
    if (cl.command == CMD_NONE) return false;
    if (cl.needsTaskID && cl.taskID == 0) return false;
    if (cl.xmlExport && cl.reportTop.empty()) return false;
    return true;
}

// ---------------------------------------------------------------------------
// Answers

std::string errorLine(int number) { return "falnoquist-error=" + std::to_string(number); }

// Prints the error line of an access refusal (10: the session timed out,
// 11: no valid session or no right to the task); answers the refusal.
int refuse(int refusal) {
    answer(errorLine(refusal));
    return refusal;
}

int reportTaskError(const Task& task) {
    answer(errorLine(task.getLastError()));
    return task.getLastError();
}

// ---------------------------------------------------------------------------
// Commands; each returns the exit status.

int commandStatus(const commandLine& cl) {
    Task task(cl.taskID);
    if (task.getLastError() != Task::INTERNAL_ERR_NONE) return reportTaskError(task);
    switch (task.getState()) {
    case Task::TASK_INFO_STATE_UNKNOWN_ID: answer("unknown_id"); break;
    case Task::TASK_INFO_STATE_ID_ASSIGNED: answer("id_assigned"); break;
    case Task::TASK_INFO_STATE_QUEUED: answer("queued"); break;
    case Task::TASK_INFO_STATE_RUNNING: answer("running=" + std::to_string(task.getPercentageComplete()) + "%"); break;
    case Task::TASK_INFO_STATE_COMPLETE: answer("complete"); break;
    case Task::TASK_INFO_STATE_ERROR:
        answer("error=" + std::to_string(static_cast<int>(task.getTaskErrorCode())));
        break;
    default: break;  // a state this program does not know: nothing to say
    }
    return 0;
}

int commandResultFileName(const commandLine& cl) {
    Task task(cl.taskID);
    if (task.getLastError() != Task::INTERNAL_ERR_NONE) return reportTaskError(task);
    answer("filename=" + task.getResultsFileName());
    return 0;
}

int commandVornixJobNumber(const commandLine& cl) {
    Task task(cl.taskID);
    if (task.getLastError() != Task::INTERNAL_ERR_NONE) return reportTaskError(task);
    answer("vornixjobnumber=" + std::to_string(task.getVornixJobNumber()));
    return 0;
}

int commandCreateTaskID(const commandLine&) {
    Task task;
    if (task.getLastError() != Task::INTERNAL_ERR_NONE) return reportTaskError(task);
    answer("taskID=" + std::to_string(task.getTaskID()));
    return 0;
}

// The job commands, and --nice_job without a value, which only reads.
struct jobCommand {
    Command command;
    bool (*write)(Task&, const commandLine&);
    const char* done;
};

const jobCommand kJobCommands[] = {
    {CMD_KILL_JOB, [](Task& t, const commandLine&) { return t.killVornixJob(); }, "job_killed"},
    {CMD_PAUSE_JOB, [](Task& t, const commandLine&) { return t.pauseJob(); }, "job_paused"},
    {CMD_RESUME_JOB, [](Task& t, const commandLine&) { return t.resumeJob(); }, "job_resumed"},
    {CMD_NICE_JOB, [](Task& t, const commandLine& cl) { return t.setNiceValue(cl.nice); }, "job_niced"},
};

bool changesTheJob(const commandLine& cl) {
    return cl.command == CMD_KILL_JOB || cl.command == CMD_PAUSE_JOB || cl.command == CMD_RESUME_JOB ||
           (cl.command == CMD_NICE_JOB && cl.niceGiven) || cl.command == CMD_SET_TO_QUEUED;
}

int commandJob(const commandLine& cl) {
    // Reading the priority needs no session; changing a job does.
    std::unique_ptr<accessCheck> access(changesTheJob(cl) ? new accessCheck(cl.sessionID.c_str()) : nullptr);
    if (access && access->sessionRefusal()) return refuse(access->sessionRefusal());
    Task task(cl.taskID);
    if (task.getLastError() != Task::INTERNAL_ERR_NONE) return task.getLastError();
    if (task.getState() == Task::TASK_INFO_STATE_UNKNOWN_ID) {
        answer("unknown_id");
        return 0;
    }
    if (access && access->ownerRefusal(task)) return refuse(access->ownerRefusal(task));
    if (task.getState() != Task::TASK_INFO_STATE_RUNNING) {
        answer("job_not_running");
        return 0;
    }
    if (cl.command == CMD_NICE_JOB && !cl.niceGiven) {
        answer("nice=" + std::to_string(task.getNiceValue()));
        return 0;
    }
    for (const jobCommand& j : kJobCommands) {
        if (j.command == cl.command) answer(j.write(task, cl) ? j.done : "job_not_running");
    }
    return 0;
}

int commandSetToQueued(const commandLine& cl) {
    const accessCheck access(cl.sessionID.c_str());
    if (const int refused = access.sessionRefusal()) return refuse(refused);
    Task task(cl.taskID);
    if (task.getLastError() != Task::INTERNAL_ERR_NONE) return task.getLastError();
    if (task.getState() != Task::TASK_INFO_STATE_UNKNOWN_ID) {
        if (const int refused = access.ownerRefusal(task)) return refuse(refused);
    }
    switch (task.getState()) {
    case Task::TASK_INFO_STATE_UNKNOWN_ID: answer("unknown_id"); break;
    case Task::TASK_INFO_STATE_ID_ASSIGNED:
    case Task::TASK_INFO_STATE_QUEUED:
        // "queued" only when the record was rewritten.
        if (!task.updateTaskIDFile(Task::TASK_INFO_STATE_QUEUED, Task::TASK_ERROR_NONE, "", 0, 0)) {
            return task.getLastError() != Task::INTERNAL_ERR_NONE ? task.getLastError() : Task::INTERNAL_ERR_WRITE_FILE;
        }
        answer("queued");
        break;
    case Task::TASK_INFO_STATE_RUNNING: answer("already_running"); break;
    case Task::TASK_INFO_STATE_COMPLETE: answer("already_complete"); break;
    default: break;
    }
    return 0;
}

int commandVersion(const commandLine& cl) {
    answer(std::string(cl.programName) + " - Version " + kVersion);
    return 0;
}

int commandResults(const commandLine& cl) {
    const accessCheck access(cl.sessionID.c_str());
    if (const int refused = access.sessionRefusal()) return refuse(refused);
    Task task(cl.taskID);
    if (task.getLastError() != Task::INTERNAL_ERR_NONE) return reportTaskError(task);
    if (task.getState() == Task::TASK_INFO_STATE_UNKNOWN_ID) {
        answer("unknown_id");
        return 0;
    }
    if (const int refused = access.ownerRefusal(task)) return refuse(refused);
    const std::string name = task.getResultsFileName();
    if (name.empty()) {
        answer(errorLine(kStatusNoResultsFile));
        return kStatusNoResultsFile;
    }
    switch (cl.command) {
    case CMD_RESULT_FILE_MIME: outputMimeFile(name.c_str()); break;
    case CMD_RESULT_FILE_INI: outputIniFile(name.c_str()); break;
    case CMD_RESULTS: outputSkelvaGetInfo(name.c_str()); break;
    default: outputXmlResults(name.c_str(), cl.reportTop); break;
    }
    return 0;
}

// The exit status of a self-test that printed a failure: never 0.
int selfTestFailure(const Task& task) {
    return task.getLastError() != Task::INTERNAL_ERR_NONE ? task.getLastError() : 1;
}

// Creates a task and moves it through running and complete, printing only
// what fails; the exit status is non-zero whenever a failure was printed.
int commandSelfTest(const commandLine& cl) {
    Task task;
    if (task.getLastError() != Task::INTERNAL_ERR_NONE) {
        answer("Error creating task: " + std::to_string(task.getLastError()));
        return selfTestFailure(task);
    }
    const std::string id = std::to_string(task.getTaskID());
    auto fail = [&](const std::string& what) {
        answer(what + id + ". Error: " + std::to_string(task.getTaskErrorCode()));
    };
    bool failed = false;
    if (!task.updateTaskIDFile(Task::TASK_INFO_STATE_RUNNING, Task::TASK_ERROR_NONE, "", cl.selfTestJob, 0)) {
        fail("Failed call to set TASK_INFO_STATE_RUNNING: ");
        failed = true;
    }
    if (!task.refresh()) {
        fail("Failed to refresh at line 704 for task: ");
        failed = true;
    }
    if (task.getState() != Task::TASK_INFO_STATE_RUNNING) {
        fail("Error setting state to 'running' for task: ");
        return selfTestFailure(task);
    }
    task.updateTaskIDFile(Task::TASK_INFO_STATE_COMPLETE, Task::TASK_ERROR_NONE, "/This/is/not/a/real/file",
                          cl.selfTestJob, 0);
    if (!task.refresh()) {
        fail("Failed to refresh at line 720 for task: ");
        failed = true;
    }
    if (task.getState() != Task::TASK_INFO_STATE_COMPLETE) {
        fail("Error setting state to 'complete' for task: ");
        return selfTestFailure(task);
    }
    return failed ? selfTestFailure(task) : 0;
}

struct commandHandler {
    Command command;
    int (*run)(const commandLine&);
};

const commandHandler kHandlers[] = {
    {CMD_STATUS, commandStatus},
    {CMD_RESULT_FILE_NAME, commandResultFileName},
    {CMD_RESULT_FILE_MIME, commandResults},
    {CMD_RESULT_FILE_INI, commandResults},
    {CMD_RESULTS, commandResults},
    {CMD_XMLRESULTS, commandResults},
    {CMD_CREATE_TASK_ID, commandCreateTaskID},
    {CMD_VORNIX_JOB_NUMBER, commandVornixJobNumber},
    {CMD_KILL_JOB, commandJob},
    {CMD_PAUSE_JOB, commandJob},
    {CMD_RESUME_JOB, commandJob},
    {CMD_NICE_JOB, commandJob},
    {CMD_SET_TO_QUEUED, commandSetToQueued},
    {CMD_VERSION, commandVersion},
    {CMD_SELF_TEST, commandSelfTest},
};

int runCommand(const commandLine& cl) {
    for (const commandHandler& h : kHandlers) {
        if (h.command == cl.command) return h.run(cl);
    }
    return 0;
}

}  // namespace

namespace {

// Heap tuning of this program. The summary of a large results file fills
// hundreds of MB of fresh heap: while such a load runs, the heap grows in
// steps of about what the load expects to need (at most 64 MiB), and each new
// stretch is advised for transparent huge pages before it is first touched,
// so that its first touch costs one fault per 2 MiB instead of one per 4 KiB.
// Measured on one machine: without it --results took about 1.3x as long on a
// 100,000-query file and about 1.6x on a 25,000-query file with short peak
// lists. It changes nothing but the speed, and nothing at all where the
// kernel never offers huge pages.
namespace heap_tuning {

#ifdef QV_HEAP_TUNING
const std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
const std::size_t kMaxStep = std::size_t(64) << 20;
// glibc's own top pad, the program's setting outside large loads.
const int kDefaultTopPad = 128 * 1024;
int loads = 0;
std::uintptr_t advisedEnd = 0;

std::uintptr_t programBreak() {
    void* end = sbrk(0);
    return end == reinterpret_cast<void*>(-1) ? 0 : reinterpret_cast<std::uintptr_t>(end);
}

// What lies below the break when a load begins is in use already; only
// later growth is advised, from the first whole huge page on. A load inside
// another (the parent search of an error-tolerant one) shares its setting.
void loadBegins(std::size_t expectedBytes) {
    if (loads++ > 0) return;
    (void)mallopt(M_TOP_PAD, static_cast<int>(std::min(expectedBytes, kMaxStep)));
    advisedEnd = (programBreak() + kHugePage - 1) & ~(kHugePage - 1);
}

void loadGrew() {
    const std::uintptr_t end = programBreak() & ~(kHugePage - 1);
    if (advisedEnd == 0 || end <= advisedEnd) return;
    // Advice is only a hint: a range the kernel refuses keeps small pages.
    (void)madvise(reinterpret_cast<void*>(advisedEnd), end - advisedEnd, MADV_HUGEPAGE);
    advisedEnd = end;
}

void loadEnds() {
    if (loads > 0 && --loads == 0) {
        (void)mallopt(M_TOP_PAD, kDefaultTopPad);
        advisedEnd = 0;
    }
}
#endif

void setUp() {
#ifdef QV_HEAP_TUNING
    kelvrida_internal::heapGrowthHooks hooks;
    hooks.loadBegins = loadBegins;
    hooks.loadGrew = loadGrew;
    hooks.loadEnds = loadEnds;
    kelvrida_internal::setHeapGrowthHooks(hooks);
#endif
}

}  // namespace heap_tuning
}  // namespace

int main(int argc, char** argv) {
    // A file-size limit makes a write fail and be reported, never ends the
    // program half-way through a save. A process that cannot ignore it still
    // has every save of the library fail with a reported error.
    (void)kelvrida_internal::ignoreFileSizeSignal();
    heap_tuning::setUp();
    prepareAnswers();
    commandLine cl;
    if (!scanArguments(argc, argv, cl)) {
        printUsage();
        return 1;
    }
    initQueltoLib();
    const int status = runCommand(cl);
    flushAnswers();
    closeQueltoLib(kJob);
    return status;
}
