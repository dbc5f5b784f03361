// The WWW section of the configuration file: its lines kept for write-back
// and one qv_wwwentry per valid line, looked up by database.
#include "qv_wwwoptions.h"

#include "string_helpers.h"

namespace quelto_varnhal {

qv_wwwoptions::qv_wwwoptions() : sectionAvailable_(false) {}

qv_wwwoptions::qv_wwwoptions(const qv_wwwoptions& src) : sectionAvailable_(false) { copyFrom(&src); }

qv_wwwoptions::~qv_wwwoptions() { deleteEntries(); }

qv_wwwoptions& qv_wwwoptions::operator=(const qv_wwwoptions& src) {
    copyFrom(&src);
    return *this;
}

void qv_wwwoptions::deleteEntries() {
    for (qv_wwwentry* entry : entries_) delete entry;
    entries_.clear();
}

void qv_wwwoptions::defaultValues() {
    qv_customproperty::defaultValues();
    setDefaultDelimiter("\t");
    sectionAvailable_ = false;
    deleteEntries();
}

void qv_wwwoptions::copyFrom(const qv_wwwoptions* src) {
    if (src == this) return;
    defaultValues();
    qv_customproperty::copyFrom(src);
    sectionAvailable_ = src->sectionAvailable_;
    entries_.reserve(src->entries_.size());
    for (const qv_wwwentry* entry : src->entries_) entries_.push_back(new qv_wwwentry(*entry));
}

void qv_wwwoptions::appendEntry(const qv_wwwentry* entry) {
    entries_.push_back(new qv_wwwentry(*entry));
    setPropValStringByName(entry->getStringName().c_str(), entry->getStringValue().c_str(), false);
}

void qv_wwwoptions::appendEntryForLine(const qv_wwwentry* entry, int line) {
    entries_.push_back(new qv_wwwentry(*entry));
    // Only a line stored under the entry's own key takes the rebuilt value; a
    // line whose key was written otherwise (a longer type word, a colon in
    // the name) stays as read rather than losing its key.
    const std::string key = entry->getStringName();
    if (kelvrida_internal::queltoStrcasecmp(getPropertyName(line).c_str(), key.c_str()) == 0) {
        setPropValStringByNumber(line, entry->getStringValue().c_str());
    }
}

void qv_wwwoptions::clearEntries() {
    deleteEntries();
    delNonEmpty();
}

int qv_wwwoptions::getNumberOfEntries() const { return static_cast<int>(entries_.size()); }

qv_wwwentry* qv_wwwoptions::getEntry(int i) const { return entries_[static_cast<size_t>(i)]; }

qv_wwwentry* qv_wwwoptions::findEntry(const char* name, WWW_TYPE type) const {
    if (name == nullptr || *name == '\0') return nullptr;
    for (qv_wwwentry* entry : entries_) {
        if (entry->getType() == type && entry->getName() == name) return entry;
    }
    return nullptr;
}

qv_wwwentry* qv_wwwoptions::getSeqEntryByName(const char* name) const { return findEntry(name, WWW_SEQ); }

qv_wwwentry* qv_wwwoptions::getRepEntryByName(const char* name) const { return findEntry(name, WWW_REP); }

bool qv_wwwoptions::isSectionAvailable() const { return sectionAvailable_; }
void qv_wwwoptions::setSectionAvailable(bool available) { sectionAvailable_ = available; }

}  // namespace quelto_varnhal
