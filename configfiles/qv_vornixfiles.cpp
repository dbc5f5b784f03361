// The paths of the server's auxiliary files (modifications, enzymes,
// frequencies, node list) with their defaults; the Files section of the
// configuration file is never read into them.
#include "qv_vornixfiles.h"

namespace quelto_varnhal {

qv_vornixfiles::qv_vornixfiles() { defaultValues(); }

// copyFrom assigns each path, so no defaults are needed first.
qv_vornixfiles::qv_vornixfiles(const qv_vornixfiles& src) : qv_customproperty() { copyFrom(&src); }

qv_vornixfiles& qv_vornixfiles::operator=(const qv_vornixfiles& src) {
    copyFrom(&src);
    return *this;
}

qv_vornixfiles::~qv_vornixfiles() {}

void qv_vornixfiles::defaultValues() {
    // The base reset drops the stored lines; the paths below are relative to the working directory
    // of the process.
    qv_customproperty::defaultValues();
    modifications_ = "../config/mod_file";
    enzymes_ = "../config/enzymes";
    frequencies_ = "../config/freqs.dat";
    nodeListFile_ = "../config/nodelist.txt";
}

void qv_vornixfiles::copyFrom(const qv_vornixfiles* src) {
    // A self-copy has nothing to do. The source is read without a null test, so it must point to
    // an object, as the address of a reference does in both callers here.
    if (src == this) return;
    qv_customproperty::copyFrom(src);
    modifications_ = src->modifications_;
    enzymes_ = src->enzymes_;
    frequencies_ = src->frequencies_;
    nodeListFile_ = src->nodeListFile_;
}

std::string qv_vornixfiles::getModifications() const { return modifications_; }
// Null becomes an empty path rather than the default; to get the default back, call defaultValues.
// The path setters change the field alone and write no line.
void qv_vornixfiles::setModifications(const char* path) { modifications_ = path ? path : ""; }
std::string qv_vornixfiles::getEnzymes() const { return enzymes_; }
void qv_vornixfiles::setEnzymes(const char* path) { enzymes_ = path ? path : ""; }
std::string qv_vornixfiles::getFrequencies() const { return frequencies_; }
void qv_vornixfiles::setFrequencies(const char* path) { frequencies_ = path ? path : ""; }
std::string qv_vornixfiles::getNodeListFile() const { return nodeListFile_; }
void qv_vornixfiles::setNodeListFile(const char* path) { nodeListFile_ = path ? path : ""; }

}  // namespace quelto_varnhal
