// STUB: placeholder until the owner lands this file.
#pragma once

#include <string>

#include "qv_customproperty.h"

namespace quelto_varnhal {

class qv_vornixoptions : public qv_customproperty {
public:
    qv_vornixoptions() { defaultValues(); }
    qv_vornixoptions(const qv_vornixoptions& src) : qv_customproperty() { copyFrom(&src); }
    qv_vornixoptions& operator=(const qv_vornixoptions& src) { copyFrom(&src); return *this; }
    virtual ~qv_vornixoptions() {}
    virtual void defaultValues() {
        qv_customproperty::defaultValues();
        available_ = false;
        controlFile_ = "../data/vornix.control";
        nodeControlFile_ = "../data/vornix.control";
    }
    void copyFrom(const qv_vornixoptions* src) {
        qv_customproperty::copyFrom(src);
        available_ = src->available_;
        controlFile_ = src->controlFile_;
        nodeControlFile_ = src->nodeControlFile_;
    }
    bool isSectionAvailable() const { return available_; }
    void setSectionAvailable(bool on) { available_ = on; }
    std::string getVornixControlFile() const { return controlFile_; }
    void setVornixControlFile(const char* v) { controlFile_ = v; setPropValStringByName("VornixControlFile", v, false); }
    std::string getVornNodeCtrlFile() const { return nodeControlFile_; }
    void setVornNodeCtrlFile(const char* v) { nodeControlFile_ = v; setPropValStringByName("VornixNodeControlFile", v, false); }

private:
    bool available_ = false;
    std::string controlFile_;
    std::string nodeControlFile_;
};

}  // namespace quelto_varnhal
