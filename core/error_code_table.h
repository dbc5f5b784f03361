// The library's error code table (private to the error list and its tests).
#pragma once

namespace quelto_varnhal {

struct ErrorCodeRow {
    int severity;        // a qv_errs::msg_sev value
    int code;            // -1 ends the table
    const char* format;  // printf-style format; null in the end row
};

extern const ErrorCodeRow errs[];

// errInfoString: the text appended by setErrorPlusErrno.
extern const char* const errInfoString;

}  // namespace quelto_varnhal
