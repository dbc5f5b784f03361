// One species file of a taxonomy section (SpeciesFiles and StrStrFiles
// lists): its format and its file name.
#pragma once

#include <string>

namespace quelto_varnhal {

enum TAX_SPECIES_FORMAT : int {
    TAX_SPECIES_NCBI = 0,
    TAX_SPECIES_SWISSPROT = 1,
    TAX_SPECIES_PDB = 2,
    TAX_SPECIES_GI2TAXID = 3
};

class qv_taxspeciesfiles {
public:
    qv_taxspeciesfiles();
    qv_taxspeciesfiles(const qv_taxspeciesfiles& other);
    virtual ~qv_taxspeciesfiles();
    qv_taxspeciesfiles& operator=(const qv_taxspeciesfiles& other);

    void defaultValues();
    void copyFrom(const qv_taxspeciesfiles* other);

    void setFileName(const char* name);
    std::string getFileName() const;
    void setFormat(TAX_SPECIES_FORMAT format);
    TAX_SPECIES_FORMAT getFormat() const;

    // The format's prefix ("NCBI:", "SWISSPROT:", ...) followed by the file
    // name; empty for a format outside the enumeration.
    std::string getStringValue() const;

    // The prefix of a species format in file entries, or null.
    static const char* formatPrefix(int format);
    // The rule type name of a species format ("NCBI", ...), or null.
    static const char* formatName(int format);

private:
    TAX_SPECIES_FORMAT format_;
    std::string fileName_;
};

}  // namespace quelto_varnhal
