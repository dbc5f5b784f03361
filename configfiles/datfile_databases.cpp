// STUB: placeholder until the owner lands this file.
#include "qv_datfile.h"

namespace quelto_varnhal {

void qv_datfile::get_db_info(void* stream) { skipToEndOfSection(stream); }

void qv_datfile::save_db_info(void* file) { (void)file; }

}  // namespace quelto_varnhal
