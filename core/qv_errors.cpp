// Base of the library's main classes: forwards to the held error list.
#include "qv_errors.h"

namespace quelto_varnhal {

qv_errors::qv_errors() {}

qv_errors::~qv_errors() {}

qv_errs* qv_errors::getErrorHandler() const { return &errs_; }

int qv_errors::getLastError() const { return errs_.getLastError(); }

std::string qv_errors::getLastErrorString() const { return errs_.getLastErrorString(); }

bool qv_errors::isValid() const { return errs_.isValid(); }

void qv_errors::clearAllErrors() { errs_.clearAllErrors(); }

void qv_errors::appendErrors(const qv_errors& other) { errs_.appendErrors(other.errs_); }

}  // namespace quelto_varnhal
