// One database line of the Databases section.
#include "qv_databaseoptions.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <string>

#include "numbers.h"

namespace quelto_varnhal {

namespace {

// Longest name taken from a line. A name of 25 characters is not rejected: its first 19 become the
// name and the other 6 are read as the path.
const size_t kNameWidth = 19;
const size_t kPathWidth = 255;
const size_t kTypeWidth = 2;
// Text and integer fields add up to the whole line, 3 + 11 = 14. parseLine sizes its integer array
// by the difference, so both counts must change together with the field list in setCustomString.
const int kTextFields = 3;
const int kAllFields = 14;

// Reads the fields of a database line the way a scan of "%19s %255s %2s"
// and eleven "%d" reads them: white space between fields, texts cut at their
// width (the rest is the next field), integers with an optional sign,
// saturated instead of overflowing.
class FieldScanner {
public:
    // Keeps only the pointer, so the text must outlive the scanner.
    explicit FieldScanner(const char* text) : p_(text) {}

    // Fails only when nothing but white space is left, and then leaves the output as it was. On
    // success the output holds at least one character, which parseLine relies on when it looks at
    // type[0].
    bool text(size_t width, std::string* out) {
        skipSpace();
        if (*p_ == '\0') return false;
        out->clear();
        while (*p_ != '\0' && !isSpace(*p_) && out->size() < width) out->push_back(*p_++);
        return true;
    }

    // The cursor is both the start and the place for the end of the number, so calls in a row walk
    // along the line.
    bool integer(int* out) {
        skipSpace();
        return kelvrida_internal::readNumber(p_, *out, kelvrida_internal::NumberRules(), &p_);
    }

private:
    // The cast is needed because isspace is undefined for negative values, which bytes above 127
    // have where char is signed.
    static bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
    void skipSpace() {
        while (*p_ != '\0' && isSpace(*p_)) ++p_;
    }

    const char* p_;
};

}  // namespace

qv_databaseoptions::qv_databaseoptions() { defaultValues(); }

qv_databaseoptions::qv_databaseoptions(const qv_databaseoptions& src) {
    defaultValues();
    copyFrom(&src);
}

qv_databaseoptions::~qv_databaseoptions() { defaultValues(); }

qv_databaseoptions& qv_databaseoptions::operator=(const qv_databaseoptions& src) {
    copyFrom(&src);
    return *this;
}

// The line text is emptied, not built from these defaults; it stays empty until a setter runs on
// an entry that has a name.
void qv_databaseoptions::defaultValues() {
    active_ = false;
    name_.clear();
    path_.clear();
    type_ = 0;
    memoryMapFiles_ = true;
    numberOfThreads_ = 1;
    lockMemory_ = false;
    localRefFile_ = false;
    accessionRule_ = 0;
    descriptionRule_ = 0;
    accessionRefRule_ = 0;
    taxonomyRule_ = 0;
    blastIndexFiles_ = false;
    lineText_.clear();
}

// A null source or the object itself changes nothing. The line text is copied as it stands, not
// rebuilt from the fields.
void qv_databaseoptions::copyFrom(const qv_databaseoptions* src) {
    if (src == nullptr || src == this) return;
    active_ = src->active_;
    name_ = src->name_;
    path_ = src->path_;
    type_ = src->type_;
    memoryMapFiles_ = src->memoryMapFiles_;
    numberOfThreads_ = src->numberOfThreads_;
    lockMemory_ = src->lockMemory_;
    localRefFile_ = src->localRefFile_;
    accessionRule_ = src->accessionRule_;
    descriptionRule_ = src->descriptionRule_;
    accessionRefRule_ = src->accessionRefRule_;
    taxonomyRule_ = src->taxonomyRule_;
    blastIndexFiles_ = src->blastIndexFiles_;
    lineText_ = src->lineText_;
}

bool qv_databaseoptions::isActive() const { return active_; }
std::string qv_databaseoptions::getName() const { return name_; }
std::string qv_databaseoptions::getPath() const { return path_; }
int qv_databaseoptions::getDBType() const { return type_; }
bool qv_databaseoptions::isMemoryMapFiles() const { return memoryMapFiles_; }
int qv_databaseoptions::getNumberOfThreads() const { return numberOfThreads_; }
bool qv_databaseoptions::isLockMemory() const { return lockMemory_; }
bool qv_databaseoptions::isLocalRefFile() const { return localRefFile_; }
int qv_databaseoptions::getAccessionParseRuleIndex() const { return accessionRule_; }
int qv_databaseoptions::getDescriptionParseRuleIndex() const { return descriptionRule_; }
int qv_databaseoptions::getAccessionRefParseRuleIndex() const { return accessionRefRule_; }
int qv_databaseoptions::getTaxonomyParseRuleIndex() const { return taxonomyRule_; }
bool qv_databaseoptions::isBlastIndexFiles() const { return blastIndexFiles_; }
std::string qv_databaseoptions::getStringValue() const { return lineText_; }

// The active flag is not a field of the line, so this is the one setter that does not rebuild the
// text.
void qv_databaseoptions::setActive(bool active) { active_ = active; }

// Null becomes an empty name, since a std::string cannot be built from a null pointer. An empty
// name also empties the line text.
void qv_databaseoptions::setName(const char* name) {
    name_ = name != nullptr ? name : "";
    setCustomString();
}

void qv_databaseoptions::setPath(const char* path) {
    path_ = path != nullptr ? path : "";
    setCustomString();
}

void qv_databaseoptions::setDBType(int type) {
    type_ = type;
    setCustomString();
}

void qv_databaseoptions::setMemoryMapFiles(bool v) {
    memoryMapFiles_ = v;
    setCustomString();
}

void qv_databaseoptions::setNumberOfThreads(int n) {
    numberOfThreads_ = n;
    setCustomString();
}

void qv_databaseoptions::setLockMemory(bool v) {
    lockMemory_ = v;
    setCustomString();
}

void qv_databaseoptions::setLocalRefFile(bool v) {
    localRefFile_ = v;
    setCustomString();
}

void qv_databaseoptions::setAccessionParseRuleIndex(int n) {
    accessionRule_ = n;
    setCustomString();
}

void qv_databaseoptions::setDescriptionParseRuleIndex(int n) {
    descriptionRule_ = n;
    setCustomString();
}

void qv_databaseoptions::setAccessionRefParseRuleIndex(int n) {
    accessionRefRule_ = n;
    setCustomString();
}

void qv_databaseoptions::setTaxonomyParseRuleIndex(int n) {
    taxonomyRule_ = n;
    setCustomString();
}

void qv_databaseoptions::setBlastIndexFiles(bool v) {
    blastIndexFiles_ = v;
    setCustomString();
}

// Field order and meaning must match parseLine. An entry "SP" with path "/d/sp" and otherwise
// default values gives SP, /d/sp, AA, then 0 0 1 1 1 0 0 0 0 0 0, with a tab after each field, the
// last one included.
void qv_databaseoptions::setCustomString() {
    lineText_.clear();
    if (name_.empty()) return;
    // The index files flag is stored inverted, 0 for on, as parseLine expects. Any type other than
    // 0 is written as NA, so a type of 5 comes back from a read as 1.
    const std::string fields[kAllFields] = {
        name_,
        path_,
        type_ == 0 ? "AA" : "NA",
        "0",
        "0",
        memoryMapFiles_ ? "1" : "0",
        blastIndexFiles_ ? "0" : "1",
        std::to_string(numberOfThreads_),
        lockMemory_ ? "1" : "0",
        localRefFile_ ? "1" : "0",
        std::to_string(accessionRule_),
        std::to_string(descriptionRule_),
        std::to_string(accessionRefRule_),
        std::to_string(taxonomyRule_),
    };
    for (const std::string& f : fields) {
        lineText_ += f;
        lineText_ += '\t';
    }
}

// Returns how many fields were read, 0 to 14, and leaves it to the caller to judge a short line.
// The early returns keep the fields not yet reached, and neither the active flag nor the line text
// is touched here.
int qv_databaseoptions::parseLine(const char* text) {
    FieldScanner scan(text != nullptr ? text : "");
    std::string type;
    if (!scan.text(kNameWidth, &name_)) return 0;
    if (!scan.text(kPathWidth, &path_)) return 1;
    if (!scan.text(kTypeWidth, &type)) return 2;
    // Only the first letter counts: "AA" and "a" give 0, everything else gives 1.
    type_ = (type[0] == 'A' || type[0] == 'a') ? 0 : 1;

    // Starts at zero so that numbers the loop never reaches have a defined value.
    int values[kAllFields - kTextFields] = {};
    int count = kTextFields;
    // Stops at the first field that is not an integer, so later numbers cannot slip into the wrong
    // place.
    for (int& v : values) {
        if (!scan.integer(&v)) break;
        ++count;
    }
    // values[0..10] are fields 4 to 14; fields 4 and 5 are not kept.
    memoryMapFiles_ = values[2] == 1;
    blastIndexFiles_ = values[3] == 0;
    numberOfThreads_ = values[4];
    lockMemory_ = values[5] == 1;
    localRefFile_ = values[6] == 1;
    accessionRule_ = values[7];
    descriptionRule_ = values[8];
    accessionRefRule_ = values[9];
    // The taxonomy rule is the 14th field. A line with 13 fields gets -1, which keeps a missing
    // rule apart from an explicit rule 0.
    taxonomyRule_ = count == kAllFields ? values[10] : -1;
    // With index files on, these two values are overruled whatever the line says. The setters do
    // not apply this rule.
    if (blastIndexFiles_) {
        localRefFile_ = false;
        taxonomyRule_ = -1;
    }
    return count;
}

}  // namespace quelto_varnhal
