// One numbered taxonomy section of the server configuration file: its lines
// as read, and typed copies of the keys it knows (switches, file lists,
// parse rules, prefixes and suffixes to remove, a database-level taxonomy ID).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "qv_customproperty.h"
#include "qv_parserule.h"
#include "qv_parserule_plus.h"
#include "qv_taxnodesfiles.h"
#include "taxonomy_organism_files.h"

namespace kelvrida_internal {
// A friend declaration with a qualified name needs the class to be declared beforehand in its own
// namespace, so the friend line at the end of the class would not compile without this.
class taxonomy_section_reader;
}

namespace quelto_varnhal {

// Each setting can exist twice, as a text line in the store of the base class and as a typed field
// here. Code that changes one has to keep the other in step, or the section reads differently
// depending on which side is asked.
class qv_taxonomyrules : public qv_customproperty {
public:
    // Limits while reading: entries counted after each one is added.
    static constexpr int MAX_PREFIX_REMOVES = 100;
    static constexpr int MAX_SUFFIX_REMOVES = 100;
    static constexpr int MAX_NO_BREAK_DESC_LINE_IF = 300;

    qv_taxonomyrules();
    // The five lists of unique_ptr rule out a compiler-generated copy, so copying is written by
    // hand. A field added to this class has to be added to that code too, or copies silently lose
    // it.
    qv_taxonomyrules(const qv_taxonomyrules& other);
    virtual ~qv_taxonomyrules();
    qv_taxonomyrules& operator=(const qv_taxonomyrules& other);

    // While the base class constructor runs, a virtual call reaches the base version and not this
    // one, so the fields below depend on this class's own constructors for their first values.
    virtual void defaultValues();
    void copyFrom(const qv_taxonomyrules* other);

    void setSectionAvailable(bool available);
    bool isSectionAvailable() const;

    bool isEnabled() const;
    void setEnabled(bool v);
    std::string getIdentifier() const;
    void setIdentifier(const char* text);
    int getErrorLevel() const;
    void setErrorLevel(int level);
    bool isFromRefFile() const;
    void setFromRefFile(bool v);
    bool isConcatRefFileLines() const;
    void setConcatRefFileLines(bool v);
    char getDescriptionLineSep() const;
    void setDescriptionLineSep(char sep);
    // One int holds the ID and there is no flag beside it, so "not set" has to be a value of that
    // int. Ask isDBLevelTaxId before using the number.
    int getDBLevelTaxId() const;
    bool isDBLevelTaxId() const;
    void setDBLevelTaxId(int id);
    void clearDBLevelTaxId();
    bool isMitochondrialTranslation() const;
    void setMitochondrialTranslation(bool v);
    std::string getQuickRefSearch() const;
    void setQuickRefSearch(const char* text);

    const qv_parserule* getSrcDatabaseRule() const;
    void setSrcDatabaseRule(const qv_parserule* rule);
    const qv_parserule* getDoThisRuleFirst() const;
    void setDoThisRuleFirst(const qv_parserule* rule);
    const qv_parserule* getAccFromSpeciesLine() const;
    void setAccFromSpeciesLine(const qv_parserule* rule);

    const qv_parserule_plus* getDefaultRule() const;
    void setDefaultRule(const qv_parserule_plus* rule);
    const qv_parserule_plus* getStrRule() const;
    void setStrRule(const qv_parserule_plus* rule);

    int getNumberOfPerDbSrcRules() const;
    // The list owns its rules through unique_ptr. A later append may move the pointers inside the
    // vector but leaves the rules where they are, while clearing the list or destroying this
    // object ends them, and with them a pointer obtained from here.
    const qv_parserule_plus* getPerDbSrcRule(int i) const;
    void appendPerDbSrcRule(const qv_parserule_plus* rule);
    void clearPerDbSrcRules();

    int getNumberOfSpeciesFiles() const;
    const qv_taxspeciesfiles* getSpeciesFile(int i) const;
    void appendSpeciesFile(const qv_taxspeciesfiles* f);
    void clearSpeciesFiles();

    int getNumberOfStrFiles() const;
    const qv_taxspeciesfiles* getStrFile(int i) const;
    void appendStrFile(const qv_taxspeciesfiles* f);
    void clearStrFiles();

    int getNumberOfNodesFiles() const;
    const qv_taxnodesfiles* getNodesFile(int i) const;
    void appendNodesFile(const qv_taxnodesfiles* f);
    void clearNodesFiles();

    int getNumberOfGencodeFiles() const;
    const qv_taxnodesfiles* getGencodeFile(int i) const;
    void appendGencodeFile(const qv_taxnodesfiles* f);
    void clearGencodeFiles();

    int getNumberOfPrefixRemoves() const;
    // The text comes back by value, so unlike the pointers of the file and rule lists it stays
    // usable after the list is cleared.
    std::string getPrefixRemove(int i) const;
    void appendPrefixRemove(const char* text);
    void clearPrefixRemoves();

    int getNumberOfSuffixRemoves() const;
    std::string getSuffixRemove(int i) const;
    void appendSuffixRemove(const char* text);
    void clearSuffixRemoves();

    int getNumberOfNoBreakDescLineIf() const;
    std::string getNoBreakDescLineIf(int i) const;
    void appendNoBreakDescLineIf(const char* text);
    void clearNoBreakDescLineIf();

private:
    // The field defaults (the line store is left alone).
    void resetFields();
    // Sets the first line of the key to the value and removes any later
    // line of the same key, so that a list is read back exactly once.
    void setOnlyLine(const char* key, const std::string& value);

    // The plain fields carry no initializers, so a constructor has to set them before a getter may
    // read them.
    bool present_;
    bool enabled_;
    std::string identifier_;
    int errorLevel_;
    bool fromRefFile_;
    bool concatRefFileLines_;
    char descriptionLineSep_;
    std::vector<std::string> noBreakDescLineIf_;
    std::vector<std::unique_ptr<qv_taxspeciesfiles>> speciesFiles_;
    std::vector<std::unique_ptr<qv_taxspeciesfiles>> strFiles_;
    std::vector<std::unique_ptr<qv_taxnodesfiles>> nodesFiles_;
    std::vector<std::unique_ptr<qv_taxnodesfiles>> gencodeFiles_;
    std::vector<std::unique_ptr<qv_parserule_plus>> perDbSrcRules_;
    std::vector<std::string> prefixRemoves_;
    std::vector<std::string> suffixRemoves_;
    // These five rules are members held by value, so they need no allocation and live exactly as
    // long as this object.
    qv_parserule srcDatabaseRule_;
    qv_parserule doThisRuleFirst_;
    qv_parserule accFromSpeciesLine_;
    qv_parserule_plus defaultRule_;
    qv_parserule_plus strRule_;
    std::string quickRefSearch_;
    int dbLevelTaxId_;
    bool mitochondrialTranslation_;

    // Both friends can write the fields directly, past the setters. A change to what a field
    // means, or to how it is paired with its line, has to be followed through in them as well.
    friend class qv_datfile;
    friend class kelvrida_internal::taxonomy_section_reader;
};

}  // namespace quelto_varnhal
