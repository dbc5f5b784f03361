// A taxonomy parse rule: a parse rule with its species file type, CHOP
// flags and database name.
#include "qv_parserule_plus.h"

namespace quelto_varnhal {

namespace {
// The CHOP letters in the order they are written.
struct ChopLetter {
    // Tested against the flag word with a bitwise and.
    unsigned int bit;
    char letter;
};
// The row order fixes the order in the text, whatever way the flags were combined. A new flag
// needs a row here, or getStringValue leaves it out.
const ChopLetter kChopLetters[] = {
    {qv_parserule_plus::CHOP_P, 'P'},
    {qv_parserule_plus::CHOP_S, 'S'},
    {qv_parserule_plus::CHOP_W, 'W'},
};
}  // namespace

qv_parserule_plus::qv_parserule_plus() { defaultValues(); }

qv_parserule_plus::qv_parserule_plus(const qv_parserule_plus& other) {
    defaultValues();
    copyFrom(&other);
}

qv_parserule_plus::~qv_parserule_plus() {}

qv_parserule_plus& qv_parserule_plus::operator=(const qv_parserule_plus& other) {
    copyFrom(&other);
    return *this;
}

// Also frees the compiled expression held by the rule, through its own defaultValues.
void qv_parserule_plus::defaultValues() {
    fileType_ = TAX_SPECIES_NCBI;
    chopFlags_ = 0;
    dbName_.clear();
    rule_.defaultValues();
}

void qv_parserule_plus::copyFrom(const qv_parserule_plus* other) {
    if (other == nullptr || other == this) return;
    fileType_ = other->fileType_;
    chopFlags_ = other->chopFlags_;
    dbName_ = other->dbName_;
    // The assignment gives this object its own compiled expression, so either object may be
    // destroyed first.
    rule_ = other->rule_;
}

void qv_parserule_plus::setFileTypeToSearch(TAX_SPECIES_FORMAT type) { fileType_ = type; }
TAX_SPECIES_FORMAT qv_parserule_plus::getFileTypeToSearch() const { return fileType_; }
void qv_parserule_plus::setChopSource(unsigned int flags) { chopFlags_ = flags; }
unsigned int qv_parserule_plus::getChopSource() const { return chopFlags_; }
// Takes a copy, so the caller keeps its rule. A null pointer leaves the present rule as it is,
// because qv_parserule::copyFrom returns at once.
void qv_parserule_plus::setRule(const qv_parserule* rule) { rule_.copyFrom(rule); }
// Points to the member, so it is valid only as long as this object, and later calls of setRule
// change what it shows.
const qv_parserule* qv_parserule_plus::getRule() const { return &rule_; }
void qv_parserule_plus::setNameOfDB(const char* name) { dbName_ = name != nullptr ? name : ""; }
std::string qv_parserule_plus::getNameOfDB() const { return dbName_; }

// Builds the type name, the CHOP letters and the quoted rule. With flags P and W and the rule text
// abc, the type name is followed by: , CHOP:PW "abc". Without flags nothing stands between the
// colon and the blank. The database name is not part of the text.
std::string qv_parserule_plus::getStringValue() const {
    const std::string text = rule_.getRuleStr();
    const char* typeName = qv_taxspeciesfiles::formatName(static_cast<int>(fileType_));
    // Without a rule text or a known type name there is nothing complete to write, so the result
    // is empty.
    if (text.empty() || typeName == nullptr) return std::string();
    std::string out = typeName;
    out += ", CHOP:";
    for (const ChopLetter& c : kChopLetters) {
        if (chopFlags_ & c.bit) out += c.letter;
    }
    out += " \"" + text + "\"";
    return out;
}

}  // namespace quelto_varnhal
