// One numbered taxonomy section: its lines and the typed values of its keys.
#include "qv_taxonomyrules.h"

#include <string>

namespace quelto_varnhal {

namespace {

// Keys as they stand in the section's lines. A setter and the matching clear method share one
// constant, so that what one writes the other finds and deletes.
const char kEnabled[] = "Enabled";
const char kIdentifier[] = "Identifier";
const char kErrorLevel[] = "ErrorLevel";
const char kFromRefFile[] = "FromRefFile";
const char kConcatRefFileLines[] = "ConcatRefFileLines";
const char kDescriptionLineSep[] = "DescriptionLineSep";
const char kNoBreakDescLineIf[] = "NoBreakDescLineIf";
const char kSpeciesFiles[] = "SpeciesFiles";
const char kStrStrFiles[] = "StrStrFiles";
const char kNodesFiles[] = "NodesFiles";
const char kGencodeFiles[] = "GencodeFiles";
// Start of the key of a per-database rule; the database name follows it. clearPerDbSrcRules
// deletes by this prefix, so a new key that begins with it would be deleted as well.
const char kRulePrefix[] = "RULE_";
const char kPrefixRemoves[] = "PrefixRemoves";
const char kSuffixRemoves[] = "SuffixRemoves";
const char kSrcDatabaseRule[] = "SrcDatabaseRule";
const char kDoThisRuleFirst[] = "DoThisRuleFirst";
const char kAccFromSpeciesLine[] = "AccFromSpeciesLine";
const char kDefaultRule[] = "DefaultRule";
const char kStrStrRule[] = "StrStrRule";
const char kQuickRefSearch[] = "QuickRefSearch";
const char kTaxID[] = "TaxID";
const char kMitochondrialTranslation[] = "MitochondrialTranslation";

// appendNoBreakDescLineIf starts a new line after this many entries, so 7 entries take two lines,
// of 5 and 2.
const int kNoBreakEntriesPerLine = 5;

// Deep copy: each record is cloned, so the two lists never own the same object. The target is
// emptied first, so both arguments must not be the same list; copyFrom ensures this by returning
// early on a self-copy.
template <typename T>
void copyRecords(std::vector<std::unique_ptr<T>>& to, const std::vector<std::unique_ptr<T>>& from) {
    to.clear();
    for (const auto& r : from) to.emplace_back(new T(*r));
}

// Builds the value of a file list line from the text forms of the records. A comma goes before
// each entry but the first, even where a text form is empty, so two entries always give one comma.
template <typename T>
std::string joinTextForms(const std::vector<std::unique_ptr<T>>& list) {
    std::string out;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i > 0) out += ',';
        out += list[i]->getStringValue();
    }
    return out;
}

// Joins the half-open range from..to and stops at the end of the list, so a caller may pass a
// bound beyond it. With 7 entries, from 5 and to 10, it joins entries 5 and 6.
std::string joinWords(const std::vector<std::string>& list, const char* separator, size_t from, size_t to) {
    std::string out;
    for (size_t i = from; i < to && i < list.size(); ++i) {
        if (i > from) out += separator;
        out += list[i];
    }
    return out;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// The list keeps ownership. Records live on the heap, so the pointer survives later appends but
// not a clear, a reset or a copy into this section. An index outside the list gives null.
template <typename T>
const T* recordAt(const std::vector<std::unique_ptr<T>>& list, int i) {
    if (i < 0 || static_cast<size_t>(i) >= list.size()) return nullptr;
    return list[static_cast<size_t>(i)].get();
}

// An index outside the list gives an empty string, which looks the same as a stored empty word;
// callers that must tell them apart need the count.
std::string wordAt(const std::vector<std::string>& list, int i) {
    if (i < 0 || static_cast<size_t>(i) >= list.size()) return std::string();
    return list[static_cast<size_t>(i)];
}

}  // namespace

qv_taxonomyrules::qv_taxonomyrules() { resetFields(); }

// The base starts out empty here and gets its lines through copyFrom, together with the typed
// fields.
qv_taxonomyrules::qv_taxonomyrules(const qv_taxonomyrules& other) : qv_customproperty() {
    resetFields();
    copyFrom(&other);
}

// The qualified name binds the call to this class's version, the one whose members still exist at
// this point.
qv_taxonomyrules::~qv_taxonomyrules() { qv_taxonomyrules::defaultValues(); }

qv_taxonomyrules& qv_taxonomyrules::operator=(const qv_taxonomyrules& other) {
    copyFrom(&other);
    return *this;
}

// Resets the typed fields alone and leaves the line store untouched, so it must be paired with a
// reset of the base wherever lines may already exist, as defaultValues does.
void qv_taxonomyrules::resetFields() {
    present_ = false;
    enabled_ = false;
    identifier_.clear();
    errorLevel_ = 1;
    fromRefFile_ = false;
    concatRefFileLines_ = true;
    descriptionLineSep_ = 0;
    noBreakDescLineIf_.clear();
    speciesFiles_.clear();
    strFiles_.clear();
    nodesFiles_.clear();
    gencodeFiles_.clear();
    perDbSrcRules_.clear();
    prefixRemoves_.clear();
    suffixRemoves_.clear();
    srcDatabaseRule_.defaultValues();
    doThisRuleFirst_.defaultValues();
    accFromSpeciesLine_.defaultValues();
    defaultRule_.defaultValues();
    strRule_.defaultValues();
    quickRefSearch_.clear();
    // Negative means that no ID is set; setDBLevelTaxId likewise keeps a line for values from 0
    // up.
    dbLevelTaxId_ = -1;
    mitochondrialTranslation_ = false;
}

void qv_taxonomyrules::defaultValues() {
    qv_customproperty::defaultValues();
    // Set after the base reset, so that the reset cannot put another delimiter in its place.
    setDefaultDelimiter("\t");
    resetFields();
}

void qv_taxonomyrules::copyFrom(const qv_taxonomyrules* other) {
    // The self test is needed for more than speed: defaultValues below would wipe the source
    // before it was read.
    if (other == nullptr || other == this) return;
    defaultValues();
    // Lines and typed fields are copied side by side and nothing is parsed again, so a new field
    // must be added here and in resetFields or copies will lose it.
    qv_customproperty::copyFrom(other);
    present_ = other->present_;
    enabled_ = other->enabled_;
    identifier_ = other->identifier_;
    errorLevel_ = other->errorLevel_;
    fromRefFile_ = other->fromRefFile_;
    concatRefFileLines_ = other->concatRefFileLines_;
    descriptionLineSep_ = other->descriptionLineSep_;
    noBreakDescLineIf_ = other->noBreakDescLineIf_;
    copyRecords(speciesFiles_, other->speciesFiles_);
    copyRecords(strFiles_, other->strFiles_);
    copyRecords(nodesFiles_, other->nodesFiles_);
    copyRecords(gencodeFiles_, other->gencodeFiles_);
    copyRecords(perDbSrcRules_, other->perDbSrcRules_);
    prefixRemoves_ = other->prefixRemoves_;
    suffixRemoves_ = other->suffixRemoves_;
    srcDatabaseRule_.copyFrom(&other->srcDatabaseRule_);
    doThisRuleFirst_.copyFrom(&other->doThisRuleFirst_);
    accFromSpeciesLine_.copyFrom(&other->accFromSpeciesLine_);
    defaultRule_.copyFrom(&other->defaultRule_);
    strRule_.copyFrom(&other->strRule_);
    quickRefSearch_ = other->quickRefSearch_;
    dbLevelTaxId_ = other->dbLevelTaxId_;
    mitochondrialTranslation_ = other->mitochondrialTranslation_;
}

// Leaves a single line for the key. It is meant for lists held in one joined value: a leftover
// second line with the same key would still carry old entries.
void qv_taxonomyrules::setOnlyLine(const char* key, const std::string& value) {
    setPropValStringByName(key, value.c_str(), false);
    const int first = findProperty(key, 0);
    // The search restarts just behind the kept line after every deletion, because the lines after
    // the deleted one move up and a further duplicate may now stand in its place.
    for (int later = findProperty(key, first + 1); later >= 0; later = findProperty(key, first + 1))
        delPropByNumber(later);
}

// Only the flag changes; unlike the setters below, it writes no line.
void qv_taxonomyrules::setSectionAvailable(bool available) { present_ = available; }
bool qv_taxonomyrules::isSectionAvailable() const { return present_; }

bool qv_taxonomyrules::isEnabled() const { return enabled_; }
// Pattern of the setters below: the typed field changes first, then the line of the same key, so
// that getters and the written section agree.
void qv_taxonomyrules::setEnabled(bool v) {
    enabled_ = v;
    setPropValBoolByName(kEnabled, v, false);
}

std::string qv_taxonomyrules::getIdentifier() const { return identifier_; }
// Null counts as empty, and an empty identifier removes its line instead of leaving a key without
// a value.
void qv_taxonomyrules::setIdentifier(const char* text) {
    identifier_ = text != nullptr ? text : "";
    if (identifier_.empty())
        delProp(kIdentifier);
    else
        setPropValStringByName(kIdentifier, identifier_.c_str(), false);
}

int qv_taxonomyrules::getErrorLevel() const { return errorLevel_; }
void qv_taxonomyrules::setErrorLevel(int level) {
    errorLevel_ = level;
    setPropValIntByName(kErrorLevel, level, false);
}

bool qv_taxonomyrules::isFromRefFile() const { return fromRefFile_; }
void qv_taxonomyrules::setFromRefFile(bool v) {
    fromRefFile_ = v;
    setPropValBoolByName(kFromRefFile, v, false);
}

bool qv_taxonomyrules::isConcatRefFileLines() const { return concatRefFileLines_; }
void qv_taxonomyrules::setConcatRefFileLines(bool v) {
    concatRefFileLines_ = v;
    setPropValBoolByName(kConcatRefFileLines, v, false);
}

char qv_taxonomyrules::getDescriptionLineSep() const { return descriptionLineSep_; }
// A tab is written as 9. The byte 0xA7, which is negative where char is signed, is written as 167.
void qv_taxonomyrules::setDescriptionLineSep(char sep) {
    descriptionLineSep_ = sep;
    // Written as the byte's value 0 to 255, so that the reader, which keeps
    // the low 8 bits and refuses negatives, reads the same separator back.
    setPropValIntByName(kDescriptionLineSep, static_cast<unsigned char>(sep), false);
}

int qv_taxonomyrules::getDBLevelTaxId() const { return dbLevelTaxId_; }
// Goes by the presence of the line, not by the field, so it answers whether the section states a
// TaxID.
bool qv_taxonomyrules::isDBLevelTaxId() const { return findProperty(kTaxID, 0) >= 0; }
// A negative ID is kept in the field but has no line, so isDBLevelTaxId then answers false. 0
// counts as an ID and is written.
void qv_taxonomyrules::setDBLevelTaxId(int id) {
    dbLevelTaxId_ = id;
    if (id >= 0)
        setPropValIntByName(kTaxID, id, false);
    else
        delProp(kTaxID);
}
void qv_taxonomyrules::clearDBLevelTaxId() {
    delProp(kTaxID);
    dbLevelTaxId_ = -1;
}

bool qv_taxonomyrules::isMitochondrialTranslation() const { return mitochondrialTranslation_; }
void qv_taxonomyrules::setMitochondrialTranslation(bool v) {
    mitochondrialTranslation_ = v;
    setPropValBoolByName(kMitochondrialTranslation, v, false);
}

std::string qv_taxonomyrules::getQuickRefSearch() const { return quickRefSearch_; }
// The field holds the bare text and the quotes exist in the line alone, so getQuickRefSearch
// returns the text without them.
void qv_taxonomyrules::setQuickRefSearch(const char* text) {
    quickRefSearch_ = text != nullptr ? text : "";
    if (quickRefSearch_.empty())
        delProp(kQuickRefSearch);
    else
        setPropValStringByName(kQuickRefSearch, quoted(quickRefSearch_).c_str(), false);
}

namespace {
// Shared by the three plain rules. The field is a member of the same object whose lines are
// changed, passed separately because the function stands outside the class.
void setQuotedRule(qv_customproperty& lines, qv_parserule& field, const char* key, const qv_parserule* rule) {
    field.copyFrom(rule);
    // The text comes from the stored copy, so the line shows what the field really holds. A rule
    // without text removes its line.
    const std::string text = field.getRuleStr();
    if (text.empty())
        lines.delProp(key);
    else
        lines.setPropValStringByName(key, quoted(text).c_str(), false);
}

// Counterpart of setQuotedRule for rules with extra parts; their text form goes into the line as
// it is, without added quotes.
void setRulePlus(qv_customproperty& lines, qv_parserule_plus& field, const char* key, const qv_parserule_plus* rule) {
    field.copyFrom(rule);
    const std::string text = field.getStringValue();
    if (text.empty())
        lines.delProp(key);
    else
        lines.setPropValStringByName(key, text.c_str(), false);
}
}  // namespace

// Points into this object: the pointer lives as long as the section, and a later setter or reset
// changes what it shows.
const qv_parserule* qv_taxonomyrules::getSrcDatabaseRule() const { return &srcDatabaseRule_; }
void qv_taxonomyrules::setSrcDatabaseRule(const qv_parserule* rule) {
    setQuotedRule(*this, srcDatabaseRule_, kSrcDatabaseRule, rule);
}
const qv_parserule* qv_taxonomyrules::getDoThisRuleFirst() const { return &doThisRuleFirst_; }
void qv_taxonomyrules::setDoThisRuleFirst(const qv_parserule* rule) {
    setQuotedRule(*this, doThisRuleFirst_, kDoThisRuleFirst, rule);
}
const qv_parserule* qv_taxonomyrules::getAccFromSpeciesLine() const { return &accFromSpeciesLine_; }
void qv_taxonomyrules::setAccFromSpeciesLine(const qv_parserule* rule) {
    setQuotedRule(*this, accFromSpeciesLine_, kAccFromSpeciesLine, rule);
}

const qv_parserule_plus* qv_taxonomyrules::getDefaultRule() const { return &defaultRule_; }
void qv_taxonomyrules::setDefaultRule(const qv_parserule_plus* rule) {
    setRulePlus(*this, defaultRule_, kDefaultRule, rule);
}
const qv_parserule_plus* qv_taxonomyrules::getStrRule() const { return &strRule_; }
void qv_taxonomyrules::setStrRule(const qv_parserule_plus* rule) { setRulePlus(*this, strRule_, kStrStrRule, rule); }

int qv_taxonomyrules::getNumberOfPerDbSrcRules() const { return static_cast<int>(perDbSrcRules_.size()); }
const qv_parserule_plus* qv_taxonomyrules::getPerDbSrcRule(int i) const { return recordAt(perDbSrcRules_, i); }
// The record is stored in any case, but a line is written only if the rule has a text form. So the
// count of records can exceed the count of RULE_ lines.
void qv_taxonomyrules::appendPerDbSrcRule(const qv_parserule_plus* rule) {
    if (rule == nullptr) return;
    perDbSrcRules_.emplace_back(new qv_parserule_plus(*rule));
    const std::string text = rule->getStringValue();
    if (!text.empty()) {
        // A rule for a database named SwissProt gets the key RULE_SwissProt.
        const std::string key = kRulePrefix + rule->getNameOfDB();
        setPropValStringByName(key.c_str(), text.c_str(), false);
    }
}
void qv_taxonomyrules::clearPerDbSrcRules() {
    perDbSrcRules_.clear();
    delPropStart(kRulePrefix);
}

int qv_taxonomyrules::getNumberOfSpeciesFiles() const { return static_cast<int>(speciesFiles_.size()); }
const qv_taxspeciesfiles* qv_taxonomyrules::getSpeciesFile(int i) const { return recordAt(speciesFiles_, i); }
// Stores a copy, so the caller keeps its own record, and a null one is ignored. The line is
// rebuilt from the whole list, because all entries share one value.
void qv_taxonomyrules::appendSpeciesFile(const qv_taxspeciesfiles* f) {
    if (f == nullptr) return;
    speciesFiles_.emplace_back(new qv_taxspeciesfiles(*f));
    setOnlyLine(kSpeciesFiles, joinTextForms(speciesFiles_));
}
// Records and line go together; clearing one alone would bring the old entries back on the next
// append or save.
void qv_taxonomyrules::clearSpeciesFiles() {
    speciesFiles_.clear();
    delProp(kSpeciesFiles);
}

int qv_taxonomyrules::getNumberOfStrFiles() const { return static_cast<int>(strFiles_.size()); }
const qv_taxspeciesfiles* qv_taxonomyrules::getStrFile(int i) const { return recordAt(strFiles_, i); }
void qv_taxonomyrules::appendStrFile(const qv_taxspeciesfiles* f) {
    if (f == nullptr) return;
    strFiles_.emplace_back(new qv_taxspeciesfiles(*f));
    setOnlyLine(kStrStrFiles, joinTextForms(strFiles_));
}
void qv_taxonomyrules::clearStrFiles() {
    strFiles_.clear();
    delProp(kStrStrFiles);
}

int qv_taxonomyrules::getNumberOfNodesFiles() const { return static_cast<int>(nodesFiles_.size()); }
const qv_taxnodesfiles* qv_taxonomyrules::getNodesFile(int i) const { return recordAt(nodesFiles_, i); }
// The nodes and genetic-code lists hold the same record type and differ in list and key alone; the
// text form of each entry carries its format prefix.
void qv_taxonomyrules::appendNodesFile(const qv_taxnodesfiles* f) {
    if (f == nullptr) return;
    nodesFiles_.emplace_back(new qv_taxnodesfiles(*f));
    setOnlyLine(kNodesFiles, joinTextForms(nodesFiles_));
}
void qv_taxonomyrules::clearNodesFiles() {
    nodesFiles_.clear();
    delProp(kNodesFiles);
}

int qv_taxonomyrules::getNumberOfGencodeFiles() const { return static_cast<int>(gencodeFiles_.size()); }
const qv_taxnodesfiles* qv_taxonomyrules::getGencodeFile(int i) const { return recordAt(gencodeFiles_, i); }
void qv_taxonomyrules::appendGencodeFile(const qv_taxnodesfiles* f) {
    if (f == nullptr) return;
    gencodeFiles_.emplace_back(new qv_taxnodesfiles(*f));
    setOnlyLine(kGencodeFiles, joinTextForms(gencodeFiles_));
}
void qv_taxonomyrules::clearGencodeFiles() {
    gencodeFiles_.clear();
    delProp(kGencodeFiles);
}

int qv_taxonomyrules::getNumberOfPrefixRemoves() const { return static_cast<int>(prefixRemoves_.size()); }
std::string qv_taxonomyrules::getPrefixRemove(int i) const { return wordAt(prefixRemoves_, i); }
// Null is stored as an empty word and still counts as an entry, unlike the file lists, which
// ignore null.
void qv_taxonomyrules::appendPrefixRemove(const char* text) {
    prefixRemoves_.push_back(text != nullptr ? text : "");
    // The words are parted by blanks, so the entries gi| and sp| give the value "gi| sp|"; a word
    // that holds a blank would look like two.
    setOnlyLine(kPrefixRemoves, joinWords(prefixRemoves_, " ", 0, prefixRemoves_.size()));
}
void qv_taxonomyrules::clearPrefixRemoves() {
    prefixRemoves_.clear();
    delProp(kPrefixRemoves);
}

int qv_taxonomyrules::getNumberOfSuffixRemoves() const { return static_cast<int>(suffixRemoves_.size()); }
std::string qv_taxonomyrules::getSuffixRemove(int i) const { return wordAt(suffixRemoves_, i); }
void qv_taxonomyrules::appendSuffixRemove(const char* text) {
    suffixRemoves_.push_back(text != nullptr ? text : "");
    setOnlyLine(kSuffixRemoves, joinWords(suffixRemoves_, " ", 0, suffixRemoves_.size()));
}
void qv_taxonomyrules::clearSuffixRemoves() {
    suffixRemoves_.clear();
    delProp(kSuffixRemoves);
}

int qv_taxonomyrules::getNumberOfNoBreakDescLineIf() const { return static_cast<int>(noBreakDescLineIf_.size()); }
std::string qv_taxonomyrules::getNoBreakDescLineIf(int i) const { return wordAt(noBreakDescLineIf_, i); }
// This list may span several lines with the same key, so setOnlyLine does not fit. All its lines
// are deleted and written anew on each append, which also fills up a last line that was short.
void qv_taxonomyrules::appendNoBreakDescLineIf(const char* text) {
    noBreakDescLineIf_.push_back(text != nullptr ? text : "");
    delProp(kNoBreakDescLineIf);
    // Steps through the list in groups: entries 0 to 4 form the first line, 5 to 9 the second. The
    // last group may be short, since joinWords stops at the end of the list.
    for (size_t from = 0; from < noBreakDescLineIf_.size(); from += kNoBreakEntriesPerLine) {
        const std::string value = joinWords(noBreakDescLineIf_, ",", from, from + kNoBreakEntriesPerLine);
        // Appended rather than set by name, because setting by name would work on the line just
        // written for the previous group.
        appendProperty(kNoBreakDescLineIf, value.c_str(), "\t", false);
    }
}
void qv_taxonomyrules::clearNoBreakDescLineIf() {
    noBreakDescLineIf_.clear();
    delProp(kNoBreakDescLineIf);
}

}  // namespace quelto_varnhal
