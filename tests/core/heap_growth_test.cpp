// Large loads and the program's heap hooks: a load reports its start, its
// progress and its end to the hooks the program installed, small loads and
// loads without hooks report nothing, and nothing else is touched.
#include "heap_growth.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kelvrida_internal::heapGrowth;
using kelvrida_internal::heapGrowthHooks;

std::vector<std::string> calls;

void begins(std::size_t expected) { calls.push_back("begins " + std::to_string(expected)); }

void grew() { calls.push_back("grew"); }

void ends() { calls.push_back("ends"); }

class HeapGrowthTest : public ::testing::Test {
protected:
    void SetUp() override { calls.clear(); }
    void TearDown() override { kelvrida_internal::setHeapGrowthHooks(heapGrowthHooks()); }

    static void install() {
        heapGrowthHooks hooks;
        hooks.loadBegins = begins;
        hooks.loadGrew = grew;
        hooks.loadEnds = ends;
        kelvrida_internal::setHeapGrowthHooks(hooks);
    }
};

}  // namespace

TEST_F(HeapGrowthTest, WithoutHooksALoadDoesNothing) {
    heapGrowth growth(std::size_t(256) << 20);
    growth.adviseNewPages();
    EXPECT_FALSE(growth.isActive());
    EXPECT_TRUE(calls.empty());
}

TEST_F(HeapGrowthTest, LargeLoadsReportToTheHooksAndSmallOnesDoNot) {
    install();
    {
        heapGrowth small(heapGrowth::MIN_EXPECTED_BYTES - 1);
        small.adviseNewPages();
        EXPECT_FALSE(small.isActive());
    }
    EXPECT_TRUE(calls.empty());
    {
        heapGrowth growth(heapGrowth::MIN_EXPECTED_BYTES);
        EXPECT_TRUE(growth.isActive());
        growth.adviseNewPages();
        growth.adviseNewPages();
    }
    const std::vector<std::string> expected = {"begins " + std::to_string(heapGrowth::MIN_EXPECTED_BYTES), "grew",
                                               "grew", "ends"};
    EXPECT_EQ(expected, calls);
}

// Hooks that leave a member null are called for the others only.
TEST_F(HeapGrowthTest, MissingHooksAreSkipped) {
    heapGrowthHooks hooks;
    hooks.loadGrew = grew;
    kelvrida_internal::setHeapGrowthHooks(hooks);
    heapGrowth growth(std::size_t(64) << 20);
    growth.adviseNewPages();
    EXPECT_TRUE(calls.empty());
    hooks.loadBegins = begins;
    kelvrida_internal::setHeapGrowthHooks(hooks);
    {
        heapGrowth second(std::size_t(64) << 20);
        second.adviseNewPages();
    }
    EXPECT_EQ((std::vector<std::string>{"begins 67108864", "grew"}), calls);
}
