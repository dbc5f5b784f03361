// Order of the lines of a results file section by their keys: the characters
// before the first '=' (or the NUL ending the chunk), compared as signed
// bytes with a-z folded to A-Z; where a key ends it counts as 0.
#pragma once

#include <cstddef>

namespace quelto_varnhal {

struct qv_sortByKeyCriterion {
    // Length of the key of a text: up to its first '=' or NUL.
    static std::size_t keyLength(const char* text);
    // Negative, 0 or positive as key a sorts before, with or after key b.
    static int compareKeys(const char* a, std::size_t lengthA, const char* b, std::size_t lengthB);

    bool operator()(const char* a, const char* b) const { return compareKeys(a, keyLength(a), b, keyLength(b)) < 0; }
};

}  // namespace quelto_varnhal
