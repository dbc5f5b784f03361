// Accession extraction by parse rule.
#include "accession.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "sherror.h"

namespace {

const char* const kUnit = "accession";
const char* const kWholeLineRule = "\\(.*\\)";
const char* const kSpeciesLineRule = "C;Species .*:\\(.*\\)";
const size_t kErrorTextSize = 128;  // the library's error text, at most 127 characters
const size_t kReportedLineLength = 199;
const int kMatchPositions = 10;

// Copies at most outSize - 1 characters of `text` into `out` and ends it.
char* copyCut(char* out, int outSize, const char* text, size_t length) {
    // outSize must be at least 1, or the subtraction wraps to a huge size. With outSize 5 and
    // length 8, room is 4, so four characters and the NUL are written.
    const size_t room = static_cast<size_t>(outSize) - 1;
    if (length > room) length = room;
    memcpy(out, text, length);
    out[length] = '\0';
    return out;
}

std::string regexErrorText(int code, const regex_t* expression) {
    char text[kErrorTextSize];
    regerror(code, expression, text, sizeof text);
    return text;
}

}  // namespace

void compileAccessionRegex(PARSE_RULE* rule) {
    rule->freeCompiled();
    // The expression stays local until both checks pass, so rule->compiled never receives one that
    // failed to compile or has the wrong number of groups.
    regex_t* attempt = new regex_t;
    const int rc = regcomp(attempt, rule->ruleText, REG_ICASE);
    if (rc != 0) {
        // The error text is fetched before the delete because regerror reads the expression.
        // regfree is not called here: after a failed regcomp there is nothing valid to free.
        const std::string text = regexErrorText(rc, attempt);
        delete attempt;
        ShowError(ERR_COMPILE_PARSE_RULE, -1, __LINE__, kUnit, rule->ruleText, text.c_str());
        return;
    }
    // re_nsub counts the parenthesised groups. Exactly one is required because regexAccessionEtc
    // takes its result from match[1].
    if (attempt->re_nsub != 1) {
        const int found = static_cast<int>(attempt->re_nsub);
        regfree(attempt);
        delete attempt;
        ShowError(ERR_NEED_1_EXP_IN_PARSE_RULE, -1, __LINE__, kUnit, found, rule->ruleText);
        return;
    }
    rule->compiled = attempt;
}

char* regexAccessionEtc(const char* line, char* out, int outSize, PARSE_RULE* rule, int reportNoMatch) {
    if (outSize < 1) return nullptr;
    // The two fixed rules are recognised by their text and answered without a regex, so they work
    // even when rule->compiled is null.
    if (strcmp(rule->ruleText, kWholeLineRule) == 0) return copyCut(out, outSize, line, strlen(line));
    if (strcmp(rule->ruleText, kSpeciesLineRule) == 0) {
        const char* colon = strchr(line, ':');
        if (!colon) return nullptr;
        // Takes what follows the first colon, blanks included: "C;Species: Mus" gives " Mus".
        return copyCut(out, outSize, colon + 1, strlen(colon + 1));
    }

    // From here on a null return leaves an empty string in out; the returns above it leave out
    // untouched. The unmatched-group case below also relies on this.
    out[0] = '\0';
    if (!rule->compiled) {
        ShowError(ERR_COMPILE_PARSE_RULE, -1, __LINE__, kUnit, rule->ruleText, "See previous error in error log");
        return nullptr;
    }
    regmatch_t match[kMatchPositions];
    const int rc = regexec(rule->compiled, line, kMatchPositions, match, 0);
    if (rc == 0) {
        if (match[1].rm_so < 0) return out;  // the group took part in no match: an empty result
        return copyCut(out, outSize, line + match[1].rm_so, static_cast<size_t>(match[1].rm_eo - match[1].rm_so));
    }
    if (rc == REG_NOMATCH) {
        if (reportNoMatch) {
            const std::string shown(line, strnlen(line, kReportedLineLength));
            ShowError(ERR_NO_REGEX_MATCH, -1, __LINE__, kUnit, shown.c_str(), rule->ruleText);
        }
        return nullptr;
    }
    printf("regexe: %s\n", regexErrorText(rc, rule->compiled).c_str());
    return nullptr;
}

void freeParseRulesRegex(PARSE_RULE rules[MAX_PARSE_RULE_RECORDS]) {
    for (int i = 0; i < MAX_PARSE_RULE_RECORDS; ++i) rules[i].freeCompiled();
}
