// The Databases section of the server configuration file: the database
// lines, active or not, in file order, and the comment lines in front of
// each, so that the section is written back as it was read.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "qv_databaseoptions.h"

namespace quelto_varnhal {

class qv_databases {
public:
    // Database lines beyond this number are not taken as databases.
    static constexpr int MAX_DATABASES = 64;

    qv_databases();
    qv_databases(const qv_databases& src);
    virtual ~qv_databases();
    qv_databases& operator=(const qv_databases& src);

    void defaultValues();
    void copyFrom(const qv_databases* src);

    // Deletes every database; the comment blocks stay.
    void clearDatabases();
    // Appends a copy of the entry (no limit, no comment block).
    void appendDatabase(const qv_databaseoptions* db);
    int getNumberOfDatabases() const;
    // Database i, owned by the section; null for an index outside the list.
    qv_databaseoptions* getDatabase(int i) const;
    // Index of the first active database of exactly that name, or -1.
    int findDatabase(const char* name) const;

    bool isSectionAvailable() const;
    void setSectionAvailable(bool available);

private:
    // The reader's additions: a database with the comment block in front of
    // it, and the comment lines that end the section.
    void addReadDatabase(std::unique_ptr<qv_databaseoptions> db, const std::string& blockBefore);
    void addClosingBlock(const std::string& block);

    bool sectionAvailable_;
    std::vector<std::unique_ptr<qv_databaseoptions>> databases_;
    std::vector<std::string> commentBlocks_;
    // A file may hold the section more than once: the part (0 for the first
    // time it appears) each database and each comment block was read in. A
    // database appended later belongs to the last part read.
    std::vector<int> databaseParts_;
    std::vector<int> blockParts_;
    int readPart_;

    friend class qv_datfile;
};

}  // namespace quelto_varnhal
