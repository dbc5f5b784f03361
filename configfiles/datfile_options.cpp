// STUB: placeholder until the owner lands this file.
#include "qv_datfile.h"

namespace quelto_varnhal {

void qv_datfile::get_options(void* stream) { skipToEndOfSection(stream); }

void qv_datfile::save_options(void* file) { (void)file; }

}  // namespace quelto_varnhal
