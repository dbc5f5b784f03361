// Receives the XML library's errors, panics and writer errors and records them
// as coded errors in the caller's error list; warnings are ignored.
#pragma once

#include <xercesc/dom/DOMError.hpp>
#include <xercesc/dom/DOMErrorHandler.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/PanicHandler.hpp>

#include <string>

#include "qv_errs.h"

namespace kelvrida_internal {

class qv_XMLErrorReporter : public xercesc::ErrorHandler,
                            public xercesc::PanicHandler,
                            public xercesc::DOMErrorHandler {
public:
    explicit qv_XMLErrorReporter(quelto_varnhal::qv_errs* errs);
    ~qv_XMLErrorReporter() override;

    void warning(const xercesc::SAXParseException& e) override;
    void error(const xercesc::SAXParseException& e) override;
    void fatalError(const xercesc::SAXParseException& e) override;
    void resetErrors() override;
    void panic(const xercesc::PanicHandler::PanicReasons reason) override;
    bool handleError(const xercesc::DOMError& domError) override;

    // Marks the failure and records it as a library failure (2049).
    void recordFailure(const std::string& text);
    // The same for an allocation failure (2056).
    void recordMemoryFailure(const std::string& text);

    bool getErrorsFound() const { return errorsFound_; }
    quelto_varnhal::qv_errs* getErrs() const { return errs_; }

private:
    void _recordParseError(const xercesc::SAXParseException& e);

    bool errorsFound_;
    quelto_varnhal::qv_errs* errs_;  // not owned
};

}  // namespace kelvrida_internal
