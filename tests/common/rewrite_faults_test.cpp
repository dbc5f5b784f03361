// The cluster role file and the task-ID files with a fault injected under
// the platform layer at each step of their rewrite or append: the old file
// stays whole (no temporary beside the role file, no cut record at the end of
// a task file), a failed write is reported, and interrupted calls and short
// transfers still give the exact bytes.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../core/posix_faults.h"
#include "CLUSTER_PARAMS.h"
#include "qv_uniqueTaskID.h"
#include "scratch_tree.h"
#include "task_tree.h"

using posix_faults::Call;
using posix_faults::Fault;
using posix_faults::Injected;
using posix_faults::Mode;
using quelto_varnhal::qv_uniqueTaskID;
using Task = qv_uniqueTaskID;

namespace {

using qvtest::namesIn;

// Runs the role file rewrite and the task-ID append again and again, each time with one injected
// fault or a disturbed transfer mode, and compares the files left behind with known old content.
// everyStepOf first runs the operation to list the faults to try; each round then restores the
// file, holds an Injected object in an inner block around the operation, and reads the result
// after that block ends. Role file rounds accept the whole old or the whole new text, while task
// file rounds accept the old bytes alone or followed by one full record.
class RoleFileFaultTest : public qvtest::ScratchTreeTest {};

// Keeps the name and bytes of a day file with one good record, the baseline that each round writes
// back before it allocates another task.
class TaskFileFaultTest : public qvtest::ScratchTreeTest {
protected:
    void SetUp() override {
        ScratchTreeTest::SetUp();
        qvtest::writeTaskConfig(tree());
        Task first;
        ASSERT_EQ(first.getLastError(), Task::INTERNAL_ERR_NONE);
        day_ = qvtest::dayFileOf(first.getTaskID());
        old_ = tree().read(day_);
        // Fixes the baseline as one header and one record, so any growth seen later comes from the
        // task under test.
        ASSERT_EQ(old_.size(), Task::headerLength + Task::recordLength);
    }
    // The day file as it was before each attempt; false when the day changed
    // meanwhile (the task would go to another file).
    bool sameDay(unsigned long long id) const { return qvtest::dayFileOf(id) == day_; }

    // The day file holds the old bytes, then nothing or exactly one whole
    // record of `id`.
    void expectOldRecordsAndAtMostOneWholeRecord(const std::string& after, unsigned long long id, bool appended,
                                                 const std::string& context) {
        // A fatal assertion here leaves only this helper; the calling test goes on with its next
        // round.
        ASSERT_GE(after.size(), old_.size()) << context;
        EXPECT_EQ(after.substr(0, old_.size()), old_) << context;
        if (!appended) {
            EXPECT_EQ(after.size(), old_.size()) << context;
            return;
        }
        // The length must be right before fromText reads at old_.size(), since a cut record would
        // have it parse bytes that are not there.
        ASSERT_EQ(after.size(), old_.size() + Task::recordLength) << context;
        Task::taskInfo record;
        Task::fromText(after.c_str() + old_.size(), record);
        EXPECT_EQ(record.taskID, id) << context;
        EXPECT_EQ(after.back(), '\n') << context;
    }

    std::string day_;
    std::string old_;
};

}  // namespace

TEST_F(RoleFileFaultTest, AFailureAtAnyStepLeavesTheOldRoleFileAndNoTemporary) {
    tree().write("config/iam.dat", "0");
    const std::vector<Fault> steps = posix_faults::everyStepOf([] { updateIamDotDatFile(-1); }, EIO);
    // An empty or very short list would let the loop below pass without testing anything.
    ASSERT_GT(steps.size(), 3u);
    int keptOld = 0;
    for (const Fault& fault : steps) {
        tree().write("config/iam.dat", "0");
        {
            // The fault is confined to this block, so the checks below read the tree with
            // undisturbed calls.
            const Injected injected(fault);
            updateIamDotDatFile(-1);
        }
        const std::string after = tree().read("config/iam.dat");
        // Both texts are allowed because a step that fails after the new file has taken the name
        // can no longer bring back the old one. A mixture or an empty file is not allowed.
        EXPECT_TRUE(after == "0" || after == "-1") << describe(fault) << ": " << after;
        keptOld += after == "0" ? 1 : 0;
        EXPECT_EQ(namesIn(tree().path("config")), std::vector<std::string>{"iam.dat"}) << describe(fault);
    }
    // At least one fault must really have stopped the rewrite; otherwise the faults never reached
    // it.
    EXPECT_GT(keptOld, 0);
    // These three strike before the new file takes over the name, so here only the old text will
    // do.
    for (const Fault& fault :
         {Fault{Call::write, 1, ENOSPC}, Fault{Call::fsync, 1, EIO}, Fault{Call::renameat, 1, EIO}}) {
        tree().write("config/iam.dat", "0");
        {
            const Injected injected(fault);
            updateIamDotDatFile(-1);
        }
        EXPECT_EQ(tree().read("config/iam.dat"), "0") << describe(fault);
        EXPECT_EQ(namesIn(tree().path("config")), std::vector<std::string>{"iam.dat"}) << describe(fault);
    }
}

TEST_F(RoleFileFaultTest, InterruptedCallsAndShortTransfersWriteTheRole) {
    // The new role is two bytes long, so a short write that was not continued would leave "-"
    // alone.
    for (const Mode mode : {Mode::interruptEvery, Mode::shortTransfers}) {
        tree().write("config/iam.dat", "0");
        {
            const Injected injected(mode);
            updateIamDotDatFile(-1);
        }
        EXPECT_EQ(tree().read("config/iam.dat"), "-1");
        EXPECT_EQ(namesIn(tree().path("config")), std::vector<std::string>{"iam.dat"});
    }
}

TEST_F(TaskFileFaultTest, AFailureAtAnyStepOfAnAllocationLeavesNoCutRecord) {
    // Constructing a Task is the whole allocation. This listing run appends a record itself, which
    // is one reason the day file is written back at the start of each round.
    const std::vector<Fault> steps = posix_faults::everyStepOf([] { Task counted; }, ENOSPC);
    ASSERT_GT(steps.size(), 5u);
    int failures = 0;
    for (const Fault& fault : steps) {
        tree().write(day_, old_);
        unsigned long long id = 0;
        Task::INTERNAL_ERR_NUMBERS error = Task::INTERNAL_ERR_NONE;
        {
            const Injected injected(fault);
            Task task;
            id = task.getTaskID();
            error = task.getLastError();
        }
        // An id of 0 belongs to no day, so a failed allocation is not mistaken for a change of
        // date and is still checked.
        if (!sameDay(id) && id != 0) GTEST_SKIP() << "midnight";
        const std::string after = tree().read(day_);
        const bool appended = after.size() > old_.size();
        failures += error != Task::INTERNAL_ERR_NONE ? 1 : 0;
        expectOldRecordsAndAtMostOneWholeRecord(after, id, appended, describe(fault));
        // Other errors may go with a complete record, but a reported write failure must leave the
        // file at its old length.
        if (error == Task::INTERNAL_ERR_WRITE_FILE) {
            EXPECT_FALSE(appended) << describe(fault);
        }
    }
    // Not every fault has to surface as an error, but if none did, the injection would have had no
    // effect.
    EXPECT_GT(failures, 0);
}

TEST_F(TaskFileFaultTest, AFailedRecordWriteIsReportedAndCutBack) {
    for (const int error : {ENOSPC, EFBIG, EIO}) {
        tree().write(day_, old_);
        Task::INTERNAL_ERR_NUMBERS reported = Task::INTERNAL_ERR_NONE;
        {
            // The short first transfer lengthens the file before the second
            // one fails: the append must be cut back.
            const Injected injected(Mode::failNthAfterShort, Call::pwrite, 2, error);
            Task task;
            reported = task.getLastError();
        }
        EXPECT_EQ(reported, Task::INTERNAL_ERR_WRITE_FILE) << std::strerror(error);
        EXPECT_EQ(tree().read(day_), old_) << std::strerror(error);
        // The log is not emptied between rounds, so this relies on the three error codes having
        // different texts.
        EXPECT_NE(tree().read("logs/errorlog.txt").find(std::strerror(error)), std::string::npos)
            << std::strerror(error);
    }
}

TEST_F(TaskFileFaultTest, InterruptedCallsAndShortTransfersAppendAndUpdateTheExactRecord) {
    for (const Mode mode : {Mode::interruptEvery, Mode::shortTransfers}) {
        tree().write(day_, old_);
        unsigned long long id = 0;
        {
            const Injected injected(mode);
            Task task;
            ASSERT_EQ(task.getLastError(), Task::INTERNAL_ERR_NONE);
            id = task.getTaskID();
            // The update runs under the same mode as the append, so reading the record back covers
            // both writes.
            ASSERT_TRUE(
                task.updateTaskIDFile(Task::TASK_INFO_STATE_ID_ASSIGNED, Task::TASK_ERROR_NONE, "F981234.dat", 7, 3));
        }
        if (!sameDay(id)) GTEST_SKIP() << "midnight";
        const std::string after = tree().read(day_);
        // Passing true demands exactly one added record, which also shows that the update rewrote
        // the record in place and did not append a second one.
        expectOldRecordsAndAtMostOneWholeRecord(after, id, true, std::to_string(static_cast<int>(mode)));
        Task::taskInfo record;
        Task::fromText(after.c_str() + old_.size(), record);
        EXPECT_EQ(record.resultsFile, "F981234.dat");
        EXPECT_EQ(record.vornixJobNumber, 7);
        EXPECT_EQ(record.userID, 3);
    }
}
