// One database of the Databases section as a flat record.
#pragma once

namespace quelto_varnhal {
class qv_databaseoptions;
}

struct DATABASE_STRUCT {
    // Every field from the database entry; the spare int becomes 0. Texts
    // are cut to their arrays.
    void copyFrom(const quelto_varnhal::qv_databaseoptions& database);

    char name[20];
    char path[256];
    int dbType;
    int spare;
    int memoryMapFiles;
    int numThreads;
    int lockMemory;
    int localRefFile;
    int accessionParseRuleIndex;
    int descriptionParseRuleIndex;
    int accessionRefParseRuleIndex;
    int taxonomyParseRuleIndex;
    unsigned char blastIndexFiles;
};
