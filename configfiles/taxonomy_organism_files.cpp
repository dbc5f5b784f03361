// A species file entry of a taxonomy section.
#include "taxonomy_organism_files.h"

namespace quelto_varnhal {

namespace {
// Indexed by TAX_SPECIES_FORMAT.
struct SpeciesFormatNames {
    const char* prefix;
    const char* name;
};
// Rows must stay in the order of the enum values; one inserted in the middle would shift the
// prefix and name of those after it.
const SpeciesFormatNames kSpeciesFormats[] = {
    {"NCBI:", "NCBI"},
    {"SWISSPROT:", "SWISSPROT"},
    {"PDB:", "PDB"},
    {"GI2TAXID:", "GI2TAXID"},
};
// Taken from the table itself, so the range checks below follow when a row is added.
const int kSpeciesFormatCount = sizeof kSpeciesFormats / sizeof kSpeciesFormats[0];
}  // namespace

qv_taxspeciesfiles::qv_taxspeciesfiles() { defaultValues(); }

qv_taxspeciesfiles::qv_taxspeciesfiles(const qv_taxspeciesfiles& other) {
    defaultValues();
    copyFrom(&other);
}

qv_taxspeciesfiles::~qv_taxspeciesfiles() {}

qv_taxspeciesfiles& qv_taxspeciesfiles::operator=(const qv_taxspeciesfiles& other) {
    copyFrom(&other);
    return *this;
}

void qv_taxspeciesfiles::defaultValues() {
    format_ = TAX_SPECIES_NCBI;
    fileName_.clear();
}

// A null source leaves the object unchanged.
void qv_taxspeciesfiles::copyFrom(const qv_taxspeciesfiles* other) {
    if (other == nullptr || other == this) return;
    format_ = other->format_;
    fileName_ = other->fileName_;
}

void qv_taxspeciesfiles::setFileName(const char* name) { fileName_ = name != nullptr ? name : ""; }
std::string qv_taxspeciesfiles::getFileName() const { return fileName_; }
void qv_taxspeciesfiles::setFormat(TAX_SPECIES_FORMAT format) { format_ = format; }
TAX_SPECIES_FORMAT qv_taxspeciesfiles::getFormat() const { return format_; }

// Accepts 0 to 3 and answers null for anything else, so callers must test the result. It points to
// a string literal and must not be freed.
const char* qv_taxspeciesfiles::formatPrefix(int format) {
    return format >= 0 && format < kSpeciesFormatCount ? kSpeciesFormats[format].prefix : nullptr;
}

const char* qv_taxspeciesfiles::formatName(int format) {
    return format >= 0 && format < kSpeciesFormatCount ? kSpeciesFormats[format].name : nullptr;
}

// TAX_SPECIES_NCBI with the file name "tax.txt" gives "NCBI:tax.txt"; a format outside the table
// gives an empty string, without the file name.
std::string qv_taxspeciesfiles::getStringValue() const {
    const char* prefix = formatPrefix(static_cast<int>(format_));
    return prefix != nullptr ? prefix + fileName_ : std::string();
}

}  // namespace quelto_varnhal
