// Test support: a scratch server tree in a temporary folder, with the working
// directory in its bin/ folder so that every fixed "../" path of the server
// works, and a runner for programs started as subprocesses.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace qvtest {

// Creates <tmp>/qvtree.XXXXXX/{bin,config,data,logs,sessions,cgi}, changes
// into bin/ and removes everything again when destroyed.
class ScratchTree {
public:
    ScratchTree();
    ~ScratchTree();
    ScratchTree(const ScratchTree&) = delete;
    ScratchTree& operator=(const ScratchTree&) = delete;

    const std::string& root() const { return root_; }
    // Absolute path of a path relative to the tree's root ("config/vornix.dat").
    std::string path(const std::string& rel) const;
    // Writes a file (relative to the root), creating nothing but the file.
    void write(const std::string& rel, const std::string& content) const;
    // Reads a whole file (relative to the root); empty when it is missing.
    std::string read(const std::string& rel) const;
    bool exists(const std::string& rel) const;

private:
    std::string root_;
    std::string oldCwd_;
};

// A gtest fixture that gives every test its own scratch tree.
class ScratchTreeTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    ScratchTree& tree() { return *tree_; }

private:
    ScratchTree* tree_ = nullptr;
};

struct RunResult {
    int status = -1;  // exit status, or 128 + signal number
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs a program with the given arguments (argv[0] is added), in the current
// working directory, optionally with extra environment entries and a text on
// its standard input. Waits at most timeoutSeconds.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env = {}, const std::string& input = std::string(),
                     int timeoutSeconds = 60);

// Full path of a program built by this project (qv-falnoquist, qv-lockmem or a
// test program).
std::string builtProgram(const std::string& name);

// Whole file helpers for absolute or relative paths.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);
// The names in a folder other than "." and "..", sorted; empty when the
// folder cannot be listed.
std::vector<std::string> namesIn(const std::string& folder);

}  // namespace qvtest
