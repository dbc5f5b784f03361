// Something other than a regular file planted where a log file should be (a
// FIFO nobody reads, a symbolic link to a file outside the server tree, a
// link to a file that does not exist yet), and the checks that the log
// writers neither hung on it nor wrote through it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "scratch_tree.h"
#include "time_limits.h"

namespace qvtest {

enum class PlantedLog { fifo, linkToOutsideFile, linkToMissingFile };

struct PlantedLogCase {
    const char* name;
    PlantedLog what;
};

inline const PlantedLogCase kPlantedLogs[] = {
    {"fifo", PlantedLog::fifo},
    {"link to an outside file", PlantedLog::linkToOutsideFile},
    {"link to a missing outside file", PlantedLog::linkToMissingFile},
};

// A log writer that blocked would be stopped by this alarm in the child that
// runs it (exit status 128 + SIGALRM); one that does not block answers well
// within kLogAnswerSeconds.
constexpr unsigned kLogAlarmSeconds = 10;
constexpr double kLogAnswerSeconds = 2.0 * kSlowdown;

// Plants one case at `at` (an absolute path) with its outside file in a
// temporary folder of its own (not a ScratchTree: that would change the
// working directory), and removes both when it goes.
class LogPlant {
public:
    LogPlant(PlantedLog what, const std::string& at) : what_(what), at_(at) {
        char folder[] = "/tmp/qvoutside.XXXXXX";
        if (mkdtemp(folder) == nullptr) {
            ADD_FAILURE() << "mkdtemp";
            return;
        }
        folder_ = folder;
        target_ = folder_ + "/victim.log";
        unlink(at_.c_str());
        switch (what_) {
        case PlantedLog::fifo: EXPECT_EQ(mkfifo(at_.c_str(), 0666), 0); break;
        case PlantedLog::linkToOutsideFile:
            writeFile(target_, kOutsideText);
            EXPECT_EQ(symlink(target_.c_str(), at_.c_str()), 0);
            break;
        case PlantedLog::linkToMissingFile: EXPECT_EQ(symlink(target_.c_str(), at_.c_str()), 0); break;
        }
    }
    ~LogPlant() {
        unlink(at_.c_str());
        unlink(target_.c_str());
        if (!folder_.empty()) rmdir(folder_.c_str());
    }
    LogPlant(const LogPlant&) = delete;
    LogPlant& operator=(const LogPlant&) = delete;

    // The planted thing is still what it was and nothing outside changed.
    ::testing::AssertionResult untouched() const {
        struct stat st;
        if (lstat(at_.c_str(), &st) != 0) return ::testing::AssertionFailure() << at_ << " is gone";
        const bool sameKind = what_ == PlantedLog::fifo ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode);
        if (!sameKind) return ::testing::AssertionFailure() << at_ << " was replaced";
        if (what_ == PlantedLog::linkToOutsideFile && readFile(target_) != kOutsideText)
            return ::testing::AssertionFailure() << "the outside file now holds: " << readFile(target_);
        if (what_ == PlantedLog::linkToMissingFile && lstat(target_.c_str(), &st) == 0)
            return ::testing::AssertionFailure() << "an outside file was created: " << readFile(target_);
        return ::testing::AssertionSuccess();
    }

private:
    static constexpr const char* kOutsideText = "outside the tree, not a log\n";
    PlantedLog what_;
    std::string at_;
    std::string folder_;
    std::string target_;
};

}  // namespace qvtest
