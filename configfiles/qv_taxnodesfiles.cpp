// A nodes or genetic-code file entry of a taxonomy section.
#include "qv_taxnodesfiles.h"

namespace quelto_varnhal {

namespace {
const char kNcbiPrefix[] = "NCBI:";
}  // namespace

qv_taxnodesfiles::qv_taxnodesfiles() { defaultValues(); }

qv_taxnodesfiles::qv_taxnodesfiles(const qv_taxnodesfiles& other) {
    // The source's lines need no parsing here, because an entry is just a format and a name that
    // copyFrom takes over.
    defaultValues();
    copyFrom(&other);
}

qv_taxnodesfiles::~qv_taxnodesfiles() {}

qv_taxnodesfiles& qv_taxnodesfiles::operator=(const qv_taxnodesfiles& other) {
    copyFrom(&other);
    return *this;
}

void qv_taxnodesfiles::defaultValues() {
    format_ = TAX_NODE_NCBI;
    fileName_.clear();
}

void qv_taxnodesfiles::copyFrom(const qv_taxnodesfiles* other) {
    // A null source or a self-copy leaves the entry as it was.
    if (other == nullptr || other == this) return;
    format_ = other->format_;
    fileName_ = other->fileName_;
}

// A null name is stored as an empty one, because std::string must not be assigned a null pointer.
void qv_taxnodesfiles::setFileName(const char* name) { fileName_ = name != nullptr ? name : ""; }
std::string qv_taxnodesfiles::getFileName() const { return fileName_; }
void qv_taxnodesfiles::setFormat(TAX_NODE_FORMAT format) { format_ = format; }
TAX_NODE_FORMAT qv_taxnodesfiles::getFormat() const { return format_; }

// TAX_NODE_NCBI is the one format with a text form: the name nodes.dmp gives NCBI:nodes.dmp, while
// another format gives an empty string.
std::string qv_taxnodesfiles::getStringValue() const {
    return format_ == TAX_NODE_NCBI ? kNcbiPrefix + fileName_ : std::string();
}

}  // namespace quelto_varnhal
