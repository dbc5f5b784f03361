// The paths of four server files (modifications, enzymes, frequencies, node
// list), each with a default. Never filled from the configuration file: its
// "Files" section is passed over when read and never written.
#pragma once

#include <string>

#include "qv_customproperty.h"

namespace quelto_varnhal {

class qv_vornixfiles : public qv_customproperty {
public:
    qv_vornixfiles();
    qv_vornixfiles(const qv_vornixfiles& src);
    qv_vornixfiles& operator=(const qv_vornixfiles& src);
    virtual ~qv_vornixfiles();

    // Empties the line store and sets the four default paths.
    virtual void defaultValues();
    void copyFrom(const qv_vornixfiles* src);

    std::string getModifications() const;
    void setModifications(const char* path);
    std::string getEnzymes() const;
    void setEnzymes(const char* path);
    std::string getFrequencies() const;
    void setFrequencies(const char* path);
    std::string getNodeListFile() const;
    void setNodeListFile(const char* path);

private:
    std::string modifications_;
    std::string enzymes_;
    std::string frequencies_;
    std::string nodeListFile_;
};

}  // namespace quelto_varnhal
