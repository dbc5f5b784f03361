// Key order of results file lines and the key index of a section: a hash
// of the folded keys, the key order put together on demand.
#include "qv_keyset.h"

#include <algorithm>
#include <cstring>

namespace quelto_varnhal {

namespace {

// Each byte as a signed value, a-z folded to A-Z.
struct foldTable {
    signed char value[256];
    foldTable()
    {
        for (int i = 0; i < 256; ++i) {
            char c = static_cast<char>(i);
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
            value[i] = static_cast<signed char>(c);
        }
    }
};
const foldTable folded;

inline int foldedKeyChar(char c)
{
    return folded.value[static_cast<unsigned char>(c)];
}

}  // namespace

std::size_t qv_sortByKeyCriterion::keyLength(const char* text)
{
    return std::strcspn(text, "=");
}

int qv_sortByKeyCriterion::compareKeys(const char* a, std::size_t lengthA, const char* b,
                                       std::size_t lengthB)
{
    const std::size_t shorter = std::min(lengthA, lengthB);
    std::size_t i = 0;
    // Bytes that are equal are equal folded too.
    while (i < shorter && a[i] == b[i])
        ++i;
    const std::size_t longer = std::max(lengthA, lengthB);
    for (; i < longer; ++i) {
        const int ca = i < lengthA ? foldedKeyChar(a[i]) : 0;
        const int cb = i < lengthB ? foldedKeyChar(b[i]) : 0;
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return 0;
}

namespace {

// FNV-1a over the folded key bytes.
std::uint64_t foldedHash(const char* text, std::size_t length)
{
    std::uint64_t h = 1469598103934665603ULL;
    for (std::size_t i = 0; i < length; ++i) {
        h ^= static_cast<unsigned char>(foldedKeyChar(text[i]));
        h *= 1099511628211ULL;
    }
    // Mixed so that the low bits, which pick the slot, depend on every byte.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    return h ^ (h >> 33);
}

}  // namespace

qv_keyset::qv_keyset(const qv_keyset& other)
    : texts_(other.texts_), lengths_(other.lengths_), slots_(other.slots_)
{
}

qv_keyset& qv_keyset::operator=(const qv_keyset& other)
{
    if (this != &other) {
        texts_ = other.texts_;
        lengths_ = other.lengths_;
        slots_ = other.slots_;
        ordered_ = false;
        sorted_.clear();
        keyed_.clear();
    }
    return *this;
}

std::size_t qv_keyset::lengthAt(std::size_t i) const
{
    // A key runs to its line's first '=' (or NUL); only keys too long for
    // the stored width are counted again.
    return lengths_[i] != longKey ? lengths_[i] : qv_sortByKeyCriterion::keyLength(texts_[i]);
}

std::size_t qv_keyset::findSlot(const char* key, std::size_t length, std::uint64_t hash) const
{
    // A slot holds the line's position plus one (0: empty) and the high half
    // of its hash, so that most keys that differ are told apart without
    // reading them.
    const std::size_t mask = slots_.size() - 1;
    const std::uint64_t tag = hash & 0xffffffff00000000ULL;
    for (std::size_t s = static_cast<std::size_t>(hash) & mask;; s = (s + 1) & mask) {
        const std::uint64_t slot = slots_[s];
        if (slot == 0)
            return s;
        if ((slot & 0xffffffff00000000ULL) != tag)
            continue;
        const std::size_t i = static_cast<std::size_t>(slot & 0xffffffffULL) - 1;
        const std::size_t l = lengthAt(i);
        if (l == length && qv_sortByKeyCriterion::compareKeys(texts_[i], l, key, length) == 0)
            return s;
    }
}

void qv_keyset::growSlots(std::size_t lines)
{
    // At most two thirds of the slots in use.
    std::size_t want = 16;
    while (want < lines + lines / 2 + 1)
        want *= 2;
    if (want <= slots_.size())
        return;
    slots_.assign(want, 0);
    const std::size_t mask = want - 1;
    for (std::size_t i = 0; i < texts_.size(); ++i) {
        const std::uint64_t h = foldedHash(texts_[i], lengthAt(i));
        std::size_t s = static_cast<std::size_t>(h) & mask;
        while (slots_[s] != 0)
            s = (s + 1) & mask;
        slots_[s] = (h & 0xffffffff00000000ULL) | (i + 1);
    }
}

void qv_keyset::reserve(std::size_t lines)
{
    texts_.reserve(lines);
    lengths_.reserve(lines);
    growSlots(lines);
}

std::uint64_t qv_keyset::hashOf(const char* text, std::size_t keyLength) const
{
    const std::uint64_t h = foldedHash(text, keyLength);
    if (!slots_.empty())
        __builtin_prefetch(&slots_[static_cast<std::size_t>(h) & (slots_.size() - 1)]);
    return h;
}

bool qv_keyset::insert(const char* text, std::size_t keyLength)
{
    return insert(text, keyLength, foldedHash(text, keyLength));
}

bool qv_keyset::insert(const char* text, std::size_t keyLength, std::uint64_t h)
{
    if (texts_.size() >= 0xfffffffeu)
        return false;
    growSlots(texts_.size() + 1);
    const std::size_t s = findSlot(text, keyLength, h);
    if (slots_[s] != 0)
        return false;
    slots_[s] = (h & 0xffffffff00000000ULL) | (texts_.size() + 1);
    texts_.push_back(text);
    lengths_.push_back(keyLength < longKey ? static_cast<std::uint32_t>(keyLength) : longKey);
    ordered_ = false;
    return true;
}

const char* qv_keyset::find(const char* key) const
{
    if (key == nullptr || slots_.empty())
        return nullptr;
    const std::size_t length = qv_sortByKeyCriterion::keyLength(key);
    const std::uint64_t slot = slots_[findSlot(key, length, foldedHash(key, length))];
    return slot == 0 ? nullptr : texts_[static_cast<std::size_t>(slot & 0xffffffffULL) - 1];
}

void qv_keyset::buildOrder() const
{
    if (ordered_)
        return;
    sorted_.clear();
    keyed_.clear();
    sorted_.reserve(texts_.size());
    for (std::size_t i = 0; i < texts_.size(); ++i)
        sorted_.push_back(line{texts_[i], lengthAt(i)});
    const auto before = [](const line& a, const line& b) {
        return qv_sortByKeyCriterion::compareKeys(a.text, a.keyLength, b.text, b.keyLength) < 0;
    };
    // Keys are unique, so any sort gives the one order; files often hold
    // them in order already.
    if (!std::is_sorted(sorted_.begin(), sorted_.end(), before))
        std::sort(sorted_.begin(), sorted_.end(), before);
    for (std::size_t i = 0; i < sorted_.size(); ++i) {
        const line& l = sorted_[i];
        if (l.text[l.keyLength] == '=' && std::memchr(l.text, '\r', l.keyLength) == nullptr)
            keyed_.push_back(i);
    }
    ordered_ = true;
}

const std::vector<qv_keyset::line>& qv_keyset::lines() const
{
    buildOrder();
    return sorted_;
}

const std::vector<std::size_t>& qv_keyset::keyedLines() const
{
    buildOrder();
    return keyed_;
}

void qv_keyset::assign(std::vector<line> sorted, std::vector<std::size_t> keyed)
{
    clear();
    reserve(sorted.size());
    for (const line& l : sorted)
        insert(l.text, l.keyLength);
    sorted_ = std::move(sorted);
    keyed_ = std::move(keyed);
    ordered_ = true;
}

void qv_keyset::clear()
{
    texts_.clear();
    lengths_.clear();
    slots_.clear();
    sorted_.clear();
    keyed_.clear();
    ordered_ = false;
}

}  // namespace quelto_varnhal
