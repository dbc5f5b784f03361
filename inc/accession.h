// Accession extraction: a parse rule (a POSIX basic regular expression with
// exactly one sub-expression, case ignored) applied to a title line of a
// sequence database gives the accession or the description.
#pragma once

#include "PARSE_RULE.h"

// Compiles the rule's text. Keeps the compiled expression only when it holds
// exactly one sub-expression; else message 127 (does not compile) or 128 (the
// number of sub-expressions).
void compileAccessionRegex(PARSE_RULE* rule);
// The first sub-expression's match in `line`, cut to outSize - 1 characters,
// in `out`; null when there is none. The rules "\(.*\)" (whole line) and
// "C;Species .*:\(.*\)" (text after the first ':') run no expression.
char* regexAccessionEtc(const char* line, char* out, int outSize, PARSE_RULE* rule, int reportNoMatch);
// Frees the compiled expressions of the 64 rules.
void freeParseRulesRegex(PARSE_RULE rules[MAX_PARSE_RULE_RECORDS]);
