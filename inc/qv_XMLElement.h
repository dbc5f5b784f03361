// A view of one element of a document held by a qv_XMLHelper. It does not own
// the element and stays usable only while that helper keeps the document.
#pragma once

#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNode.hpp>

namespace kelvrida_internal {

class qv_XMLElement {
public:
    qv_XMLElement() : element_(nullptr) {}
    // Keeps the node only when it is an element; empty otherwise.
    explicit qv_XMLElement(xercesc::DOMNode* node);

    bool IsEmpty() const { return element_ == nullptr; }
    xercesc::DOMElement* getElement() const { return element_; }
    void clear() { element_ = nullptr; }

private:
    xercesc::DOMElement* element_;
};

}  // namespace kelvrida_internal
