// Order of the unassigned list of a results summary: ascending query number,
// descending ions score or descending query intensity. A score or intensity
// that is not a finite number orders as 0.
#pragma once

namespace quelto_varnhal {

class qv_peptide;

class qv_unassignedSortBy {
public:
    // 0 by query, 1 by ions score, 2 by intensity; any other value by query.
    explicit qv_unassignedSortBy(int criterion = 0) : criterion(criterion) {}

    bool operator()(const qv_peptide* a, const qv_peptide* b) const;

    int criterion;
};

}  // namespace quelto_varnhal
