// One taxonomy section as a flat record: switches, owned word lists ending in
// a null, owned file entries and per-database rules with their counts, and
// parse rules that own their compiled expressions. Copies are deep.
#pragma once

#include "PARSE_RULE.h"
#include "PARSE_RULE_PLUS.h"

namespace quelto_varnhal {
class qv_taxonomyrules;
class qv_taxspeciesfiles;
class qv_taxnodesfiles;
}  // namespace quelto_varnhal

struct TAXONOMY_RULES {
    static constexpr int MAX_NO_BREAK_TEXTS = 301;  // the last slot ends the list
    static constexpr int MAX_FILE_ENTRIES = 10;
    static constexpr int MAX_PER_DB_RULES = 20;
    static constexpr int MAX_REMOVE_TEXTS = 101;  // the last slot ends the list
    static constexpr int QUICK_REF_SEARCH_SIZE = 100;

    TAXONOMY_RULES();
    TAXONOMY_RULES(const TAXONOMY_RULES& other);
    TAXONOMY_RULES& operator=(const TAXONOMY_RULES& other);
    virtual ~TAXONOMY_RULES();

    // Frees everything owned and sets every field to its default.
    void defaultValues();
    // Defaults, then the section's settings; a null section leaves defaults.
    void copyFrom(const quelto_varnhal::qv_taxonomyrules* section);

    int enabled;
    int errorLevel;
    int fromRefFile;
    int concatRefFileLines;
    char descriptionLineSep;
    char* noBreakDescLineIf[MAX_NO_BREAK_TEXTS];
    PARSE_RULE srcDatabaseRule;
    PARSE_RULE doThisRuleFirst;
    PARSE_RULE accFromSpeciesLine;
    quelto_varnhal::qv_taxspeciesfiles* speciesFiles[MAX_FILE_ENTRIES];
    int numSpeciesFiles;
    quelto_varnhal::qv_taxspeciesfiles* strFiles[MAX_FILE_ENTRIES];
    int numStrFiles;
    quelto_varnhal::qv_taxnodesfiles* nodesFiles[MAX_FILE_ENTRIES];
    int numNodesFiles;
    PARSE_RULE_PLUS* perDbSrcRules[MAX_PER_DB_RULES];
    int numPerDbSrcRules;
    PARSE_RULE_PLUS defaultRule;
    PARSE_RULE_PLUS strRule;
    char* prefixRemoves[MAX_REMOVE_TEXTS];
    char* suffixRemoves[MAX_REMOVE_TEXTS];
    char quickRefSearch[QUICK_REF_SEARCH_SIZE];
    int numGencodeFiles;
    quelto_varnhal::qv_taxnodesfiles* gencodeFiles[MAX_FILE_ENTRIES];
    int dbLevelTaxId;
    unsigned char taxIdGiven;
    unsigned char standardTranslation;

private:
    // Sets every field to its default without freeing (fields hold nothing).
    void resetFields();
    // Deep copy of another record into this one, which holds nothing owned.
    void copyOwnedFrom(const TAXONOMY_RULES& other);
};
