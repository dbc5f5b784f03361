// The per-database part of the Processor section: the processor number of
// each search thread of one database.
#include "qv_dbprocessors.h"

namespace quelto_varnhal {

qv_dbprocessors::qv_dbprocessors() {}

qv_dbprocessors::qv_dbprocessors(const qv_dbprocessors& src) { copyFrom(&src); }

qv_dbprocessors::~qv_dbprocessors() {}

qv_dbprocessors& qv_dbprocessors::operator=(const qv_dbprocessors& src) {
    copyFrom(&src);
    return *this;
}

// Leaves the record nameless and without threads; getStringValue() then gives an empty string.
void qv_dbprocessors::defaultValues() {
    name_.clear();
    threadProcessors_.clear();
}

void qv_dbprocessors::copyFrom(const qv_dbprocessors* src) {
    if (src == this) return;
    name_ = src->name_;
    threadProcessors_ = src->threadProcessors_;
}

// A null name is stored as an empty one, since a std::string can't be assigned from a null
// pointer.
void qv_dbprocessors::setName(const char* name) { name_ = name ? name : ""; }
std::string qv_dbprocessors::getName() const { return name_; }

// The position in the vector is the thread number: the first call sets thread 0, the next thread
// 1.
void qv_dbprocessors::appendThreadProcessorID(int cpu) { threadProcessors_.push_back(cpu); }

// t has to lie between 0 and getNumberOfThreads() - 1; the index is used unchecked.
int qv_dbprocessors::getThreadProcessorID(int t) const { return threadProcessors_[static_cast<size_t>(t)]; }

int qv_dbprocessors::getNumberOfThreads() const { return static_cast<int>(threadProcessors_.size()); }

void qv_dbprocessors::clearThreads() { threadProcessors_.clear(); }

// Threads on processors 0, 2 and 2 give "0,2,2"; repeated processors stay, because each position
// stands for a thread.
std::string qv_dbprocessors::getStringValue() const {
    std::string text;
    for (size_t i = 0; i < threadProcessors_.size(); ++i) {
        if (i > 0) text += ",";
        text += std::to_string(threadProcessors_[i]);
    }
    return text;
}

}  // namespace quelto_varnhal
