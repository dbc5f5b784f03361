// Summary base: the list of unassigned matches, the rank-1 matches of the
// queries that no protein hit took.
#include "qv_vornixresults.h"

#include <cmath>
#include <cstddef>
#include <string>

#include "qv_error_codes.h"
#include "qv_inputquery.h"
#include "qv_unassignedSortBy.h"
#include "qv_vornixresfile.h"

namespace quelto_varnhal {

namespace {

// A key of the unassigned order; a value that is not finite orders as 0.
double orderKey(double value) { return std::isfinite(value) ? value : 0.0; }

}  // namespace

bool qv_unassignedSortBy::operator()(const qv_peptide* a, const qv_peptide* b) const {
    switch (criterion) {
    case qv_vornixresults::SORT_BY_SCORE: return orderKey(a->getIonsScore()) > orderKey(b->getIonsScore());
    case qv_vornixresults::SORT_BY_INTENSITY:
        return orderKey(a->getObservedIntensity()) > orderKey(b->getObservedIntensity());
    default: return a->getQuery() < b->getQuery();
    }
}

// The query's intensity: the summary value "qintensity<q>", else the total
// intensity of the query's peak lists.
double qv_vornixresults::queryIntensity(int q) const {
    const std::string key = "qintensity" + std::to_string(q);
    const double intensity = resfile.getSectionValueDouble(qv_vornixresfile::SECTION_SUMMARY, key.c_str());
    if (intensity != 0.0) return intensity;
    const qv_inputquery query(resfile, q);
    return query.getTotalIonsIntensity();
}

// True when a lower rank of q that scores as well as rank 1 is assigned to a
// hit; the look ends at the first rank that scores below rank 1.
bool qv_vornixresults::isQueryAssignedAtOtherRank(int q, double rank1Score) const {
    bool assigned = false;
    forEachFoundRank(q, 2, getMaxRankValue(), [&](const matchFacts& other) {
        if (other.ionsScore >= rank1Score && other.boldHitNumber != 0) {
            assigned = true;
            return false;
        }
        return !(other.ionsScore < rank1Score);
    });
    return assigned;
}

void qv_vornixresults::createUnassignedList(sortBy order) {
    unassignedList.reset(new unassignedSet(qv_unassignedSortBy(order)));
    unassignedByPosition.clear();
    if (unsupportedVersion) return;

    // A summary that makes its match objects on request keeps the intensity
    // of an assigned match until its object is made: only the matches that
    // enter the list need objects.
    for (int q = 1; q <= numQueries; ++q) {
        matchFacts rank1;
        if (!getPeptideFacts(q, 1, rank1)) continue;
        double intensity = 0.0;
        if (order == SORT_BY_INTENSITY) intensity = queryIntensity(q);
        const bool assigned = rank1.boldHitNumber != 0 || isQueryAssignedAtOtherRank(q, rank1.ionsScore);
        if (assigned && deferMatchIntensity(q, 1, order == SORT_BY_INTENSITY ? &intensity : nullptr)) continue;
        qv_peptide* pep = nullptr;
        if (!getPeptide(q, 1, pep) || pep == nullptr) continue;
        if (order == SORT_BY_INTENSITY) pep->setObservedIntensity(intensity);
        if (!assigned) unassignedList->insert(pep);
    }
    unassignedByPosition.assign(unassignedList->begin(), unassignedList->end());
}

// False, with error 20 or 21 recorded, when the list does not exist or (with
// checkRange) n is not a position of it.
bool qv_vornixresults::unassignedListUsable(int n, bool checkRange) const {
    if (!unassignedList) {
        resfile.setError(kErrUnassignedListNotCreated);
        return false;
    }
    const int size = static_cast<int>(unassignedList->size());
    if (checkRange && (n < 1 || n > size)) {
        resfile.setError(kErrUnassignedOutOfRange, n, size);
        return false;
    }
    return true;
}

// The n-th match of the list (n checked by the caller); null with error 22
// when the walk finds none.
const qv_peptide* qv_vornixresults::unassignedAt(int n) const {
    const std::size_t index = static_cast<std::size_t>(n) - 1;
    if (n < 1 || index >= unassignedByPosition.size() || unassignedByPosition[index] == nullptr) {
        resfile.setError(kErrUnassignedNotFound, n, static_cast<int>(unassignedList->size()));
        return nullptr;
    }
    return unassignedByPosition[index];
}

int qv_vornixresults::getNumberOfUnassigned() const {
    if (!unassignedListUsable(0, false)) return 0;
    return static_cast<int>(unassignedList->size());
}

qv_peptide qv_vornixresults::getUnassigned(int n) const {
    if (!unassignedListUsable(n, true)) return qv_peptide();
    const qv_peptide* pep = unassignedAt(n);
    return pep != nullptr ? *pep : qv_peptide();
}

bool qv_vornixresults::getUnassignedIsBold(int n) const {
    if (!unassignedListUsable(n, true)) return true;
    const qv_peptide* pep = unassignedAt(n);
    if (pep == nullptr) return true;
    const int q = pep->getQuery();
    // A match without a query of this file (an empty match) has no other
    // ranks to ask about.
    if (q < 1 || q > numQueries) return true;
    bool bold = true;
    forEachFoundRank(q, 1, getMaxRankValue() - 1, [&](const matchFacts& other) {
        bold = other.boldHitNumber == 0;
        return bold;
    });
    return bold;
}

bool qv_vornixresults::getUnassignedShowCheckbox(int n) const {
    if (!unassignedListUsable(n, true)) return false;
    return unassignedAt(n) != nullptr;
}

}  // namespace quelto_varnhal
