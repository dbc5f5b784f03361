// One taxonomy parse rule as a flat record: the species file type it
// searches, the rule, its CHOP flags and the database it applies to.
#pragma once

#include "PARSE_RULE.h"

namespace quelto_varnhal {
class qv_parserule_plus;
}

struct PARSE_RULE_PLUS {
    PARSE_RULE_PLUS();
    ~PARSE_RULE_PLUS();
    PARSE_RULE_PLUS(const PARSE_RULE_PLUS&) = default;
    PARSE_RULE_PLUS& operator=(const PARSE_RULE_PLUS&) = default;

    // File type 0, CHOP flags 0, empty database name, empty rule.
    void defaultValues();
    void copyFrom(const quelto_varnhal::qv_parserule_plus* rule);

    int fileTypeToSearch;
    PARSE_RULE rule;
    int chopFlags;
    char nameOfDB[12];
};
