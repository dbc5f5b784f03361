// The key index of one results file section: its lines ordered by key
// (qv_sortByKeyCriterion), at most one line per key (the first one read).
// A sorted array, filled once while the file is indexed.
#pragma once

#include <cstddef>
#include <vector>

#include "qv_sortByKeyCriterion.h"

namespace quelto_varnhal {

class qv_keyset {
public:
    struct line {
        const char* text;
        std::size_t keyLength;
    };

    // The line whose key equals the key of `key` (up to its '=' or NUL);
    // null when there is none.
    const char* find(const char* key) const;

    std::size_t size() const { return lines_.size(); }
    bool empty() const { return lines_.empty(); }
    // Lines in key order.
    const std::vector<line>& lines() const { return lines_; }
    // Positions in lines() of the lines whose key ends at '=' within the
    // line (the lines that carry a value), in key order.
    const std::vector<std::size_t>& keyedLines() const { return keyed_; }

    // Takes lines already sorted, one per key.
    void assign(std::vector<line> sorted, std::vector<std::size_t> keyed);
    void clear();

private:
    std::vector<line> lines_;
    std::vector<std::size_t> keyed_;
};

}  // namespace quelto_varnhal
