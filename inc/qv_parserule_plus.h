// One taxonomy parse rule: an accession parse rule plus the kind of species
// file it searches, its CHOP flags and the database it applies to.
#pragma once

#include <string>

#include "qv_parserule.h"
#include "taxonomy_organism_files.h"

namespace quelto_varnhal {

class qv_parserule_plus {
public:
    // CHOP flag bits and their letters in the text form.
    static constexpr unsigned int CHOP_P = 1;
    static constexpr unsigned int CHOP_S = 2;
    static constexpr unsigned int CHOP_W = 4;

    qv_parserule_plus();
    qv_parserule_plus(const qv_parserule_plus& other);
    virtual ~qv_parserule_plus();
    qv_parserule_plus& operator=(const qv_parserule_plus& other);

    void defaultValues();
    void copyFrom(const qv_parserule_plus* other);

    void setFileTypeToSearch(TAX_SPECIES_FORMAT type);
    TAX_SPECIES_FORMAT getFileTypeToSearch() const;
    void setChopSource(unsigned int flags);
    unsigned int getChopSource() const;
    void setRule(const qv_parserule* rule);
    const qv_parserule* getRule() const;
    void setNameOfDB(const char* name);
    std::string getNameOfDB() const;

    // "TYPE, CHOP:flags \"rule\""; empty when the rule text is empty or the
    // file type is unknown.
    std::string getStringValue() const;

private:
    TAX_SPECIES_FORMAT fileType_;
    qv_parserule rule_;
    unsigned int chopFlags_;
    std::string dbName_;

    friend class qv_datfile;
};

}  // namespace quelto_varnhal
