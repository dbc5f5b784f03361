// The match pool: objects keep their addresses and values across blocks of
// growing size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stable_pool.h"

namespace {

// Fills a pool past several block boundaries while keeping the address of every object, then reads
// them back through those addresses, so an object that moved or lost its text would show.
TEST(StablePoolTest, ObjectsNeverMoveAcrossManyBlocks) {
    struct item {
        int number;
        std::string text;
    };
    quelto_varnhal::stable_pool<item, 64 * 1024> pool;
    // Three objects more than ten times PER_BLOCK, so the count is no multiple of PER_BLOCK.
    const std::size_t count = 10 * decltype(pool)::PER_BLOCK + 3;
    static_assert(decltype(pool)::FIRST_BLOCK < decltype(pool)::PER_BLOCK, "the test covers growing blocks");
    std::vector<const item*> made;
    for (std::size_t i = 0; i < count; ++i) {
        item& added = pool.emplace_back(item{static_cast<int>(i), "text of a match number " + std::to_string(i)});
        made.push_back(&added);
    }
    EXPECT_EQ(pool.size(), count);
    for (std::size_t i = 0; i < count; ++i) {
        ASSERT_EQ(made[i]->number, static_cast<int>(i));
        ASSERT_EQ(made[i]->text, "text of a match number " + std::to_string(i));
    }
}

}  // namespace
