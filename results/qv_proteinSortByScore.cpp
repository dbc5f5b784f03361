// The order of a summary's hit list: protein score, then standard score, then
// the tie-break of the summary kind.
#include "qv_proteinSortByScore.h"

#include <climits>
#include <cstring>

#include "qv_protein.h"

namespace quelto_varnhal {

int qv_proteinSortByScore::firstNumberInAccession(const char* accession) {
    const char* digit = accession ? std::strpbrk(accession, "0123456789") : nullptr;
    if (!digit) return 0;
    long long value = 0;
    for (; *digit >= '0' && *digit <= '9'; ++digit) {
        value = value * 10 + (*digit - '0');
        if (value > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(value);
}

int qv_proteinSortByScore::accessionNumberOf(const qv_protein* protein) {
    if (protein->accessionNumber < 0) protein->accessionNumber = firstNumberInAccession(protein->accession.c_str());
    return protein->accessionNumber;
}

// Ties of equal scores: criterion 0 orders by (first number, accession),
// an accession without a digit counting as the number 0, which is the order
// the rule describes and a strict weak one; criterion 1 puts mixtures first,
// then the lower summary hit number.
bool qv_proteinSortByScore::operator()(const qv_protein* a, const qv_protein* b) const {
    if (a->score != b->score) return a->score > b->score;
    if (a->nonMudpitScore != b->nonMudpitScore) return a->nonMudpitScore > b->nonMudpitScore;
    switch (criterion) {
    case 0: {
        const int numberA = accessionNumberOf(a);
        const int numberB = accessionNumberOf(b);
        if (numberA != numberB) return numberA < numberB;
        return a->accession < b->accession;
    }
    case 1:
        if (a->isPMFMixtureHit != b->isPMFMixtureHit) return a->isPMFMixtureHit;
        return a->proteinSummaryHit < b->proteinSummaryHit;
    default: return false;
    }
}

}  // namespace quelto_varnhal
