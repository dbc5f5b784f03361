// A search results file read into memory and indexed: its nine named sections
// and its query sections, each line found by the key in front of its '='.
// Reads the MIME layout and the INI layout. Read-only; failures are entries of
// the object's own error list, never exceptions. The file is read whole when
// the object is made (as far as it goes, up to the size it had when opened);
// what happens to the file after that changes nothing the object answers.
// Threads: use an object of these classes from one thread at a time, const
// calls included (some fill caches on first use).
#pragma once

#include <cstddef>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "multiBuf.h"
#include "multiBufMemPtr.h"
#include "qv_keyset.h"
#include "qv_sortByKeyCriterion.h"

namespace quelto_varnhal {

class qv_searchparams;

// One argument of an error text: a number or a text.
class qv_resfileErrorArg {
public:
    enum kind { INTEGER, REAL, TEXT };

    template <typename T, typename std::enable_if<std::is_integral<T>::value || std::is_enum<T>::value, int>::type = 0>
    qv_resfileErrorArg(T v) : kind_(INTEGER), integer_(static_cast<long long>(v)) {}
    template <typename T, typename std::enable_if<std::is_floating_point<T>::value, int>::type = 0>
    qv_resfileErrorArg(T v) : kind_(REAL), real_(static_cast<double>(v)) {}
    qv_resfileErrorArg(const char* s) : kind_(TEXT), text_(s ? s : "(null)") {}
    qv_resfileErrorArg(char* s) : qv_resfileErrorArg(static_cast<const char*>(s)) {}
    qv_resfileErrorArg(const std::string& s) : kind_(TEXT), text_(s) {}

    kind getKind() const { return kind_; }
    long long integer() const { return integer_; }
    double real() const { return real_; }
    const std::string& text() const { return text_; }

private:
    kind kind_;
    long long integer_ = 0;
    double real_ = 0.0;
    std::string text_;
};

class qv_vornixresfile {
public:
    enum section {
        SECTION_PARAMETERS = 0,
        SECTION_HEADER = 1,
        SECTION_MASSES = 2,
        SECTION_SUMMARY = 3,
        SECTION_MIXTURE = 4,
        SECTION_PEPTIDES = 5,
        SECTION_PROTEINS = 6,
        SECTION_QUERY1 = 7,
        SECTION_INDEX = 8
    };
    static constexpr int NUM_SECTIONS = 9;

    qv_vornixresfile(const char* fileName, int keepAliveInterval, const char* keepAliveText);
    virtual ~qv_vornixresfile();
    qv_vornixresfile(const qv_vornixresfile&) = delete;
    qv_vornixresfile& operator=(const qv_vornixresfile&) = delete;

    // Header values read at construction.
    std::string getFileName() const { return fileName_; }
    int getNumQueries() const { return numQueries_; }
    int getNumHits() const { return numHits_; }
    int getNumSeqs() const { return numSeqs_; }
    int getNumSeqsAfterTax() const { return numSeqsAfterTax_; }
    double getNumResidues() const { return numResidues_; }
    int getExecTime() const { return execTime_; }
    int getDate() const { return date_; }
    std::string getVersion() const { return version_; }
    std::string getRelease() const { return release_; }
    qv_searchparams* getSearchParams() const { return searchParams_; }

    // Section index.
    bool doesSectionExist(section s) const;
    // The value of `key` in the lines between start and end indexed by
    // `keys`; true when the value is not empty.
    bool inDLLgetSectVal(multiBufMemPtr start, multiBufMemPtr end, const qv_keyset& keys, const char* key,
                         std::string& value) const;

    // Values of a named section; missing: empty, -1, 0, 0.
    std::string getSectionValueStr(section s, const char* key) const;
    // The same value where it lies in the file, valid while the file is open.
    std::string_view getSectionValueView(section s, const char* key) const;
    int getSectionValueInt(section s, const char* key) const;
    double getSectionValueDouble(section s, const char* key) const;
    // Copies the value into buffer (cut to size - 1 and NUL-terminated);
    // answers the value's full length.
    int getSectionValue(section s, const char* key, char* buffer, int size) const;

    // Values of query section q (from 1); missing: empty, 0, 0.
    std::string getQuerySectionValueStr(int q, const char* key) const;
    int getQuerySectionValueInt(int q, const char* key) const;
    double getQuerySectionValueDouble(int q, const char* key) const;
    int getQuerySectionValue(int q, const char* key, char* buffer, int size) const;

    // Calls visit(key, keyLength) for each line of section s that carries a
    // value, the first line of each key, in the order of the file.
    void forEachSectionKey(section s, const std::function<void(const char*, std::size_t)>& visit) const;
    // How many keys section s holds (an upper bound of the lines
    // forEachSectionKey visits).
    std::size_t countSectionKeys(section s) const;
    // Hints that section s will not be read through its key index for a
    // while. releaseKeyLookups gives back the hash part of the index (the
    // lines in the order of the file stay, for reads in that order);
    // releaseKeyIndex gives back the whole index. What was given back is
    // built again when next needed, and every answer stays the same.
    void releaseKeyLookups(section s);
    void releaseKeyIndex(section s);
    // A line of a section that answers for its key: its key as the line
    // writes it, and the value that getSectionValueView gives for that key
    // (read from the line only when asked for). Valid while the file is open.
    class keyedLine {
    public:
        std::string_view key() const { return std::string_view(text_, keyLength_); }
        std::string_view value() const;

    private:
        friend class qv_vornixresfile;
        keyedLine(const qv_vornixresfile& file, const char* text, std::size_t keyLength)
            : file_(file), text_(text), keyLength_(keyLength) {}
        const qv_vornixresfile& file_;
        const char* text_;
        std::size_t keyLength_;
    };
    // Calls visit for each key of section s, in the order of the file, with
    // the line that a look-up of that key finds: keys compare with a-z
    // folded, and the first line read of a key answers for it. One pass over
    // the section reads what a look-up per key would read.
    void forEachKeyedLine(section s, const std::function<void(const keyedLine&)>& visit) const;
    // The key of the n-th (from 1) key line of section s in key order.
    std::string enumerateSectionKeys(section s, int n) const;
    // The next field of a separated text from pos; false once pos is past
    // the last field.
    bool getNextSubStr(const std::string& text, unsigned& pos, std::string& field, const char* separator,
                       bool quoted) const;
    // The same rule on a text in place: blanks before a field are skipped, a
    // quoted field loses its opening quote and ends at a quote followed by
    // the separator (its first 18 characters), and the last field runs to
    // the end of the text, after which pos is npos and the answer false.
    static bool nextSubStr(std::string_view text, std::size_t& pos, std::string_view& field, const char* separator,
                           bool quoted);

    // Kind of search.
    bool isPMF() const;
    bool isMSMS() const;
    bool isSQ() const;
    bool anyPMF();
    bool anyMSMS();
    bool anySQ();
    bool anyTag();
    bool anyPeptideSummaryMatches() const;
    bool isErrorTolerant() const;

    // Observed values of query q.
    double getObservedMass(int q);
    int getObservedCharge(int q);
    double getObservedMrValue(int q);
    double getObservedIntensity(int q);

    int getJobNumber() const;
    std::string getUniqueTaskID() const;
    std::string getKelvridaVersion() const;

    // The one-line text with which query q can be searched again (defined
    // with the input queries).
    std::string getRepeatSearchString(int q);

    // Prints the keep-alive text when the interval has passed.
    bool outputKeepAlive();
    // Writes the text rebuilt from the chunks to "check.txt".
    void debugCheckReadFileOK();

    // Error list.
    template <typename... Args>
    void setError(int code, const Args&... args) {
        const qv_resfileErrorArg list[] = {qv_resfileErrorArg(0), qv_resfileErrorArg(args)...};
        recordError(code, list + 1, sizeof...(Args));
    }
    // Records what `count` calls of recordOne(i), i = 0, 1, ..., each
    // setting one error of `code`, would record, calling it at most twice:
    // an error repeated right after itself is folded into the entry before
    // it, so a run of errors of one code costs the same whatever its length.
    void setErrorRun(int code, long long count, const std::function<void(long long)>& recordOne);
    bool isValid() const;
    int getNumberOfErrors() const;
    int getErrorNumber(int n) const;
    std::string getErrorString(int n) const;
    int getLastError() const { return getErrorNumber(-1); }
    std::string getLastErrorString() const { return getErrorString(-1); }
    void clearAllErrors();

    // Number of chunks of at most a million bytes of whole lines (peak
    // lists counted as their short markers) the file divides into (for
    // diagnostics and tests).
    std::size_t getNumberOfChunks() const { return chunks_.size(); }

private:
    struct cachedAnswer {
        bool answer = false;
        bool known = false;
    };
    // Where one chunk of the file ends (offset of the byte behind it) and
    // how many characters it counts, a peak list line counted as its marker.
    struct chunkSpan {
        std::size_t end;
        std::size_t length;
    };
    // The place of one query section.
    struct querySection {
        std::size_t start;
        std::size_t end;
    };
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    void recordError(int code, const qv_resfileErrorArg* args, std::size_t count);
    bool readFile(const char* fileName);
    bool readIntoMemory(int fd, std::size_t size);
    void releaseBuffer();
    void divideIntoChunks();
    std::size_t chunkEndAfter(std::size_t offset) const;
    bool isPeakLine(std::size_t offset) const;
    bool insidePeakList(std::size_t offset) const;
    std::size_t findText(const char* text, std::size_t length, std::size_t from) const;
    void findFirstOccurrences(const char* prefix, std::size_t* found) const;
    std::size_t findSectionStart(const char* name, std::size_t from) const;
    std::size_t findSectionEnd(std::size_t start) const;
    std::size_t startOfLineBefore(std::size_t pos) const;
    template <typename Visit>
    void forEachLine(std::size_t start, std::size_t end, Visit visit) const;
    // Where a line starts and where its key ends (offsets in the file).
    struct keyPlace {
        std::size_t offset;
        std::size_t keyEnd;
    };
    std::size_t indexLines(int section, std::size_t start, std::size_t end, qv_keyset* keys);
    std::size_t countLineFeeds(std::size_t start, std::size_t end) const;
    std::size_t indexSectionKeys(std::size_t start, std::size_t end, qv_keyset& keys, std::vector<keyPlace>& runOnKeys,
                                 std::vector<keyPlace>& repeats) const;
    std::size_t findRepeatedQueryKeys(std::size_t start, std::size_t end, std::vector<keyPlace>& runOnKeys,
                                      std::vector<keyPlace>& repeats);
    void findRepeatedRunOnKeys(const std::vector<keyPlace>& runOnKeys, std::vector<keyPlace>& repeats) const;
    void reportRepeatedKeys(int section, std::size_t start, std::vector<keyPlace>& repeats);
    void readHeaderValues();
    void indexQueries();
    bool queryInRange(int q) const;
    const qv_keyset* sectionKeys(section s) const;
    void collectQueryLines(std::size_t q) const;
    const char* findQueryLine(std::size_t q, const char* key) const;
    // Calls visit(line, keyLength) for each line of query section q (from 1)
    // that has a key of its own, in the order of the file: the lines that
    // findQueryLine chooses from, from the same collection (so visit must not
    // look up another query).
    void forEachQueryLine(int q, const std::function<void(const char*, std::size_t)>& visit) const;
    std::string valueOfLine(const char* line, const char* key) const;
    std::string_view valueViewOfLine(const char* line, const char* key) const;
    // The same for a line whose key is keyLength bytes long.
    std::string_view valueViewOfLine(const char* line, std::size_t keyLength) const;
    // The line of section s that answers for `key`: looked for first among
    // the few lines that follow the one found last in s (the values of the
    // summary and the peptides sections are mostly asked for query after
    // query), else in the key index.
    const char* lineNear(section s, const char* key) const;
    std::string querySectionValue(int q, const char* key) const;
    std::string_view querySectionValueView(int q, const char* key) const;
    std::string sectionNameLine(std::size_t start) const;
    bool anyQuery(cachedAnswer& cache, bool (qv_vornixresfile::*test)(int) const);
    bool queryIsMSMS(int q) const;
    bool queryIsPMF(int q) const;
    bool queryIsSQ(int q) const;
    bool queryIsTag(int q) const;
    // False when query section q cannot hold a tag line (checked on its
    // bytes, without reading its lines).
    bool mayHoldTag(int q) const;
    double observedValue(const char* operation, const char* keyPrefix, int q);
    // The "qexp" value of query q, read once for the mass and the charge.
    struct observedQuery {
        int q = 0;
        bool present = false;
        double mass = 0.0;
        int charge = 0;
    };
    const observedQuery& observedQueryOf(int q);

    std::string fileName_;
    int numQueries_ = -1;
    int numHits_ = -1;
    int numSeqs_ = -1;
    int numSeqsAfterTax_ = -1;
    double numResidues_ = 0.0;
    int execTime_ = -1;
    int date_ = -1;
    std::string version_;
    std::string release_;
    int keepAliveInterval_ = 0;
    std::string keepAliveText_;
    std::time_t constructionTime_ = 0;
    std::time_t lastKeepAlive_ = 0;
    cachedAnswer anyMSMS_;
    cachedAnswer anyPMF_;
    cachedAnswer anySQ_;
    cachedAnswer anyTag_;
    mutable cachedAnswer errorTolerant_;
    std::vector<int> errorCodes_;
    std::vector<std::string> errorTexts_;
    std::vector<int> errorRepeats_;
    qv_searchparams* searchParams_ = nullptr;
    const char* const* sectionNames_ = nullptr;
    // The file's bytes and a NUL behind them.
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    void* buffer_ = nullptr;
    std::size_t bufferLength_ = 0;
    std::vector<chunkSpan> chunks_;
    std::size_t sectionStart_[NUM_SECTIONS];
    std::size_t sectionEnd_[NUM_SECTIONS];
    bool isIniLayout_ = false;
    // Built when the file is read; a section's index given back
    // (keysGivenBack_) is built again on its next use.
    mutable qv_keyset sectionKeys_[NUM_SECTIONS];
    mutable bool keysGivenBack_[NUM_SECTIONS] = {};
    std::vector<querySection> queries_;
    // The lines of the query section asked for last (0: none yet), each
    // with its key; a key index of them when there are more than a few.
    mutable std::size_t collectedQuery_ = 0;
    mutable std::vector<qv_keyset::line> queryLines_;
    mutable qv_keyset queryKeys_;
    // Used again for each query section while repeated keys are looked for.
    qv_keyset scratchKeys_;
    // The first line of each key of the query section being checked, while
    // it has only a few keys.
    std::vector<qv_keyset::line> scratchFirsts_;
    // The observed values of the query asked for last.
    observedQuery observed_;
    // By section, the position (in its key index) after the line that
    // lineNear found last.
    mutable std::size_t lineCursor_[NUM_SECTIONS] = {};
};

}  // namespace quelto_varnhal
