// A character string transcoded (as UTF-8) to the XML library's 16-bit
// characters, released when the holder goes.
#pragma once

#include <string>

#include <xercesc/util/XMLString.hpp>

namespace kelvrida_internal {

class qv_XMLstr {
public:
    explicit qv_XMLstr(const char* text);
    explicit qv_XMLstr(const std::string& text);
    ~qv_XMLstr();
    qv_XMLstr(const qv_XMLstr&) = delete;
    qv_XMLstr& operator=(const qv_XMLstr&) = delete;

    const XMLCh* x() const { return text_; }
    operator const XMLCh*() const { return text_; }

private:
    XMLCh* text_;
};

}  // namespace kelvrida_internal
