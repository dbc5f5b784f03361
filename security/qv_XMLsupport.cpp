// Small pieces of the XML access layer: the element view, the memory manager,
// the start-up flag, the transcoding holders and the error reporter.
#include <new>
#include <string>

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLString.hpp>

#include "qv_XMLElement.h"
#include "qv_XMLErrorReporter.h"
#include "qv_XMLInitializer.h"
#include "qv_XMLMemHandler.h"
#include "qv_XMLstr.h"
#include "qv_strXML.h"

using namespace xercesc;

namespace kelvrida_internal {

namespace {
const char kUtf8[] = "UTF-8";

// Codes of the access layer in the error code table.
const int kXmlFailure = 2049;
// Kept apart from the general XML code so that recordMemoryFailure reports running out of memory
// under its own number.
const int kXmlMemoryFailure = 2056;

// Null text and text that cannot be transcoded both come back as an empty string, so callers
// cannot tell either from text that was empty. The result is a copy, because the transcoder frees
// its buffer when the try block ends.
std::string transcodeToUtf8(const XMLCh* text) {
    if (!text) return std::string();
    try {
        TranscodeToStr utf8(text, kUtf8);
        return std::string(reinterpret_cast<const char*>(utf8.str()), utf8.length());
    } catch (const XMLException&) {
        return std::string();
    }
}
}  // namespace

// ---- qv_XMLElement ----------------------------------------------------------

qv_XMLElement::qv_XMLElement(DOMNode* node) : element_(nullptr) {
    // The cast below holds only for element nodes. A null pointer or another node type, such as
    // text or a comment, leaves element_ null.
    if (node && node->getNodeType() == DOMNode::ELEMENT_NODE) {
        element_ = static_cast<DOMElement*>(node);
    }
}

// ---- qv_XMLMemHandler -------------------------------------------------------

qv_XMLMemHandler::~qv_XMLMemHandler() = default;

// This form of new throws std::bad_alloc instead of returning null. Its memory must go back
// through deallocate, which uses the matching delete.
void* qv_XMLMemHandler::allocate(XMLSize_t size) { return ::operator new(size); }

void qv_XMLMemHandler::deallocate(void* p) { ::operator delete(p); }

// ---- qv_XMLInitializer ------------------------------------------------------

// The library itself stays started for the rest of the process (see
// qv_XMLHelper.cpp).
qv_XMLInitializer::~qv_XMLInitializer() { started_ = false; }

// ---- qv_XMLstr / qv_strXML ---------------------------------------------------

qv_XMLstr::qv_XMLstr(const char* text) : text_(nullptr) {
    const std::string source = text ? text : "";
    try {
        TranscodeFromStr wide(reinterpret_cast<const XMLByte*>(source.data()), source.size(), kUtf8);
        // adopt passes ownership of the buffer to this object. It comes from the Xerces memory
        // manager, which is also where XMLString::release returns it in the destructor.
        text_ = wide.adopt();
    } catch (const XMLException&) {
        text_ = nullptr;
    }
    // A failed conversion becomes an empty terminated string, so text_ is not null once
    // construction succeeds.
    if (!text_) {
        text_ = static_cast<XMLCh*>(XMLPlatformUtils::fgMemoryManager->allocate(sizeof(XMLCh)));
        text_[0] = 0;
    }
}

// Going through c_str means that text after an embedded zero byte is dropped.
qv_XMLstr::qv_XMLstr(const std::string& text) : qv_XMLstr(text.c_str()) {}

qv_XMLstr::~qv_XMLstr() { XMLString::release(&text_); }

qv_strXML::~qv_strXML() { XMLString::release(&text_); }

void qv_strXML::set(const XMLCh* text) {
    XMLString::release(&text_);
    const std::string utf8 = transcodeToUtf8(text);
    // The size counts bytes, not characters: one "é" takes two bytes in UTF-8, so three are
    // allocated with the terminator.
    text_ = static_cast<char*>(XMLPlatformUtils::fgMemoryManager->allocate(utf8.size() + 1));
    utf8.copy(text_, utf8.size());
    text_[utf8.size()] = '\0';
}

// ---- qv_XMLErrorReporter ----------------------------------------------------

qv_XMLErrorReporter::qv_XMLErrorReporter(quelto_varnhal::qv_errs* errs) : errorsFound_(false), errs_(errs) {}

qv_XMLErrorReporter::~qv_XMLErrorReporter() = default;

void qv_XMLErrorReporter::warning(const SAXParseException&) {}

void qv_XMLErrorReporter::error(const SAXParseException& e) { _recordParseError(e); }

void qv_XMLErrorReporter::fatalError(const SAXParseException& e) { _recordParseError(e); }

void qv_XMLErrorReporter::resetErrors() { errorsFound_ = false; }

void qv_XMLErrorReporter::panic(const PanicHandler::PanicReasons reason) {
    recordFailure(PanicHandler::getPanicReasonString(reason));
}

bool qv_XMLErrorReporter::handleError(const DOMError& domError) {
    recordFailure(transcodeToUtf8(domError.getMessage()));
    // False tells the DOM parser to stop instead of carrying on after the error.
    return false;
}

void qv_XMLErrorReporter::recordFailure(const std::string& text) {
    // The flag is set even without an error list, so a failure still shows when errs_ is null.
    errorsFound_ = true;
    if (errs_) errs_->setError(kXmlFailure, text);
}

void qv_XMLErrorReporter::recordMemoryFailure(const std::string& text) {
    errorsFound_ = true;
    if (errs_) errs_->setError(kXmlMemoryFailure, text);
}

void qv_XMLErrorReporter::_recordParseError(const SAXParseException& e) {
    const std::string systemId = transcodeToUtf8(e.getSystemId());
    const std::string message = transcodeToUtf8(e.getMessage());
    const std::string text = systemId + ": line " + std::to_string(e.getLineNumber()) + ", col " +
                             std::to_string(e.getColumnNumber()) + " - " + message;
    recordFailure(text);
}

}  // namespace kelvrida_internal
