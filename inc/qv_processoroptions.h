// The Processor section of the server configuration file: the CPU numbers
// the searches may use ("ProcessorSet") and, per database, the CPU of each
// search thread. Keeps every line of the section as read.
#pragma once

#include <vector>

#include "qv_customproperty.h"
#include "qv_dbprocessors.h"

namespace quelto_varnhal {

class qv_datfile;

class qv_processoroptions : public qv_customproperty {
public:
    qv_processoroptions();
    qv_processoroptions(const qv_processoroptions& src);
    virtual ~qv_processoroptions();
    qv_processoroptions& operator=(const qv_processoroptions& src);

    // Empties the section; new lines get "=" as delimiter.
    virtual void defaultValues();
    void copyFrom(const qv_processoroptions* src);

    // Appends a CPU number and rewrites the "ProcessorSet" line with the
    // whole set (or appends one).
    void appendProcessor(int cpu);
    // Empties the set and removes every "ProcessorSet" line.
    void clearProcessors();
    int getNumberOfProcessors() const;
    int getProcessor(int i) const;

    // Appends a copy of the record and rewrites the first line of its
    // database (or appends one).
    void appendDatabase(const qv_dbprocessors* rec);
    // Removes every record and every line named after one of them.
    void clearDatabases();
    int getNumberOfDatabases() const;
    qv_dbprocessors* getDatabase(int i) const;

    bool isSectionAvailable() const;
    void setSectionAvailable(bool available);

private:
    friend class qv_datfile;

    void deleteDatabases();

    bool sectionAvailable_;
    std::vector<int> processorSet_;
    std::vector<qv_dbprocessors*> databases_;
};

}  // namespace quelto_varnhal
