// The WWW section of the server configuration file: for each database, the
// web locations of its sequence page and its report page. Keeps every line
// of the section as read, plus one entry per valid line.
#pragma once

#include <vector>

#include "qv_customproperty.h"
#include "qv_wwwentry.h"

namespace quelto_varnhal {

class qv_datfile;

class qv_wwwoptions : public qv_customproperty {
public:
    // An empty line store (default delimiter one blank until defaultValues
    // runs), no entries, section not available.
    qv_wwwoptions();
    qv_wwwoptions(const qv_wwwoptions& src);
    virtual ~qv_wwwoptions();
    qv_wwwoptions& operator=(const qv_wwwoptions& src);

    // Empties the section; new lines get a TAB as delimiter.
    virtual void defaultValues();
    void copyFrom(const qv_wwwoptions* src);

    // Appends a copy of the entry and gives the first line of its key the
    // rebuilt value (or appends a line for the key).
    void appendEntry(const qv_wwwentry* entry);
    // Deletes every entry and every named line; comments and blank lines stay.
    void clearEntries();
    int getNumberOfEntries() const;
    qv_wwwentry* getEntry(int i) const;
    // First entry of that name (with case) and kind; null when none.
    qv_wwwentry* getSeqEntryByName(const char* name) const;
    qv_wwwentry* getRepEntryByName(const char* name) const;

    bool isSectionAvailable() const;
    void setSectionAvailable(bool available);

private:
    friend class qv_datfile;

    // The reader's form of appendEntry: the rebuilt value goes into the line
    // the entry was read from (when that line is stored under the entry's
    // key), so that two lines of the same key keep their own values.
    void appendEntryForLine(const qv_wwwentry* entry, int line);
    qv_wwwentry* findEntry(const char* name, WWW_TYPE type) const;
    void deleteEntries();

    bool sectionAvailable_;
    std::vector<qv_wwwentry*> entries_;
};

}  // namespace quelto_varnhal
