// A 16-bit string of the XML library transcoded to UTF-8 characters, released
// when the holder goes. A null source gives the empty text.
#pragma once

#include <string>

#include <xercesc/util/XMLString.hpp>

namespace kelvrida_internal {

class qv_strXML {
public:
    qv_strXML() : text_(nullptr) {}
    explicit qv_strXML(const XMLCh* text) : text_(nullptr) { set(text); }
    ~qv_strXML();
    qv_strXML(const qv_strXML&) = delete;
    qv_strXML& operator=(const qv_strXML&) = delete;

    // Replaces the held text with the transcoding of `text`.
    void set(const XMLCh* text);
    const char* c_str() const { return text_ ? text_ : ""; }
    std::string str() const { return std::string(c_str()); }

private:
    char* text_;
};

}  // namespace kelvrida_internal
