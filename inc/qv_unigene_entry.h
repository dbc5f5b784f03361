// One cluster of a UniGene data file: its ID, descriptive texts, chromosome
// and the gi numbers of the sequences it holds.
// Threads: use an object of these classes from one thread at a time, const
// calls included (some fill caches on first use).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace quelto_varnhal {

class qv_unigene;

class qv_unigene_entry {
public:
    // Reads one entry from the open file, up to and including a line that
    // begins with "//" or up to the end of the file, and registers each gi
    // number with the index as it is read.
    qv_unigene_entry(FILE* file, qv_unigene& index);
    ~qv_unigene_entry() = default;
    qv_unigene_entry(const qv_unigene_entry&) = delete;
    qv_unigene_entry& operator=(const qv_unigene_entry&) = delete;

    const std::string& getID() const { return id_; }
    const std::string& getTitle() const { return title_; }
    const std::string& getGene() const { return gene_; }
    const std::string& getCytoband() const { return cytoband_; }
    const std::string& getLocusLink() const { return locusLink_; }
    const std::string& getExpress() const { return express_; }
    long getChromosome() const { return chromosome_; }
    const std::vector<unsigned long>& getGIs() const { return gis_; }
    int getNumGIs() const { return static_cast<int>(gis_.size()); }

    // Line readers. Each answers true when the line begins with `key`
    // (`keyLength` characters) and gives a value:
    // the text after the key, less leading blanks and tabs;
    static bool getString(const char* line, const char* key, int keyLength, std::string& value);
    // that text's leading decimal integer (0 when there is none);
    static bool getLong(const char* line, const char* key, int keyLength, long& value);
    // the unsigned decimal number right behind "NID=g" after the key
    // (false when there is no "NID=g" or no digit behind it).
    static bool getGInum(const char* line, const char* key, int keyLength, unsigned long& value);

private:
    void readLine(const char* line, qv_unigene& index);

    std::string id_;
    std::string title_;
    std::string gene_;
    std::string cytoband_;
    std::string locusLink_;
    std::string express_;
    long chromosome_ = 0;
    std::vector<unsigned long> gis_;
};

}  // namespace quelto_varnhal
