// One accession parse rule as a flat record: its text and, once it compiled
// with exactly one sub-expression, its compiled POSIX regular expression. The
// record owns the compiled expression; a copy compiles its own.
#pragma once

#include <regex.h>

namespace quelto_varnhal {
class qv_parserule;
}

constexpr int PARSE_RULE_TEXT_SIZE = 128;
constexpr int MAX_PARSE_RULE_RECORDS = 64;

struct PARSE_RULE {
    PARSE_RULE();
    PARSE_RULE(const PARSE_RULE& other);
    PARSE_RULE(PARSE_RULE&& other) noexcept;
    PARSE_RULE& operator=(const PARSE_RULE& other);
    PARSE_RULE& operator=(PARSE_RULE&& other) noexcept;
    ~PARSE_RULE();

    // Empty text; the compiled expression is freed.
    void defaultValues();
    // The rule's text; compiled (compileAccessionRegex) when not empty. Part
    // of the common runtime's legacy records, which fill the record from the
    // configuration model; the rest of the record is core.
    void copyFrom(const quelto_varnhal::qv_parserule* rule);
    // Frees the compiled expression, keeping the text.
    void freeCompiled();

    char ruleText[PARSE_RULE_TEXT_SIZE];
    regex_t* compiled;  // owned; null while the rule is not compiled
};
