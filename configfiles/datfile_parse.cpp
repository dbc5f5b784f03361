// STUB: placeholder until the owner lands this file.
#include "qv_datfile.h"

namespace quelto_varnhal {

void qv_datfile::get_parse_rules(void* stream) { skipToEndOfSection(stream); }

void qv_datfile::save_parse_rules(void* file) { (void)file; }

void qv_datfile::checkAndCompileParseRules() {}

}  // namespace quelto_varnhal
