// Flat records of the database, parse-rule and taxonomy settings.
#include <cstring>
#include <utility>

#include "COMPUTER_ADDRESS.h"
#include "DATABASE_STRUCT.h"
#include "PARSE_RULE.h"
#include "PARSE_RULE_PLUS.h"
#include "TAXONOMY_RULES.h"
#include "accession.h"
#include "qv_databaseoptions.h"
#include "qv_parserule.h"
#include "qv_parserule_plus.h"
#include "qv_taxnodesfiles.h"
#include "qv_taxonomyrules.h"
#include "taxonomy_organism_files.h"

using quelto_varnhal::qv_databaseoptions;
using quelto_varnhal::qv_parserule;
using quelto_varnhal::qv_parserule_plus;
using quelto_varnhal::qv_taxnodesfiles;
using quelto_varnhal::qv_taxonomyrules;
using quelto_varnhal::qv_taxspeciesfiles;

// ---------------------------------------------------------------- DATABASE_STRUCT

void DATABASE_STRUCT::copyFrom(const qv_databaseoptions& database) {
    // Name and path are cut to the size of their fields by copyToFixedText().
    copyToFixedText(name, sizeof name, database.getName().c_str());
    copyToFixedText(path, sizeof path, database.getPath().c_str());
    dbType = database.getDBType();
    spare = 0;
    memoryMapFiles = database.isMemoryMapFiles() ? 1 : 0;
    // In a cluster this may be temporary: fillClusterParamsFromNodeList() overwrites it with the
    // sub-cluster's processor total.
    numThreads = database.getNumberOfThreads();
    lockMemory = database.isLockMemory() ? 1 : 0;
    localRefFile = database.isLocalRefFile() ? 1 : 0;
    accessionParseRuleIndex = database.getAccessionParseRuleIndex();
    descriptionParseRuleIndex = database.getDescriptionParseRuleIndex();
    accessionRefParseRuleIndex = database.getAccessionRefParseRuleIndex();
    taxonomyParseRuleIndex = database.getTaxonomyParseRuleIndex();
    blastIndexFiles = database.isBlastIndexFiles() ? 1 : 0;
}

// ---------------------------------------------------------------- PARSE_RULE

// Construction, copies and release of the record are in core/parse_rule.cpp.

void PARSE_RULE::copyFrom(const qv_parserule* rule) {
    // The compiled form belongs to the old text, so it is released before the text is replaced.
    freeCompiled();
    copyToFixedText(ruleText, sizeof ruleText, rule ? rule->getRuleStr().c_str() : "");
    // A null rule or an empty text ends here with nothing compiled.
    if (ruleText[0] != '\0') compileAccessionRegex(this);
}

// ---------------------------------------------------------------- PARSE_RULE_PLUS

PARSE_RULE_PLUS::PARSE_RULE_PLUS() { defaultValues(); }

PARSE_RULE_PLUS::~PARSE_RULE_PLUS() { rule.defaultValues(); }

void PARSE_RULE_PLUS::defaultValues() {
    fileTypeToSearch = 0;
    chopFlags = 0;
    nameOfDB[0] = '\0';
    rule.defaultValues();
}

// The source must not be null, but the rule inside it may be: PARSE_RULE::copyFrom() turns a null
// rule into an empty one.
void PARSE_RULE_PLUS::copyFrom(const qv_parserule_plus* source) {
    fileTypeToSearch = source->getFileTypeToSearch();
    chopFlags = static_cast<int>(source->getChopSource());
    copyToFixedText(nameOfDB, sizeof nameOfDB, source->getNameOfDB().c_str());
    rule.copyFrom(source->getRule());
}

// ---------------------------------------------------------------- TAXONOMY_RULES

namespace {

// The text must not be null. The caller owns the copy, which has to be released with delete[], as
// freeTexts() does.
char* newText(const char* text) {
    const size_t length = strlen(text);
    char* copy = new char[length + 1];
    memcpy(copy, text, length + 1);
    return copy;
}

// Goes through every slot, not just up to the first null. Setting each slot to null makes a second
// call harmless, because delete[] on null does nothing.
void freeTexts(char** texts, int slots) {
    for (int i = 0; i < slots; ++i) {
        delete[] texts[i];
        texts[i] = nullptr;
    }
}

// Frees by slot number and not by count, so an entry stored beyond the count is released too. The
// count is reset together with the slots to keep the two in step.
template <typename Entry>
void freeEntries(Entry** entries, int slots, int& count) {
    for (int i = 0; i < slots; ++i) {
        delete entries[i];
        entries[i] = nullptr;
    }
    count = 0;
}

// Copies a null-ended list of texts, keeping its last slot null.
void copyTexts(char** to, char* const* from, int slots) {
    // With 4 slots at most 3 texts are copied. Slots after the last copied text are not written,
    // so the target has to be all null beforehand.
    for (int i = 0; i < slots - 1 && from[i]; ++i) to[i] = newText(from[i]);
}

// Makes a new object for each entry, so both records can free their own. Gaps keep their place and
// are counted: A, null, B with a count of 3 gives the same layout and a count of 3. A null source
// slot leaves the target slot unwritten, so the target must be cleared first.
template <typename Entry>
void copyEntries(Entry** to, Entry* const* from, int slots, int& toCount, int fromCount) {
    toCount = 0;
    for (int i = 0; i < slots && i < fromCount; ++i) {
        if (from[i]) to[i] = new Entry(*from[i]);
        toCount = i + 1;
    }
}

// Limits a count from the settings to the array: with 10 slots, -1 gives 0, 4 stays 4 and 25 gives
// 10.
int slotsFor(int count, int slots) { return count < 0 ? 0 : (count > slots ? slots : count); }

}  // namespace

TAXONOMY_RULES::TAXONOMY_RULES() { resetFields(); }

TAXONOMY_RULES::TAXONOMY_RULES(const TAXONOMY_RULES& other)
    : srcDatabaseRule(other.srcDatabaseRule),
      doThisRuleFirst(other.doThisRuleFirst),
      accFromSpeciesLine(other.accFromSpeciesLine),
      defaultRule(other.defaultRule),
      strRule(other.strRule) {
    // The pointer arrays are still uninitialised here. They must be null before copyOwnedFrom(),
    // which writes just the slots it fills; the destructor would otherwise delete stray pointers.
    resetFields();
    copyOwnedFrom(other);
}

// Frees the old contents before copying. Without the self check, assigning a record to itself
// would free the very texts and entries it is about to copy.
TAXONOMY_RULES& TAXONOMY_RULES::operator=(const TAXONOMY_RULES& other) {
    if (this != &other) {
        defaultValues();
        srcDatabaseRule = other.srcDatabaseRule;
        doThisRuleFirst = other.doThisRuleFirst;
        accFromSpeciesLine = other.accFromSpeciesLine;
        defaultRule = other.defaultRule;
        strRule = other.strRule;
        copyOwnedFrom(other);
    }
    return *this;
}

TAXONOMY_RULES::~TAXONOMY_RULES() { defaultValues(); }

// Overwrites the pointers without freeing them, so it is meant for a new object or for the end of
// defaultValues(), when everything has been released; elsewhere it would leak. The five single
// rules are not touched.
void TAXONOMY_RULES::resetFields() {
    enabled = 0;
    errorLevel = 1;
    fromRefFile = 0;
    concatRefFileLines = 1;
    descriptionLineSep = 0;
    for (char*& text : noBreakDescLineIf) text = nullptr;
    for (auto*& entry : speciesFiles) entry = nullptr;
    numSpeciesFiles = 0;
    for (auto*& entry : strFiles) entry = nullptr;
    numStrFiles = 0;
    for (auto*& entry : nodesFiles) entry = nullptr;
    numNodesFiles = 0;
    for (auto*& entry : perDbSrcRules) entry = nullptr;
    numPerDbSrcRules = 0;
    for (char*& text : prefixRemoves) text = nullptr;
    for (char*& text : suffixRemoves) text = nullptr;
    quickRefSearch[0] = '\0';
    numGencodeFiles = 0;
    for (auto*& entry : gencodeFiles) entry = nullptr;
    dbLevelTaxId = -1;
    taxIdGiven = 0;
    standardTranslation = 1;
}

// Releases everything owned and then restores the defaults. The record stays usable and the call
// can be repeated, which lets the destructor, the assignment and copyFrom() share it.
void TAXONOMY_RULES::defaultValues() {
    freeTexts(noBreakDescLineIf, MAX_NO_BREAK_TEXTS);
    freeEntries(speciesFiles, MAX_FILE_ENTRIES, numSpeciesFiles);
    freeEntries(strFiles, MAX_FILE_ENTRIES, numStrFiles);
    freeEntries(nodesFiles, MAX_FILE_ENTRIES, numNodesFiles);
    freeEntries(gencodeFiles, MAX_FILE_ENTRIES, numGencodeFiles);
    freeEntries(perDbSrcRules, MAX_PER_DB_RULES, numPerDbSrcRules);
    freeTexts(prefixRemoves, MAX_REMOVE_TEXTS);
    freeTexts(suffixRemoves, MAX_REMOVE_TEXTS);
    srcDatabaseRule.defaultValues();
    doThisRuleFirst.defaultValues();
    accFromSpeciesLine.defaultValues();
    defaultRule.defaultValues();
    strRule.defaultValues();
    resetFields();
}

// Expects a target whose slots are null. The five single rules are not copied here: the copy
// constructor and the assignment do that themselves, so a new rule member has to be added in both.
void TAXONOMY_RULES::copyOwnedFrom(const TAXONOMY_RULES& other) {
    enabled = other.enabled;
    errorLevel = other.errorLevel;
    fromRefFile = other.fromRefFile;
    concatRefFileLines = other.concatRefFileLines;
    descriptionLineSep = other.descriptionLineSep;
    copyTexts(noBreakDescLineIf, other.noBreakDescLineIf, MAX_NO_BREAK_TEXTS);
    copyEntries(speciesFiles, other.speciesFiles, MAX_FILE_ENTRIES, numSpeciesFiles, other.numSpeciesFiles);
    copyEntries(strFiles, other.strFiles, MAX_FILE_ENTRIES, numStrFiles, other.numStrFiles);
    copyEntries(nodesFiles, other.nodesFiles, MAX_FILE_ENTRIES, numNodesFiles, other.numNodesFiles);
    copyEntries(gencodeFiles, other.gencodeFiles, MAX_FILE_ENTRIES, numGencodeFiles, other.numGencodeFiles);
    copyEntries(perDbSrcRules, other.perDbSrcRules, MAX_PER_DB_RULES, numPerDbSrcRules, other.numPerDbSrcRules);
    copyTexts(prefixRemoves, other.prefixRemoves, MAX_REMOVE_TEXTS);
    copyTexts(suffixRemoves, other.suffixRemoves, MAX_REMOVE_TEXTS);
    memcpy(quickRefSearch, other.quickRefSearch, sizeof quickRefSearch);
    dbLevelTaxId = other.dbLevelTaxId;
    taxIdGiven = other.taxIdGiven;
    standardTranslation = other.standardTranslation;
}

// Old contents are released first, so a null section leaves a record of plain defaults.
void TAXONOMY_RULES::copyFrom(const qv_taxonomyrules* section) {
    defaultValues();
    if (!section) return;

    enabled = section->isEnabled() ? 1 : 0;
    errorLevel = section->getErrorLevel();
    fromRefFile = section->isFromRefFile() ? 1 : 0;
    concatRefFileLines = section->isConcatRefFileLines() ? 1 : 0;
    descriptionLineSep = section->getDescriptionLineSep();

    // One slot fewer than the array has, because this list carries no count: the null in the last
    // slot marks its end, and copyTexts() stops there. Further texts are dropped.
    const int noBreak = slotsFor(section->getNumberOfNoBreakDescLineIf(), MAX_NO_BREAK_TEXTS - 1);
    for (int i = 0; i < noBreak; ++i) noBreakDescLineIf[i] = newText(section->getNoBreakDescLineIf(i).c_str());

    srcDatabaseRule.copyFrom(section->getSrcDatabaseRule());
    doThisRuleFirst.copyFrom(section->getDoThisRuleFirst());
    accFromSpeciesLine.copyFrom(section->getAccFromSpeciesLine());
    defaultRule.copyFrom(section->getDefaultRule());
    strRule.copyFrom(section->getStrRule());

    // The file lists have a count and need no closing null, so they may use all their slots.
    // Entries beyond that are dropped. Each stored object is a copy owned by this record and
    // deleted by freeEntries().
    numSpeciesFiles = slotsFor(section->getNumberOfSpeciesFiles(), MAX_FILE_ENTRIES);
    for (int i = 0; i < numSpeciesFiles; ++i) speciesFiles[i] = new qv_taxspeciesfiles(*section->getSpeciesFile(i));
    numStrFiles = slotsFor(section->getNumberOfStrFiles(), MAX_FILE_ENTRIES);
    for (int i = 0; i < numStrFiles; ++i) strFiles[i] = new qv_taxspeciesfiles(*section->getStrFile(i));
    numNodesFiles = slotsFor(section->getNumberOfNodesFiles(), MAX_FILE_ENTRIES);
    for (int i = 0; i < numNodesFiles; ++i) nodesFiles[i] = new qv_taxnodesfiles(*section->getNodesFile(i));
    numGencodeFiles = slotsFor(section->getNumberOfGencodeFiles(), MAX_FILE_ENTRIES);
    for (int i = 0; i < numGencodeFiles; ++i) gencodeFiles[i] = new qv_taxnodesfiles(*section->getGencodeFile(i));

    numPerDbSrcRules = slotsFor(section->getNumberOfPerDbSrcRules(), MAX_PER_DB_RULES);
    for (int i = 0; i < numPerDbSrcRules; ++i) {
        // The section holds another type here, so the entry is built empty and then converted, not
        // copy-constructed like the file entries.
        perDbSrcRules[i] = new PARSE_RULE_PLUS();
        perDbSrcRules[i]->copyFrom(section->getPerDbSrcRule(i));
    }

    // As with the description texts, the last slot stays null to end the list.
    const int prefixes = slotsFor(section->getNumberOfPrefixRemoves(), MAX_REMOVE_TEXTS - 1);
    for (int i = 0; i < prefixes; ++i) prefixRemoves[i] = newText(section->getPrefixRemove(i).c_str());
    const int suffixes = slotsFor(section->getNumberOfSuffixRemoves(), MAX_REMOVE_TEXTS - 1);
    for (int i = 0; i < suffixes; ++i) suffixRemoves[i] = newText(section->getSuffixRemove(i).c_str());

    copyToFixedText(quickRefSearch, sizeof quickRefSearch, section->getQuickRefSearch().c_str());
    dbLevelTaxId = section->getDBLevelTaxId();
    // Records whether the setting was found, whatever its value. Position 0 counts as found; a
    // negative result does not.
    taxIdGiven = section->findProperty("TaxID", 0) >= 0 ? 1 : 0;
    // The sense is reversed: mitochondrial translation stores 0.
    standardTranslation = section->isMitochondrialTranslation() ? 0 : 1;
}
