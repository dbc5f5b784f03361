// The Processor section of the configuration file: the processor set the
// searches may use and the per-database thread assignments, with every line
// kept for write-back.
#include "qv_processoroptions.h"

#include <string>

namespace quelto_varnhal {

namespace {

// Shared by appendProcessor and clearProcessors, which must address the same line.
const char* const kProcessorSetKey = "ProcessorSet";

// Processors 0, 1 and 3 give "0,1,3"; an empty list gives an empty string.
std::string joinNumbers(const std::vector<int>& numbers) {
    std::string text;
    for (size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0) text += ",";
        text += std::to_string(numbers[i]);
    }
    return text;
}

}  // namespace

qv_processoroptions::qv_processoroptions() : sectionAvailable_(false) { defaultValues(); }

qv_processoroptions::qv_processoroptions(const qv_processoroptions& src) : sectionAvailable_(false) { copyFrom(&src); }

qv_processoroptions::~qv_processoroptions() { deleteDatabases(); }

qv_processoroptions& qv_processoroptions::operator=(const qv_processoroptions& src) {
    copyFrom(&src);
    return *this;
}

// The records belong to this object. The vector is emptied as well, so that no deleted pointer
// stays behind for a later call.
void qv_processoroptions::deleteDatabases() {
    for (qv_dbprocessors* rec : databases_) delete rec;
    databases_.clear();
}

void qv_processoroptions::defaultValues() {
    qv_customproperty::defaultValues();
    setDefaultDelimiter("=");
    sectionAvailable_ = false;
    processorSet_.clear();
    deleteDatabases();
}

void qv_processoroptions::copyFrom(const qv_processoroptions* src) {
    // Without this check deleteDatabases() would destroy the records before they are copied.
    if (src == this) return;
    qv_customproperty::copyFrom(src);
    sectionAvailable_ = src->sectionAvailable_;
    processorSet_ = src->processorSet_;
    deleteDatabases();
    databases_.reserve(src->databases_.size());
    for (const qv_dbprocessors* rec : src->databases_) {
        // Each record is duplicated, because both objects delete their own records.
        databases_.push_back(new qv_dbprocessors(*rec));
    }
}

// Rewrites the whole value from the list: after 0 and 2, appending 3 sets the line to "0,2,3".
// Numbers are neither sorted nor checked for duplicates.
void qv_processoroptions::appendProcessor(int cpu) {
    processorSet_.push_back(cpu);
    setPropValStringByName(kProcessorSetKey, joinNumbers(processorSet_).c_str(), false);
}

void qv_processoroptions::clearProcessors() {
    processorSet_.clear();
    delProp(kProcessorSetKey);
}

int qv_processoroptions::getNumberOfProcessors() const { return static_cast<int>(processorSet_.size()); }

// i has to be below getNumberOfProcessors(); the index is used unchecked.
int qv_processoroptions::getProcessor(int i) const { return processorSet_[static_cast<size_t>(i)]; }

// Stores a copy, so rec stays with the caller, and writes its threads as a line under the database
// name.
void qv_processoroptions::appendDatabase(const qv_dbprocessors* rec) {
    databases_.push_back(new qv_dbprocessors(*rec));
    // A nameless record has no line: an empty name would match the comment
    // and blank lines.
    if (rec->getName().empty()) return;
    setPropValStringByName(rec->getName().c_str(), rec->getStringValue().c_str(), false);
}

// The lines go first, since their names are read from the records that deleteDatabases() destroys.
void qv_processoroptions::clearDatabases() {
    for (qv_dbprocessors* rec : databases_) {
        if (!rec->getName().empty()) delProp(rec->getName().c_str());
    }
    deleteDatabases();
}

int qv_processoroptions::getNumberOfDatabases() const { return static_cast<int>(databases_.size()); }

// The record remains owned by this object and is gone after clearDatabases, defaultValues or a
// copy into this object. Changing it does not rewrite its line.
qv_dbprocessors* qv_processoroptions::getDatabase(int i) const { return databases_[static_cast<size_t>(i)]; }

bool qv_processoroptions::isSectionAvailable() const { return sectionAvailable_; }
void qv_processoroptions::setSectionAvailable(bool available) { sectionAvailable_ = available; }

}  // namespace quelto_varnhal
