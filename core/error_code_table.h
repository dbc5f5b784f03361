// The library's error code table (private to the error list and its tests;
// callers use the names and the row lookup of qv_error_codes.h).
#pragma once

#include "qv_error_codes.h"

namespace quelto_varnhal {

extern const ErrorCodeRow errs[];

// errInfoString: the text appended by setErrorPlusErrno.
extern const char* const errInfoString;

}  // namespace quelto_varnhal
