// The UniGene index of a results summary: the clusters of a UniGene data file,
// found by cluster ID or by the gi number of a sequence they hold.
// Threads: use an object of these classes from one thread at a time, const
// calls included (some fill caches on first use).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qv_unigene_entry.h"

namespace quelto_varnhal {

class qv_vornixresfile;

class qv_unigene {
public:
    // Reads the whole data file. A file that cannot be opened records error
    // 23 on the results file and leaves the index empty.
    qv_unigene(qv_vornixresfile& file, const char* unigeneFileName);
    ~qv_unigene();
    qv_unigene(const qv_unigene&) = delete;
    qv_unigene& operator=(const qv_unigene&) = delete;

    // The first entry in file order whose cluster ID equals `id` exactly.
    const qv_unigene_entry* findEntry(const char* id) const;
    // For "gi|<number>...": the cluster ID of the index-th entry (from 1; 1
    // or less gives the first) that holds that gi number; empty otherwise.
    std::string getUnigeneForAccession(std::string accession, int index) const;
    // Registers the entry under the gi number, after the entries already
    // registered under it.
    void addAccessionUnigenePair(const qv_unigene_entry* entry, unsigned long gi);

    const std::string& getFileName() const { return fileName_; }
    int getNumEntries() const { return static_cast<int>(entries_.size()); }

private:
    qv_vornixresfile& file_;
    std::vector<std::unique_ptr<qv_unigene_entry>> entries_;
    std::string fileName_;
    std::multimap<unsigned long, const qv_unigene_entry*> byGi_;
};

}  // namespace quelto_varnhal
