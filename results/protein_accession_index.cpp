// The accession look-up in front of a summary's protein sets (see
// protein_accession_index.h).
#include "protein_accession_index.h"

#include <functional>

#include "qv_protein.h"

namespace quelto_varnhal {

namespace {

const std::size_t FIRST_SLOTS = 64;

}  // namespace

// The slot that holds the accession, or the free slot where it belongs.
std::size_t proteinAccessionIndex::slotOf(const std::string& accession) const
{
    const std::size_t mask = slots.size() - 1;
    std::size_t slot = std::hash<std::string>()(accession) & mask;
    while (slots[slot] != nullptr && slots[slot]->getAccession() != accession)
        slot = (slot + 1) & mask;
    return slot;
}

qv_protein* proteinAccessionIndex::find(const std::string& accession) const
{
    if (slots.empty())
        return nullptr;
    return slots[slotOf(accession)];
}

void proteinAccessionIndex::add(qv_protein* protein)
{
    if ((count + 1) * 2 > slots.size())
        grow();
    slots[slotOf(protein->getAccession())] = protein;
    ++count;
}

void proteinAccessionIndex::grow()
{
    std::vector<qv_protein*> old(slots.empty() ? FIRST_SLOTS : slots.size() * 2, nullptr);
    old.swap(slots);
    for (qv_protein* protein : old)
        if (protein != nullptr)
            slots[slotOf(protein->getAccession())] = protein;
}

}  // namespace quelto_varnhal
