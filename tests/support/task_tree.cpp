// Task-record and control-file support for tests: the configuration that
// points into the scratch tree, control-file builders and the watched
// background program (see task_tree.h).
#include "task_tree.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "qv_uniqueTaskID.h"
#include "vornix_control_layout.h"

using kelvrida_internal::vornix_control_layout;
using quelto_varnhal::qv_uniqueTaskID;

namespace qvtest {

void writeTaskConfig(const ScratchTree& tree) {
    tree.write("config/vornix.dat",
               "# test server\n"
               "Options\n"
               "InterFileBasePath ../data\n"
               "VornixControlFile ../data/vornix.control\n"
               "end\n");
}

std::string taskRecordText(unsigned long long id, int state, int code, const std::string& resultsFile, int job,
                           int user) {
    qv_uniqueTaskID::taskInfo r;
    r.taskID = id;
    r.vornixJobNumber = job;
    // Both times come from the id by dropping its last two digits: id 170000000012 gives
    // 1700000000 seconds.
    r.created = r.lastChange = static_cast<time_t>(id / 100);
    r.state = static_cast<qv_uniqueTaskID::TASK_INFO_STATE>(state);
    r.taskErrorCode = static_cast<qv_uniqueTaskID::TASK_ERROR_CODE>(code);
    r.resultsFile = resultsFile;
    r.userID = user;
    qv_uniqueTaskID::INTERNAL_ERR_NUMBERS e = qv_uniqueTaskID::INTERNAL_ERR_NONE;
    return qv_uniqueTaskID::toText(r, e);
}

// Tasks whose ids give the same date folder share this one file, while the E-file has the id in
// its name.
std::string dayFileOf(unsigned long long taskID) {
    return "data/" + qv_uniqueTaskID::getDateFolderFromTaskID(taskID) + "/task_id";
}

std::string eFileOf(unsigned long long taskID) {
    return "data/" + qv_uniqueTaskID::getDateFolderFromTaskID(taskID) + "/E" + std::to_string(taskID) + ".task";
}

// Every block starts out filled with zero bytes, and the number of blocks stays fixed from here
// on.
ControlFileBuilder::ControlFileBuilder(std::size_t blocks) : bytes_(blocks * vornix_control_layout::blockSize, '\0') {}

// Nothing checks the block number, so it must be below the count given to the constructor.
ControlFileBuilder& ControlFileBuilder::useBlock(std::size_t block, bool inUse) {
    vornix_control_layout::setBlockInUse(vornix_control_layout::blockAt(&bytes_[0], block), inUse);
    return *this;
}

ControlFileBuilder& ControlFileBuilder::entry(std::size_t block, std::size_t index, uint64_t taskID, int status,
                                              int percent, const std::string& resultsFile) {
    // To get entries in a block marked unused, call useBlock(block, false) after the last entry()
    // for it.
    useBlock(block);
    char* e = vornix_control_layout::entryAt(vornix_control_layout::blockAt(&bytes_[0], block), index);
    vornix_control_layout::writeTaskID(e, taskID);
    vornix_control_layout::storeInt32(e, vornix_control_layout::statusOffset, status);
    vornix_control_layout::storeInt32(e, vornix_control_layout::percentOffset, percent);
    vornix_control_layout::writeResultsName(e, resultsFile);
    return *this;
}

void ControlFileBuilder::writeTo(const std::string& path) const { writeFile(path, bytes_); }

std::size_t ControlFileBuilder::fieldOffset(std::size_t block, std::size_t index, std::size_t field) {
    // For block 1, index 2 this skips one whole block, the part before that block's first entry,
    // and two entries.
    return block * vornix_control_layout::blockSize + vornix_control_layout::firstEntryOffset +
           index * vornix_control_layout::entrySize + field;
}

int32_t int32At(const std::string& bytes, std::size_t offset) {
    // All four bytes must lie inside the text: with 8 bytes, offset 4 is read and offset 5 throws.
    if (offset + 4 > bytes.size()) throw std::out_of_range("int32At");
    return vornix_control_layout::readInt32(bytes.data(), offset);
}

BackgroundProgram::BackgroundProgram(const std::string& program, const std::vector<std::string>& args) {
    // mkstemp writes the final name over the X's, so this must be a writable array.
    char templ[] = "/tmp/qvbg.XXXXXX";
    const int fd = ::mkstemp(templ);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    outPath_ = templ;
    std::vector<std::string> store{program};
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of store, so they are taken only once store has stopped
    // growing, and store must live until execv.
    for (auto& a : store) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The arguments are ready before the fork, so the child only has to redirect standard output
    // and start the program. It keeps the caller's working directory, standard input and standard
    // error.
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::dup2(fd, 1);
        ::execv(program.c_str(), argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied
        // from the test process, and wait() then reports 127.
        _exit(127);
    }
    ::close(fd);
}

BackgroundProgram::~BackgroundProgram() {
    // A status of 0 or more means wait() has already reaped the child. Its pid may belong to
    // another process by then, so it must not be signalled.
    if (pid_ > 0 && status_ < 0) {
        ::kill(pid_, SIGKILL);
        int st = 0;
        // A signal can interrupt waitpid, and without the retry the killed child would stay a
        // zombie.
        while (::waitpid(pid_, &st, 0) < 0 && errno == EINTR) {}
    }
    ::unlink(outPath_.c_str());
}

std::string BackgroundProgram::output() const { return readFile(outPath_); }

bool BackgroundProgram::waitForLine(const std::string& line, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        // The added newline lets the first line match too. For "ready" the search is for
        // "\nready\n", so neither "already" nor a line still lacking its newline counts. The whole
        // output is read each time, so a line printed before the call is found as well.
        const std::string out = "\n" + output();
        if (out.find("\n" + line + "\n") != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

int BackgroundProgram::wait(int timeoutMs) {
    // A child can be reaped only once, so later calls answer from the stored status.
    if (status_ >= 0) return status_;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        int st = 0;
        // With WNOHANG the call returns 0 at once while the child runs. The loop tests after
        // polling, so even a timeout of 0 polls once.
        const pid_t r = ::waitpid(pid_, &st, WNOHANG);
        if (r == pid_) {
            // Exit status 3 gives 3, and death by SIGKILL (9) gives 137. Neither form is negative,
            // which keeps -1 free for "not ended yet".
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            return status_;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < end);
    // The program keeps running after a time-out: wait() can be called again, and otherwise the
    // destructor kills it.
    return -1;
}

}  // namespace qvtest
