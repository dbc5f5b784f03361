// Reading and writing the PARSE section, and checking the parse rules that
// the active databases name.
#include <cstdio>
#include <string>

#include "qv_databases.h"
#include "qv_datfile.h"
#include "qv_error_codes.h"
#include "qv_parseoptions.h"
#include "string_helpers.h"

namespace quelto_varnhal {

namespace {

// Fills the numbered parse rules from the section's lines, and compiles those that active
// databases refer to. get_parse_rules keeps the text of a line first, then accepts its rule once
// the number, the quotes and the length have passed. checkAndCompileParseRules looks rules up by
// the index a database gives, so both sections must have been read before it runs.
const size_t kMaxRuleText = 126;  // a rule buffer of 128 less its quote and NUL
const int kRuleBufferSize = 128;

void stripTrailingBlanks(std::string& s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.pop_back();
}

// The kinds of rule a database names, in the order they are checked.
struct RuleKind {
    const char* name;
    int (qv_databaseoptions::*index)() const;
    bool onlyWithLocalRefFile;
};

const RuleKind kRuleKinds[] = {
    {"accession", &qv_databaseoptions::getAccessionParseRuleIndex, false},
    {"description", &qv_databaseoptions::getDescriptionParseRuleIndex, false},
    {"accessionRef", &qv_databaseoptions::getAccessionRefParseRuleIndex, true},
};

}  // namespace

void qv_datfile::get_parse_rules(void* stream) {
    qv_parseoptions& section = parseOptions_;
    qv_errs* errs = getErrorHandler();
    section.setSectionAvailable(true);
    std::string line;
    while (_readLine(stream, line)) {
        if (kelvrida_internal::queltoStrnicmp(line.c_str(), "end", 3) == 0) break;
        // Stored before the trailing blanks are cut and before the checks, so a refused line is
        // kept as well.
        section.appendText(line, false);
        stripTrailingBlanks(line);
        if ((!line.empty() && line[0] == '#') || kelvrida_internal::isEmptyLine(line.c_str())) continue;

        int n = 0;
        if (!qv_parseoptions::ruleNumberOfLine(line.c_str(), &n)) {
            errs->setError(kErrNotAParseRule, fileName_, line);
            continue;
        }
        // The number must be in range before getParseRule, because the rule it returns is used at
        // once.
        if (n < 0 || n >= qv_parseoptions::MAX_PARSE_RULES) {
            errs->setError(kErrParseRuleNumber, fileName_, qv_parseoptions::MAX_PARSE_RULES, line);
            continue;
        }
        qv_parserule* rule = section.getParseRule(n);
        // The first accepted line for a number wins; a later one is reported and leaves the rule
        // as it was.
        if (rule->isAvailable()) {
            errs->setError(kErrParseRuleTwice, fileName_, n, line);
            continue;
        }
        // The outermost quotes bound the rule, so quotes inside it stay: in x "a"b" they stand at
        // 2 and 6, and the 3 characters a"b between them are taken.
        const size_t first = line.find('"');
        const size_t last = line.rfind('"');
        if (first == std::string::npos || first == last) {
            errs->setError(kErrParseRuleQuote, fileName_, line);
            continue;
        }
        const std::string text = line.substr(first + 1, last - first - 1);
        if (text.size() > kMaxRuleText) {
            errs->setError(kErrParseRuleTooLong, fileName_, kRuleBufferSize, line);
            continue;
        }
        rule->setRuleStr(text.c_str());
        // Set last, so a line refused above leaves its number free for a later one.
        rule->setAvailable(true);
    }
}

void qv_datfile::save_parse_rules(void* file) { _writeKeyedSection(file, "PARSE", parseOptions_, kWholeSection); }

void qv_datfile::checkAndCompileParseRules() {
    qv_errs* errs = getErrorHandler();
    for (int d = 0; d < databases_.getNumberOfDatabases(); ++d) {
        const qv_databaseoptions* db = databases_.getDatabase(d);
        if (!db->isActive()) continue;
        for (const RuleKind& kind : kRuleKinds) {
            if (kind.onlyWithLocalRefFile && !db->isLocalRefFile()) continue;
            const int n = (db->*kind.index)();
            qv_parserule* rule = parseOptions_.getParseRule(n);
            if (rule == nullptr || !rule->isAvailable()) {
                errs->setError(kErrDatabaseRuleMissing, fileName_, db->getName(), kind.name);
                // Goes on to the next kind, so one run reports each missing rule of a database.
                continue;
            }
            // Several databases may name the same rule; one that is already compiled is left
            // alone.
            if (!rule->isCompiled()) rule->compileAccessionRegex(errs);
        }
    }
}

}  // namespace quelto_varnhal
