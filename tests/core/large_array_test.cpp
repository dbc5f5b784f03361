// Large arrays in mappings of their own: a vector that grows across the
// threshold keeps its contents, a large array starts on a huge page and is
// usable to its last byte, small ones come from the heap, and giving back the
// head of an array keeps the rest.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <string>

#include "large_array.h"

namespace {

using kelvrida_internal::LARGE_ARRAY_FROM;
using kelvrida_internal::largeVector;

const std::uintptr_t kHugePage = std::uintptr_t(2) << 20;

TEST(LargeArrayTest, GrowingAcrossTheThresholdKeepsTheValues) {
    largeVector<std::uint32_t> values;
    const std::size_t count = 3 * LARGE_ARRAY_FROM / sizeof(std::uint32_t) + 17;
    for (std::size_t i = 0; i < count; ++i) values.push_back(static_cast<std::uint32_t>(i * 2654435761u));
    for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(values[i], static_cast<std::uint32_t>(i * 2654435761u)) << i;
    largeVector<std::uint32_t> copy(values);
    values.clear();
    values.shrink_to_fit();
    EXPECT_EQ(copy.size(), count);
    EXPECT_EQ(copy.back(), static_cast<std::uint32_t>((count - 1) * 2654435761u));
}

TEST(LargeArrayTest, LargeArraysStartOnAHugePageAndSmallOnesComeFromTheHeap) {
    struct Case {
        std::size_t bytes;
        bool ownMapping;
    };
    const Case cases[] = {
        {LARGE_ARRAY_FROM - 1, false},
        {LARGE_ARRAY_FROM, true},
        {LARGE_ARRAY_FROM + 4097, true},  // not a whole number of pages
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        largeVector<unsigned char> bytes(c.bytes, 0xA5);
        bytes.back() = 1;
        EXPECT_EQ(std::accumulate(bytes.begin(), bytes.end(), std::size_t(0)), (c.bytes - 1) * 0xA5 + 1);
#ifndef QV_LARGE_ARRAYS_ON_HEAP
        const bool onHugePage = reinterpret_cast<std::uintptr_t>(bytes.data()) % kHugePage == 0;
        EXPECT_EQ(onHugePage, c.ownMapping);
#endif
    }
}

// A reader done with the head of an array gives its memory back: what lies
// from the given count on is never touched, whatever the array's size, the
// count and where the array lives.
TEST(LargeArrayTest, GivingBackTheHeadKeepsEverythingAfterIt) {
    const std::size_t perHugePage = kHugePage / sizeof(std::uint64_t);
    struct Case {
        std::size_t size;
        std::size_t count;
    };
    const Case cases[] = {
        {100, 50},                                   // on the heap
        {3 * perHugePage + 5, 0},                    // nothing read yet
        {3 * perHugePage + 5, perHugePage - 1},      // within the first huge page
        {3 * perHugePage + 5, perHugePage},          // exactly one
        {3 * perHugePage + 5, 2 * perHugePage + 7},  // two and a bit
        {3 * perHugePage + 5, 3 * perHugePage + 5},  // all of it
        {3 * perHugePage + 5, 4 * perHugePage},      // beyond the end: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " from " + std::to_string(c.count));
        largeVector<std::uint64_t> values(c.size);
        std::iota(values.begin(), values.end(), std::uint64_t(1));
        kelvrida_internal::releaseHead(values, c.count);
        const std::size_t kept = c.count > c.size ? 0 : c.count;
        for (std::size_t i = kept; i < c.size; ++i) ASSERT_EQ(values[i], i + 1) << i;
        // The array stays usable as a whole.
        std::fill(values.begin(), values.end(), 7);
        EXPECT_EQ(std::accumulate(values.begin(), values.end(), std::uint64_t(0)), 7 * c.size);
    }
}

}  // namespace
