// Test support for the task records and the control file: a configuration
// that puts the task files and the control file into the scratch tree's
// data/ folder, a builder of control files, and a program running in the
// background whose output can be watched line by line.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scratch_tree.h"

namespace qvtest {

// Writes config/vornix.dat with an Options section that names
// InterFileBasePath ../data and VornixControlFile ../data/vornix.control.
void writeTaskConfig(const ScratchTree& tree);

// A record of the task files for task `id`, made and last changed at id / 100
// seconds, with the given state, error code, results file, job and user.
std::string taskRecordText(unsigned long long id, int state, int code, const std::string& resultsFile, int job,
                           int user);

// The path of a task's day file and E-file, relative to the tree's root.
std::string dayFileOf(unsigned long long taskID);
std::string eFileOf(unsigned long long taskID);

// The bytes of a control file, built in memory.
class ControlFileBuilder {
public:
    explicit ControlFileBuilder(std::size_t blocks);
    ControlFileBuilder& useBlock(std::size_t block, bool inUse = true);
    // Fills an entry (and marks its block in use).
    ControlFileBuilder& entry(std::size_t block, std::size_t index, uint64_t taskID, int status, int percent = 0,
                              const std::string& resultsFile = std::string());
    std::string& bytes() { return bytes_; }
    void writeTo(const std::string& path) const;

    // Offset of an entry's field in the file.
    static std::size_t fieldOffset(std::size_t block, std::size_t index, std::size_t field);

private:
    std::string bytes_;
};

// A 32-bit little-endian integer read from a file's bytes.
int32_t int32At(const std::string& bytes, std::size_t offset);

// A program started in the background with its standard output in a file.
class BackgroundProgram {
public:
    BackgroundProgram(const std::string& program, const std::vector<std::string>& args);
    ~BackgroundProgram();  // kills and reaps it when it still runs
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    // Waits until the output holds this whole line.
    bool waitForLine(const std::string& line, int timeoutMs);
    std::string output() const;
    // Waits for the end; the exit status, or -1 on time-out.
    int wait(int timeoutMs);

private:
    pid_t pid_ = -1;
    std::string outPath_;
    int status_ = -1;
};

}  // namespace qvtest
