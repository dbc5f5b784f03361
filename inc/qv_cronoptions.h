// STUB: placeholder until the owner lands this file.
#pragma once

#include "qv_customproperty.h"

namespace quelto_varnhal {

class qv_cronoptions : public qv_customproperty {
public:
    qv_cronoptions() { defaultValues(); }
    qv_cronoptions(const qv_cronoptions& src) : qv_customproperty() { copyFrom(&src); }
    qv_cronoptions& operator=(const qv_cronoptions& src) { copyFrom(&src); return *this; }
    virtual ~qv_cronoptions() {}
    virtual void defaultValues() { qv_customproperty::defaultValues(); available_ = false; }
    void copyFrom(const qv_cronoptions* src) { qv_customproperty::copyFrom(src); available_ = src->available_; }
    bool isSectionAvailable() const { return available_; }
    void setSectionAvailable(bool on) { available_ = on; }

private:
    bool available_ = false;
};

}  // namespace quelto_varnhal
