// Order of the hit list: higher protein score first, then higher standard
// score, then a tie-break that depends on the summary (criterion 0: the first
// number in the accession, then the accession; criterion 1: mixtures of the
// protein summary first, then the lower summary hit number).
// Threads: it keeps nothing but its criterion; several threads may compare
// with it at once proteins that none of them changes.
#pragma once

namespace quelto_varnhal {

class qv_protein;

struct qv_proteinSortByScore {
    explicit qv_proteinSortByScore(int criterion = 0) : criterion(criterion) {}

    bool operator()(const qv_protein* a, const qv_protein* b) const;

    // The number that starts at the first digit of an accession (0 when it
    // has none), saturated to the range of int.
    static int firstNumberInAccession(const char* accession);

    int criterion;

private:
    // firstNumberInAccession of the protein's accession, kept by the protein.
    static int accessionNumberOf(const qv_protein* protein);
};

}  // namespace quelto_varnhal
