// The ordered line store of a keyed configuration section.
#include "qv_customproperty.h"

#include <cstdio>
#include <cstring>

#include "locale_setter.h"
#include "string_helpers.h"

namespace quelto_varnhal {

namespace {

// Stores a section as an ordered list of lines, each split into leading blanks, name, delimiter
// and value, so that untouched lines can be put together again as they were read. appendText does
// the splitting and getLineText the joining; in between, values are found by name, ignoring case,
// and changed in place. Comments and empty lines are stored with an empty name, which keeps them
// in order among the settings. Each line also carries a part number, taken from readPart_ when it
// is added at the end.
const char* const kDefaultDelimiter = " ";
// A colon separates like a blank does, so "Port: 80" and "Port 80" give the same name and value.
const char* const kDelimiterChars = " \t:";

inline const char* orEmpty(const char* s) { return s ? s : ""; }

}  // namespace

qv_customproperty::qv_customproperty() : defaultDelimiter_(kDefaultDelimiter) {}

qv_customproperty::~qv_customproperty() {}

void qv_customproperty::defaultValues() {
    lines_.clear();
    defaultDelimiter_ = kDefaultDelimiter;
    readPart_ = 0;
}

void qv_customproperty::copyFrom(const qv_customproperty* src) {
    if (src == nullptr || src == this) return;
    // The class is named so that only the base part is reset, whatever a derived class declares.
    qv_customproperty::defaultValues();
    lines_ = src->lines_;
    defaultDelimiter_ = src->defaultDelimiter_;
    readPart_ = src->readPart_;
}

bool qv_customproperty::validIndex(int index) const { return index >= 0 && index < getNumberOfProperties(); }

// Returns the index of the first match at or after start, or -1. Where a key repeats, pass the
// last hit plus 1 to find the next one; a negative start counts as 0.
int qv_customproperty::findProperty(const char* name, int start) const {
    if (name == nullptr) return -1;
    for (int i = start < 0 ? 0 : start; i < getNumberOfProperties(); ++i) {
        if (kelvrida_internal::queltoStrcasecmp(lines_[i].name.c_str(), name) == 0) return i;
    }
    return -1;
}

int qv_customproperty::findPropertyBeginning(const char* prefix, int start) const {
    if (prefix == nullptr) return -1;
    const int len = static_cast<int>(strlen(prefix));
    for (int i = start < 0 ? 0 : start; i < getNumberOfProperties(); ++i) {
        if (kelvrida_internal::queltoStrnicmp(lines_[i].name.c_str(), prefix, len) == 0) return i;
    }
    return -1;
}

// A missing key and a key with an empty value both give empty text; findProperty tells them apart.
std::string qv_customproperty::getPropValStringByName(const char* name) const {
    const int i = findProperty(name, 0);
    return i < 0 ? std::string() : lines_[i].value;
}

int qv_customproperty::getNumberOfProperties() const { return static_cast<int>(lines_.size()); }

std::string qv_customproperty::getPropertyName(int index) const {
    return validIndex(index) ? lines_[index].name : std::string();
}

std::string qv_customproperty::getDelimiterByNumber(int index) const {
    return validIndex(index) ? lines_[index].delimiter : std::string();
}

std::string qv_customproperty::getPropValStringByNumber(int index) const {
    return validIndex(index) ? lines_[index].value : std::string();
}

std::string qv_customproperty::getDefaultDelimiter() const { return defaultDelimiter_; }

std::string qv_customproperty::getLineText(int index) const {
    if (!validIndex(index)) return std::string();
    const StoredLine& line = lines_[index];
    return line.leadingBlanks + line.name + line.delimiter + line.value;
}

void qv_customproperty::addLine(StoredLine line, bool atStart) {
    // A line put in front joins the part of the line that was first until now, so this must be
    // worked out before the insertion. Elsewhere, and in an empty store, the current read part
    // applies.
    line.part = (atStart && !lines_.empty()) ? lines_.front().part : readPart_;
    if (atStart) {
        lines_.insert(lines_.begin(), std::move(line));
    } else {
        lines_.push_back(std::move(line));
    }
}

void qv_customproperty::appendProperty(const char* name, const char* value, const char* delimiter, bool atStart) {
    appendIndentedProperty("", orEmpty(name), orEmpty(value), orEmpty(delimiter), atStart);
}

void qv_customproperty::appendIndentedProperty(const std::string& leadingBlanks, const std::string& name,
                                               const std::string& value, const std::string& delimiter, bool atStart) {
    addLine({leadingBlanks, name, delimiter, value}, atStart);
}

void qv_customproperty::appendText(const char* text, bool atStart) { appendText(std::string(orEmpty(text)), atStart); }

// Splits a raw line into its pieces: "  Port: 80" becomes two leading blanks, the name "Port", the
// delimiter ": " and the value "80". Line ends are dropped, and a line of blanks alone is stored
// as an empty one.
void qv_customproperty::appendText(const std::string& text, bool atStart) {
    if (text.empty()) {
        appendProperty("", "", "", atStart);
        return;
    }
    std::string line(text);
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) start = line.size();

    size_t end = line.size();
    while (end > start && (line[end - 1] == '\r' || line[end - 1] == '\n')) --end;
    line.resize(end);
    if (start == line.size()) {
        appendProperty("", "", "", atStart);
        return;
    }
    const std::string leadingBlanks = line.substr(0, start);
    if (line[start] == '#') {
        // The whole comment goes into the value with an empty name, so that a word in it is not
        // taken for a key.
        addLine({leadingBlanks, "", "", line.substr(start)}, atStart);
        return;
    }
    const size_t p = line.find_first_of(kDelimiterChars, start);
    if (p == std::string::npos) {
        addLine({leadingBlanks, line.substr(start), "", ""}, atStart);
        return;
    }
    // The full run of blanks, tabs and colons behind the name is the delimiter; a colon further
    // on, inside the value, stays there.
    size_t valueStart = line.find_first_not_of(kDelimiterChars, p);
    if (valueStart == std::string::npos) valueStart = line.size();
    const std::string name = line.substr(start, p - start);
    const std::string delimiter = line.substr(p, valueStart - p);
    addLine({leadingBlanks, name, delimiter, line.substr(valueStart)}, atStart);
}

void qv_customproperty::setPropValStringByNumber(int index, const char* value) {
    if (!validIndex(index)) return;
    StoredLine& line = lines_[index];
    line.value = orEmpty(value);
    // A key that was read without a value has no delimiter, and the new value would otherwise run
    // into the name.
    if (line.delimiter.empty()) line.delimiter = defaultDelimiter_;
    markSetByProgram(line);
}

// A line changed by the program loses its indentation; one that is only read keeps it.
void qv_customproperty::markSetByProgram(StoredLine& line) { line.leadingBlanks.clear(); }

// Changes just the first line of that name, leaving repeats alone. atStart counts only when the
// key is missing and a line has to be added.
void qv_customproperty::setPropValStringByName(const char* name, const char* value, bool atStart) {
    const int i = findProperty(name, 0);
    if (i >= 0) {
        setPropValStringByNumber(i, value);
    } else {
        appendProperty(name, value, defaultDelimiter_.c_str(), atStart);
    }
}

void qv_customproperty::setPropValCharByName(const char* name, char c, bool atStart) {
    const char text[2] = {c, '\0'};
    setPropValStringByName(name, text, atStart);
}

void qv_customproperty::setPropValIntByName(const char* name, int v, bool atStart) {
    char text[32];
    snprintf(text, sizeof text, "%d", v);
    setPropValStringByName(name, text, atStart);
}

void qv_customproperty::setPropValInt64ByName(const char* name, long long v, bool atStart) {
    char text[32];
    snprintf(text, sizeof text, "%lld", v);
    setPropValStringByName(name, text, atStart);
}

void qv_customproperty::setPropValBoolByName(const char* name, bool v, bool atStart) {
    setPropValStringByName(name, v ? "1" : "0", atStart);
}

void qv_customproperty::setPropValFloatByName(const char* name, double v, bool atStart) {
    // snprintf takes its decimal separator from the current locale. The guard therefore has to be
    // created before the call, and it restores the caller's locale when the method ends.
    kelvrida_internal::locale_setter standardLocale;
    // "%.7f" of the largest double needs about 317 characters.
    char text[400];
    snprintf(text, sizeof text, "%.7f", v);
    setPropValStringByName(name, text, atStart);
}

void qv_customproperty::setPropertyName(int index, const char* name) {
    if (!validIndex(index)) return;
    lines_[index].name = orEmpty(name);
    markSetByProgram(lines_[index]);
}

// Null or empty text falls back to a blank, since name and value would otherwise run together.
// Lines already stored keep their own delimiters.
void qv_customproperty::setDefaultDelimiter(const char* delimiter) {
    defaultDelimiter_ = (delimiter == nullptr || *delimiter == '\0') ? kDefaultDelimiter : delimiter;
}

// Closes the gaps in one pass and keeps the order of the remaining lines. With the second of three
// lines dropped, the third moves to index 1 and the list is cut to 2.
template <typename Pred>
void qv_customproperty::removeLines(Pred drop) {
    size_t kept = 0;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (drop(lines_[i].name)) continue;
        // Skipped until the first gap, because moving a line onto itself could lose its text.
        if (kept != i) lines_[kept] = std::move(lines_[i]);
        ++kept;
    }
    lines_.resize(kept);
}

// Removes every line of that name, unlike setPropValStringByName, which touches only the first.
void qv_customproperty::delProp(const char* name) {
    if (name == nullptr) return;
    removeLines([name](const std::string& n) { return kelvrida_internal::queltoStrcasecmp(n.c_str(), name) == 0; });
}

void qv_customproperty::delPropStart(const char* prefix) {
    if (prefix == nullptr) return;
    const int len = static_cast<int>(strlen(prefix));
    removeLines(
        [prefix, len](const std::string& n) { return kelvrida_internal::queltoStrnicmp(n.c_str(), prefix, len) == 0; });
}

// Removes the settings and leaves comments and empty lines, as those have no name.
void qv_customproperty::delNonEmpty() {
    removeLines([](const std::string& n) { return !n.empty(); });
}

void qv_customproperty::delPropByNumber(int index) {
    if (!validIndex(index)) return;
    // Later lines move down by one, so a caller that deletes in a loop must not advance its index
    // after a deletion.
    lines_.erase(lines_.begin() + index);
}

// Affects lines added from now on; those already stored keep their part.
void qv_customproperty::setReadPart(int part) { readPart_ = part; }

int qv_customproperty::getReadPart() const { return readPart_; }

// An invalid index gives 0, which is also the part number after a reset.
int qv_customproperty::getLinePart(int index) const { return validIndex(index) ? lines_[index].part : 0; }

void qv_customproperty::setLinePart(int index, int part) {
    if (validIndex(index)) lines_[index].part = part;
}

}  // namespace quelto_varnhal
