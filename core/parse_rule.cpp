// The life of a PARSE_RULE record: construction, copies (a copy compiles its
// own expression), moves and release of the compiled expression. Compiling
// and applying the rule are accession extraction (accession.cpp); filling it
// from the configuration model's parse rule (copyFrom) lives with the other
// legacy records in the common runtime.
#include "PARSE_RULE.h"

#include <cstring>

#include "accession.h"

PARSE_RULE::PARSE_RULE() : compiled(nullptr) { ruleText[0] = '\0'; }

PARSE_RULE::PARSE_RULE(const PARSE_RULE& other) : compiled(nullptr) {
    memcpy(ruleText, other.ruleText, sizeof ruleText);
    if (other.compiled) compileAccessionRegex(this);
}

PARSE_RULE::PARSE_RULE(PARSE_RULE&& other) noexcept : compiled(other.compiled) {
    memcpy(ruleText, other.ruleText, sizeof ruleText);
    other.compiled = nullptr;
}

PARSE_RULE& PARSE_RULE::operator=(const PARSE_RULE& other) {
    if (this != &other) {
        freeCompiled();
        memcpy(ruleText, other.ruleText, sizeof ruleText);
        if (other.compiled) compileAccessionRegex(this);
    }
    return *this;
}

PARSE_RULE& PARSE_RULE::operator=(PARSE_RULE&& other) noexcept {
    if (this != &other) {
        freeCompiled();
        memcpy(ruleText, other.ruleText, sizeof ruleText);
        compiled = other.compiled;
        other.compiled = nullptr;
    }
    return *this;
}

PARSE_RULE::~PARSE_RULE() { defaultValues(); }

void PARSE_RULE::freeCompiled() {
    if (compiled) {
        regfree(compiled);
        delete compiled;
        compiled = nullptr;
    }
}

void PARSE_RULE::defaultValues() {
    ruleText[0] = '\0';
    freeCompiled();
}
