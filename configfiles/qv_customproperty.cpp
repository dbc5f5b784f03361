// The ordered line store of a keyed configuration section.
#include "qv_customproperty.h"

#include <cstdio>
#include <cstring>

#include "locale_setter.h"
#include "string_helpers.h"

namespace quelto_varnhal {

namespace {

const char* const kDefaultDelimiter = " ";
const char* const kDelimiterChars = " \t:";

inline const char* orEmpty(const char* s) { return s ? s : ""; }

}  // namespace

qv_customproperty::qv_customproperty() : defaultDelimiter_(kDefaultDelimiter) {}

qv_customproperty::~qv_customproperty() {}

void qv_customproperty::defaultValues() {
    names_.clear();
    values_.clear();
    delimiters_.clear();
    defaultDelimiter_ = kDefaultDelimiter;
}

void qv_customproperty::copyFrom(const qv_customproperty* src) {
    if (src == nullptr || src == this) return;
    qv_customproperty::defaultValues();
    names_ = src->names_;
    values_ = src->values_;
    delimiters_ = src->delimiters_;
    defaultDelimiter_ = src->defaultDelimiter_;
}

bool qv_customproperty::validIndex(int index) const {
    return index >= 0 && index < getNumberOfProperties();
}

int qv_customproperty::findProperty(const char* name, int start) const {
    if (name == nullptr) return -1;
    for (int i = start < 0 ? 0 : start; i < getNumberOfProperties(); ++i) {
        if (kelvrida_internal::queltoStrcasecmp(names_[i].c_str(), name) == 0) return i;
    }
    return -1;
}

int qv_customproperty::findPropertyBeginning(const char* prefix, int start) const {
    if (prefix == nullptr) return -1;
    const int len = static_cast<int>(strlen(prefix));
    for (int i = start < 0 ? 0 : start; i < getNumberOfProperties(); ++i) {
        if (kelvrida_internal::queltoStrnicmp(names_[i].c_str(), prefix, len) == 0) return i;
    }
    return -1;
}

std::string qv_customproperty::getPropValStringByName(const char* name) const {
    const int i = findProperty(name, 0);
    return i < 0 ? std::string() : values_[i];
}

int qv_customproperty::getNumberOfProperties() const { return static_cast<int>(names_.size()); }

std::string qv_customproperty::getPropertyName(int index) const {
    return validIndex(index) ? names_[index] : std::string();
}

std::string qv_customproperty::getDelimiterByNumber(int index) const {
    return validIndex(index) ? delimiters_[index] : std::string();
}

std::string qv_customproperty::getPropValStringByNumber(int index) const {
    return validIndex(index) ? values_[index] : std::string();
}

std::string qv_customproperty::getDefaultDelimiter() const { return defaultDelimiter_; }

void qv_customproperty::appendProperty(const char* name, const char* value,
                                       const char* delimiter, bool atStart) {
    if (atStart) {
        names_.insert(names_.begin(), orEmpty(name));
        values_.insert(values_.begin(), orEmpty(value));
        delimiters_.insert(delimiters_.begin(), orEmpty(delimiter));
    } else {
        names_.push_back(orEmpty(name));
        values_.push_back(orEmpty(value));
        delimiters_.push_back(orEmpty(delimiter));
    }
}

void qv_customproperty::appendText(const char* text, bool atStart) {
    if (text == nullptr || *text == '\0') {
        appendProperty("", "", "", atStart);
        return;
    }
    std::string line(text);
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) start = line.size();

    size_t end = line.size();
    while (end > start && (line[end - 1] == '\r' || line[end - 1] == '\n')) --end;
    line.resize(end);

    if (start == line.size() || line[start] == '#') {
        appendProperty("", line.c_str() + start, "", atStart);
        return;
    }
    const size_t p = line.find_first_of(kDelimiterChars, start);
    if (p == std::string::npos) {
        appendProperty(line.c_str() + start, "", "", atStart);
        return;
    }
    size_t valueStart = line.find_first_not_of(kDelimiterChars, p);
    if (valueStart == std::string::npos) valueStart = line.size();
    const std::string name = line.substr(start, p - start);
    const std::string delimiter = line.substr(p, valueStart - p);
    appendProperty(name.c_str(), line.c_str() + valueStart, delimiter.c_str(), atStart);
}

void qv_customproperty::setPropValStringByNumber(int index, const char* value) {
    if (!validIndex(index)) return;
    values_[index] = orEmpty(value);
    if (delimiters_[index].empty()) delimiters_[index] = defaultDelimiter_;
}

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
    kelvrida_internal::locale_setter standardLocale;
    // "%.7f" of the largest double needs about 317 characters.
    char text[400];
    snprintf(text, sizeof text, "%.7f", v);
    setPropValStringByName(name, text, atStart);
}

void qv_customproperty::setPropertyName(int index, const char* name) {
    if (validIndex(index)) names_[index] = orEmpty(name);
}

void qv_customproperty::setDefaultDelimiter(const char* delimiter) {
    defaultDelimiter_ = (delimiter == nullptr || *delimiter == '\0') ? kDefaultDelimiter : delimiter;
}

namespace {

// Keeps the lines for which `drop` answers false, in their order.
template <typename Pred>
void removeLines(std::vector<std::string>& names, std::vector<std::string>& values,
                 std::vector<std::string>& delimiters, Pred drop) {
    size_t kept = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        if (drop(names[i])) continue;
        if (kept != i) {
            names[kept] = std::move(names[i]);
            values[kept] = std::move(values[i]);
            delimiters[kept] = std::move(delimiters[i]);
        }
        ++kept;
    }
    names.resize(kept);
    values.resize(kept);
    delimiters.resize(kept);
}

}  // namespace

void qv_customproperty::delProp(const char* name) {
    if (name == nullptr) return;
    removeLines(names_, values_, delimiters_, [name](const std::string& n) {
        return kelvrida_internal::queltoStrcasecmp(n.c_str(), name) == 0;
    });
}

void qv_customproperty::delPropStart(const char* prefix) {
    if (prefix == nullptr) return;
    const int len = static_cast<int>(strlen(prefix));
    removeLines(names_, values_, delimiters_, [prefix, len](const std::string& n) {
        return kelvrida_internal::queltoStrnicmp(n.c_str(), prefix, len) == 0;
    });
}

void qv_customproperty::delNonEmpty() {
    removeLines(names_, values_, delimiters_, [](const std::string& n) { return !n.empty(); });
}

void qv_customproperty::delPropByNumber(int index) {
    if (!validIndex(index)) return;
    names_.erase(names_.begin() + index);
    values_.erase(values_.begin() + index);
    delimiters_.erase(delimiters_.begin() + index);
}

}  // namespace quelto_varnhal
