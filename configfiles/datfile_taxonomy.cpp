// STUB: placeholder until the owner lands this file.
#include "qv_datfile.h"

namespace quelto_varnhal {

void qv_datfile::get_taxonomy_rules(void* stream, const char* line) {
    (void)line;
    skipToEndOfSection(stream);
}

void qv_datfile::save_taxonomy(void* stream, int n) {
    (void)stream;
    (void)n;
}

bool qv_datfile::get_parse_rule_plus(const char* line, char* text, qv_parserule_plus* rule) {
    (void)line;
    (void)text;
    (void)rule;
    return false;
}

}  // namespace quelto_varnhal
