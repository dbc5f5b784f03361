// Processor detection against a made-up computer (a fake platform answers
// the queries), and once on this machine.
#include "qv_processors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace quelto_varnhal;
using kelvrida_internal::processor_platform;

namespace {

// Facts of a made-up computer, read by the fake platform below.
struct Facts {
    int configured = 4;
    int online = 4;
    unsigned int ht = 0;
    unsigned int perPackage = 1;
    std::vector<unsigned int> apicIds{0};
};
Facts g_facts;
// Counts the calls of fakeApic and so picks the next identifier. SetUp and each row of the state
// table set it back to 0, so that a case starts with the first identifier of its list.
std::atomic<unsigned> g_apicCalls{0};

int fakeConfigured() { return g_facts.configured; }
int fakeOnline() { return g_facts.online; }
unsigned int fakeHt() { return g_facts.ht; }
unsigned int fakePerPackage() { return g_facts.perPackage; }
// Hands out the identifiers in turn and starts over at the end: {0, 2, 4, 6} gives 0, 2, 4, 6, 0
// and so on. The list must not be empty, since its size is the divisor.
unsigned int fakeApic() {
    unsigned n = g_apicCalls.fetch_add(1);
    return g_facts.apicIds[n % g_facts.apicIds.size()];
}

const processor_platform kFake = {fakeConfigured, fakeOnline, fakeHt, fakePerPackage, fakeApic, 0.3};

class ProcessorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_facts = Facts();
        g_apicCalls = 0;
        // The fake has to be in place before a test constructs its qv_processors, because the
        // constructor already runs the detection.
        kelvrida_internal::setProcessorPlatform(&kFake);
    }
    // ProcessorsReal uses no fixture, so the fake must not stay installed after a test of this
    // class.
    void TearDown() override { kelvrida_internal::setProcessorPlatform(nullptr); }
};

}  // namespace

TEST_F(ProcessorsTest, DetectionStateTable) {
    struct Case {
        const char* name;
        unsigned int ht, perPackage;
        int expected;
        bool probe;
        std::vector<unsigned int> apicIds;
        int state, logicalPerPhysical, physical;
        // The second logical processor of each pair: 0xA is binary 1010, bits 1 and 3. The pattern
        // fills 32 bits although only 4 processors are configured.
        uint64_t htMask;
        // Entry i is i / perPackage, so with 2 per package processor 3 is in package 1, even in
        // rows where the state is not enabled and physical stays 4. With ht or perPackage at zero
        // the answer is -1.
        std::vector<int> packages;  // getPhysicalFromLogical(0..3)
    } cases[] = {
        {"not capable", 0, 2, 4, false, {0}, HT_STATE_NOT_CAPABLE, 1, 4, 0, {-1, -1, -1, -1}},
        {"one logical per package", 0x10000000, 1, 4, false, {0}, HT_STATE_DISABLED, 1, 4, 0, {0, 1, 2, 3}},
        {"assumed enabled", 0x10000000, 2, 2, false, {0}, HT_STATE_ENABLED, 2, 2, 0xAAAAAAAAull, {0, 0, 1, 1}},
        {"supported, not enabled", 0x10000000, 2, 4, false, {0}, HT_STATE_SUPPORTED_NOT_ENABLED, 1, 4, 0, {0, 0, 1, 1}},
        {"count of zero", 0x10000000, 0, 4, false, {0}, HT_STATE_SUPPORTED_NOT_ENABLED, 1, 4, 0, {-1, -1, -1, -1}},
        {"probe sees a sibling",
         0x10000000,
         2,
         4,
         true,
         {0, 1, 2, 3},
         HT_STATE_ENABLED,
         2,
         2,
         0xAAAAAAAAull,
         {0, 0, 1, 1}},
        {"probe sees packages only",
         0x10000000,
         2,
         4,
         true,
         {0, 2, 4, 6},
         HT_STATE_SUPPORTED_NOT_ENABLED,
         1,
         4,
         0,
         {0, 0, 1, 1}},
        {"probe stuck on one processor", 0x10000000, 2, 4, true, {0}, HT_STATE_CANNOT_DETECT, 1, 4, 0, {0, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        g_facts.ht = c.ht;
        g_facts.perPackage = c.perPackage;
        g_facts.apicIds = c.apicIds;
        g_apicCalls = 0;
        // Without a probe the expected count decides: 4 processors with 2 per package count as
        // enabled when 2 are expected (4 / 2 = 2 physical), but not when 4 are. With a probe the
        // identifiers decide: 0 and 1 differ only in the lowest bit and share a package, while 0,
        // 2, 4 and 6 are all in different ones.
        qv_processors p(c.probe, c.expected);
        EXPECT_TRUE(p.isValid()) << c.name;
        EXPECT_EQ(p.getHyperThreadingState(), c.state) << c.name;
        EXPECT_EQ(p.getNumLogicalPerPhysical(), c.logicalPerPhysical) << c.name;
        EXPECT_EQ(p.getNumPhysicalOnSystem(), c.physical) << c.name;
        EXPECT_EQ(p.getHyperThreadedCPUsMask(), c.htMask) << c.name;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(p.getPhysicalFromLogical(i), c.packages[i]) << c.name << " " << i;
        EXPECT_EQ(p.getNumOnSystem(), 4) << c.name;
        EXPECT_FALSE(p.isProcessAffinitySupported());
        EXPECT_FALSE(p.isUseProcessesNotThreads());
    }
}

TEST_F(ProcessorsTest, AvailableMaskAndRangeOfThePackageTable) {
    struct Case {
        int configured, online;
        // One bit for each processor online, whatever is configured: 3 of 8 gives 0x7, and zero or
        // a negative answer gives 0. From 64 on every bit is set; 64 is the edge, as C++ does not
        // define shifting a 64-bit value by 64.
        uint64_t mask;
    } cases[] = {
        {4, 4, 0xF}, {8, 3, 0x7}, {2, 0, 0}, {2, -1, 0}, {80, 80, ~0ull}, {64, 64, ~0ull},
    };
    for (const auto& c : cases) {
        g_facts.configured = c.configured;
        g_facts.online = c.online;
        g_facts.ht = 0x10000000;
        qv_processors p(false, 1000);
        EXPECT_EQ(p.getWhichAvailableForVornix(), c.mask) << c.configured << "/" << c.online;
        EXPECT_EQ(p.getPhysicalFromLogical(-1), -1);
        EXPECT_EQ(p.getPhysicalFromLogical(64), -1);
        // The table ends at 63 even with 80 processors configured. SetUp left one logical
        // processor per package, so number and package are equal.
        if (c.configured >= 64) EXPECT_EQ(p.getPhysicalFromLogical(63), 63);
    }
}

TEST_F(ProcessorsTest, CopiesAndDefaultValues) {
    g_facts.ht = 0x10000000;
    g_facts.perPackage = 2;
    qv_processors p(false, 2);
    qv_processors copy(p);
    EXPECT_EQ(copy.getHyperThreadingState(), HT_STATE_ENABLED);
    EXPECT_EQ(copy.getWhichAvailableForVornix(), 0xFull);
    EXPECT_EQ(copy.getPhysicalFromLogical(3), 1);
    // Built with another expected count than p, so that the assignment has something to replace.
    qv_processors other(false, 100);
    other = p;
    EXPECT_EQ(other.getNumPhysicalOnSystem(), 2);
    other.defaultValues();
    EXPECT_EQ(other.getWhichAvailableForVornix(), 0u);  // until checkProcessorsAvailable
    other.checkProcessorsAvailable();
    EXPECT_EQ(other.getWhichAvailableForVornix(), 0xFull);
}

TEST_F(ProcessorsTest, ApicIdentifierSplitsIntoLogicalAndPackageBits) {
    g_facts.ht = 0x10000000;
    g_facts.perPackage = 4;
    // 0x0B is binary 1011: the low two bits, 11, are logical 3 and the rest, 10, is package 2.
    // With a single entry in the list, each call gets this identifier.
    g_facts.apicIds = {0x0B};
    qv_processors p(false, 2);  // enabled: 4 logical per package, two low bits
    unsigned char logical = 0, physical = 0;
    EXPECT_EQ(p.GetAPIC_ID(logical, physical), 0x0Bu);
    EXPECT_EQ(logical, 3);
    EXPECT_EQ(physical, 2);
}

TEST(ProcessorsReal, DetectionOnThisMachineAnswersWithoutProbing) {
    // An expected count of 1048576 is more than a real machine has, so without a probe the state
    // cannot be taken as enabled.
    qv_processors p(false, 1 << 20);
    EXPECT_TRUE(p.isValid());
    EXPECT_GE(p.getNumOnSystem(), 1);
    EXPECT_NE(p.getHyperThreadingState(), HT_STATE_ENABLED);  // never assumed without a probe
    EXPECT_NE(p.getWhichAvailableForVornix(), 0u);
}
