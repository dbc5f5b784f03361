// Objects made one after another that never move while the pool lives: they
// are kept in blocks, one allocation per block (a std::deque of large objects
// allocates for every one or two of them). The first block is small and each
// further one twice the size, up to a fixed size, so that small pools stay
// small. A block stays below glibc's default threshold for mapping large
// blocks on their own, so blocks come from the heap like the rest of a
// summary.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace quelto_varnhal {

// kept: a std::deque of 2M 168-byte matches peaks 3% higher (341 vs 331 MB), fills in 1.74 vs 1.56 s.
template <typename T, std::size_t BlockBytes = 96 * 1024>
class stable_pool {
public:
    static constexpr std::size_t PER_BLOCK = BlockBytes / sizeof(T) > 0 ? BlockBytes / sizeof(T) : 1;
    static constexpr std::size_t FIRST_BLOCK = 4096 / sizeof(T) > 0 ? std::min(4096 / sizeof(T), PER_BLOCK) : 1;

    template <typename... Args>
    T& emplace_back(Args&&... args) {
        if (blocks_.empty() || blocks_.back().size() == blocks_.back().capacity()) {
            const std::size_t room = blocks_.empty() ? FIRST_BLOCK : std::min(2 * blocks_.back().capacity(), PER_BLOCK);
            blocks_.emplace_back();
            blocks_.back().reserve(room);
        }
        // Within the reserved room: nothing already made moves.
        T& made = blocks_.back().emplace_back(std::forward<Args>(args)...);
        ++count_;
        return made;
    }

    std::size_t size() const { return count_; }

private:
    std::vector<std::vector<T>> blocks_;
    std::size_t count_ = 0;
};

}  // namespace quelto_varnhal
