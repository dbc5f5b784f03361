// The key index of one results file section: at most one line per key (the
// first one read), found through a hash of the folded key; the lines in key
// order (qv_sortByKeyCriterion) are put together only when first asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "qv_sortByKeyCriterion.h"

namespace quelto_varnhal {

class qv_keyset {
public:
    struct line {
        const char* text;
        std::size_t keyLength;
    };

    qv_keyset() = default;
    qv_keyset(const qv_keyset& other);
    qv_keyset& operator=(const qv_keyset& other);
    qv_keyset(qv_keyset&&) noexcept = default;
    qv_keyset& operator=(qv_keyset&&) noexcept = default;

    // The line whose key equals the key of `key` (up to its '=' or NUL);
    // null when there is none.
    const char* find(const char* key) const;

    std::size_t size() const { return texts_.size(); }
    // Line i (from 0) in the order read, and the length of its key.
    const char* textAt(std::size_t i) const { return texts_[i]; }
    std::size_t keyLengthAt(std::size_t i) const { return lengthAt(i); }
    bool empty() const { return texts_.empty(); }
    // Lines in key order.
    const std::vector<line>& lines() const;
    // Positions in lines() of the lines whose key ends at '=' within the
    // line (the lines that carry a value), in key order.
    const std::vector<std::size_t>& keyedLines() const;

    // Takes lines already sorted, one per key.
    void assign(std::vector<line> sorted, std::vector<std::size_t> keyed);
    void clear();

    // Room for this many lines without growing.
    void reserve(std::size_t lines);
    // Adds a line read after the ones already held; false (and nothing
    // added) when a line with an equal key is already held.
    bool insert(const char* text, std::size_t keyLength);
    // The same, in two steps for lines indexed in a stream: hashOf() names
    // the slot to be used soon (so that it can be fetched early), insert()
    // with that hash adds the line.
    std::uint64_t hashOf(const char* text, std::size_t keyLength) const;
    bool insert(const char* text, std::size_t keyLength, std::uint64_t hash);

private:
    static constexpr std::uint32_t longKey = 0xffffffffu;

    std::size_t lengthAt(std::size_t i) const;
    std::size_t findSlot(const char* key, std::size_t length, std::uint64_t hash) const;
    void growSlots(std::size_t lines);
    void buildOrder() const;

    // Lines in the order read, with their key lengths (longKey: recounted).
    std::vector<const char*> texts_;
    std::vector<std::uint32_t> lengths_;
    // Open addressing, a power of two of slots: the high half of the key's
    // hash and its position in texts_ plus one (0: an empty slot).
    std::vector<std::uint64_t> slots_;
    // Key order, put together on first use.
    mutable bool ordered_ = false;
    mutable std::vector<line> sorted_;
    mutable std::vector<std::size_t> keyed_;
};

}  // namespace quelto_varnhal
