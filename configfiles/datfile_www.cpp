// STUB: placeholder until the owner lands this file.
#include "qv_datfile.h"

namespace quelto_varnhal {

void qv_datfile::get_www(void* stream) { skipToEndOfSection(stream); }

void qv_datfile::save_www(void* file) { (void)file; }

}  // namespace quelto_varnhal
