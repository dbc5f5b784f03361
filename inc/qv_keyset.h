// The key index of one results file section: at most one line per key (the
// first one read), found through a hash of the folded key; the lines in key
// order (qv_sortByKeyCriterion) are put together only when first asked for.
// About 10 bytes a line: a 32-bit place of each line, a one-byte key length
// and 32-bit hash slots.
// Open and index of a 149 MB file: 852 ms and 170 MB with it, 2677 ms and 282 MB with std::unordered_map.
// Threads: use an object of these classes from one thread at a time, const
// calls included (some fill caches on first use).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "large_array.h"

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

    std::size_t size() const { return lengths_.size(); }
    // Line i (from 0) in the order read, and the length of its key.
    const char* textAt(std::size_t i) const { return wide_ ? pointers_[i] : base_ + offsets_[i]; }
    std::size_t keyLengthAt(std::size_t i) const { return lengthAt(i); }
    bool empty() const { return lengths_.empty(); }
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
    // added) when a line with an equal key is already held. keyLength is
    // the length of the line's key, up to its first '=' or NUL (a long key
    // is counted again from the line when asked for).
    bool insert(const char* text, std::size_t keyLength);
    // The same, in two steps for lines indexed in a stream: hashOf() names
    // the slot to be used soon (so that it can be fetched early), insert()
    // with that hash adds the line.
    std::uint64_t hashOf(const char* text, std::size_t keyLength) const;
    // The hash the key set uses, for other tables of texts read from a
    // file: equal texts hash alike (so do texts that differ only in the case
    // of letters), and the hash starts from a seed of the process.
    static std::uint64_t seededHash(std::string_view text);
    bool insert(const char* text, std::size_t keyLength, std::uint64_t hash);
    // Gives back the hash slots while no look-up by key is coming; the next
    // look-up or insert builds them again from the lines held, with the same
    // answers. The lines themselves are kept.
    void releaseSlots();

private:
    // Key lengths from this one on are not stored but counted again.
    static constexpr std::uint8_t longKey = 0xff;
    // At most this many lines: a slot holds a line's position plus one in
    // 32 bits.
    static constexpr std::size_t maxLines = 0xfffffffeu;

    std::size_t lengthAt(std::size_t i) const;
    std::size_t homeSlot(std::uint64_t hash) const;
    std::uint32_t tagOf(std::uint64_t hash) const { return static_cast<std::uint32_t>(hash) & ~positionMask_; }
    std::size_t findSlot(const char* key, std::size_t length, std::uint64_t hash) const;
    void growSlots(std::size_t lines) const;
    void storeText(const char* text);
    void widenTexts();
    void buildOrder() const;

    // Lines in the order read: offsets from base_ (the first line) while
    // every line lies less than 4 GiB behind it, as the lines of one section
    // of a mapped file do; pointers (wide_) once one does not.
    const char* base_ = nullptr;
    kelvrida_internal::largeVector<std::uint32_t> offsets_;
    kelvrida_internal::largeVector<const char*> pointers_;
    bool wide_ = false;
    // The key length of each line; longKey: counted again.
    kelvrida_internal::largeVector<std::uint8_t> lengths_;
    // Open addressing with linear probing over any number of slots, at most
    // three quarters of them in use: the bits of positionMask_ hold the
    // line's position in the order read plus one (0: an empty slot), the
    // other bits a tag of the key's hash, so that most keys that differ are
    // told apart without reading them. Empty while lines are held only once
    // they were given back (releaseSlots); a look-up builds them again.
    mutable kelvrida_internal::largeVector<std::uint32_t> slots_;
    mutable std::uint32_t positionMask_ = 0;
    // Lines the slots take before they grow.
    mutable std::size_t slotCapacity_ = 0;
    // Key order, put together on first use.
    mutable bool ordered_ = false;
    mutable std::vector<line> sorted_;
    mutable std::vector<std::size_t> keyed_;
};

}  // namespace quelto_varnhal
