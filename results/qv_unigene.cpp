// The UniGene index of a results summary: reads a UniGene data file and finds
// its clusters by cluster ID or by the gi number of a member sequence.
#include "qv_unigene.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>

#include "posix_io.h"
#include "qv_error_codes.h"
#include "qv_vornixresfile.h"

namespace quelto_varnhal {

namespace {

// The results file's error for a UniGene file that cannot be opened.

const char* const GI_PREFIX = "gi|";

// The leading decimal digits of the text as a number, saturated; 0 when the
// text does not begin with a digit.
unsigned long leadingGiNumber(const char* text) {
    unsigned long value = 0;
    for (; isdigit(static_cast<unsigned char>(*text)); ++text) {
        const unsigned long digit = static_cast<unsigned long>(*text - '0');
        if (value > (ULONG_MAX - digit) / 10) return ULONG_MAX;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

qv_unigene::qv_unigene(qv_vornixresfile& file, const char* unigeneFileName)
    : file_(file), fileName_(unigeneFileName != nullptr ? unigeneFileName : "") {
    // Only a regular file is read: a FIFO or device named here never blocks.
    FILE* in = kelvrida_internal::openReadStream(fileName_);
    if (in == nullptr) {
        file_.setError(kErrUnigeneFileNotOpened, fileName_.c_str());
        return;
    }
    while (!feof(in) && !ferror(in)) {
        std::unique_ptr<qv_unigene_entry> entry(new qv_unigene_entry(in, *this));
        if (entry->getNumGIs() > 0) entries_.push_back(std::move(entry));
    }
    (void)kelvrida_internal::closeStream(in);  // read-only: everything read is kept
}

qv_unigene::~qv_unigene() = default;

const qv_unigene_entry* qv_unigene::findEntry(const char* id) const {
    if (id == nullptr) return nullptr;
    for (const auto& entry : entries_) {
        if (entry->getID() == id) return entry.get();
    }
    return nullptr;
}

std::string qv_unigene::getUnigeneForAccession(std::string accession, int index) const {
    if (accession.compare(0, strlen(GI_PREFIX), GI_PREFIX) != 0) return std::string();
    const unsigned long gi = leadingGiNumber(accession.c_str() + strlen(GI_PREFIX));
    int wanted = index < 1 ? 1 : index;
    const auto range = byGi_.equal_range(gi);
    for (auto it = range.first; it != range.second; ++it) {
        if (--wanted == 0) return it->second->getID();
    }
    return std::string();
}

void qv_unigene::addAccessionUnigenePair(const qv_unigene_entry* entry, unsigned long gi) {
    // A multimap inserts behind the elements of an equal key.
    byGi_.insert(std::make_pair(gi, entry));
}

}  // namespace quelto_varnhal
