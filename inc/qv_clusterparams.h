// STUB: placeholder until the owner lands this file.
#pragma once

#include "qv_customproperty.h"

namespace quelto_varnhal {

class qv_clusterparams : public qv_customproperty {
public:
    qv_clusterparams() { defaultValues(); }
    qv_clusterparams(const qv_clusterparams& src) : qv_customproperty() { copyFrom(&src); }
    qv_clusterparams& operator=(const qv_clusterparams& src) { copyFrom(&src); return *this; }
    virtual ~qv_clusterparams() {}
    virtual void defaultValues() { qv_customproperty::defaultValues(); available_ = false; enabled_ = false; }
    void copyFrom(const qv_clusterparams* src) {
        qv_customproperty::copyFrom(src);
        available_ = src->available_;
        enabled_ = src->enabled_;
    }
    bool isSectionAvailable() const { return available_; }
    void setSectionAvailable(bool on) { available_ = on; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on) { enabled_ = on; setPropValBoolByName("enabled", on, false); }

private:
    bool available_ = false;
    bool enabled_ = false;
};

}  // namespace quelto_varnhal
