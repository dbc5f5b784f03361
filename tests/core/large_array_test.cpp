// Large arrays in mappings of their own: a vector that grows across the
// threshold keeps its contents, a large array starts on a huge page and is
// usable to its last byte, and small ones come from the heap.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>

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

}  // namespace
