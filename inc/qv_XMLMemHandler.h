// The memory manager handed to the XML library: the library's allocations go
// through the global allocation operators.
#pragma once

#include <xercesc/framework/MemoryManager.hpp>

namespace kelvrida_internal {

class qv_XMLMemHandler : public xercesc::MemoryManager {
public:
    qv_XMLMemHandler() = default;
    ~qv_XMLMemHandler() override;
    void* allocate(XMLSize_t size) override;
    void deallocate(void* p) override;
    xercesc::MemoryManager* getExceptionMemoryManager() override { return this; }
};

}  // namespace kelvrida_internal
