// Order of the protein sets of a summary: the accession text in byte order.
// Lookups may pass the accession text itself instead of a protein.
#pragma once

#include <string>

#include "qv_protein.h"

namespace quelto_varnhal {

class qv_proteinSortByAccessionCriterion {
public:
    typedef void is_transparent;

    bool operator()(const qv_protein& a, const qv_protein& b) const { return accessionOf(a) < accessionOf(b); }
    bool operator()(const qv_protein& a, const std::string& b) const { return accessionOf(a) < b; }
    bool operator()(const std::string& a, const qv_protein& b) const { return a < accessionOf(b); }

private:
    static const std::string& accessionOf(const qv_protein& protein) { return protein.accession; }
};

}  // namespace quelto_varnhal
