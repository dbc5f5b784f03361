// Heap growth with huge-page advice: a large load leaves the heap it grew
// advised for huge pages and its memory intact; small loads change nothing.
#include "heap_growth.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using kelvrida_internal::heapGrowth;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kGlibcHeap = false;  // the sanitizer's allocator does not use the program break
#elif defined(__GLIBC__) && defined(__linux__)
constexpr bool kGlibcHeap = true;
#else
constexpr bool kGlibcHeap = false;
#endif

bool kernelOffersHugePages()
{
    std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(in, modes);
    return modes.find("[never]") == std::string::npos && !modes.empty();
}

// Bytes of the mappings inside [from, to) that carry the huge-page advice.
std::size_t advisedBytesBetween(std::uintptr_t from, std::uintptr_t to)
{
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    std::uintptr_t start = 0, end = 0;
    std::size_t advised = 0;
    while (std::getline(smaps, line)) {
        unsigned long a = 0, b = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &a, &b) == 2) {
            start = a;
            end = b;
        } else if (line.rfind("VmFlags:", 0) == 0) {
            std::istringstream flags(line.substr(8));
            std::string flag;
            while (flags >> flag) {
                if (flag == "hg" && start >= from && end <= to)
                    advised += end - start;
            }
        }
    }
    return advised;
}

std::uintptr_t programBreak()
{
    return reinterpret_cast<std::uintptr_t>(sbrk(0));
}

TEST(HeapGrowthTest, SmallLoadsLeaveTheHeapAlone)
{
    heapGrowth growth(heapGrowth::MIN_EXPECTED_BYTES - 1);
    EXPECT_FALSE(growth.isActive());
    growth.adviseNewPages();  // harmless when inactive
}

TEST(HeapGrowthTest, LargeLoadGetsAdvisedHeapAndKeepsItsData)
{
    if (!kGlibcHeap || !kernelOffersHugePages())
        GTEST_SKIP() << "no glibc heap on the program break, or no huge pages here";
    const std::uintptr_t before = programBreak();
    constexpr std::size_t kBlocks = 12000;
    constexpr std::size_t kBlockSize = 4000;  // below any mmap threshold: the heap proper
    std::vector<std::unique_ptr<char[]>> blocks;
    {
        heapGrowth growth(std::size_t(64) << 20);
        ASSERT_TRUE(growth.isActive());
        for (std::size_t i = 0; i < kBlocks; ++i) {
            blocks.emplace_back(new char[kBlockSize]);
            std::memset(blocks.back().get(), static_cast<int>(i & 0x7f), kBlockSize);
            if (i % 1000 == 0)
                growth.adviseNewPages();
        }
        growth.adviseNewPages();
        EXPECT_GE(advisedBytesBetween(before, programBreak()), std::size_t(16) << 20);
        // A second, nested load shares the setting.
        heapGrowth inner(std::size_t(32) << 20);
        EXPECT_TRUE(inner.isActive());
    }
    for (std::size_t i = 0; i < kBlocks; ++i) {
        const char expected = static_cast<char>(i & 0x7f);
        ASSERT_EQ(blocks[i][0], expected) << i;
        ASSERT_EQ(blocks[i][kBlockSize - 1], expected) << i;
    }
}

}  // namespace
