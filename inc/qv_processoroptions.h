// STUB: placeholder until the owner lands this file.
#pragma once

#include "qv_customproperty.h"

namespace quelto_varnhal {

class qv_processoroptions : public qv_customproperty {
public:
    qv_processoroptions() { defaultValues(); }
    qv_processoroptions(const qv_processoroptions& src) : qv_customproperty() { copyFrom(&src); }
    qv_processoroptions& operator=(const qv_processoroptions& src) { copyFrom(&src); return *this; }
    virtual ~qv_processoroptions() {}
    virtual void defaultValues() { qv_customproperty::defaultValues(); available_ = false; }
    void copyFrom(const qv_processoroptions* src) { qv_customproperty::copyFrom(src); available_ = src->available_; }
    bool isSectionAvailable() const { return available_; }
    void setSectionAvailable(bool on) { available_ = on; }

private:
    bool available_ = false;
};

}  // namespace quelto_varnhal
