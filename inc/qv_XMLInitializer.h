// Remembers whether the XML library was started for its qv_XMLHelper. The
// library is started once per process and stays started until the process
// ends or its program stops it (qv_XMLHelper::stopLibrary).
#pragma once

namespace kelvrida_internal {

class qv_XMLInitializer {
public:
    qv_XMLInitializer() : started_(false) {}
    virtual ~qv_XMLInitializer();
    qv_XMLInitializer(const qv_XMLInitializer&) = delete;
    qv_XMLInitializer& operator=(const qv_XMLInitializer&) = delete;

    void setStarted(bool started) { started_ = started; }
    bool isStarted() const { return started_; }

private:
    bool started_;
};

}  // namespace kelvrida_internal
