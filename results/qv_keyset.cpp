// Key order of results file lines and the sorted key index of a section.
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

const char* qv_keyset::find(const char* key) const
{
    if (key == nullptr)
        return nullptr;
    const std::size_t length = qv_sortByKeyCriterion::keyLength(key);
    auto it = std::lower_bound(lines_.begin(), lines_.end(), key, [length](const line& l, const char* k) {
        return qv_sortByKeyCriterion::compareKeys(l.text, l.keyLength, k, length) < 0;
    });
    if (it == lines_.end() || qv_sortByKeyCriterion::compareKeys(it->text, it->keyLength, key, length) != 0)
        return nullptr;
    return it->text;
}

void qv_keyset::assign(std::vector<line> sorted, std::vector<std::size_t> keyed)
{
    lines_ = std::move(sorted);
    keyed_ = std::move(keyed);
}

void qv_keyset::clear()
{
    lines_.clear();
    keyed_.clear();
}

}  // namespace quelto_varnhal
