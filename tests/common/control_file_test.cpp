// The control file: a task's state merged from its entry, the job commands
// written into it, and a simulated search that acts on them.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>
#include <thread>

#include "qv_uniqueTaskID.h"
#include "scratch_tree.h"
#include "task_tree.h"
#include "vornix_control_layout.h"

using kelvrida_internal::vornix_control_layout;
using quelto_varnhal::qv_uniqueTaskID;
using Task = qv_uniqueTaskID;

namespace {

// Most tests store a task through Task, put an entry for it in a control file, then build a second
// Task from the same id. That construction merges the entry into the task's state, so the control
// file must be in place before it. Results are read from the getters, from the day file through
// stored(), and from the raw control file bytes after a command. The last two tests replace the
// hand-built file with a running qv-simsearch process, and a fresh Task at each stage picks up
// what that process has written.
const char* const kControl = "data/vornix.control";

class ControlFileTest : public qvtest::ScratchTreeTest {
protected:
    // The base SetUp has to come first, because the task configuration is written into its tree().
    // newTask() relies on both.
    void SetUp() override {
        ScratchTreeTest::SetUp();
        qvtest::writeTaskConfig(tree());
    }
    // A new task in state 1, optionally with a job number and owner.
    unsigned long long newTask(Task::TASK_INFO_STATE state = Task::TASK_INFO_STATE_ID_ASSIGNED, int job = 0,
                               int user = 0) {
        // Default construction assigns a new id and stores the task, while Task(id) loads an
        // existing one.
        Task t;
        EXPECT_EQ(t.getLastError(), Task::INTERNAL_ERR_NONE);
        // With all defaults the update is skipped, so the day file keeps exactly what the
        // constructor wrote.
        if (state != Task::TASK_INFO_STATE_ID_ASSIGNED || job || user) {
            EXPECT_TRUE(t.updateTaskIDFile(state, Task::TASK_ERROR_NONE, "", job, user));
        }
        return t.getTaskID();
    }
    // The stored record of a task in its day file.
    Task::taskInfo stored(unsigned long long id) {
        const std::string file = tree().read(qvtest::dayFileOf(id));
        // Records of 326 bytes follow a 75-byte header. With one record the file has 401 bytes: at
        // = 75 passes since 75 + 326 = 401, and the next at, 401, ends the loop. The bound also
        // keeps fromText() off a cut-off last record.
        for (std::size_t at = 75; at + 326 <= file.size(); at += 326) {
            Task::taskInfo r;
            Task::fromText(file.c_str() + at, r);
            if (r.taskID == id) return r;
        }
        // ADD_FAILURE does not stop the test, so the caller goes on to compare a default record
        // and may report further mismatches.
        ADD_FAILURE() << "no record of " << id;
        return Task::taskInfo();
    }
};

TEST_F(ControlFileTest, StateFromTheStatusWord) {
    // The entry always says 42 percent, but only the running statuses 1, 10 and 11 pass it on:
    // queued and error give 0, complete gives 100. Statuses 12 and -1 stand for values without a
    // mapping, which must leave the task as it was.
    struct Case {
        int status;
        Task::TASK_INFO_STATE state;
        int percent;
        Task::TASK_ERROR_CODE code;
        bool rewritten;
    } cases[] = {
        {0, Task::TASK_INFO_STATE_QUEUED, 0, Task::TASK_ERROR_NONE, true},
        {1, Task::TASK_INFO_STATE_RUNNING, 42, Task::TASK_ERROR_NONE, true},
        {10, Task::TASK_INFO_STATE_RUNNING, 42, Task::TASK_ERROR_NONE, true},
        {11, Task::TASK_INFO_STATE_RUNNING, 42, Task::TASK_ERROR_NONE, true},
        {2, Task::TASK_INFO_STATE_COMPLETE, 100, Task::TASK_ERROR_NONE, true},
        {3, Task::TASK_INFO_STATE_COMPLETE, 100, Task::TASK_ERROR_NONE, true},
        {7, Task::TASK_INFO_STATE_COMPLETE, 100, Task::TASK_ERROR_NONE, true},
        {8, Task::TASK_INFO_STATE_ERROR, 0, Task::TASK_ERROR_CONTROL_STATUS_8, true},
        {9, Task::TASK_INFO_STATE_ERROR, 0, Task::TASK_ERROR_CONTROL_STATUS_9, true},
        {12, Task::TASK_INFO_STATE_ID_ASSIGNED, 0, Task::TASK_ERROR_NONE, false},
        {-1, Task::TASK_INFO_STATE_ID_ASSIGNED, 0, Task::TASK_ERROR_NONE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // A new task for each case starts again in state 1, so no case sees a state merged by the
        // one before.
        const unsigned long long id = newTask();
        qvtest::ControlFileBuilder(1).entry(0, 3, id, c.status, 42, "../data/F1.dat").writeTo(tree().path(kControl));
        // Read this before constructing t, since the construction itself may rewrite the record.
        const std::string before = tree().read(qvtest::dayFileOf(id));
        Task t(id);
        EXPECT_EQ(t.getLastError(), Task::INTERNAL_ERR_NONE);
        EXPECT_EQ(t.getState(), c.state);
        EXPECT_EQ(t.getPercentageComplete(), c.percent);
        EXPECT_EQ(t.getTaskErrorCode(), c.code);
        if (c.rewritten) {
            const Task::taskInfo r = stored(id);
            EXPECT_EQ(r.state, c.state);
            EXPECT_EQ(r.taskErrorCode, c.code);
            EXPECT_EQ(r.resultsFile, "../data/F1.dat");
        } else {
            // An unmapped status leaves the day file byte for byte the same, and the entry's
            // results file is not taken over either.
            EXPECT_EQ(tree().read(qvtest::dayFileOf(id)), before);
            EXPECT_EQ(t.getResultsFileName(), "");
        }
    }
}

TEST_F(ControlFileTest, RefreshRewritesOnceAndKeepsJobAndOwner) {
    // Job 31 and owner 7 are not given to the control file entry, so they can only survive if the
    // merge keeps them from the stored record.
    const unsigned long long id = newTask(Task::TASK_INFO_STATE_RUNNING, 31, 7);
    qvtest::ControlFileBuilder(1).entry(0, 0, id, 4, 100, "../data/20251211/F9.dat").writeTo(tree().path(kControl));
    // Taken before the merge. The clock counts whole seconds, so lastChange may equal it, hence
    // the GE below.
    const time_t before = std::time(nullptr);
    Task t(id);
    EXPECT_EQ(t.getState(), Task::TASK_INFO_STATE_COMPLETE);
    Task::taskInfo r = stored(id);
    EXPECT_EQ(r.state, Task::TASK_INFO_STATE_COMPLETE);
    EXPECT_EQ(r.resultsFile, "../data/20251211/F9.dat");
    EXPECT_EQ(r.vornixJobNumber, 31);
    EXPECT_EQ(r.userID, 7);
    EXPECT_GE(r.lastChange, before);

    // Once merged, another refresh succeeds without changing a byte. The comparison includes
    // lastChange, so a rewrite in a later second would show.
    const std::string once = tree().read(qvtest::dayFileOf(id));
    EXPECT_TRUE(t.refresh());
    EXPECT_EQ(tree().read(qvtest::dayFileOf(id)), once);
}

TEST_F(ControlFileTest, WhichEntryIsTheTasks) {
    const unsigned long long id = newTask();
    struct Case {
        const char* what;
        qvtest::ControlFileBuilder file;
        Task::TASK_INFO_STATE state;
        const char* name;
    };
    // Each candidate entry has its own status and name, so the result tells which one was chosen.
    // Here, reading block 0 in spite of its unused mark would give an error state and the name
    // "unused".
    qvtest::ControlFileBuilder unusedBlock(2);
    unusedBlock.entry(0, 0, id, 8, 0, "unused").useBlock(0, false).entry(1, 99, id, 2, 0, "b1e99");
    qvtest::ControlFileBuilder lowerFirst(3);
    // Entry 7 is added before entry 5 on purpose: position in the file decides, not the order of
    // the builder calls.
    lowerFirst.entry(1, 7, id, 9, 0, "b1e7").entry(1, 5, id, 2, 0, "b1e5").entry(2, 0, id, 0, 0, "b2e0");
    // Blocks count from 0, so block 128 is the 129th and lies just past the last one searched,
    // 127.
    qvtest::ControlFileBuilder beyond128(129);
    beyond128.entry(128, 0, id, 2, 0, "b128");
    Case cases[] = {
        {"unused block skipped", unusedBlock, Task::TASK_INFO_STATE_COMPLETE, "b1e99"},
        {"lower block, then lower entry", lowerFirst, Task::TASK_INFO_STATE_COMPLETE, "b1e5"},
        {"only 128 blocks", beyond128, Task::TASK_INFO_STATE_ID_ASSIGNED, ""},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.file.writeTo(tree().path(kControl));
        // Back to state 1 each time.
        Task reset(id);
        // The reset must follow the construction above it, which already merges the new file.
        // Without it the third case would still show the completed state left by the second.
        reset.updateTaskIDFile(Task::TASK_INFO_STATE_ID_ASSIGNED, Task::TASK_ERROR_NONE, "", 0, 0);
        Task t(id);
        EXPECT_EQ(t.getState(), c.state);
        EXPECT_EQ(t.getResultsFileName(), c.name);
    }
}

TEST_F(ControlFileTest, WrongSizeShowsMessage452AndActsAsNoEntry) {
    const unsigned long long id = newTask(Task::TASK_INFO_STATE_RUNNING);
    qvtest::ControlFileBuilder b(1);
    // The entry says complete, so a task that remains running proves that the entry was not used.
    b.entry(0, 0, id, 2, 100, "x");
    b.bytes() += '\0';  // 47,325 bytes
    b.writeTo(tree().path(kControl));
    // The capture spans both the construction and the kill, as either may print the message.
    testing::internal::CaptureStdout();
    Task t(id);
    const bool killed = t.killVornixJob();
    const std::string shown = testing::internal::GetCapturedStdout();
    EXPECT_EQ(t.getState(), Task::TASK_INFO_STATE_RUNNING);
    EXPECT_FALSE(killed);
    EXPECT_NE(shown.find("qv-falnoquist is incompatible with the current Vornix version [M00452]"), std::string::npos)
        << shown;
    // The refused kill must not have touched the file, including its extra byte.
    EXPECT_EQ(tree().read(kControl), b.bytes());
    EXPECT_NE(tree().read("logs/errorlog.txt").find("M00452 - Job -21 - X00724:qv_uniquetask]"), std::string::npos);
}

TEST_F(ControlFileTest, EmptyOrMissingControlFileIsNoEntryWithoutAMessage) {
    const unsigned long long id = newTask(Task::TASK_INFO_STATE_RUNNING);
    // The missing file comes first, because the empty file written in the second pass stays in
    // place.
    for (bool empty : {false, true}) {
        if (empty) tree().write(kControl, "");
        testing::internal::CaptureStdout();
        Task t(id);
        const bool paused = t.pauseJob();
        const int nice = t.getNiceValue();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(t.getState(), Task::TASK_INFO_STATE_RUNNING);
        EXPECT_FALSE(paused);
        // Without an entry the nice value reads as 0, the same as for a job that was never
        // reniced.
        EXPECT_EQ(nice, 0);
    }
    EXPECT_EQ(tree().read(kControl), "");
}

TEST_F(ControlFileTest, JobCommandsWriteOneWordOfTheEntry) {
    const unsigned long long id = newTask(Task::TASK_INFO_STATE_RUNNING);
    const std::size_t block = 1, index = 4;
    struct Case {
        const char* what;
        bool (*command)(Task&);
        std::size_t field;
        int32_t value;
    } cases[] = {
        {"pause", [](Task& t) { return t.pauseJob(); }, vornix_control_layout::commandOffset, 2},
        {"resume", [](Task& t) { return t.resumeJob(); }, vornix_control_layout::commandOffset, 0},
        {"kill", [](Task& t) { return t.killVornixJob(); }, vornix_control_layout::commandOffset, 1},
        {"nice 5", [](Task& t) { return t.setNiceValue(5); }, vornix_control_layout::priorityOffset, -5},
        {"nice -20", [](Task& t) { return t.setNiceValue(-20); }, vornix_control_layout::priorityOffset, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qvtest::ControlFileBuilder b(2);
        b.entry(block, index, id, 1, 10, "r");
        // Something other than 0 in the word, so that the store shows.
        vornix_control_layout::storeInt32(&b.bytes()[qvtest::ControlFileBuilder::fieldOffset(block, index, 0)], c.field,
                                          77);
        b.writeTo(tree().path(kControl));
        Task t(id);
        EXPECT_TRUE(c.command(t));
        // The builder's bytes still hold 77, as the command changes only the file on disk.
        // Replacing that one word and comparing whole files shows that nothing else was written.
        std::string expected = b.bytes();
        vornix_control_layout::storeInt32(&expected[qvtest::ControlFileBuilder::fieldOffset(block, index, 0)], c.field,
                                          c.value);
        EXPECT_EQ(tree().read(kControl), expected);
    }
    // The file left by the last case holds priority 20. Writing 5 and reading it back checks that
    // getNiceValue() reverses the sign again.
    Task t(id);
    EXPECT_TRUE(t.setNiceValue(5));
    EXPECT_EQ(t.getNiceValue(), 5);
}

// A simulated search process runs the task: it reports progress in the
// entry, and it sees pause, renice, resume and kill.
TEST_F(ControlFileTest, SimulatedSearchObeysTheJobCommands) {
    const unsigned long long id = newTask(Task::TASK_INFO_STATE_QUEUED);
    // The 300 ms queue time leaves room to observe the queued state, and 1000 steps of 10 ms keep
    // the search alive while the commands arrive.
    qvtest::BackgroundProgram sim(qvtest::builtProgram("qv-simsearch"),
                                  {"--control", "../data/vornix.control", "--task", std::to_string(id), "--slot", "0:2",
                                   "--steps", "1000", "--step-ms", "10", "--queued-ms", "300"});
    // The waits are ASSERTs because each later stage depends on the simulator having reached this
    // one.
    ASSERT_TRUE(sim.waitForLine("queued", 10000)) << sim.output();
    {
        Task t(id);
        EXPECT_EQ(t.getState(), Task::TASK_INFO_STATE_QUEUED);
    }
    ASSERT_TRUE(sim.waitForLine("running=1", 10000)) << sim.output();
    {
        Task t(id);
        EXPECT_EQ(t.getState(), Task::TASK_INFO_STATE_RUNNING);
        EXPECT_GT(t.getPercentageComplete(), 0);
        EXPECT_TRUE(t.pauseJob());
    }
    ASSERT_TRUE(sim.waitForLine("paused", 10000)) << sim.output();
    {
        Task first(id);
        // At 10 ms a step, 100 ms is about ten of the 1000 steps, or one percent, so a search that
        // ignored the pause would tend to show a different percentage.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Task second(id);
        EXPECT_EQ(first.getPercentageComplete(), second.getPercentageComplete());
        // The renice is sent while the search is paused, so the simulator has to watch its entry
        // even when it makes no progress.
        EXPECT_TRUE(second.setNiceValue(5));
    }
    ASSERT_TRUE(sim.waitForLine("nice=5", 10000)) << sim.output();
    {
        Task t(id);
        EXPECT_EQ(t.getNiceValue(), 5);
        EXPECT_TRUE(t.resumeJob());
    }
    ASSERT_TRUE(sim.waitForLine("resumed", 10000)) << sim.output();
    {
        Task t(id);
        EXPECT_TRUE(t.killVornixJob());
    }
    ASSERT_TRUE(sim.waitForLine("killed", 10000)) << sim.output();
    // A killed search still exits with 0; the kill shows in the task's state, as for status 9 in
    // the table above.
    EXPECT_EQ(sim.wait(10000), 0);
    Task t(id);
    EXPECT_EQ(t.getState(), Task::TASK_INFO_STATE_ERROR);
    EXPECT_EQ(t.getTaskErrorCode(), Task::TASK_ERROR_CONTROL_STATUS_9);
}

TEST_F(ControlFileTest, SimulatedSearchRunsToCompletion) {
    const unsigned long long id = newTask(Task::TASK_INFO_STATE_QUEUED, 0, 3);
    qvtest::BackgroundProgram sim(qvtest::builtProgram("qv-simsearch"),
                                  {"--control", "../data/vornix.control", "--task", std::to_string(id), "--steps", "4",
                                   "--step-ms", "10", "--queued-ms", "0", "--results", "../data/F7.dat"});
    ASSERT_EQ(sim.wait(10000), 0) << sim.output();
    // Four steps make 25 percent each, and the last one reports complete instead of running=100.
    // Waiting for the exit first makes the whole output available.
    EXPECT_EQ(sim.output(), "queued\nrunning=25\nrunning=50\nrunning=75\ncomplete\n");
    Task t(id);
    EXPECT_EQ(t.getState(), Task::TASK_INFO_STATE_COMPLETE);
    EXPECT_EQ(t.getPercentageComplete(), 100);
    EXPECT_EQ(t.getResultsFileName(), "../data/F7.dat");
    EXPECT_EQ(t.getUserID(), 3);
}

}  // namespace
