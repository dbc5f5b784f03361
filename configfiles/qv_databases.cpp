// The Databases section: database entries and the comment blocks in front
// of them.
#include "qv_databases.h"

namespace quelto_varnhal {

// Two pairs of vectors are kept in step: entries with their part numbers, and comment blocks with
// theirs. readPart_ is the number stamped on whatever is added next; the file object sets it
// before each Databases section is read.
qv_databases::qv_databases() : sectionAvailable_(false), readPart_(0) {}

qv_databases::qv_databases(const qv_databases& src) : sectionAvailable_(false), readPart_(0) { copyFrom(&src); }

qv_databases::~qv_databases() {}

qv_databases& qv_databases::operator=(const qv_databases& src) {
    copyFrom(&src);
    return *this;
}

void qv_databases::defaultValues() {
    sectionAvailable_ = false;
    clearDatabases();
    commentBlocks_.clear();
    blockParts_.clear();
    readPart_ = 0;
}

// Entries are cloned, so the two objects share none. appendDatabase stamps the clones with this
// object's readPart_, which is why the part numbers are copied over after the loop.
void qv_databases::copyFrom(const qv_databases* src) {
    if (src == nullptr || src == this) return;
    sectionAvailable_ = src->sectionAvailable_;
    clearDatabases();
    for (const auto& db : src->databases_) appendDatabase(db.get());
    databaseParts_ = src->databaseParts_;
    commentBlocks_ = src->commentBlocks_;
    blockParts_ = src->blockParts_;
    readPart_ = src->readPart_;
}

// Pointers handed out by getDatabase are dead after this. Comment blocks stay.
void qv_databases::clearDatabases() {
    databases_.clear();
    databaseParts_.clear();
}

// Stores a copy, so the caller keeps its own object. No comment block is added.
void qv_databases::appendDatabase(const qv_databaseoptions* db) {
    if (db == nullptr) return;
    databases_.emplace_back(new qv_databaseoptions(*db));
    databaseParts_.push_back(readPart_);
}

// Takes ownership, and adds exactly one block for each entry, even an empty one.
void qv_databases::addReadDatabase(std::unique_ptr<qv_databaseoptions> db, const std::string& blockBefore) {
    databases_.push_back(std::move(db));
    databaseParts_.push_back(readPart_);
    addClosingBlock(blockBefore);
}

void qv_databases::addClosingBlock(const std::string& block) {
    commentBlocks_.push_back(block);
    blockParts_.push_back(readPart_);
}

int qv_databases::getNumberOfDatabases() const { return static_cast<int>(databases_.size()); }

// The list keeps ownership. Adding entries does not move existing ones, as the vector holds
// pointers.
qv_databaseoptions* qv_databases::getDatabase(int i) const {
    if (i < 0 || i >= getNumberOfDatabases()) return nullptr;
    return databases_[static_cast<size_t>(i)].get();
}

// Inactive entries are passed over, case matters, and the first of several equal names wins.
int qv_databases::findDatabase(const char* name) const {
    if (name == nullptr || *name == '\0') return -1;
    for (size_t i = 0; i < databases_.size(); ++i) {
        const qv_databaseoptions& db = *databases_[i];
        if (db.isActive() && db.getName() == name) return static_cast<int>(i);
    }
    return -1;
}

bool qv_databases::isSectionAvailable() const { return sectionAvailable_; }

void qv_databases::setSectionAvailable(bool available) { sectionAvailable_ = available; }

}  // namespace quelto_varnhal
