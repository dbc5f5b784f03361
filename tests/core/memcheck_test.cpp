// Allocation operators and wrappers, the out-of-memory report, qv_mutex and
// locker.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>

#include "forked_child.h"
#include "locker.h"
#include "memcheck.h"
#include "planted_log.h"
#include "qv_mutex.h"
#include "scratch_tree.h"

namespace {

using quelto_varnhal::locker;
using quelto_varnhal::qv_mutex;
using qvtest::runInChild;

// Half the address range is beyond any allocator, yet it does not overflow when multiplied by 1,
// so the calloc case below fails in the allocation and not in the size check.
const size_t IMPOSSIBLE = SIZE_MAX / 2;

// Empty requests must still succeed. malloc(0) has to give at least one writable byte, and realloc
// to 0 must not be taken for exhaustion, although the C function may answer null there.
TEST(Allocation, WrappersServeSmallAndEmptyRequests) {
    char* p = static_cast<char*>(tamblix_malloc(0));
    ASSERT_NE(p, nullptr);
    p[0] = 'x';
    p = static_cast<char*>(tamblix_realloc(p, 100));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 'x');
    EXPECT_NO_THROW(p = static_cast<char*>(tamblix_realloc(p, 0)));
    tamblix_free(p);
    tamblix_free(nullptr);

    int* zeroed = static_cast<int*>(tamblix_calloc(10, sizeof(int)));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(zeroed[i], 0);
    tamblix_free(zeroed);
    EXPECT_NO_THROW(tamblix_free(tamblix_calloc(0, 10)));

    void* none = operator new(0);
    EXPECT_NE(none, nullptr);
    operator delete(none);
    operator delete(nullptr);
    operator delete[](nullptr);
}

TEST(Allocation, CallocThrowsWhenTheSizeOverflows) {
    // With a 64-bit size_t this is (2^63 + 1) * 2, which wraps to 2; without an overflow check a
    // tiny block would be handed out as if it were huge. The next product wraps to 1.
    EXPECT_THROW(tamblix_calloc(SIZE_MAX / 2 + 2, 2), std::bad_alloc);
    EXPECT_THROW(tamblix_calloc(SIZE_MAX, SIZE_MAX), std::bad_alloc);
}

// Requests no allocator can serve. Run in a copy of this test program whose
// sanitizer (when there is one) answers such requests with null rather than
// stopping the program, as malloc does.
TEST(Allocation, ImpossibleRequestsThrowBadAlloc) {
    // The first pass only starts the program again with the variable set, and the variable stops
    // that copy from starting another. A new process is needed because the sanitizer reads its
    // options at startup.
    if (!getenv("QV_IMPOSSIBLE_ALLOCATION_PROBE")) {
        qvtest::RunResult r = qvtest::runProgram(
            "/proc/self/exe", {"--gtest_filter=Allocation.ImpossibleRequestsThrowBadAlloc"},
            {{"QV_IMPOSSIBLE_ALLOCATION_PROBE", "1"}, {"ASAN_OPTIONS", "allocator_may_return_null=1:detect_leaks=1"}});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        // A filter that matches no test can also end with status 0, so the output must show that
        // one test ran.
        EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
        return;
    }
    // The operators are called as functions because a compiler may remove an unused new expression
    // together with its allocation.
    EXPECT_THROW(static_cast<void>(operator new(IMPOSSIBLE)), std::bad_alloc);
    EXPECT_THROW(static_cast<void>(operator new[](IMPOSSIBLE)), std::bad_alloc);
    EXPECT_EQ(operator new(IMPOSSIBLE, std::nothrow), nullptr);
    EXPECT_THROW(tamblix_malloc(IMPOSSIBLE), std::bad_alloc);
    EXPECT_THROW(tamblix_calloc(1, IMPOSSIBLE), std::bad_alloc);
    void* p = tamblix_malloc(16);
    EXPECT_THROW(tamblix_realloc(p, IMPOSSIBLE), std::bad_alloc);
    tamblix_free(p);  // still ours after the failed realloc
}

class OutOfMemoryTest : public qvtest::ScratchTreeTest {};

TEST_F(OutOfMemoryTest, ReportIsWrittenOnceAndEndsTheProcess) {
    // If the report returned, the child would print the extra line and end with status 0, failing
    // both the status and the output checks.
    qvtest::ChildResult r = runInChild([] {
        initMemoryReporting(7);
        reportOutOfMem();
        printf("RETURNED\n");
    });
    EXPECT_EQ(r.status, 255);
    // One pattern serves standard output and the log, since both must carry the same entry. It has
    // to match the whole text, so a second entry would fail.
    std::string entry = R"(Error \[M00432 - Job 7 - X\d{5}:memcheck\] - [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\d )"
                        R"(\d\d:\d\d:\d\d \d{4}\n   - Out of memory - \(malloc/calloc/new\)\n\n)";
    EXPECT_TRUE(std::regex_match(r.out, std::regex("FATAL_ERROR: M00432\n" + entry + "<BR>\n"))) << r.out;
    EXPECT_TRUE(std::regex_match(tree().read("logs/errorlog.txt"), std::regex(entry)))
        << tree().read("logs/errorlog.txt");
}

// An error log that is a FIFO or a link is skipped: the report still
// reaches standard output and ends the process, without waiting.
TEST_F(OutOfMemoryTest, ErrorLogThatIsNotARegularFileIsSkipped) {
    for (const qvtest::PlantedLogCase& p : qvtest::kPlantedLogs) {
        SCOPED_TRACE(p.name);
        qvtest::LogPlant plant(p.what, tree().path("logs/errorlog.txt"));
        qvtest::ChildResult r = runInChild([] {
            // Opening a FIFO for writing can wait for a reader without end. The alarm then kills
            // the child, and the status becomes 128 + SIGALRM instead of 255.
            alarm(qvtest::kLogAlarmSeconds);
            initMemoryReporting(7);
            reportOutOfMem();
        });
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out.compare(0, 20, "FATAL_ERROR: M00432\n"), 0) << r.out;
        EXPECT_TRUE(plant.untouched());
    }
}

// Without initMemoryReporting the detailed entry is left out and no log file is created, but the
// process still ends with 255.
TEST_F(OutOfMemoryTest, UnpreparedReportWritesOnlyTheFixedLines) {
    qvtest::ChildResult r = runInChild([] { reportOutOfMem(); });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "FATAL_ERROR: M00432\n<BR>\n");
    EXPECT_FALSE(tree().exists("logs/errorlog.txt"));
}

TEST(Locker, ReleasesTheMutexWhenTheBlockEndsByAnException) {
    qvtest::ChildResult r = runInChild([] {
        alarm(5);  // a mutex left locked would hang here
        qv_mutex m;
        try {
            locker hold(&m);
            throw std::runtime_error("leave");
        } catch (const std::runtime_error&) {}
        // The locker is destroyed during unwinding, before the handler runs, so this lock succeeds
        // only if its destructor released the mutex.
        m.lock();
        m.unlock();
        printf("free\n");
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "free\n");
}

TEST(Locker, ExcludesAnotherThreadForTheLifeOfTheBlock) {
    qv_mutex m;
    std::atomic<bool> holding{false};
    std::atomic<int> stage{0};
    // `holding` is set only once the mutex is taken, so the main thread cannot get in first.
    // `stage` changes after the pause but before the release; reading 1 under the second locker
    // therefore shows that it waited, while a lock that excluded nobody would most likely read 0.
    std::thread first([&] {
        locker hold(&m);
        holding = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stage = 1;
    });
    while (!holding) std::this_thread::yield();
    {
        locker hold(&m);
        EXPECT_EQ(stage.load(), 1);
    }
    // The thread uses locals of this test by reference, and destroying a std::thread that is still
    // joinable ends the program.
    first.join();
}

}  // namespace
