// The configuration file object: finding and reading "vornix.dat" (from disk
// or over HTTP), handing each section to its section object, and writing the
// whole file back with its comments; the section readers live in datfile_*.cpp.
#include "qv_datfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <string>
#include <vector>

#include "file_ptr.h"
#include "file_replace.h"
#include "locale_setter.h"
#include "numbers.h"
#include "posix_io.h"
#include "qv_error_codes.h"
#include "qv_filesource.h"
#include "qv_fileutilities.h"
#include "qv_taxonomyrules.h"
#include "string_helpers.h"

namespace quelto_varnhal {

// Relative to the working directory. It is consulted only when the cluster section is enabled.
const char* const qv_datfile::iamfilename = "../config/iam.dat";
const char* const qv_datfile::statusPageMarker = "<BODY><H1>Vornix search status page</H1>";

namespace {

const char* const kDefaultFileName = "../config/vornix.dat";
// Slot numbers run from 0 to the maximum inclusive, hence one more than the maximum.
const int kTaxonomySlots = qv_datfile::MAX_TAXONOMY_RULES + 1;
// Must equal the length of the marker text: 6 for the BODY tag, 4 for the H1 tag, 25 for the words
// and 5 for the closing tag make 40. Change both together.
const size_t kStatusPageMarkerLength = 40;
// Marks a top-level line that is not written back as a section. It is negative so that it cannot
// equal a SectionKind, which starts at 0.
const int kNoSection = -1;

// The top-level section names, in the order a line is compared with them.
enum SectionKind {
    SECTION_DATABASES,
    SECTION_FILES,
    SECTION_WWW,
    SECTION_PARSE,
    SECTION_PROCESSOR,
    SECTION_CLUSTER,
    SECTION_TAXONOMY,
    SECTION_OPTIONS,
    SECTION_CRON
};

struct SectionName {
    const char* name;
    SectionKind kind;
};

// A new section needs an entry here, a case in _readSectionPart and in _sectionView, and a place
// in kWriteOrder if it is to be saved. No name may be the beginning of another, since lines are
// matched by prefix.
const SectionName kSectionNames[] = {
    {"Databases", SECTION_DATABASES}, {"Files", SECTION_FILES},         {"WWW", SECTION_WWW},
    {"PARSE", SECTION_PARSE},         {"Processor", SECTION_PROCESSOR}, {"Cluster", SECTION_CLUSTER},
    {"TAXONOMY_", SECTION_TAXONOMY},  {"Options", SECTION_OPTIONS},     {"CRON", SECTION_CRON},
};

// The order the sections are written in; the taxonomy sections go in slot
// order. The Files section is never written.
const SectionKind kWriteOrder[] = {SECTION_DATABASES, SECTION_PARSE,     SECTION_WWW,     SECTION_TAXONOMY,
                                   SECTION_CLUSTER,   SECTION_PROCESSOR, SECTION_OPTIONS, SECTION_CRON};

// Write errors are not reported here; they stay in the stream's error flag, which save_file checks
// at the end.
void writeLine(FILE* out, const std::string& text) {
    fwrite(text.data(), 1, text.size(), out);
    fputc('\n', out);
}

// Blank lines count as comments, so the spacing between sections is kept along with the text. A
// '#' counts only in the first column.
bool isCommentLine(const std::string& line) {
    return (!line.empty() && line[0] == '#') || kelvrida_internal::isEmptyLine(line.c_str());
}

// Compares the beginning only, so the newline that _readSections appends, or more markup on the
// same line, does not matter.
bool isStatusPageLine(const std::string& line) {
    return line.size() >= kStatusPageMarkerLength &&
           line.compare(0, kStatusPageMarkerLength, qv_datfile::statusPageMarker) == 0;
}

// The cluster role in the role file: its first integer; -2 (no role) when
// there is none or it does not fit an int.
int parseClusterRole(const std::string& text) {
    kelvrida_internal::NumberRules rules;
    // Without this an oversized number would not be told apart from a real role; with it the -2
    // below stands.
    rules.outOfRange = kelvrida_internal::OutOfRange::noNumber;
    int role = -2;
    kelvrida_internal::readNumber(text.c_str(), role, rules);
    return role;
}

// The bytes of a memory stream, released when it goes.
struct memory_text {
    // Allocated by open_memstream, which leaves it to the caller to free. Copying is forbidden
    // because two owners would free the same buffer.
    char* data = nullptr;
    size_t size = 0;
    memory_text() = default;
    memory_text(const memory_text&) = delete;
    memory_text& operator=(const memory_text&) = delete;
    ~memory_text() { free(data); }
};

}  // namespace

// ---------------------------------------------------------------------------
// Construction and copying

qv_datfile::qv_datfile() : qv_errors(), findFileTimeout_(0), taxonomyRules_(new qv_taxonomyrules*[kTaxonomySlots]()) {}

// The connection settings have to be in place before read_file, which may fetch the file over
// HTTP. Null settings keep the default ones. Failures end up in the error handler, so the caller
// must look there after construction.
qv_datfile::qv_datfile(const char* fileName, int findFileTimeout, const qv_connection_settings* settings)
    : qv_datfile() {
    findFileTimeout_ = findFileTimeout;
    if (settings != nullptr) connectionSettings_ = *settings;
    setFileName(fileName);
    read_file();
}

// The default constructor runs first because copyFrom needs the slot array to exist.
qv_datfile::qv_datfile(const qv_datfile& other) : qv_datfile() { copyFrom(&other); }

qv_datfile& qv_datfile::operator=(const qv_datfile& other) {
    copyFrom(&other);
    return *this;
}

qv_datfile::~qv_datfile() {
    defaultTaxonomyRules();
    delete[] taxonomyRules_;
}

// Resets what was read from a file. The file name, the timeout and the connection settings
// survive, since read_file calls this first and then needs them.
void qv_datfile::defaultValues() {
    clearAllErrors();
    wwwOptions_.defaultValues();
    databases_.defaultValues();
    parseOptions_.defaultValues();
    vornixFiles_.defaultValues();
    vornixOptions_.defaultValues();
    clusterParams_.defaultValues();
    cronOptions_.defaultValues();
    processorOptions_.defaultValues();
    defaultTaxonomyRules();
    // Blocks and places go together: block i belongs in front of place i.
    commentBlocks_.clear();
    sectionPlaces_.clear();
}

// The source must not be null. Its errors are not taken over; this object's own list is just
// emptied.
void qv_datfile::copyFrom(const qv_datfile* other) {
    if (other == this) return;
    clearAllErrors();
    fileName_ = other->fileName_;
    findFileTimeout_ = other->findFileTimeout_;
    databases_.copyFrom(&other->databases_);
    parseOptions_.copyFrom(&other->parseOptions_);
    wwwOptions_.copyFrom(&other->wwwOptions_);
    processorOptions_.copyFrom(&other->processorOptions_);
    copyTaxonomyRules(other);
    clusterParams_.copyFrom(&other->clusterParams_);
    vornixOptions_.copyFrom(&other->vornixOptions_);
    cronOptions_.copyFrom(&other->cronOptions_);
    vornixFiles_.copyFrom(&other->vornixFiles_);
    commentBlocks_ = other->commentBlocks_;
    sectionPlaces_ = other->sectionPlaces_;
    connectionSettings_ = other->connectionSettings_;
}

// An empty name has a meaning: read_file then searches for the file, and save_file falls back to
// the default path.
void qv_datfile::setFileName(const char* name) { fileName_ = name != nullptr ? name : ""; }
std::string qv_datfile::getFileName() const { return fileName_; }
void qv_datfile::setFindFileTimeout(int seconds) { findFileTimeout_ = seconds; }
int qv_datfile::getFindFileTimeout() const { return findFileTimeout_; }
qv_connection_settings qv_datfile::getConnectionSettings() const { return connectionSettings_; }
void qv_datfile::setConnectionSettings(const qv_connection_settings& settings) { connectionSettings_ = settings; }

// ---------------------------------------------------------------------------
// Section access

qv_databases* qv_datfile::getDatabases() { return &databases_; }
const qv_databases* qv_datfile::getDatabases() const { return &databases_; }
// Copies into the existing section object, so a pointer from getDatabases stays good, while
// pointers to single entries do not. A null source changes nothing.
void qv_datfile::setDatabases(const qv_databases* src) { databases_.copyFrom(src); }
qv_parseoptions* qv_datfile::getParseOptions() { return &parseOptions_; }
const qv_parseoptions* qv_datfile::getParseOptions() const { return &parseOptions_; }
void qv_datfile::setParseOptions(const qv_parseoptions* src) { parseOptions_.copyFrom(src); }
qv_wwwoptions* qv_datfile::getWWWOptions() { return &wwwOptions_; }
const qv_wwwoptions* qv_datfile::getWWWOptions() const { return &wwwOptions_; }
void qv_datfile::setWWWOptions(const qv_wwwoptions* src) { wwwOptions_.copyFrom(src); }
qv_processoroptions* qv_datfile::getProcessors() { return &processorOptions_; }
const qv_processoroptions* qv_datfile::getProcessors() const { return &processorOptions_; }
void qv_datfile::setProcessors(const qv_processoroptions* src) { processorOptions_.copyFrom(src); }
qv_clusterparams* qv_datfile::getClusterParams() { return &clusterParams_; }
const qv_clusterparams* qv_datfile::getClusterParams() const { return &clusterParams_; }
void qv_datfile::setClusterParams(const qv_clusterparams* src) { clusterParams_.copyFrom(src); }
qv_vornixoptions* qv_datfile::getVornixOptions() { return &vornixOptions_; }
const qv_vornixoptions* qv_datfile::getVornixOptions() const { return &vornixOptions_; }
void qv_datfile::setVornixOptions(const qv_vornixoptions* src) { vornixOptions_.copyFrom(src); }
qv_cronoptions* qv_datfile::getCronOptions() { return &cronOptions_; }
const qv_cronoptions* qv_datfile::getCronOptions() const { return &cronOptions_; }
void qv_datfile::setCronOptions(const qv_cronoptions* src) { cronOptions_.copyFrom(src); }
qv_vornixfiles* qv_datfile::getVornixFiles() { return &vornixFiles_; }
const qv_vornixfiles* qv_datfile::getVornixFiles() const { return &vornixFiles_; }
void qv_datfile::setVornixFiles(const qv_vornixfiles* src) { vornixFiles_.copyFrom(src); }

// ---------------------------------------------------------------------------
// Taxonomy slots

qv_taxonomyrules* qv_datfile::getTaxonomyRules(int n) const {
    // Null means either a number out of range or an empty slot; callers cannot tell the two apart.
    if (n < 0 || n >= kTaxonomySlots) return nullptr;
    return taxonomyRules_[n];
}

// This is the highest slot number, not the number of slots, so a loop over the slots has to
// include it.
int qv_datfile::getMaxTaxonomyRules() const { return MAX_TAXONOMY_RULES; }

// Null empties the slot; otherwise the rules are copied and the caller keeps its object. A number
// out of range is ignored.
void qv_datfile::setTaxonomyRules(int n, const qv_taxonomyrules* rules) {
    if (n < 0 || n >= kTaxonomySlots) return;
    if (rules == nullptr) {
        delete taxonomyRules_[n];
        taxonomyRules_[n] = nullptr;
        return;
    }
    if (taxonomyRules_[n] == rules) return;
    // A filled slot keeps its object and only gets new contents, so pointers from getTaxonomyRules
    // stay valid.
    if (taxonomyRules_[n] == nullptr) taxonomyRules_[n] = new qv_taxonomyrules();
    taxonomyRules_[n]->copyFrom(rules);
}

// Empties the slots but keeps the array. Setting each pointer to null makes a repeated call
// harmless, as happens when read_file is followed by the destructor.
void qv_datfile::defaultTaxonomyRules() {
    for (int n = 0; n < kTaxonomySlots; ++n) {
        delete taxonomyRules_[n];
        taxonomyRules_[n] = nullptr;
    }
}

// The early return matters: clearing the slots first would destroy the source when both are the
// same object.
void qv_datfile::copyTaxonomyRules(const qv_datfile* other) {
    if (other == this) return;
    defaultTaxonomyRules();
    for (int n = 0; n < kTaxonomySlots; ++n) {
        if (other->taxonomyRules_[n] != nullptr) {
            taxonomyRules_[n] = new qv_taxonomyrules();
            taxonomyRules_[n]->copyFrom(other->taxonomyRules_[n]);
        }
    }
}

// ---------------------------------------------------------------------------
// Helpers shared by the section readers

bool qv_datfile::_readLine(void* stream, std::string& line) {
    std::istream* in = static_cast<std::istream*>(stream);
    line.clear();
    if (in == nullptr) return false;
    // The newline is removed. A last line without one is still delivered; false comes only when
    // nothing could be read.
    return static_cast<bool>(std::getline(*in, line));
}

// Returns true when the input ran out before an end line was found. Only the first three letters
// are compared, without regard to case, so "END" and "ending" both close the section.
bool qv_datfile::skipToEndOfSection(void* stream) {
    std::string line;
    while (_readLine(stream, line)) {
        if (kelvrida_internal::queltoStrnicmp(line.c_str(), "end", 3) == 0) return false;
    }
    return true;
}

// Takes everything between the first and the last double quote, so quotes inside are kept: "a "b"
// c" in its outer quotes gives a "b" c.
bool qv_datfile::getStringExcludingQuotes(const char* line, char* out, size_t outSize) {
    const char* first = line != nullptr ? strchr(line, '"') : nullptr;
    const char* last = line != nullptr ? strrchr(line, '"') : nullptr;
    // Equal pointers mean a single quote mark, which encloses nothing and is an error just like
    // none at all.
    if (first == nullptr || last == first) {
        getErrorHandler()->setError(kErrTaxonomyEntry, fileName_.c_str(), line != nullptr ? line : "");
        return false;
    }
    // With a size of 0 there is no room even for the terminator, so the buffer is left alone, yet
    // the result is still true. Longer texts are cut to fit.
    if (outSize > 0) {
        size_t length = static_cast<size_t>(last - first - 1);
        if (length > outSize - 1) length = outSize - 1;
        memcpy(out, first + 1, length);
        out[length] = '\0';
    }
    return true;
}

// The output needs room for max + 1 characters, because the terminator comes after up to max
// copied ones. The line must not be null.
void qv_datfile::readToEndOfLine(char* line, char* out, int max) {
    const char* p = line;
    while (*p == ' ' || *p == '\t') ++p;
    bool quoted = false;
    if (*p == '"' || *p == '\'') {
        quoted = true;
        ++p;
    }
    int copied = 0;
    while (copied < max && *p != '\0' && *p != '\n' && *p != '\r') out[copied++] = *p++;
    // A closing quote goes only if the text began with one and it is the very last character
    // copied. The two marks need not be of the same kind.
    if (quoted && copied > 0 && (out[copied - 1] == '"' || out[copied - 1] == '\'')) --copied;
    out[copied] = '\0';
}

// The stream is a FILE here, not an istream as in the readers. Numbers without a block are
// ignored, so the writers may count past the last one. Blocks carry their own newlines.
void qv_datfile::save_comment(int n, void* stream) {
    if (n < 0 || static_cast<size_t>(n) >= commentBlocks_.size()) return;
    const std::string& block = commentBlocks_[static_cast<size_t>(n)];
    if (block.empty()) return;
    fwrite(block.data(), 1, block.size(), static_cast<FILE*>(stream));
}

void qv_datfile::defaultFileName() {
    if (fileName_.empty()) fileName_ = qv_fileutilities::findVornixDat("", getErrorHandler(), findFileTimeout_);
}

// ---------------------------------------------------------------------------
// Reading

void qv_datfile::read_file() {
    // Clears the old contents and errors first, so a failed read leaves defaults and never a mix
    // of two files.
    defaultValues();
    defaultFileName();
    if (qv_filesource::checkFileType(fileName_.c_str()) == 1)
        fileName_ = qv_fileutilities::findVornixDat(fileName_.c_str(), getErrorHandler(), findFileTimeout_);
    // The search got the error handler as well; all that is left to do here is to stop with the
    // defaults in place.
    if (fileName_.empty()) return;

    qv_filesource source(getErrorHandler(), connectionSettings_);
    std::istream* in = source.openConfigurationFile(fileName_.c_str(), qv_filesource::FCONFIG_VORNIX_DAT, false);
    if (in == nullptr) return;

    // Lives until the function returns, so it covers the sections, the parse rules and the cluster
    // role alike.
    kelvrida_internal::locale_setter standardLocale;
    // Parse rules are checked only after the whole file is in, since the sections may come in any
    // order. The role comes last because it needs the cluster and options sections.
    if (!_readSections(in)) return;
    checkAndCompileParseRules();
    _readClusterRole();
}

// Splits the input into comment blocks and top-level lines. The section readers use the same
// stream, so each one takes its lines up to its end and this loop goes on behind it. Returns false
// only for a status page.
bool qv_datfile::_readSections(void* stream) {
    std::string line;
    std::string pendingComment;
    while (_readLine(stream, line)) {
        line += '\n';
        if (isCommentLine(line)) {
            pendingComment += line;
            continue;
        }
        if (isStatusPageLine(line)) {
            getErrorHandler()->setError(kErrServiceNotRunning);
            return false;
        }
        // Pushed even when empty, because _readSection adds exactly one place per call and the two
        // lists must match by index. A file with "# a", Databases and WWW gives the blocks "# a"
        // and "" for places 0 and 1.
        commentBlocks_.push_back(pendingComment);
        pendingComment.clear();
        if (_readSection(stream, line)) break;
    }
    // Comments at the end of the file make one block more than there are places; the writers put
    // it last.
    if (!pendingComment.empty()) commentBlocks_.push_back(pendingComment);
    return true;
}

bool qv_datfile::_readSection(void* stream, const std::string& line) {
    bool endOfInput = false;
    // An unknown line keeps this value. It is not saved, but its place still counts, so later
    // comment blocks stay matched.
    SectionPlace place{kNoSection, 0, 0};
    // There is no break after a match; the loop ends with one match at most because no name begins
    // another.
    for (const SectionName& section : kSectionNames) {
        if (kelvrida_internal::queltoStrnicmp(line.c_str(), section.name, static_cast<int>(strlen(section.name))) != 0)
            continue;
        place = _readSectionPart(section.kind, stream, line, endOfInput);
    }
    sectionPlaces_.push_back(place);
    return endOfInput;
}

// Each time a section appears its lines are read as the next part of it, so
// that a save can write every part where it stood.
qv_datfile::SectionPlace qv_datfile::_readSectionPart(int kind, void* stream, const std::string& line,
                                                      bool& endOfInput) {
    // Counted before the new place is added, so the first appearance of a section is part 0 and
    // the second part 1.
    const int part = _timesRead(kind, 0);
    switch (kind) {
    case SECTION_DATABASES:
        // Has to be set before the reader runs, since entries and comment blocks are stamped with
        // it as they are added.
        databases_.readPart_ = part;
        get_db_info(stream);
        break;
    // The contents are dropped. This is the only case that reports the end of the input; after the
    // other readers the next _readLine finds it.
    case SECTION_FILES: endOfInput = skipToEndOfSection(stream); return {kNoSection, 0, 0};
    case SECTION_WWW:
        wwwOptions_.setReadPart(part);
        get_www(stream);
        break;
    case SECTION_PARSE:
        parseOptions_.setReadPart(part);
        get_parse_rules(stream);
        break;
    case SECTION_PROCESSOR:
        processorOptions_.setReadPart(part);
        get_processors(stream);
        break;
    case SECTION_CLUSTER:
        clusterParams_.setReadPart(part);
        get_cluster_params(stream);
        break;
    case SECTION_TAXONOMY: {
        // A slot is read once; a second section of the same number is
        // skipped, so each one kept is a section of its own.
        const int slot = _readTaxonomySection(stream, line);
        // The part is 0 for every taxonomy section, so several slots in one file do not count as a
        // section held twice.
        return {slot < 0 ? kNoSection : kind, slot < 0 ? 0 : slot, 0};
    }
    case SECTION_OPTIONS:
        vornixOptions_.setReadPart(part);
        get_options(stream);
        break;
    case SECTION_CRON:
        cronOptions_.setReadPart(part);
        get_cron_job_list(stream);
        break;
    }
    return {kind, 0, part};
}

// Finds out which slot the reader filled by comparing the slots before and after. When no empty
// slot was filled, as with a repeated number, the result is -1.
int qv_datfile::_readTaxonomySection(void* stream, const std::string& line) {
    std::vector<bool> wasSet(kTaxonomySlots);
    for (int n = 0; n < kTaxonomySlots; ++n) wasSet[n] = taxonomyRules_[n] != nullptr;
    get_taxonomy_rules(stream, line.c_str());
    for (int n = 0; n < kTaxonomySlots; ++n) {
        if (!wasSet[n] && taxonomyRules_[n] != nullptr) return n;
    }
    return -1;
}

// Places are pushed after their section has been read, so during a read the count covers earlier
// appearances only.
int qv_datfile::_timesRead(int kind, int slot) const {
    int times = 0;
    for (const SectionPlace& place : sectionPlaces_) {
        if (place.kind == kind && place.slot == slot) ++times;
    }
    return times;
}

void qv_datfile::_readClusterRole() {
    // A missing role file is normal and raises no error; one that exists but cannot be opened is
    // reported through the handler.
    if (!clusterParams_.isEnabled() || !qv_fileutilities::doesFileExist(iamfilename)) return;
    int role = -2;
    FILE* f = qv_filesource::openFile(iamfilename, "r", getErrorHandler());
    if (f == nullptr) return;
    {
        // Closes the file at the end of this block, before the options are changed.
        kelvrida_internal::file_ptr held(f);
        std::string text;
        char buffer[64];
        // The role is the first integer; a few dozen characters hold it.
        const size_t got = kelvrida_internal::readFromStream(f, buffer, sizeof buffer - 1);
        buffer[got] = '\0';
        text = buffer;
        role = parseClusterRole(text);
    }
    // Only role 0 switches the control file. The -2 for an unreadable role ends here too, leaving
    // the options as read.
    if (role != 0) return;

    // Only the value changes: the line store keeps the control-file line as
    // it was read, so a save writes it back unchanged.
    qv_customproperty savedLines;
    savedLines.copyFrom(&vornixOptions_);
    // Taken as a copy before the setter changes the options.
    const std::string nodeControlFile = vornixOptions_.getVornNodeCtrlFile();
    vornixOptions_.setVornixControlFile(nodeControlFile.c_str());
    // The cast selects the copy of the base class, which puts back the stored lines and leaves the
    // new control file value in place.
    static_cast<qv_customproperty&>(vornixOptions_).copyFrom(&savedLines);
}

// ---------------------------------------------------------------------------
// Writing

void qv_datfile::save_file() {
    // After the call the error handler speaks of this save alone.
    clearAllErrors();
    if (fileName_.empty()) fileName_ = kDefaultFileName;

    // The sections are written to memory, then the file is replaced whole:
    // readers see the old file or the new one, never a part. A symbolic
    // link at the name is followed, so the link stays and its target gets
    // the new contents (an administrator may keep the file elsewhere).
    memory_text text;
    // The buffer and its size are only dependable once the stream is flushed or closed, so they
    // are not touched until the block below has ended.
    FILE* f = open_memstream(&text.data, &text.size);
    if (f == nullptr) {
        getErrorHandler()->setErrorPlusErrno(kErrFileOpenFailed, fileName_.c_str(), "w");
        return;
    }
    bool written = false;
    {
        // The inner block ends the locale change before the stream is closed; the outer one makes
        // sure the stream is closed on every path.
        kelvrida_internal::file_ptr held(f);
        {
            kelvrida_internal::locale_setter standardLocale;
            _writeSections(f);
        }
        // The error flag has to be read before closing, as the stream is gone afterwards.
        written = !ferror(f);
        // The close stands on the left so that it runs even when writing has already failed; the
        // other way round it would be skipped.
        written = held.close() && written;
    }
    if (!written) {
        errno = ENOMEM;  // a memory stream fails only for want of memory
        getErrorHandler()->setErrorPlusErrno(kErrFileOpenFailed, fileName_.c_str(), "w");
        return;
    }
    kelvrida_internal::ReplaceOptions options;
    options.followFinalLink = true;
    // The size is passed along, so the contents do not depend on a terminator.
    const std::string contents(text.data != nullptr ? text.data : "", text.size);
    if (!kelvrida_internal::replaceFileWhole(fileName_, contents, options))
        getErrorHandler()->setErrorPlusErrno(kErrFileOpenFailed, fileName_.c_str(), "w");
}

// Part 0 that is also the last part takes the lines of every part, so the section comes out in one
// piece.
const qv_datfile::SectionPart qv_datfile::kWholeSection = {0, true};

// The fixed order serves as long as no section was read twice. With a repeated section it would
// merge the parts, so the order of the file is used instead.
void qv_datfile::_writeSections(void* file) {
    if (_holdsASectionTwice()) {
        _writeInFileOrder(file);
    } else {
        _writeInFixedOrder(file);
    }
}

// Comment block k goes after the k-th section written, whichever it is.
void qv_datfile::_writeInFixedOrder(void* file) {
    // Counts sections written, not sections read. With Databases and WWW present but no PARSE, the
    // output is block 0, Databases, block 1, WWW, block 2.
    int k = 0;
    save_comment(0, file);
    for (const SectionKind kind : kWriteOrder) {
        const int slots = kind == SECTION_TAXONOMY ? kTaxonomySlots : 1;
        for (int slot = 0; slot < slots; ++slot) {
            // A section that is not there uses up no comment block.
            if (!_sectionView(kind, slot).available) continue;
            _writeSectionPart(file, kind, slot, kWholeSection);
            ++k;
            save_comment(k, file);
        }
    }
    // Blocks left over are written at the end so that no comment is lost: with five blocks and two
    // sections, blocks 3 and 4 land here.
    for (int n = k + 1; n < static_cast<int>(commentBlocks_.size()); ++n) save_comment(n, file);
}

// The file as it was read: each comment block in front of the top-level line
// it stood before, each part of a section where it stood (the last part of a
// section also takes the lines of any later part, such as lines copied in
// from another file's section). Sections that were not read but are present
// now follow in the fixed order, then the comment lines that ended the file.
void qv_datfile::_writeInFileOrder(void* file) {
    save_comment(0, file);
    for (size_t i = 0; i < sectionPlaces_.size(); ++i) {
        const SectionPlace& place = sectionPlaces_[i];
        // A line that was no section writes nothing, but its comment block below is still kept.
        if (place.kind != kNoSection) _writeSectionPart(file, place.kind, place.slot, {place.part, _isLastPart(i)});
        // The block behind the last place is held back, because sections added since the read have
        // to come before the closing comments.
        if (i + 1 < sectionPlaces_.size()) save_comment(static_cast<int>(i + 1), file);
    }
    for (const SectionKind kind : kWriteOrder) {
        const int slots = kind == SECTION_TAXONOMY ? kTaxonomySlots : 1;
        for (int slot = 0; slot < slots; ++slot) {
            // Sections that are not present are tried too; _writeSectionPart leaves them out.
            if (_timesRead(kind, slot) == 0) _writeSectionPart(file, kind, slot, kWholeSection);
        }
    }
    for (size_t n = sectionPlaces_.size(); n < commentBlocks_.size(); ++n) save_comment(static_cast<int>(n), file);
}

// One part number above 0 is proof enough, since the second appearance of a section gets 1.
bool qv_datfile::_holdsASectionTwice() const {
    for (const SectionPlace& place : sectionPlaces_) {
        if (place.kind != kNoSection && place.part > 0) return true;
    }
    return false;
}

// Compares the slot as well as the kind, so taxonomy sections with different numbers do not count
// as parts of each other.
bool qv_datfile::_isLastPart(size_t place) const {
    const SectionPlace& here = sectionPlaces_[place];
    for (size_t i = place + 1; i < sectionPlaces_.size(); ++i) {
        if (sectionPlaces_[i].kind == here.kind && sectionPlaces_[i].slot == here.slot) return false;
    }
    return true;
}

// The one place where a kind is tied to its object, its name line and its presence. Databases has
// no stored lines to offer and is written by _writeDatabases, so its pointer is null. Kinds
// without a case, such as Files, count as not present.
qv_datfile::SectionView qv_datfile::_sectionView(int kind, int slot) const {
    switch (kind) {
    case SECTION_DATABASES: return {nullptr, databases_.isSectionAvailable(), "Databases"};
    case SECTION_PARSE: return {&parseOptions_, parseOptions_.isSectionAvailable(), "PARSE"};
    case SECTION_WWW: return {&wwwOptions_, wwwOptions_.isSectionAvailable(), "WWW"};
    case SECTION_TAXONOMY: {
        const qv_taxonomyrules* rules = getTaxonomyRules(slot);
        // An empty slot gives null, and the test for it must come first to keep the call behind it
        // from using a null pointer.
        return {rules, rules != nullptr && rules->isSectionAvailable(), "TAXONOMY_" + std::to_string(slot)};
    }
    case SECTION_CLUSTER: return {&clusterParams_, clusterParams_.isSectionAvailable(), "Cluster"};
    case SECTION_PROCESSOR: return {&processorOptions_, processorOptions_.isSectionAvailable(), "Processor"};
    case SECTION_OPTIONS: return {&vornixOptions_, vornixOptions_.isSectionAvailable(), "Options"};
    case SECTION_CRON: return {&cronOptions_, cronOptions_.isSectionAvailable(), "CRON"};
    default: return {nullptr, false, ""};
    }
}

void qv_datfile::_writeSectionPart(void* file, int kind, int slot, SectionPart part) {
    const SectionView view = _sectionView(kind, slot);
    // Checked here because _writeInFileOrder does not ask first, and a section that was read may
    // have been switched off since.
    if (!view.available) return;
    if (kind == SECTION_DATABASES) {
        _writeDatabases(file, part);
    } else if (view.lines != nullptr) {
        _writeKeyedSection(file, view.nameLine, *view.lines, part);
    }
}

// The name line, the stored lines of the part as read or as a setter left
// them, and "end".
void qv_datfile::_writeKeyedSection(void* file, const std::string& nameLine, const qv_customproperty& section,
                                    SectionPart part) {
    FILE* out = static_cast<FILE*>(file);
    if (out == nullptr) return;
    writeLine(out, nameLine);
    for (int i = 0; i < section.getNumberOfProperties(); ++i) {
        // Lines of other parts are left for the places where those parts stood.
        if (part.holds(section.getLinePart(i))) writeLine(out, section.getLineText(i));
    }
    // Written even when no line belonged to the part, since a reader goes on until it meets this
    // line.
    writeLine(out, "end");
}

}  // namespace quelto_varnhal
