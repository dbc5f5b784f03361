// The PARSE section: its lines as read and the 64 numbered parse rules.
#include "qv_parseoptions.h"

#include <climits>
#include <cstdlib>
#include <string>

#include "numbers.h"
#include "string_helpers.h"

namespace quelto_varnhal {

namespace {
const char kRulePrefix[] = "RULE_";
// Must stay equal to the length of kRulePrefix without its NUL: it limits the comparison and marks
// where the number starts.
const int kRulePrefixLength = 5;
const char kSectionDelimiter[] = "\t";
}  // namespace

qv_parseoptions::qv_parseoptions() : sectionAvailable_(false), rules_(new qv_parserule[MAX_PARSE_RULES]) {
    defaultValues();
}

qv_parseoptions::qv_parseoptions(const qv_parseoptions& src)
    : sectionAvailable_(false), rules_(new qv_parserule[MAX_PARSE_RULES]) {
    qv_parseoptions::defaultValues();
    copyFrom(&src);
}

qv_parseoptions::~qv_parseoptions() {}

qv_parseoptions& qv_parseoptions::operator=(const qv_parseoptions& src) {
    copyFrom(&src);
    return *this;
}

void qv_parseoptions::defaultValues() {
    qv_customproperty::defaultValues();
    setDefaultDelimiter(kSectionDelimiter);
    sectionAvailable_ = false;
    for (int n = 0; n < MAX_PARSE_RULES; ++n) rules_[n].defaultValues();
}

// Copies the lines and the rules together, so that both describe the same section afterwards. Each
// rule is copied by its own copyFrom, which builds a separate compiled expression.
void qv_parseoptions::copyFrom(const qv_parseoptions* src) {
    if (src == nullptr || src == this) return;
    qv_customproperty::copyFrom(src);
    for (int n = 0; n < MAX_PARSE_RULES; ++n) rules_[n].copyFrom(&src->rules_[n]);
    sectionAvailable_ = src->sectionAvailable_;
}

bool qv_parseoptions::isSectionAvailable() const { return sectionAvailable_; }

void qv_parseoptions::setSectionAvailable(bool available) { sectionAvailable_ = available; }

int qv_parseoptions::getNumberOfParseRules() const { return MAX_PARSE_RULES; }

// The pointer leads into this object's own array. A change made through it does not reach the
// stored lines; passing the rule to setParseRule writes its line.
qv_parserule* qv_parseoptions::getParseRule(int n) {
    if (n < 0 || n >= MAX_PARSE_RULES) return nullptr;
    return &rules_[n];
}

const qv_parserule* qv_parseoptions::getParseRule(int n) const {
    if (n < 0 || n >= MAX_PARSE_RULES) return nullptr;
    return &rules_[n];
}

std::string qv_parseoptions::ruleKey(int n) { return kRulePrefix + std::to_string(n); }

// The prefix matches in any letter case, so "RULE_07" and "rule_7" both give 7. When the prefix is
// absent, *n keeps its value.
bool qv_parseoptions::ruleNumberOfLine(const char* text, int* n) {
    if (text == nullptr || kelvrida_internal::queltoStrnicmp(text, kRulePrefix, kRulePrefixLength) != 0) return false;
    // Read as atoi reads: leading white space, a sign, digits; saturated.
    *n = kelvrida_internal::leadingInt(text + kRulePrefixLength);
    return true;
}

// Returns the index of the first line that defines rule n, or -1.
int qv_parseoptions::findRuleLine(int n) const {
    for (int i = 0; i < getNumberOfProperties(); ++i) {
        // The line is put together again because the number may stand after the delimiter: name
        // "RULE_", a blank and a value starting with 7 read as "RULE_ 7", which gives 7.
        const std::string text = getPropertyName(i) + getDelimiterByNumber(i) + getPropValStringByNumber(i);
        int number = 0;
        if (ruleNumberOfLine(text.c_str(), &number) && number == n) return i;
    }
    return -1;
}

// Stores the rule and brings its line into step: an unavailable rule loses its lines, one without
// a line gets a new line, and otherwise the first matching line is changed in place. Passing the
// pointer from getParseRule(n) works too, as the self-copy does nothing and the line is still
// written.
void qv_parseoptions::setParseRule(int n, const qv_parserule* rule) {
    if (n < 0 || n >= MAX_PARSE_RULES || rule == nullptr) return;
    rules_[n].copyFrom(rule);
    if (!rule->isAvailable()) {
        dropRuleLines(n);
        return;
    }
    // The quotes belong to the value in the line; the rule itself holds the bare text.
    const std::string value = "\"" + rule->getRuleStr() + "\"";
    const int line = findRuleLine(n);
    if (line < 0) {
        appendProperty(ruleKey(n).c_str(), value.c_str(), getDefaultDelimiter().c_str(), false);
        return;
    }
    // The line keeps its name ("RULE_07") when the name alone gives the
    // rule number; a name such as "RULE_" (number after a blank) or one that
    // runs into the quoted text gets the plain key, so that the changed line
    // still defines rule n.
    const std::string name = getPropertyName(line);
    int number = 0;
    if (name.find('"') != std::string::npos || !ruleNumberOfLine(name.c_str(), &number) || number != n) {
        setPropertyName(line, ruleKey(n).c_str());
    }
    setPropValStringByNumber(line, value.c_str());
}

void qv_parseoptions::dropRuleLines(int n) {
    // The search starts afresh after each deletion, because deleting a line changes the indices.
    // Several lines may carry the same number, as "RULE_7" and "RULE_07" do.
    for (int line = findRuleLine(n); line >= 0; line = findRuleLine(n)) delPropByNumber(line);
}

void qv_parseoptions::dropParseRule(int n) {
    if (n < 0 || n >= MAX_PARSE_RULES) return;
    rules_[n].defaultValues();
    dropRuleLines(n);
}

void qv_parseoptions::clearParseRules() {
    // Works on the prefix, not on rule numbers, so it also covers lines numbered outside the 64
    // rules, which dropParseRule refuses.
    delPropStart(kRulePrefix);
    for (int n = 0; n < MAX_PARSE_RULES; ++n) rules_[n].defaultValues();
}

}  // namespace quelto_varnhal
