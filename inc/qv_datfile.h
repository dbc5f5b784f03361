// The server configuration file "vornix.dat" held as one object: it finds the
// file, reads it from disk or over HTTP, hands each section to the reader of
// its section object, keeps the comment blocks between sections and writes
// the whole file back in a fixed section order. A file that holds a section
// more than once is written back in the order it was read instead, each
// part of such a section where it stood, so that a new read gives the same
// values (the Cluster section, for one, starts its sub-cluster list anew in
// each part).
//
// Streams handed to the section members:
//  - readers (get_*) receive the input stream as `void* stream`; it is a
//    `std::istream*` positioned after the section's name line. Read its lines
//    with `_readLine`, which reads a line whole whatever its length.
//  - writers (save_*) receive the output as `void* file`; it is a `FILE*`.
//    Plain stdio writes; the caller checks the stream's state once at the end.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "qv_clusterparams.h"
#include "qv_connection_settings.h"
#include "qv_cronoptions.h"
#include "qv_databases.h"
#include "qv_errors.h"
#include "qv_parseoptions.h"
#include "qv_processoroptions.h"
#include "qv_vornixfiles.h"
#include "qv_vornixoptions.h"
#include "qv_wwwoptions.h"

namespace quelto_varnhal {

class qv_taxonomyrules;
class qv_cronjob;
class qv_parserule_plus;

class qv_datfile : public qv_errors {
public:
    // Highest taxonomy section number; the table has one slot more.
    static const int MAX_TAXONOMY_RULES = 64;
    // The cluster role file.
    static const char* const iamfilename;
    // The first line of the server's status page, answered instead of the
    // file when the search service is not running.
    static const char* const statusPageMarker;

    qv_datfile();
    qv_datfile(const char* fileName, int findFileTimeout, const qv_connection_settings* settings);
    qv_datfile(const qv_datfile& other);
    qv_datfile& operator=(const qv_datfile& other);
    virtual ~qv_datfile();

    // Whole file. The caller tests isValid() afterwards.
    void read_file();
    void save_file();
    void defaultValues();
    void copyFrom(const qv_datfile* other);

    void setFileName(const char* name);
    std::string getFileName() const;
    void setFindFileTimeout(int seconds);
    int getFindFileTimeout() const;
    qv_connection_settings getConnectionSettings() const;
    void setConnectionSettings(const qv_connection_settings& settings);

    // Sections: getters answer the member object, setters copy into it.
    qv_databases* getDatabases();
    const qv_databases* getDatabases() const;
    void setDatabases(const qv_databases* src);
    qv_parseoptions* getParseOptions();
    const qv_parseoptions* getParseOptions() const;
    void setParseOptions(const qv_parseoptions* src);
    qv_wwwoptions* getWWWOptions();
    const qv_wwwoptions* getWWWOptions() const;
    void setWWWOptions(const qv_wwwoptions* src);
    qv_processoroptions* getProcessors();
    const qv_processoroptions* getProcessors() const;
    void setProcessors(const qv_processoroptions* src);
    qv_clusterparams* getClusterParams();
    const qv_clusterparams* getClusterParams() const;
    void setClusterParams(const qv_clusterparams* src);
    qv_vornixoptions* getVornixOptions();
    const qv_vornixoptions* getVornixOptions() const;
    void setVornixOptions(const qv_vornixoptions* src);
    qv_cronoptions* getCronOptions();
    const qv_cronoptions* getCronOptions() const;
    void setCronOptions(const qv_cronoptions* src);
    qv_vornixfiles* getVornixFiles();
    const qv_vornixfiles* getVornixFiles() const;
    void setVornixFiles(const qv_vornixfiles* src);

    // Taxonomy sections, slots 0 to 64 (the caller keeps n in range).
    qv_taxonomyrules* getTaxonomyRules(int n) const;
    int getMaxTaxonomyRules() const;
    // Copies the section into slot n; null empties the slot.
    void setTaxonomyRules(int n, const qv_taxonomyrules* rules);
    void defaultTaxonomyRules();
    void copyTaxonomyRules(const qv_datfile* other);

    // Section readers and writers (defined with their sections).
    void get_db_info(void* stream);
    void save_db_info(void* file);
    void get_parse_rules(void* stream);
    void save_parse_rules(void* file);
    void checkAndCompileParseRules();
    void get_www(void* stream);
    void save_www(void* file);
    void get_processors(void* stream);
    void save_processors(void* file);
    void get_cluster_params(void* stream);
    void save_cluster_params(void* file);
    void get_taxonomy_rules(void* stream, const char* line);
    void save_taxonomy(void* stream, int n);
    bool get_parse_rule_plus(const char* line, char* text, qv_parserule_plus* rule);
    void get_options(void* stream);
    void save_options(void* file);
    void get_cron_job_list(void* stream);
    qv_cronjob* parseStringIntoCron(const char* line);
    bool parseIntoArray(const char* text, bool* set, int first, int last, int star, const char* line);
    void save_cron_job_list(void* file);

    // Helpers the section readers share.
    // Discards lines up to and including the first one that begins with "end"
    // (any case); true when the input ended first.
    bool skipToEndOfSection(void* stream);
    // The text between the first and the last double quote of the line into
    // out (at most outSize - 1 characters, NUL-terminated); false and error
    // 1551 when there are not two distinct quotes.
    bool getStringExcludingQuotes(const char* line, char* out, size_t outSize);
    // Skips blanks and tabs and an opening quote, copies at most max
    // characters up to the line end, and takes a matching closing quote off
    // again; out needs room for max + 1 characters.
    void readToEndOfLine(char* line, char* out, int max);
    // Writes comment block n as stored (nothing when absent or empty).
    void save_comment(int n, void* stream);
    // An empty file name becomes the path of the configuration file found
    // within the time-out (or stays empty, with error 1537).
    void defaultFileName();

    // Reads one line of the input stream whole, whatever its length: the line
    // end (LF) is consumed and not stored, a CR before it stays. False when
    // nothing was consumed (end of input or a failed stream).
    static bool _readLine(void* stream, std::string& line);

private:
    // Which lines a section writer writes: those read in one part of the
    // section (the part-th time it appeared in the file, from 0), and with
    // andLater those of every later part too; {0, true} is the whole section.
    struct SectionPart {
        int part;
        bool andLater;
        bool holds(int linePart) const { return linePart == part || (andLater && linePart > part); }
    };
    static const SectionPart kWholeSection;

    // A top-level line of the file that was not a comment, in file order:
    // the section it started (kind as in qv_datfile.cpp, taxonomy slot, part
    // of that section), or kind -1 for a line that starts nothing written
    // back (a dropped line, a Files section, a taxonomy section not kept).
    struct SectionPlace {
        int kind;
        int slot;
        int part;
    };

    // The section a writer writes: its line store, whether it is present and
    // its name line. No lines for the Databases section and for none.
    struct SectionView {
        const qv_customproperty* lines;
        bool available;
        std::string nameLine;
    };

    // The top-level line loop; false when the read ended at the status page.
    bool _readSections(void* stream);
    // Hands a top-level line's section to its reader and notes where it
    // stood; true when the input ended inside a skipped section.
    bool _readSection(void* stream, const std::string& line);
    SectionPlace _readSectionPart(int kind, void* stream, const std::string& line, bool& endOfInput);
    // The slot of the taxonomy section read, or -1 when none was kept.
    int _readTaxonomySection(void* stream, const std::string& line);
    // How often the section was read before.
    int _timesRead(int kind, int slot) const;
    void _readClusterRole();

    void _writeSections(void* file);
    void _writeInFixedOrder(void* file);
    void _writeInFileOrder(void* file);
    bool _holdsASectionTwice() const;
    bool _isLastPart(size_t place) const;
    SectionView _sectionView(int kind, int slot) const;
    // Writes the section's lines of that part; nothing when it is not present.
    void _writeSectionPart(void* file, int kind, int slot, SectionPart part);
    void _writeKeyedSection(void* file, const std::string& nameLine, const qv_customproperty& section,
                            SectionPart part);
    void _writeDatabases(void* file, SectionPart part);

    std::string fileName_;
    int findFileTimeout_;
    qv_databases databases_;
    qv_parseoptions parseOptions_;
    qv_wwwoptions wwwOptions_;
    qv_processoroptions processorOptions_;
    qv_taxonomyrules** taxonomyRules_;
    qv_clusterparams clusterParams_;
    qv_vornixoptions vornixOptions_;
    qv_cronoptions cronOptions_;
    qv_vornixfiles vornixFiles_;
    std::vector<std::string> commentBlocks_;
    std::vector<SectionPlace> sectionPlaces_;
    qv_connection_settings connectionSettings_;
};

}  // namespace quelto_varnhal
