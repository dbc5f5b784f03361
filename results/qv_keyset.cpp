// Key order of results file lines and the key index of a section: a hash
// of the folded keys, the key order put together on demand.
#include "qv_keyset.h"

#include <algorithm>
#include <cstring>
#include <sys/auxv.h>

namespace quelto_varnhal {

namespace {

// Each byte as a signed value, a-z folded to A-Z.
struct foldTable {
    signed char value[256];
    foldTable() {
        for (int i = 0; i < 256; ++i) {
            char c = static_cast<char>(i);
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            value[i] = static_cast<signed char>(c);
        }
    }
};
const foldTable folded;

inline int foldedKeyChar(char c) { return folded.value[static_cast<unsigned char>(c)]; }

}  // namespace

std::size_t qv_sortByKeyCriterion::keyLength(const char* text) { return std::strcspn(text, "="); }

int qv_sortByKeyCriterion::compareKeys(const char* a, std::size_t lengthA, const char* b, std::size_t lengthB) {
    const std::size_t shorter = std::min(lengthA, lengthB);
    std::size_t i = 0;
    // Bytes that are equal are equal folded too.
    while (i < shorter && a[i] == b[i]) ++i;
    const std::size_t longer = std::max(lengthA, lengthB);
    for (; i < longer; ++i) {
        const int ca = i < lengthA ? foldedKeyChar(a[i]) : 0;
        const int cb = i < lengthB ? foldedKeyChar(b[i]) : 0;
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return 0;
}

namespace {

// The eight bytes of a word with a-z folded to A-Z, every other byte kept.
inline std::uint64_t foldedWord(std::uint64_t word) {
    const std::uint64_t ones = 0x0101010101010101ULL;
    const std::uint64_t highs = 0x8080808080808080ULL;
    // Per byte, on its low seven bits (no carry reaches the next byte):
    // the high bit says ">= 'a'" and "> 'z'"; bytes >= 0x80 are no letters.
    const std::uint64_t low = word & ~highs;
    const std::uint64_t fromA = low + (0x80 - 'a') * ones;
    const std::uint64_t pastZ = low + (0x80 - 'z' - 1) * ones;
    const std::uint64_t lower = fromA & ~pastZ & ~word & highs;
    return word ^ (lower >> 2);  // 0x80 >> 2: the case bit
}

// A start for the hashes that differs from process to process, so that a
// file cannot be made of keys that all land in one run of slots: the random
// bytes the kernel hands every new program (no system call), else the
// place the program was loaded at.
std::uint64_t processHashSeed() {
    std::uint64_t seed = reinterpret_cast<std::uintptr_t>(&processHashSeed);
#ifdef AT_RANDOM
    if (const void* random = reinterpret_cast<const void*>(getauxval(AT_RANDOM))) {
        std::uint64_t bytes = 0;
        std::memcpy(&bytes, random, sizeof bytes);
        seed ^= bytes;
    }
#endif
    return seed;
}

// Made on first use, so that it is the same for every key set whenever the
// first one is made.
std::uint64_t hashSeed() {
    static const std::uint64_t seed = processHashSeed();
    return seed;
}

// A hash of the folded key bytes, read a word at a time; equal keys (as
// compareKeys() sees keys of one length) hash alike.
std::uint64_t foldedHash(const char* text, std::size_t length) {
    const std::uint64_t k1 = 0x9E3779B97F4A7C15ULL;
    const std::uint64_t k2 = 0xC2B2AE3D27D4EB4FULL;
    std::uint64_t h = (length ^ hashSeed()) * k1;
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text + i, 8);
        h = (h ^ foldedWord(word)) * k2;
        h ^= h >> 31;
    }
    if (i < length) {
        std::uint64_t word = 0;
        std::memcpy(&word, text + i, length - i);
        h = (h ^ foldedWord(word)) * k2;
        h ^= h >> 31;
    }
    // Mixed so that every bit depends on every byte.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    return h ^ (h >> 33);
}

}  // namespace

qv_keyset::qv_keyset(const qv_keyset& other)
    : base_(other.base_),
      offsets_(other.offsets_),
      pointers_(other.pointers_),
      wide_(other.wide_),
      lengths_(other.lengths_),
      slots_(other.slots_),
      positionMask_(other.positionMask_),
      slotCapacity_(other.slotCapacity_) {}

qv_keyset& qv_keyset::operator=(const qv_keyset& other) {
    // A copy leaves the key order to be put together again.
    if (this != &other) *this = qv_keyset(other);
    return *this;
}

std::size_t qv_keyset::lengthAt(std::size_t i) const {
    // A key runs to its line's first '=' (or NUL); only keys too long for
    // the stored width are counted again.
    return lengths_[i] != longKey ? lengths_[i] : qv_sortByKeyCriterion::keyLength(textAt(i));
}

std::size_t qv_keyset::homeSlot(std::uint64_t hash) const {
    // The hash scaled to the number of slots (its high bits pick the slot,
    // its low bits make the tag).
    return static_cast<std::size_t>((static_cast<unsigned __int128>(hash) * slots_.size()) >> 64);
}

std::size_t qv_keyset::findSlot(const char* key, std::size_t length, std::uint64_t hash) const {
    const std::size_t count = slots_.size();
    const std::uint32_t tag = tagOf(hash);
    for (std::size_t s = homeSlot(hash);;) {
        const std::uint32_t slot = slots_[s];
        if (slot == 0) return s;
        if ((slot & ~positionMask_) == tag) {
            const std::size_t i = static_cast<std::size_t>(slot & positionMask_) - 1;
            const std::size_t l = lengthAt(i);
            if (l == length && qv_sortByKeyCriterion::compareKeys(textAt(i), l, key, length) == 0) return s;
        }
        if (++s == count) s = 0;
    }
}

void qv_keyset::growSlots(std::size_t lines) const {
    // At most three quarters of the slots in use, never fewer than 16.
    if (lines <= slotCapacity_ && !slots_.empty()) return;
    lines = std::min(lines, maxLines);
    const std::size_t count = std::max<std::size_t>(16, lines + (lines + 2) / 3 + 1);
    slotCapacity_ = std::min(count - count / 4 - 1, maxLines);
    std::uint64_t mask = 1;
    while (mask <= slotCapacity_) mask <<= 1;
    positionMask_ = static_cast<std::uint32_t>(mask - 1);
    slots_.assign(count, 0);
    for (std::size_t i = 0; i < size(); ++i) {
        const std::uint64_t h = foldedHash(textAt(i), lengthAt(i));
        std::size_t s = homeSlot(h);
        while (slots_[s] != 0)
            if (++s == count) s = 0;
        slots_[s] = tagOf(h) | static_cast<std::uint32_t>(i + 1);
    }
}

void qv_keyset::storeText(const char* text) {
    if (!wide_) {
        if (lengths_.empty()) base_ = text;
        // Lines in front of the first or 4 GiB and more behind it are kept
        // as pointers.
        const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(text) - reinterpret_cast<std::uintptr_t>(base_);
        if (offset <= 0xffffffffu) {
            offsets_.push_back(static_cast<std::uint32_t>(offset));
            return;
        }
        widenTexts();
    }
    pointers_.push_back(text);
}

void qv_keyset::widenTexts() {
    pointers_.clear();
    pointers_.reserve(std::max(offsets_.capacity(), offsets_.size() + 1));
    for (const std::uint32_t offset : offsets_) pointers_.push_back(base_ + offset);
    kelvrida_internal::largeVector<std::uint32_t>().swap(offsets_);
    wide_ = true;
}

void qv_keyset::reserve(std::size_t lines) {
    if (wide_)
        pointers_.reserve(lines);
    else
        offsets_.reserve(lines);
    lengths_.reserve(lines);
    growSlots(lines);
}

std::uint64_t qv_keyset::seededHash(std::string_view text) { return foldedHash(text.data(), text.size()); }

std::uint64_t qv_keyset::hashOf(const char* text, std::size_t keyLength) const {
    const std::uint64_t h = foldedHash(text, keyLength);
    if (!slots_.empty()) __builtin_prefetch(&slots_[homeSlot(h)]);
    return h;
}

bool qv_keyset::insert(const char* text, std::size_t keyLength) {
    return insert(text, keyLength, foldedHash(text, keyLength));
}

bool qv_keyset::insert(const char* text, std::size_t keyLength, std::uint64_t h) {
    const std::size_t position = size();
    if (position >= maxLines) return false;
    if (position + 1 > slotCapacity_ || slots_.empty()) growSlots(std::max(position + 1, 2 * slotCapacity_));
    const std::size_t s = findSlot(text, keyLength, h);
    if (slots_[s] != 0) return false;
    slots_[s] = tagOf(h) | static_cast<std::uint32_t>(position + 1);
    storeText(text);
    lengths_.push_back(keyLength < longKey ? static_cast<std::uint8_t>(keyLength) : longKey);
    ordered_ = false;
    return true;
}

void qv_keyset::releaseSlots() {
    kelvrida_internal::largeVector<std::uint32_t>().swap(slots_);
    slotCapacity_ = 0;
}

const char* qv_keyset::find(const char* key) const {
    if (key == nullptr || empty()) return nullptr;
    if (slots_.empty()) growSlots(size());
    const std::size_t length = qv_sortByKeyCriterion::keyLength(key);
    const std::uint32_t slot = slots_[findSlot(key, length, foldedHash(key, length))];
    return slot == 0 ? nullptr : textAt(static_cast<std::size_t>(slot & positionMask_) - 1);
}

void qv_keyset::buildOrder() const {
    if (ordered_) return;
    sorted_.clear();
    keyed_.clear();
    sorted_.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) sorted_.push_back(line{textAt(i), lengthAt(i)});
    const auto before = [](const line& a, const line& b) {
        return qv_sortByKeyCriterion::compareKeys(a.text, a.keyLength, b.text, b.keyLength) < 0;
    };
    // Keys are unique, so any sort gives the one order; files often hold
    // them in order already.
    if (!std::is_sorted(sorted_.begin(), sorted_.end(), before)) std::sort(sorted_.begin(), sorted_.end(), before);
    for (std::size_t i = 0; i < sorted_.size(); ++i) {
        const line& l = sorted_[i];
        if (l.text[l.keyLength] == '=' && std::memchr(l.text, '\r', l.keyLength) == nullptr) keyed_.push_back(i);
    }
    ordered_ = true;
}

const std::vector<qv_keyset::line>& qv_keyset::lines() const {
    buildOrder();
    return sorted_;
}

const std::vector<std::size_t>& qv_keyset::keyedLines() const {
    buildOrder();
    return keyed_;
}

void qv_keyset::assign(std::vector<line> sorted, std::vector<std::size_t> keyed) {
    clear();
    reserve(sorted.size());
    for (const line& l : sorted) insert(l.text, l.keyLength);
    sorted_ = std::move(sorted);
    keyed_ = std::move(keyed);
    ordered_ = true;
}

void qv_keyset::clear() {
    base_ = nullptr;
    offsets_.clear();
    pointers_.clear();
    wide_ = false;
    lengths_.clear();
    slots_.clear();
    positionMask_ = 0;
    slotCapacity_ = 0;
    sorted_.clear();
    keyed_.clear();
    ordered_ = false;
}

}  // namespace quelto_varnhal
