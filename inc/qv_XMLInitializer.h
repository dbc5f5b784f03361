// Remembers whether the XML library was started and stops it again when
// destroyed.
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
