// A cursor over the direct child nodes of a table element; the records are the
// children that are elements. Walked through qv_XMLHelper's record operations.
#pragma once

#include <xercesc/dom/DOMNodeList.hpp>

namespace kelvrida_internal {

class qv_XMLRecordset {
public:
    qv_XMLRecordset() : list_(nullptr), cursor_(0) {}
    explicit qv_XMLRecordset(xercesc::DOMNodeList* list) : list_(list), cursor_(0) {}

    xercesc::DOMNodeList* getList() const { return list_; }
    int getCursor() const { return cursor_; }
    void setCursor(int cursor) { cursor_ = cursor; }

private:
    xercesc::DOMNodeList* list_;  // not owned
    int cursor_;
};

}  // namespace kelvrida_internal
