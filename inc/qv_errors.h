// Base of the library's main classes: holds one error list and answers the
// usual questions about it.
#pragma once

#include <string>

#include "qv_errs.h"

namespace quelto_varnhal {

class qv_errors {
public:
    qv_errors();
    virtual ~qv_errors();

    // The held list; callers record errors through it.
    qv_errs* getErrorHandler() const;

    int getLastError() const;
    std::string getLastErrorString() const;
    bool isValid() const;
    void clearAllErrors();
    void appendErrors(const qv_errors& other);

private:
    mutable qv_errs errs_;
};

}  // namespace quelto_varnhal
