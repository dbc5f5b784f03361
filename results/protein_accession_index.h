// A hash look-up of the proteins of one of a summary's protein sets by
// accession. The set keeps the proteins and their order; the look-up only
// points at them, so it holds for as long as the set keeps every protein it
// was given (a summary's sets never lose a protein). A protein the set holds
// but the look-up was not given is simply not found.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quelto_varnhal {

class qv_protein;

class proteinAccessionIndex {
public:
    // The protein of the accession, null when none was added.
    qv_protein* find(const std::string& accession) const;
    // Adds a protein whose accession is not in the look-up yet.
    void add(qv_protein* protein);

private:
    std::size_t slotOf(const std::string& accession) const;
    void grow();

    // Open addressing with linear probing; null marks a free slot. The
    // number of slots is a power of two and at least twice the count.
    std::vector<qv_protein*> slots;
    std::size_t count = 0;
};

}  // namespace quelto_varnhal
