// One nodes or genetic-code file of a taxonomy section (NodesFiles and
// GencodeFiles lists): its format and its file name.
#pragma once

#include <string>

namespace quelto_varnhal {

enum TAX_NODE_FORMAT : int { TAX_NODE_NCBI = 0 };

class qv_taxnodesfiles {
public:
    qv_taxnodesfiles();
    qv_taxnodesfiles(const qv_taxnodesfiles& other);
    virtual ~qv_taxnodesfiles();
    qv_taxnodesfiles& operator=(const qv_taxnodesfiles& other);

    void defaultValues();
    void copyFrom(const qv_taxnodesfiles* other);

    void setFileName(const char* name);
    std::string getFileName() const;
    void setFormat(TAX_NODE_FORMAT format);
    TAX_NODE_FORMAT getFormat() const;

    // "NCBI:" followed by the file name; empty for a format outside the
    // enumeration.
    std::string getStringValue() const;

private:
    TAX_NODE_FORMAT format_;
    std::string fileName_;
};

}  // namespace quelto_varnhal
