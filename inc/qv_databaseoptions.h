// One database line of the Databases section: the database's name, path,
// sequence type, memory and thread settings and the numbers of its parse
// rules, with the line text that is written back for it.
#pragma once

#include <string>

namespace quelto_varnhal {

class qv_databaseoptions {
public:
    qv_databaseoptions();
    qv_databaseoptions(const qv_databaseoptions& src);
    virtual ~qv_databaseoptions();
    qv_databaseoptions& operator=(const qv_databaseoptions& src);

    void defaultValues();
    void copyFrom(const qv_databaseoptions* src);

    bool isActive() const;
    std::string getName() const;
    std::string getPath() const;
    int getDBType() const;
    bool isMemoryMapFiles() const;
    int getNumberOfThreads() const;
    bool isLockMemory() const;
    bool isLocalRefFile() const;
    int getAccessionParseRuleIndex() const;
    int getDescriptionParseRuleIndex() const;
    int getAccessionRefParseRuleIndex() const;
    int getTaxonomyParseRuleIndex() const;
    bool isBlastIndexFiles() const;
    // The line text written back for this database (without a leading "#").
    std::string getStringValue() const;

    // Sets the flag only; the line text stays.
    void setActive(bool active);
    // Each of these sets its field and rebuilds the line text.
    void setName(const char* name);
    void setPath(const char* path);
    void setDBType(int type);
    void setMemoryMapFiles(bool v);
    void setNumberOfThreads(int n);
    void setLockMemory(bool v);
    void setLocalRefFile(bool v);
    void setAccessionParseRuleIndex(int n);
    void setDescriptionParseRuleIndex(int n);
    void setAccessionRefParseRuleIndex(int n);
    void setTaxonomyParseRuleIndex(int n);
    void setBlastIndexFiles(bool v);

    // Rebuilds the line text from the fields (TAB after every field).
    void setCustomString();

private:
    // Reads the fields of a database line (without its "#") into this
    // entry; answers the number of fields read (13 or 14 for a complete
    // line). The line text is left alone.
    int parseLine(const char* text);

    bool active_;
    std::string name_;
    std::string path_;
    int type_;
    bool memoryMapFiles_;
    int numberOfThreads_;
    bool lockMemory_;
    bool localRefFile_;
    int accessionRule_;
    int descriptionRule_;
    int accessionRefRule_;
    int taxonomyRule_;
    bool blastIndexFiles_;
    std::string lineText_;

    friend class qv_datfile;
};

}  // namespace quelto_varnhal
