// Objects made one after another that never move while the pool lives: they
// are kept in blocks of a fixed number of objects, one allocation per block
// (a std::deque of large objects allocates for every one or two of them).
// A block stays below glibc's default threshold for mapping large blocks on
// their own, so blocks come from the heap like the rest of a summary.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace quelto_varnhal {

template <typename T, std::size_t BlockBytes = 96 * 1024>
class stable_pool {
public:
    static constexpr std::size_t PER_BLOCK = BlockBytes / sizeof(T) > 0 ? BlockBytes / sizeof(T) : 1;

    template <typename... Args>
    T& emplace_back(Args&&... args)
    {
        if (blocks_.empty() || blocks_.back().size() == PER_BLOCK) {
            blocks_.emplace_back();
            blocks_.back().reserve(PER_BLOCK);
        }
        // Within the reserved room: nothing already made moves.
        return blocks_.back().emplace_back(std::forward<Args>(args)...);
    }

    std::size_t size() const
    {
        return blocks_.empty() ? 0 : (blocks_.size() - 1) * PER_BLOCK + blocks_.back().size();
    }

private:
    std::vector<std::vector<T>> blocks_;
};

}  // namespace quelto_varnhal
