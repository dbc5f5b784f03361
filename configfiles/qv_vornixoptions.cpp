// The Options section: one table of keys drives defaults, copying and the
// interpretation of every section line; the setters mirror into the lines.
#include "qv_vornixoptions.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "locale_setter.h"
#include "qv_error_codes.h"
#include "qv_errs.h"
#include "string_helpers.h"
#include "value_scan.h"

namespace quelto_varnhal {

namespace {

// Codes of the error code table raised by this section.

constexpr double NO_LIMIT = std::numeric_limits<double>::infinity();

// Widest values the forms take.
constexpr std::size_t MAX_WORD = 255;
// Limits for one key or group of keys; a longer value is shortened to the limit, not refused.
constexpr std::size_t MAX_FORM_VERSION = 19;
constexpr std::size_t MAX_PROXY_WORD = 999;
constexpr std::size_t MAX_TOKEN = 499;
// Not a length but a mark: cut takes a maximum of 0 as no limit. VornixMessage uses it.
constexpr std::size_t WHOLE_REST = 0;
// A PrecursorCutOut number is read from at most this many characters.
constexpr std::size_t MAX_CUTOUT_NUMBER = 63;

// Skipped in front of a value, so "Key value", "Key: value" and "Key:value" all give the same text
// in the forms that use it. The token form also ends a value at these characters.
const char* const LEADING_SET = " \t:";
// Parts the entries of a list value. A colon is not among them, so it would count as part of an
// entry.
const char* const LIST_SEPARATORS = " ,\t";

// One width per review column, in column order. All lie within the 2 to 300 that
// _readReviewColWidths accepts, so a default written to a line is read back unchanged.
const int DEFAULT_REVIEW_WIDTHS[NUMBER_OF_REVIEW_COLS] = {7, 8, 8, 27, 30, 100, 32, 25, 6, 13, 2, 4, 6, 16, 7};

}  // namespace

// How the reader takes a key's value from its line.
enum class OptionForm {
    WORD,     // second blank-separated word ("%*s %s")
    REST,     // rest of the line after blanks, tabs and colons
    TOKEN,    // up to the next blank, tab or colon
    QUOTED,   // rest of the line, one pair of quotes taken off
    INTEGER,  // "%*s %d"
    FLAG,     // "%*s %d", true exactly for 1
    SINGLE,   // "%*s %f", single precision
    DOUBLE,   // "%*s %lf"
    OCTAL,    // "%*s %o"
    // The forms from here on, like OCTAL, have no field pointer in their rule. Their members are
    // set by name, so defaultValues and copyFrom must treat each of them apart from the table.
    REPORT_CHOICES,
    REVIEW_WIDTHS,
    IGNORE_ACCESSIONS,
    PRECURSOR_CUTOUT,
    BLAST_ACCESSION
};

// What happens to an integer line whose value is no number.
enum class OnNoNumber { KEEP, KEEP_AND_WARN, SET_AND_WARN };

// The two keys whose values depend on each other.
enum class OptionLink { NONE, SETS_NUM_PEPTIDES, QUARTER_OF_SEQUENCE_LEN };

// One row of the key table. A row for a plain key has exactly one of the five field pointers set,
// the one that suits its form; a row made by special has none. The loops over the table test the
// pointers, so the same code serves every row.
struct qv_vornixoptions::KeyRule {
    using O = qv_vornixoptions;

    const char* key;
    OptionForm form;
    // Pointers to members rather than to data: the table is shared by all objects, and
    // this->*rule.text picks the string of the object at hand.
    std::string O::*text;
    int O::*integer;
    bool O::*flag;
    double O::*real;
    long long O::*big;
    const char* textDefault;
    // A double holds every int exactly, so one type can carry the defaults of integers, flags and
    // reals; the value is converted when it is stored.
    double numberDefault;     // also the value of a flag or single without a number
    std::size_t maxLength;    // texts; WHOLE_REST for no limit
    bool emptyGivesDefault;   // texts: an empty value takes the default, with a warning
    bool checked;             // numbers: the range below applies
    double low, high;         // the accepted range
    bool lowOpen, highOpen;   // whether the bounds themselves are refused
    bool correctionReplaces;  // integers and doubles: out of range takes `replacement`
    double replacement;
    bool warnOnCheck;  // a correction or refusal records a warning
    int warningCode;
    OnNoNumber onNoNumber;
    OptionLink link;

    // A row with everything switched off: no field, no range, no link. The values are matched to
    // the members by position, so a member that is added or moved must be added or moved here too.
    static constexpr KeyRule base(const char* key, OptionForm form) {
        return KeyRule{key,
                       form,
                       nullptr,
                       nullptr,
                       nullptr,
                       nullptr,
                       nullptr,
                       "",
                       0,
                       0,
                       false,
                       false,
                       0,
                       0,
                       false,
                       false,
                       false,
                       0,
                       false,
                       kErrOptionsLine,
                       OnNoNumber::KEEP,
                       OptionLink::NONE};
    }
    // Common base of the text builders below. It is also called directly where a row needs a mix
    // they do not offer, as ICATFilter does: a token with a default for the empty value.
    static constexpr KeyRule textKey(const char* key, OptionForm form, std::string O::*field, const char* def,
                                     std::size_t maxLength, bool emptyGivesDefault) {
        KeyRule r = base(key, form);
        r.text = field;
        r.textDefault = def;
        r.maxLength = maxLength;
        r.emptyGivesDefault = emptyGivesDefault;
        return r;
    }
    // The limit of 255 applies unless the row gives its own, such as 19 for FormVersion.
    static constexpr KeyRule word(const char* key, std::string O::*field, const char* def, bool emptyGivesDefault,
                                  std::size_t maxLength = MAX_WORD) {
        return textKey(key, OptionForm::WORD, field, def, maxLength, emptyGivesDefault);
    }
    // A path left empty falls back to its default with a warning, since a file name is needed in
    // any case.
    static constexpr KeyRule path(const char* key, std::string O::*field, const char* def) {
        return word(key, field, def, true);
    }
    static constexpr KeyRule rest(const char* key, std::string O::*field, const char* def, bool emptyGivesDefault,
                                  std::size_t maxLength = MAX_WORD) {
        return textKey(key, OptionForm::REST, field, def, maxLength, emptyGivesDefault);
    }
    // An empty token is stored as empty and gives no warning.
    static constexpr KeyRule token(const char* key, std::string O::*field, const char* def) {
        return textKey(key, OptionForm::TOKEN, field, def, MAX_TOKEN, false);
    }
    // The default is empty, and so is the result of an empty value; neither gives a warning.
    static constexpr KeyRule quoted(const char* key, std::string O::*field) {
        return textKey(key, OptionForm::QUOTED, field, "", MAX_WORD, false);
    }
    // A plain integer row accepts any number. Range, link and the handling of a missing number are
    // added by chaining the modifiers below.
    static constexpr KeyRule number(const char* key, int O::*field, int def) {
        KeyRule r = base(key, OptionForm::INTEGER);
        r.integer = field;
        r.numberDefault = def;
        return r;
    }
    static constexpr KeyRule flagKey(const char* key, bool O::*field, bool def) {
        KeyRule r = base(key, OptionForm::FLAG);
        r.flag = field;
        r.numberDefault = def ? 1 : 0;
        return r;
    }
    // The field is a double although the line is read in single precision; the default doubles as
    // the value of a line without a number.
    static constexpr KeyRule single(const char* key, double O::*field, double def) {
        KeyRule r = base(key, OptionForm::SINGLE);
        r.real = field;
        r.numberDefault = def;
        return r;
    }
    // For a 64-bit field that is read through a float. It sets the pointer big instead of real,
    // and _applyRule chooses the conversion by that.
    static constexpr KeyRule single64(const char* key, long long O::*field, double def) {
        KeyRule r = base(key, OptionForm::SINGLE);
        r.big = field;
        r.numberDefault = def;
        return r;
    }
    static constexpr KeyRule doubleKey(const char* key, double O::*field, double def) {
        KeyRule r = base(key, OptionForm::DOUBLE);
        r.real = field;
        r.numberDefault = def;
        return r;
    }
    // For keys whose value does not fit one field; _applyRule sends them to their own branch by
    // the form alone.
    static constexpr KeyRule special(const char* key, OptionForm form) { return base(key, form); }

    // Values outside [low, high] are replaced (integers, doubles).
    constexpr KeyRule outside(double lo, double hi, double replacementValue, bool warn) const {
        // Every modifier changes and returns a copy, so calls can be chained while the row is
        // built as a constant. Example: outside(1, 9, 5, false) turns 0 or 12 into 5 without a
        // warning and leaves 1 and 9 as they are.
        KeyRule r = *this;
        r.checked = true;
        r.low = lo;
        r.high = hi;
        r.correctionReplaces = true;
        r.replacement = replacementValue;
        r.warnOnCheck = warn;
        return r;
    }
    // A lower bound without an upper one, with a warning. With below(1, 120), a value of 0 becomes
    // 120 while 1 stays.
    constexpr KeyRule below(double lo, double replacementValue) const {
        return outside(lo, NO_LIMIT, replacementValue, true);
    }
    // Single-precision values are accepted within the range, else refused
    // (the field keeps its value) with a warning.
    constexpr KeyRule accepts(double lo, bool loOpen, double hi, bool hiOpen) const {
        // An open bound is itself refused. CentroidWidth takes values above 0 and below 10, so 9.5
        // is stored, while 0 and 10 leave the field as it was.
        KeyRule r = *this;
        r.checked = true;
        r.low = lo;
        r.lowOpen = loOpen;
        r.high = hi;
        r.highOpen = hiOpen;
        r.warnOnCheck = true;
        return r;
    }
    // Matters for integer rows alone; the other number forms have a fixed answer to a missing
    // number.
    constexpr KeyRule noNumber(OnNoNumber what) const {
        KeyRule r = *this;
        r.onNoNumber = what;
        return r;
    }
    // Ties a row to the other one of the pair MaxSequenceLen and MaxNumPeptides; the link is acted
    // on in the integer branch of _applyRule.
    constexpr KeyRule linked(OptionLink how) const {
        KeyRule r = *this;
        r.link = how;
        return r;
    }
    // Replaces the general code for a bad Options line. _interpretLine tests for the ICATFilter
    // code by name, so a further code needs a branch there.
    constexpr KeyRule warning(int code) const {
        KeyRule r = *this;
        r.warningCode = code;
        return r;
    }

    // The comparisons are written as "not inside", so NaN, for which each comparison is false, is
    // refused by a checked row. A closed upper bound of NO_LIMIT lets every number from the lower
    // bound up pass, infinity included.
    bool inRange(double v) const {
        if (!checked) return true;
        if (lowOpen ? !(v > low) : !(v >= low)) return false;
        if (highOpen ? !(v < high) : !(v <= high)) return false;
        return true;
    }
};

using O = qv_vornixoptions;

// The 84 keys in the order the reader tests them. A key matches a line that
// begins with exactly its characters; no key is the beginning of another.
const qv_vornixoptions::KeyRule qv_vornixoptions::keyRules_[] = {
    KeyRule::flagKey("SaveLastQueryAsc", &O::saveLastQueryAsc_, false),
    KeyRule::flagKey("SaveEveryLastQueryAsc", &O::saveEveryLastQueryAsc_, true),
    KeyRule::path("LastQueryAscFile", &O::lastQueryAscFile_, "../logs/lastquery.asc"),
    KeyRule::path("ErrorLogFile", &O::errorLogFile_, "../logs/errorlog.txt"),
    KeyRule::path("SearchLogFile", &O::searchLogFile_, "../logs/searches.log"),
    KeyRule::path("MonitorLogFile", &O::monitorLogFile_, "../logs/monitor.log"),
    KeyRule::path("InterFileBasePath", &O::interFileBasePath_, "C:/InetPub/Vornix/data"),
    KeyRule::path("InterFileRelPath", &O::interFileRelPath_, "../data"),
    KeyRule::path("VornixCmdLine", &O::vornixCmdLine_, "../cgi/nph-vornix.exe"),
    KeyRule::path("TestDirectory", &O::testDirectory_, "../data/test"),
    KeyRule::path("VornixControlFile", &O::vornixControlFile_, "../data/vornix.control"),
    KeyRule::path("VornixNodeControlFile", &O::vornixNodeControlFile_, "../data/vornixnode.control"),
    KeyRule::path("VornixJobIdFile", &O::vornixJobIdFile_, "../data/vornix.job"),
    KeyRule::path("GetSeqJobIdFile", &O::getSeqJobIdFile_, "../data/getseq.job"),
    KeyRule::number("UniqueJobStartNumber", &O::uniqueJobStartNumber_, 1).below(0, 1),
    KeyRule::path("ResultsPerlScript", &O::resultsPerlScript_, "../cgi/master_results.pl"),
    KeyRule::path("NoResultsScript", &O::noResultsScript_, "../cgi/master_results.pl"),
    KeyRule::path("ResultsFullURL", &O::resultsFullURL_, "http://localhost/cgi/master_results.pl"),
    KeyRule::path("LogoImageFile", &O::logoImageFile_, "../images/88x31_logo_white.gif"),
    KeyRule::number("MassDecimalPlaces", &O::massDecimalPlaces_, 2),
    KeyRule::number("IonsDecimalPlaces", &O::ionsDecimalPlaces_, 2),
    KeyRule::number("IntensitySigFigs", &O::intensitySigFigs_, 2),
    KeyRule::flagKey("EmailUsersEnabled", &O::emailUsersEnabled_, false),
    KeyRule::flagKey("EmailErrorsEnabled", &O::emailErrorsEnabled_, false),
    KeyRule::number("MailTransport", &O::mailTransport_, 2).outside(0, 3, 2, true),
    KeyRule::word("EmailService", &O::emailService_, "", false),
    KeyRule::word("EmailPassword", &O::emailPassword_, "", false),
    KeyRule::rest("EmailProfile", &O::emailProfile_, "", false),
    KeyRule::path("sendmailPath", &O::sendmailPath_, "/usr/lib/sendmail"),
    KeyRule::word("EmailFromUser", &O::emailFromUser_, "", false),
    KeyRule::quoted("EmailFromTextName", &O::emailFromTextName_),
    KeyRule::number("EmailTimeOutPeriod", &O::emailTimeOutPeriod_, 120).below(1, 120),
    KeyRule::number("MonitorEmailCheckFreq", &O::monitorEmailCheckFreq_, 300).below(1, 300),
    KeyRule::path("MailTempFile", &O::mailTempFile_, "C:/TEMP/MXXXXXX"),
    KeyRule::word("ErrMessageEmailTo", &O::errMessageEmailTo_, "", false),
    KeyRule::number("MonitorTestTimeout", &O::monitorTestTimeout_, 1200).below(1, 1200),
    KeyRule::rest("NTMonitorGroup", &O::ntMonitorGroup_, "Administrators", true),
    KeyRule::rest("NTIUserGroup", &O::ntIUserGroup_, "Guests", true),
    KeyRule::number("UnixWebUserGroup", &O::unixWebUserGroup_, -1),
    KeyRule::flagKey("ForkForUnixApache", &O::forkForUnixApache_, false),
    KeyRule::number("SeparateLockMem", &O::separateLockMem_, 0).below(0, 0),
    KeyRule::word("FormVersion", &O::formVersion_, "1.01", true, MAX_FORM_VERSION),
    KeyRule::number("MaxSequenceLen", &O::maxSequenceLen_, 50000).below(1, 50000).linked(OptionLink::SETS_NUM_PEPTIDES),
    KeyRule::number("MaxConcurrentSearches", &O::maxConcurrentSearches_, 10).below(1, 10),
    KeyRule::number("MaxSearchesPerUser", &O::maxSearchesPerUser_, 0).below(0, 0),
    KeyRule::single("CentroidWidth", &O::centroidWidth_, 0.25).accepts(0, true, 10, true),
    KeyRule::number("MaxDescriptionLen", &O::maxDescriptionLen_, 100).below(1, 100),
    KeyRule::number("MaxNumPeptides", &O::maxNumPeptides_, 12500)
        .below(1, 0)
        .linked(OptionLink::QUARTER_OF_SEQUENCE_LEN),
    KeyRule::single64("Vmemory", &O::vmemory_, -1).accepts(-1, false, NO_LIMIT, false),
    KeyRule::special("ReportNumberChoices", OptionForm::REPORT_CHOICES),
    KeyRule::special("ReviewColWidths", OptionForm::REVIEW_WIDTHS),
    KeyRule::word("proxy_server", &O::proxyServer_, "", false, MAX_PROXY_WORD),
    KeyRule::word("proxy_username", &O::proxyUsername_, "", false, MAX_PROXY_WORD),
    KeyRule::word("proxy_password", &O::proxyPassword_, "", false, MAX_PROXY_WORD),
    KeyRule::number("MinPepLenInPepSummary", &O::minPepLenInPepSummary_, 5).outside(1, 9, 5, false),
    KeyRule::number("MaxQueries", &O::maxQueries_, 10000).outside(11, NO_LIMIT, 10, false),
    KeyRule::flagKey("ShowSubsets", &O::showSubsets_, false),
    KeyRule::flagKey("RequireBoldRed", &O::requireBoldRed_, false),
    KeyRule::single("ScoreThresholdForAuto", &O::scoreThresholdForAuto_, 0).accepts(0, false, NO_LIMIT, false),
    KeyRule::number("ErrTolMaxAccessions", &O::errTolMaxAccessions_, 0).below(0, 0),
    KeyRule::doubleKey("IgnoreIonsScoreBelow", &O::ignoreIonsScoreBelow_, 0).below(0, 0),
    KeyRule::path("MonitorPidFile", &O::monitorPidFile_, "../bin/monitor.pid"),
    KeyRule::flagKey("StoreModPermutations", &O::storeModPermutations_, true),
    KeyRule::number("ProteinsInResultsFile", &O::proteinsInResultsFile_, 2).outside(1, 3, 2, true),
    KeyRule::rest("VornixMessage", &O::vornixMessage_, "", false, WHOLE_REST),
    KeyRule::number("SplitNumberOfQueries", &O::splitNumberOfQueries_, 1000).below(1, 1000),
    KeyRule::number("SplitDataFileSize", &O::splitDataFileSize_, 10000000).below(1, 10000000),
    KeyRule::flagKey("MoveOldDbToOldDir", &O::moveOldDbToOldDir_, true),
    KeyRule::flagKey("RemoveOldIndexFiles", &O::removeOldIndexFiles_, true),
    KeyRule::number("FeatureTableLength", &O::featureTableLength_, 30000).below(0, 30000),
    KeyRule::single("FeatureTableMinScore", &O::featureTableMinScore_, 13).accepts(0, true, NO_LIMIT, false),
    KeyRule::token("ICATLight", &O::icatLight_, "ICAT_light"),
    KeyRule::token("ICATHeavy", &O::icatHeavy_, "ICAT_heavy"),
    KeyRule::textKey("ICATFilter", OptionForm::TOKEN, &O::icatFilter_, "C", MAX_TOKEN, true)
        .warning(kErrEmptyIcatFilter),
    KeyRule::special("IgnoreDupeAccessions", OptionForm::IGNORE_ACCESSIONS),
    KeyRule::special("GetSeqBlastAccession", OptionForm::BLAST_ACCESSION),
    KeyRule::number("MinPeakIteration", &O::minPeakIteration_, 1).outside(1, 10, 1, true),
    KeyRule::flagKey("EncryptURL", &O::encryptURL_, false),
    KeyRule::special("UnixDirPerm", OptionForm::OCTAL),
    KeyRule::number("Mudpit", &O::mudpit_, 1000).noNumber(OnNoNumber::KEEP_AND_WARN),
    KeyRule::special("PrecursorCutOut", OptionForm::PRECURSOR_CUTOUT),
    KeyRule::flagKey("AutoSelectCharge", &O::autoSelectCharge_, true),
    KeyRule::token("TaxBrowserURL", &O::taxBrowserUrl_, ""),
    KeyRule::number("MinPepLenInSearch", &O::minPepLenInSearch_, 3).noNumber(OnNoNumber::SET_AND_WARN),
};

// Taken from the table itself, so the loops follow when a row is added; the static_assert in
// defaultValues then fails until its count is raised too.
const int qv_vornixoptions::numberOfKeyRules_ = static_cast<int>(sizeof keyRules_ / sizeof keyRules_[0]);

// ---------------------------------------------------------------------------
// Construction, reset and copy

qv_vornixoptions::qv_vornixoptions() { defaultValues(); }

// The base is default-constructed here; its lines arrive with copyFrom, which also carries over
// everything that defaultValues has just set.
qv_vornixoptions::qv_vornixoptions(const qv_vornixoptions& src) : qv_customproperty() {
    defaultValues();
    copyFrom(&src);
}

qv_vornixoptions& qv_vornixoptions::operator=(const qv_vornixoptions& src) {
    copyFrom(&src);
    return *this;
}

qv_vornixoptions::~qv_vornixoptions() = default;

// At most one of the tests holds for a row. Rows of the special forms have no pointer at all and
// pass through without effect.
void qv_vornixoptions::_setFieldToDefault(const KeyRule& rule) {
    if (rule.text != nullptr) this->*rule.text = rule.textDefault;
    if (rule.integer != nullptr) this->*rule.integer = static_cast<int>(rule.numberDefault);
    // A flag's default is kept as 1 or 0 in the row.
    if (rule.flag != nullptr) this->*rule.flag = rule.numberDefault != 0;
    if (rule.real != nullptr) this->*rule.real = rule.numberDefault;
    if (rule.big != nullptr) this->*rule.big = static_cast<long long>(rule.numberDefault);
}

// Three steps: empty the line store, reset the fields that the table knows, then reset by hand
// those it does not. A new key with a special form must be added to the third step.
void qv_vornixoptions::defaultValues() {
    // Stops the build when a key is added or dropped without a look at the places that depend on
    // the full set.
    static_assert(sizeof keyRules_ / sizeof keyRules_[0] == 84, "the Options section has 84 keys");
    qv_customproperty::defaultValues();
    // Follows the base reset, so that the reset cannot replace the blank as delimiter.
    setDefaultDelimiter(" ");
    sectionAvailable_ = false;
    for (int i = 0; i < numberOfKeyRules_; ++i) _setFieldToDefault(keyRules_[i]);
    unixDirPerm_ = 0777;
    // Keeps the built-in 0777 apart from a 0777 that a line has given; the value alone could not
    // tell.
    unixDirPermDefined_ = false;
    reportNumberChoices_.clear();
    for (int c = 0; c < NUMBER_OF_REVIEW_COLS; ++c) reviewColWidths_[c] = DEFAULT_REVIEW_WIDTHS[c];
    // The list starts with one entry rather than empty; a line for the key replaces it, while an
    // append adds to it.
    ignoreDupeAccessions_.assign(1, "EST_others");
    // -1 for both limits is also the state that a refused PrecursorCutOut line falls back to.
    precursorCutOutLower_ = -1;
    precursorCutOutUpper_ = -1;
    getSeqBlastAccession_.defaultValues();
}

// Copies lines, table fields and the remaining members without reading any line again, so warnings
// are not repeated. Null and self-copy change nothing.
void qv_vornixoptions::copyFrom(const qv_vornixoptions* src) {
    if (src == nullptr || src == this) return;
    qv_customproperty::copyFrom(src);
    sectionAvailable_ = src->sectionAvailable_;
    for (int i = 0; i < numberOfKeyRules_; ++i) {
        // The same member pointer is applied to both objects, so a new table row is copied without
        // any change here.
        const KeyRule& rule = keyRules_[i];
        if (rule.text != nullptr) this->*rule.text = src->*rule.text;
        if (rule.integer != nullptr) this->*rule.integer = src->*rule.integer;
        if (rule.flag != nullptr) this->*rule.flag = src->*rule.flag;
        if (rule.real != nullptr) this->*rule.real = src->*rule.real;
        if (rule.big != nullptr) this->*rule.big = src->*rule.big;
    }
    // From here on stand the members without a table field; each one reset by hand in
    // defaultValues has its copy here.
    unixDirPerm_ = src->unixDirPerm_;
    unixDirPermDefined_ = src->unixDirPermDefined_;
    for (int c = 0; c < NUMBER_OF_REVIEW_COLS; ++c) reviewColWidths_[c] = src->reviewColWidths_[c];
    reportNumberChoices_ = src->reportNumberChoices_;
    ignoreDupeAccessions_ = src->ignoreDupeAccessions_;
    precursorCutOutLower_ = src->precursorCutOutLower_;
    precursorCutOutUpper_ = src->precursorCutOutUpper_;
    getSeqBlastAccession_.copyFrom(&src->getSeqBlastAccession_);
}

bool qv_vornixoptions::isSectionAvailable() const { return sectionAvailable_; }
// Sets the flag alone and writes no line.
void qv_vornixoptions::setSectionAvailable(bool available) { sectionAvailable_ = available; }

// ---------------------------------------------------------------------------
// Reading one line

void qv_vornixoptions::_interpretLine(const char* line, qv_errs* errs, const std::string& fileName) {
    // A null line is ignored. A line that begins with no known key falls through the loop without
    // an effect or a warning.
    if (line == nullptr) return;
    for (int i = 0; i < numberOfKeyRules_; ++i) {
        const KeyRule& rule = keyRules_[i];
        // The comparison is by case and covers just the length of the key; what follows is left to
        // _applyRule, which counts on the line beginning with the key.
        if (std::strncmp(line, rule.key, std::strlen(rule.key)) != 0) continue;
        // The value is applied first, whether or not there is a place for errors; the null test on
        // errs holds back the message alone.
        if (_applyRule(rule, line, errs) && errs != nullptr) {
            // The empty ICATFilter has its own message without arguments. The general one takes
            // the file name and the whole line, so that the user can find it.
            if (rule.warningCode == kErrEmptyIcatFilter) {
                errs->setError(kErrEmptyIcatFilter);
            } else {
                errs->setError(kErrOptionsLine, fileName.c_str(), line);
            }
        }
        // One line sets one key. Since no key begins another, no later row could match.
        return;
    }
}

namespace {

// The test for the end must come first: strchr also finds the terminating zero, and without that
// test the loop would run past the end of the text.
const char* skipSet(const char* p, const char* set) {
    while (*p != '\0' && std::strchr(set, *p) != nullptr) ++p;
    return p;
}

// The length must lie within the text at p; it is lowered to maxLength unless that is WHOLE_REST.
std::string cut(const char* p, std::size_t length, std::size_t maxLength) {
    if (maxLength != WHOLE_REST && length > maxLength) length = maxLength;
    return std::string(p, length);
}

// The value of a list key begins at the second character after the key.
const char* listValue(const char* afterKey) {
    // The first character after the key is passed over whatever it is, unless the line ends there.
    // For "ReportNumberChoices 10,20" that is the blank, and the value starts at 10.
    if (*afterKey != '\0') ++afterKey;
    return skipSet(afterKey, LEADING_SET);
}

}  // namespace

// Takes the value of one key's line; answers whether a warning is due.
bool qv_vornixoptions::_applyRule(const KeyRule& rule, const char* line, qv_errs* errs) {
    // Lies within the line, at its end at the latest, because _interpretLine has matched the key
    // in full.
    const char* afterKey = line + std::strlen(rule.key);
    std::string text;
    switch (rule.form) {
    // Reads from the start of the line, where the key is the first word, so at least one blank
    // must part the key from the value.
    case OptionForm::WORD: text = kelvrida_internal::scanSecondWord(line, rule.maxLength); break;
    // Takes everything to the end of the line, blanks included, for names such as a group or
    // profile of several words.
    case OptionForm::REST: {
        const char* p = skipSet(afterKey, LEADING_SET);
        text = cut(p, std::strlen(p), rule.maxLength);
        break;
    }
    case OptionForm::TOKEN: {
        const char* p = skipSet(afterKey, LEADING_SET);
        // If p is already at the end, the length is 0 and the text is empty.
        text = cut(p, std::strcspn(p, LEADING_SET), rule.maxLength);
        break;
    }
    case OptionForm::QUOTED: {
        // Colons are not skipped in this form, so one that follows the key becomes part of the
        // text.
        const char* p = skipSet(afterKey, " \t");
        const bool quoted = (*p == '"' || *p == '\'');
        if (quoted) ++p;
        text = cut(p, std::strlen(p), rule.maxLength);
        // A closing quote is taken off only if an opening one was, and the two need not be of the
        // same kind. So "Search server" in quotes gives the bare words, while a lone quote at the
        // end of an unquoted text stays.
        if (quoted && !text.empty() && (text.back() == '"' || text.back() == '\'')) text.pop_back();
        break;
    }
    case OptionForm::INTEGER: {
        int& field = this->*rule.integer;
        bool warn = false;
        // Starts from the current field, so a line without a number changes nothing before the
        // range check unless the row asks for its default.
        int value = field;
        if (kelvrida_internal::scanSecondInt(line, value)) {
            field = value;
        } else if (rule.onNoNumber == OnNoNumber::KEEP_AND_WARN) {
            // Used for Mudpit: the earlier value stays and the user is told.
            warn = true;
        } else if (rule.onNoNumber == OnNoNumber::SET_AND_WARN) {
            // Used for MinPepLenInSearch: the default of 3 replaces the earlier value, and the
            // user is told.
            field = static_cast<int>(rule.numberDefault);
            warn = true;
        }
        // Checks the field rather than the number read, so a value that was kept or set by default
        // has to pass as well.
        if (!rule.inRange(field)) {
            // For MaxNumPeptides the substitute is not fixed but a quarter of the present
            // MaxSequenceLen: with 50000, a value of 0 becomes 12500. The other rows take the
            // replacement from the table.
            field = rule.link == OptionLink::QUARTER_OF_SEQUENCE_LEN ? maxSequenceLen_ / 4
                                                                     : static_cast<int>(rule.replacement);
            warn = warn || rule.warnOnCheck;
        }
        // Each MaxSequenceLen line recomputes the peptide limit, after the range check so that the
        // corrected length counts: 20000 gives 5000. A MaxNumPeptides line therefore holds only if
        // it comes after the MaxSequenceLen line.
        if (rule.link == OptionLink::SETS_NUM_PEPTIDES) maxNumPeptides_ = maxSequenceLen_ / 4;
        return warn;
    }
    case OptionForm::FLAG: {
        int value = 0;
        // Any number but 1 means false, so 2 switches a flag off. Without a number the flag takes
        // its default, not its earlier value, and no warning is given.
        this->*rule.flag = kelvrida_internal::scanSecondInt(line, value) ? value == 1 : rule.numberDefault != 0;
        return false;
    }
    case OptionForm::SINGLE: {
        // Preset with the default, which stands when the line has no number. It then passes
        // through the same range check as a number that was read.
        float value = static_cast<float>(rule.numberDefault);
        kelvrida_internal::scanSecondFloat(line, value);
        // Refuses before anything is stored, so the field keeps its earlier value. This differs
        // from the integer and double forms, which put in a replacement.
        if (!rule.inRange(value)) return true;
        if (rule.big != nullptr) {
            // The number passes through single precision before it becomes a 64-bit integer, so it
            // carries about seven significant digits; a fraction is cut off.
            this->*rule.big = kelvrida_internal::truncateToInt64(value);
        } else {
            this->*rule.real = value;
        }
        return false;
    }
    case OptionForm::DOUBLE: {
        double& field = this->*rule.real;
        // As with integers, a line without a number keeps the field. For IgnoreIonsScoreBelow, a
        // value of -3 becomes 0 with a warning.
        double value = field;
        if (kelvrida_internal::scanSecondDouble(line, value)) field = value;
        if (!rule.inRange(field)) {
            field = rule.replacement;
            return rule.warnOnCheck;
        }
        return false;
    }
    case OptionForm::OCTAL: {
        // Digits are taken as octal: 750 is stored as 488, the permission bits 0750. If no number
        // follows the key, the preset 0777 stands.
        unsigned int value = 0777;
        kelvrida_internal::scanSecondOctal(line, value);
        unixDirPerm_ = static_cast<int>(value);
        // Set even if the line had no number, since the key itself was given.
        unixDirPermDefined_ = true;
        return false;
    }
    case OptionForm::REPORT_CHOICES: return _readReportNumberChoices(listValue(afterKey));
    // This reader gets the text right behind the key, because it skips the separators in front of
    // every width by itself.
    case OptionForm::REVIEW_WIDTHS: return _readReviewColWidths(afterKey);
    // Every text is a possible accession, so this form has nothing to warn about.
    case OptionForm::IGNORE_ACCESSIONS: _readIgnoreDupeAccessions(listValue(afterKey)); return false;
    case OptionForm::PRECURSOR_CUTOUT: return _readPrecursorCutOut(listValue(afterKey));
    case OptionForm::BLAST_ACCESSION: return _readGetSeqBlastAccession(skipSet(afterKey, LEADING_SET));
    }
    (void)errs;
    // The text forms end here.
    std::string& field = this->*rule.text;
    // An empty value is replaced only where the row asks for it: a bare ErrorLogFile line gives
    // ../logs/errorlog.txt and a warning, while a bare EmailService line stores an empty text in
    // silence.
    if (text.empty() && rule.emptyGivesDefault) {
        field = rule.textDefault;
        return true;
    }
    field = text;
    return false;
}

// ---------------------------------------------------------------------------
// The list-valued keys and the record

bool qv_vornixoptions::_readReportNumberChoices(const char* p) {
    // New entries are added behind those already in the list; it is emptied by defaultValues and
    // clearReportNumberChoices, not here.
    while (*p != '\0') {
        if (kelvrida_internal::queltoStrnicmp(p, "Auto", 4) == 0) {
            // -1 stands for Auto inside the list, and _writeReportNumberChoices turns it back into
            // the word.
            reportNumberChoices_.push_back(-1);
        } else {
            int value = 0;
            // A piece that is not a number ends the reading with a warning; the entries before it
            // stay in the list.
            if (!kelvrida_internal::parseDecimalInt(p, value)) return true;
            reportNumberChoices_.push_back(value);
        }
        const char* separator = std::strpbrk(p, LIST_SEPARATORS);
        if (separator == nullptr) break;
        // A run of separators counts as one, so "10, 20" gives two entries. Separators at the end
        // of the line lead to the closing zero and so end the loop.
        p = skipSet(separator, LIST_SEPARATORS);
    }
    // A key without any value is worth a warning, as no choice was given.
    if (reportNumberChoices_.empty()) return true;
    for (int& entry : reportNumberChoices_) {
        // -1 passes because it means Auto. 0 or any other negative number is no usable count and
        // is changed to 10 with a warning.
        if (entry <= 0 && entry != -1) {
            entry = 10;
            return true;
        }
    }
    return false;
}

// Widths are matched to columns by position. A run of separators counts as one, so a column cannot
// be left out by two commas: "9,,500" gives column 0 the width 9 and column 1 the refused 500,
// which leaves its default of 8 and causes a warning.
bool qv_vornixoptions::_readReviewColWidths(const char* p) {
    bool bad = false;
    for (int c = 0; c < NUMBER_OF_REVIEW_COLS; ++c) {
        // Set before the value is looked at, so a refused or missing width leaves the default, not
        // the width from an earlier line.
        reviewColWidths_[c] = DEFAULT_REVIEW_WIDTHS[c];
        p = skipSet(p, LIST_SEPARATORS);
        // Goes on instead of leaving the loop, because the remaining columns must still get their
        // defaults. A line with fewer widths than columns is therefore accepted without a warning.
        if (*p == '\0') continue;
        const std::size_t length = std::strcspn(p, LIST_SEPARATORS);
        // The piece is copied so that the conversion sees one width alone. A number too large for
        // an int saturates instead of wrapping, so it cannot land in the accepted range by chance.
        const int width = kelvrida_internal::atoiSaturating(std::string(p, length).c_str());
        p += length;
        if (width >= 2 && width <= 300) {
            reviewColWidths_[c] = width;
        } else {
            // One bad width does not stop the others from being taken; the caller gets a single
            // warning for the line.
            bad = true;
        }
    }
    return bad;
}

void qv_vornixoptions::_readIgnoreDupeAccessions(const char* p) {
    // The line replaces the list, the default EST_others included. A key without a value leaves
    // the list empty.
    ignoreDupeAccessions_.clear();
    while (*p != '\0') {
        const std::size_t length = std::strcspn(p, LIST_SEPARATORS);
        ignoreDupeAccessions_.emplace_back(p, length);
        // The last entry ends at the closing zero, and the loop stops here before stepping on.
        if (p[length] == '\0') break;
        p = skipSet(p + length, LIST_SEPARATORS);
    }
}

// Takes either -1 alone or a pair in rising order. "1.5,3" gives the limits 1.5 and 3; "-1" gives
// -1 for both without a warning; "2" alone and "3,1.5" are refused.
bool qv_vornixoptions::_readPrecursorCutOut(const char* p) {
    // Every refusal resets both limits, so a line that fails at its second number does not leave
    // half a pair behind. The result true asks for the warning.
    auto refuse = [this]() {
        precursorCutOutLower_ = -1;
        precursorCutOutUpper_ = -1;
        return true;
    };
    std::size_t length = std::strcspn(p, LIST_SEPARATORS);
    float first = -1;
    if (!kelvrida_internal::parseFloat(cut(p, length, MAX_CUTOUT_NUMBER).c_str(), first)) return refuse();
    // Kept before p moves on, since it decides twice: whether a lone number is allowed, and
    // whether a second one is to be read.
    const bool separatorFollows = p[length] != '\0';
    // A lone number must be -1, with a tolerance of 0.01 because it was read as a float. Any other
    // needs a partner.
    if (!separatorFollows && std::fabs(first - (-1.0f)) >= 0.01f) return refuse();
    precursorCutOutLower_ = first;
    precursorCutOutUpper_ = first;
    if (!separatorFollows) return false;
    // In contrast to the other lists, further separators are not skipped: with "1.5, 3" the second
    // piece starts at the blank and is empty.
    p += length + 1;  // exactly one separator
    length = std::strcspn(p, LIST_SEPARATORS);
    float second = 10;
    // Equal limits pass, so "2,2" is a valid pair; an upper limit below the lower one is refused.
    if (!kelvrida_internal::parseFloat(cut(p, length, MAX_CUTOUT_NUMBER).c_str(), second) || second < first) {
        return refuse();
    }
    precursorCutOutUpper_ = second;
    return false;
}

// "(start),(stop),(n)" or "REGEX"; every position is checked against the
// end of the text, so a cut-off record never reads past it.
bool qv_vornixoptions::_readGetSeqBlastAccession(const char* value) {
    // A key without a value leaves the record as it is and gives no warning.
    if (*value == '\0') return false;
    if (kelvrida_internal::queltoStrnicmp(value, "REGEX", 5) == 0) {
        getSeqBlastAccession_.setUseRegex(true);
        return false;
    }
    // Switched off before the shape is checked, so even a record that is then refused no longer
    // counts as a regular expression.
    getSeqBlastAccession_.setUseRegex(false);
    if (value[0] != '(') return true;
    const char* end = value + std::strlen(value);
    // The search starts behind the opening bracket. In "(4),(9),(6)" it finds the separator after
    // the 4, and the text between the two is the start, one character long.
    const char* firstSep = std::strstr(value + 1, "),(");
    if (firstSep == nullptr) return true;
    // The pieces are passed as pointer and length, because they lie inside the line without a
    // terminator of their own. A start already stored stays even if a later part is refused.
    getSeqBlastAccession_._setStart(value + 1, static_cast<int>(firstSep - (value + 1)));
    const char* stopStart = firstSep + 3;
    // A second separator is required before the stop is taken, so a record of two parts is refused
    // with its stop unchanged.
    if (std::strstr(stopStart, "),(") == nullptr) return true;
    const char* close = std::strchr(stopStart, ')');
    // A "),(" follows, so a ")" exists at or before it.
    getSeqBlastAccession_._setStop(stopStart, static_cast<int>(close - stopStart));
    // The third part begins three characters behind the bracket that closes the stop, past "),(":
    // in "(4),(9),(6)" this is the 6.
    const char* number = close + 3 <= end ? close + 3 : end;
    getSeqBlastAccession_.setMinLength(kelvrida_internal::atoiSaturating(number));
    if (close + 4 >= end || close[4] != ')') return true;
    return false;
}

// ---------------------------------------------------------------------------
// Setters mirror into the line store

void qv_vornixoptions::_storeText(std::string& field, const char* key, const char* value) {
    // Null becomes an empty text, and the line then gets the field's content. The four store
    // helpers apply neither the ranges, the length limits nor the defaults of the key table; those
    // act only when a line is read.
    field = value != nullptr ? value : "";
    setPropValStringByName(key, field.c_str(), false);
}

// The key must be spelled as in the key table, or the line that is written will not be recognised
// when the section is read again. The same holds for the other store helpers.
void qv_vornixoptions::_storeInt(int& field, const char* key, int value) {
    field = value;
    setPropValIntByName(key, value, false);
}

void qv_vornixoptions::_storeBool(bool& field, const char* key, bool value) {
    field = value;
    setPropValBoolByName(key, value, false);
}

// The field keeps the full double, while a later read of the line may give a slightly different
// number, since most of these keys are read in single precision.
void qv_vornixoptions::_storeDouble(double& field, const char* key, double value) {
    field = value;
    setPropValFloatByName(key, value, false);
}

bool qv_vornixoptions::isSaveLastQueryAsc() const { return saveLastQueryAsc_; }
void qv_vornixoptions::setSaveLastQueryAsc(bool v) { _storeBool(saveLastQueryAsc_, "SaveLastQueryAsc", v); }
bool qv_vornixoptions::isSaveEveryLastQueryAsc() const { return saveEveryLastQueryAsc_; }
void qv_vornixoptions::setSaveEveryLastQueryAsc(bool v) {
    _storeBool(saveEveryLastQueryAsc_, "SaveEveryLastQueryAsc", v);
}
std::string qv_vornixoptions::getLastQueryAscFile() const { return lastQueryAscFile_; }
void qv_vornixoptions::setLastQueryAscFile(const char* v) { _storeText(lastQueryAscFile_, "LastQueryAscFile", v); }
std::string qv_vornixoptions::getErrorLogFile() const { return errorLogFile_; }
void qv_vornixoptions::setErrorLogFile(const char* v) { _storeText(errorLogFile_, "ErrorLogFile", v); }
std::string qv_vornixoptions::getSearchLogFile() const { return searchLogFile_; }
void qv_vornixoptions::setSearchLogFile(const char* v) { _storeText(searchLogFile_, "SearchLogFile", v); }
std::string qv_vornixoptions::getMonitorLogFile() const { return monitorLogFile_; }
void qv_vornixoptions::setMonitorLogFile(const char* v) { _storeText(monitorLogFile_, "MonitorLogFile", v); }
std::string qv_vornixoptions::getInterFileBasePath() const { return interFileBasePath_; }
void qv_vornixoptions::setInterFileBasePath(const char* v) { _storeText(interFileBasePath_, "InterFileBasePath", v); }
std::string qv_vornixoptions::getInterFileRelPath() const { return interFileRelPath_; }
void qv_vornixoptions::setInterFileRelPath(const char* v) { _storeText(interFileRelPath_, "InterFileRelPath", v); }
std::string qv_vornixoptions::getVornixCmdLine() const { return vornixCmdLine_; }
void qv_vornixoptions::setVornixCmdLine(const char* v) { _storeText(vornixCmdLine_, "VornixCmdLine", v); }
std::string qv_vornixoptions::getTestDirectory() const { return testDirectory_; }
void qv_vornixoptions::setTestDirectory(const char* v) { _storeText(testDirectory_, "TestDirectory", v); }
std::string qv_vornixoptions::getVornixControlFile() const { return vornixControlFile_; }
void qv_vornixoptions::setVornixControlFile(const char* v) { _storeText(vornixControlFile_, "VornixControlFile", v); }
// The method name is shorter than the key; the line is still called VornixNodeControlFile.
std::string qv_vornixoptions::getVornNodeCtrlFile() const { return vornixNodeControlFile_; }
void qv_vornixoptions::setVornNodeCtrlFile(const char* v) {
    _storeText(vornixNodeControlFile_, "VornixNodeControlFile", v);
}
std::string qv_vornixoptions::getVornixJobIdFile() const { return vornixJobIdFile_; }
void qv_vornixoptions::setVornixJobIdFile(const char* v) { _storeText(vornixJobIdFile_, "VornixJobIdFile", v); }
std::string qv_vornixoptions::getGetSeqJobIdFile() const { return getSeqJobIdFile_; }
void qv_vornixoptions::setGetSeqJobIdFile(const char* v) { _storeText(getSeqJobIdFile_, "GetSeqJobIdFile", v); }
int qv_vornixoptions::getUniqueJobStartNumber() const { return uniqueJobStartNumber_; }
void qv_vornixoptions::setUniqueJobStartNumber(int v) { _storeInt(uniqueJobStartNumber_, "UniqueJobStartNumber", v); }
std::string qv_vornixoptions::getResultsPerlScript() const { return resultsPerlScript_; }
void qv_vornixoptions::setResultsPerlScript(const char* v) { _storeText(resultsPerlScript_, "ResultsPerlScript", v); }
std::string qv_vornixoptions::getNoResultsScript() const { return noResultsScript_; }
void qv_vornixoptions::setNoResultsScript(const char* v) { _storeText(noResultsScript_, "NoResultsScript", v); }
std::string qv_vornixoptions::getResultsFullURL() const { return resultsFullURL_; }
void qv_vornixoptions::setResultsFullURL(const char* v) { _storeText(resultsFullURL_, "ResultsFullURL", v); }
std::string qv_vornixoptions::getLogoImageFile() const { return logoImageFile_; }
void qv_vornixoptions::setLogoImageFile(const char* v) { _storeText(logoImageFile_, "LogoImageFile", v); }
int qv_vornixoptions::getMassDecimalPlaces() const { return massDecimalPlaces_; }
void qv_vornixoptions::setMassDecimalPlaces(int v) { _storeInt(massDecimalPlaces_, "MassDecimalPlaces", v); }
int qv_vornixoptions::getIonsDecimalPlaces() const { return ionsDecimalPlaces_; }
void qv_vornixoptions::setIonsDecimalPlaces(int v) { _storeInt(ionsDecimalPlaces_, "IonsDecimalPlaces", v); }
int qv_vornixoptions::getIntensitySigFigs() const { return intensitySigFigs_; }
void qv_vornixoptions::setIntensitySigFigs(int v) { _storeInt(intensitySigFigs_, "IntensitySigFigs", v); }
bool qv_vornixoptions::isEmailUsersEnabled() const { return emailUsersEnabled_; }
void qv_vornixoptions::setEmailUsersEnabled(bool v) { _storeBool(emailUsersEnabled_, "EmailUsersEnabled", v); }
bool qv_vornixoptions::isEmailErrorsEnabled() const { return emailErrorsEnabled_; }
void qv_vornixoptions::setEmailErrorsEnabled(bool v) { _storeBool(emailErrorsEnabled_, "EmailErrorsEnabled", v); }
int qv_vornixoptions::getMailTransport() const { return mailTransport_; }
// Stores the number unchecked. The reader takes 0 to 3 and turns anything else into 2, so such a
// value would not survive a save and a reload.
void qv_vornixoptions::setMailTransport(int v) { _storeInt(mailTransport_, "MailTransport", v); }
std::string qv_vornixoptions::getEmailService() const { return emailService_; }
void qv_vornixoptions::setEmailService(const char* v) { _storeText(emailService_, "EmailService", v); }
std::string qv_vornixoptions::getEmailPassword() const { return emailPassword_; }
void qv_vornixoptions::setEmailPassword(const char* v) { _storeText(emailPassword_, "EmailPassword", v); }
std::string qv_vornixoptions::getEmailProfile() const { return emailProfile_; }
void qv_vornixoptions::setEmailProfile(const char* v) { _storeText(emailProfile_, "EmailProfile", v); }
std::string qv_vornixoptions::getSendmailPath() const { return sendmailPath_; }
void qv_vornixoptions::setSendmailPath(const char* v) { _storeText(sendmailPath_, "sendmailPath", v); }
std::string qv_vornixoptions::getEmailFromUser() const { return emailFromUser_; }
void qv_vornixoptions::setEmailFromUser(const char* v) { _storeText(emailFromUser_, "EmailFromUser", v); }
std::string qv_vornixoptions::getEmailFromTextName() const { return emailFromTextName_; }
void qv_vornixoptions::setEmailFromTextName(const char* v) { _storeText(emailFromTextName_, "EmailFromTextName", v); }
int qv_vornixoptions::getEmailTimeOutPeriod() const { return emailTimeOutPeriod_; }
void qv_vornixoptions::setEmailTimeOutPeriod(int v) { _storeInt(emailTimeOutPeriod_, "EmailTimeOutPeriod", v); }
int qv_vornixoptions::getMonitorEmailCheckFreq() const { return monitorEmailCheckFreq_; }
void qv_vornixoptions::setMonitorEmailCheckFreq(int v) {
    _storeInt(monitorEmailCheckFreq_, "MonitorEmailCheckFreq", v);
}
std::string qv_vornixoptions::getMailTempFile() const { return mailTempFile_; }
void qv_vornixoptions::setMailTempFile(const char* v) { _storeText(mailTempFile_, "MailTempFile", v); }
std::string qv_vornixoptions::getErrMessageEmailTo() const { return errMessageEmailTo_; }
void qv_vornixoptions::setErrMessageEmailTo(const char* v) { _storeText(errMessageEmailTo_, "ErrMessageEmailTo", v); }
int qv_vornixoptions::getMonitorTestTimeout() const { return monitorTestTimeout_; }
void qv_vornixoptions::setMonitorTestTimeout(int v) { _storeInt(monitorTestTimeout_, "MonitorTestTimeout", v); }
std::string qv_vornixoptions::getNTMonitorGroup() const { return ntMonitorGroup_; }
void qv_vornixoptions::setNTMonitorGroup(const char* v) { _storeText(ntMonitorGroup_, "NTMonitorGroup", v); }
std::string qv_vornixoptions::getNTIUserGroup() const { return ntIUserGroup_; }
void qv_vornixoptions::setNTIUserGroup(const char* v) { _storeText(ntIUserGroup_, "NTIUserGroup", v); }
int qv_vornixoptions::getUnixWebUserGroup() const { return unixWebUserGroup_; }
void qv_vornixoptions::setUnixWebUserGroup(int v) { _storeInt(unixWebUserGroup_, "UnixWebUserGroup", v); }
bool qv_vornixoptions::isForkForUnixApache() const { return forkForUnixApache_; }
void qv_vornixoptions::setForkForUnixApache(bool v) { _storeBool(forkForUnixApache_, "ForkForUnixApache", v); }
int qv_vornixoptions::getSeparateLockMem() const { return separateLockMem_; }
void qv_vornixoptions::setSeparateLockMem(int v) { _storeInt(separateLockMem_, "SeparateLockMem", v); }
std::string qv_vornixoptions::getFormVersion() const { return formVersion_; }
void qv_vornixoptions::setFormVersion(const char* v) { _storeText(formVersion_, "FormVersion", v); }
int qv_vornixoptions::getMaxSequenceLen() const { return maxSequenceLen_; }
// Unlike a MaxSequenceLen line, this leaves the peptide limit alone. A caller who wants the
// quarter rule must set MaxNumPeptides as well.
void qv_vornixoptions::setMaxSequenceLen(int v) { _storeInt(maxSequenceLen_, "MaxSequenceLen", v); }
int qv_vornixoptions::getMaxConcurrentSearches() const { return maxConcurrentSearches_; }
void qv_vornixoptions::setMaxConcurrentSearches(int v) {
    _storeInt(maxConcurrentSearches_, "MaxConcurrentSearches", v);
}
int qv_vornixoptions::getMaxSearchesPerUser() const { return maxSearchesPerUser_; }
void qv_vornixoptions::setMaxSearchesPerUser(int v) { _storeInt(maxSearchesPerUser_, "MaxSearchesPerUser", v); }
double qv_vornixoptions::getCentroidWidth() const { return centroidWidth_; }
void qv_vornixoptions::setCentroidWidth(double v) { _storeDouble(centroidWidth_, "CentroidWidth", v); }
int qv_vornixoptions::getMaxDescriptionLen() const { return maxDescriptionLen_; }
void qv_vornixoptions::setMaxDescriptionLen(int v) { _storeInt(maxDescriptionLen_, "MaxDescriptionLen", v); }
int qv_vornixoptions::getMaxNumPeptides() const { return maxNumPeptides_; }
void qv_vornixoptions::setMaxNumPeptides(int v) { _storeInt(maxNumPeptides_, "MaxNumPeptides", v); }
long long qv_vornixoptions::getVmemory() const { return vmemory_; }
// The one 64-bit option, so it writes its line itself instead of using _storeInt, which would cut
// the value down to an int.
void qv_vornixoptions::setVmemory(long long v) {
    vmemory_ = v;
    setPropValInt64ByName("Vmemory", v, false);
}
std::string qv_vornixoptions::getProxyServer() const { return proxyServer_; }
void qv_vornixoptions::setProxyServer(const char* v) { _storeText(proxyServer_, "proxy_server", v); }
std::string qv_vornixoptions::getProxyUsername() const { return proxyUsername_; }
void qv_vornixoptions::setProxyUsername(const char* v) { _storeText(proxyUsername_, "proxy_username", v); }
std::string qv_vornixoptions::getProxyPassword() const { return proxyPassword_; }
void qv_vornixoptions::setProxyPassword(const char* v) { _storeText(proxyPassword_, "proxy_password", v); }
int qv_vornixoptions::getMinPepLenInPepSummary() const { return minPepLenInPepSummary_; }
void qv_vornixoptions::setMinPepLenInPepSummary(int v) {
    _storeInt(minPepLenInPepSummary_, "MinPepLenInPepSummary", v);
}
int qv_vornixoptions::getMaxQueries() const { return maxQueries_; }
// Stored as given. When read from a line, values below 11 become 10 without a warning, so 5 turns
// into 10 and 10 stays 10.
void qv_vornixoptions::setMaxQueries(int v) { _storeInt(maxQueries_, "MaxQueries", v); }
bool qv_vornixoptions::isShowSubsets() const { return showSubsets_; }
void qv_vornixoptions::setShowSubsets(bool v) { _storeBool(showSubsets_, "ShowSubsets", v); }
bool qv_vornixoptions::isRequireBoldRed() const { return requireBoldRed_; }
void qv_vornixoptions::setRequireBoldRed(bool v) { _storeBool(requireBoldRed_, "RequireBoldRed", v); }
double qv_vornixoptions::getScoreThresholdForAuto() const { return scoreThresholdForAuto_; }
void qv_vornixoptions::setScoreThresholdForAuto(double v) {
    _storeDouble(scoreThresholdForAuto_, "ScoreThresholdForAuto", v);
}
int qv_vornixoptions::getErrTolMaxAccessions() const { return errTolMaxAccessions_; }
void qv_vornixoptions::setErrTolMaxAccessions(int v) { _storeInt(errTolMaxAccessions_, "ErrTolMaxAccessions", v); }
double qv_vornixoptions::getIgnoreIonsScoreBelow() const { return ignoreIonsScoreBelow_; }
void qv_vornixoptions::setIgnoreIonsScoreBelow(double v) {
    _storeDouble(ignoreIonsScoreBelow_, "IgnoreIonsScoreBelow", v);
}
std::string qv_vornixoptions::getMonitorPidFile() const { return monitorPidFile_; }
void qv_vornixoptions::setMonitorPidFile(const char* v) { _storeText(monitorPidFile_, "MonitorPidFile", v); }
bool qv_vornixoptions::isStoreModPermutations() const { return storeModPermutations_; }
void qv_vornixoptions::setStoreModPermutations(bool v) { _storeBool(storeModPermutations_, "StoreModPermutations", v); }
int qv_vornixoptions::getProteinsInResultsFile() const { return proteinsInResultsFile_; }
void qv_vornixoptions::setProteinsInResultsFile(int v) {
    _storeInt(proteinsInResultsFile_, "ProteinsInResultsFile", v);
}
std::string qv_vornixoptions::getVornixMessage() const { return vornixMessage_; }
void qv_vornixoptions::setVornixMessage(const char* v) { _storeText(vornixMessage_, "VornixMessage", v); }
int qv_vornixoptions::getSplitNumberOfQueries() const { return splitNumberOfQueries_; }
void qv_vornixoptions::setSplitNumberOfQueries(int v) { _storeInt(splitNumberOfQueries_, "SplitNumberOfQueries", v); }
int qv_vornixoptions::getSplitDataFileSize() const { return splitDataFileSize_; }
void qv_vornixoptions::setSplitDataFileSize(int v) { _storeInt(splitDataFileSize_, "SplitDataFileSize", v); }
bool qv_vornixoptions::isMoveOldDbToOldDir() const { return moveOldDbToOldDir_; }
void qv_vornixoptions::setMoveOldDbToOldDir(bool v) { _storeBool(moveOldDbToOldDir_, "MoveOldDbToOldDir", v); }
bool qv_vornixoptions::isRemoveOldIndexFiles() const { return removeOldIndexFiles_; }
void qv_vornixoptions::setRemoveOldIndexFiles(bool v) { _storeBool(removeOldIndexFiles_, "RemoveOldIndexFiles", v); }
int qv_vornixoptions::getFeatureTableLength() const { return featureTableLength_; }
void qv_vornixoptions::setFeatureTableLength(int v) { _storeInt(featureTableLength_, "FeatureTableLength", v); }
double qv_vornixoptions::getFeatureTableMinScore() const { return featureTableMinScore_; }
void qv_vornixoptions::setFeatureTableMinScore(double v) {
    _storeDouble(featureTableMinScore_, "FeatureTableMinScore", v);
}
std::string qv_vornixoptions::getICATLight() const { return icatLight_; }
void qv_vornixoptions::setICATLight(const char* v) { _storeText(icatLight_, "ICATLight", v); }
std::string qv_vornixoptions::getICATHeavy() const { return icatHeavy_; }
void qv_vornixoptions::setICATHeavy(const char* v) { _storeText(icatHeavy_, "ICATHeavy", v); }
std::string qv_vornixoptions::getICATFilter() const { return icatFilter_; }
// An empty filter is stored as empty here, whereas an empty ICATFilter line gives C and a warning.
void qv_vornixoptions::setICATFilter(const char* v) { _storeText(icatFilter_, "ICATFilter", v); }
int qv_vornixoptions::getUnixDirPerm() const { return unixDirPerm_; }
void qv_vornixoptions::setUnixDirPerm(int v) {
    unixDirPerm_ = v;
    char text[32];
    // Written in octal because the reader expects octal digits: the value 493 becomes " 755",
    // padded to four places. A 32-bit value has at most 11 octal digits, so the buffer is large
    // enough.
    std::snprintf(text, sizeof text, "%4o", static_cast<unsigned int>(v));
    setPropValStringByName("UnixDirPerm", text, false);
}
// Lets a caller tell a permission given by a line from the built-in 0777.
bool qv_vornixoptions::isUnixDirPermDefined() const { return unixDirPermDefined_; }
int qv_vornixoptions::getMudpit() const { return mudpit_; }
void qv_vornixoptions::setMudpit(int v) { _storeInt(mudpit_, "Mudpit", v); }
bool qv_vornixoptions::getAutoSelectCharge() const { return autoSelectCharge_; }
void qv_vornixoptions::setAutoSelectCharge(bool v) { _storeBool(autoSelectCharge_, "AutoSelectCharge", v); }
std::string qv_vornixoptions::getTaxBrowserUrl() const { return taxBrowserUrl_; }
// Takes a std::string, so null cannot be passed; its characters are copied into the field before
// the parameter is gone.
void qv_vornixoptions::setTaxBrowserUrl(std::string v) { _storeText(taxBrowserUrl_, "TaxBrowserURL", v.c_str()); }
int qv_vornixoptions::getMinPepLenInSearch() const { return minPepLenInSearch_; }
void qv_vornixoptions::setMinPepLenInSearch(int v) { _storeInt(minPepLenInSearch_, "MinPepLenInSearch", v); }
int qv_vornixoptions::getMinPeakIteration() const { return minPeakIteration_; }
void qv_vornixoptions::setMinPeakIteration(int v) { _storeInt(minPeakIteration_, "MinPeakIteration", v); }
bool qv_vornixoptions::isEncryptURL() const { return encryptURL_; }
void qv_vornixoptions::setEncryptURL(bool v) { _storeBool(encryptURL_, "EncryptURL", v); }

// ---------------------------------------------------------------------------
// Lists and the record

void qv_vornixoptions::_writeReportNumberChoices() {
    std::string text;
    for (std::size_t i = 0; i < reportNumberChoices_.size(); ++i) {
        if (i > 0) text += ",";
        // Auto is written as a word, so the list -1, 10, 50 gives "Auto,10,50", which the reader
        // turns back into the same three numbers.
        text += reportNumberChoices_[i] == -1 ? std::string("Auto") : std::to_string(reportNumberChoices_[i]);
    }
    setPropValStringByName("ReportNumberChoices", text.c_str(), false);
}

// All choices share one line, so it is written anew from the whole list after each append. The
// value is not checked here; the reader's rules apply when the line is read again.
void qv_vornixoptions::appendReportNumberChoice(int value) {
    reportNumberChoices_.push_back(value);
    _writeReportNumberChoices();
}

// Deletes the line as well, since a key without a value would cause a warning on the next read.
void qv_vornixoptions::clearReportNumberChoices() {
    reportNumberChoices_.clear();
    delProp("ReportNumberChoices");
}

int qv_vornixoptions::getNumberOfReportNumberChoices() const { return static_cast<int>(reportNumberChoices_.size()); }

int qv_vornixoptions::getReportNumberChoice(int index) const {
    // 0 marks an index outside the list; the test covers negative values because the index is
    // signed.
    if (index < 0 || index >= getNumberOfReportNumberChoices()) return 0;
    return reportNumberChoices_[static_cast<std::size_t>(index)];
}

void qv_vornixoptions::_writeReviewColWidths() {
    std::string text;
    // Writes every column, changed or not, because the reader knows a width by its position alone.
    for (int c = 0; c < NUMBER_OF_REVIEW_COLS; ++c) {
        if (c > 0) text += ",";
        text += std::to_string(reviewColWidths_[c]);
    }
    setPropValStringByName("ReviewColWidths", text.c_str(), false);
}

int qv_vornixoptions::getReviewColWidth(QV_REVIEW_COL column) const {
    const int c = static_cast<int>(column);
    // An enum variable can hold a number that names no column, so both bounds are tested before
    // the array is read; such a number gives 0.
    return c >= 0 && c < NUMBER_OF_REVIEW_COLS ? reviewColWidths_[c] : 0;
}

void qv_vornixoptions::setReviewColWidth(QV_REVIEW_COL column, int width) {
    const int c = static_cast<int>(column);
    // An unknown column changes neither the widths nor the line.
    if (c < 0 || c >= NUMBER_OF_REVIEW_COLS) return;
    // The width is stored as given. The reader accepts 2 to 300, so a width outside that range
    // would come back as the column's default with a warning.
    reviewColWidths_[c] = width;
    _writeReviewColWidths();
}

// The entries are joined as they are; one that holds a blank, a comma or a tab would be split on
// the next read.
void qv_vornixoptions::_writeIgnoreDupeAccessions() {
    std::string text;
    for (std::size_t i = 0; i < ignoreDupeAccessions_.size(); ++i) {
        if (i > 0) text += ",";
        text += ignoreDupeAccessions_[i];
    }
    setPropValStringByName("IgnoreDupeAccessions", text.c_str(), false);
}

void qv_vornixoptions::appendIgnoreDupeAccession(std::string accession) {
    // Adds to what the list holds: on a fresh object, appending X gives the line "EST_others,X".
    // Call clearIgnoreDupeAccessions first to replace the default.
    ignoreDupeAccessions_.push_back(std::move(accession));
    _writeIgnoreDupeAccessions();
}

void qv_vornixoptions::clearIgnoreDupeAccessions() {
    ignoreDupeAccessions_.clear();
    delProp("IgnoreDupeAccessions");
}

int qv_vornixoptions::getNumberOfIgnoreDupeAccessions() const { return static_cast<int>(ignoreDupeAccessions_.size()); }

std::string qv_vornixoptions::getIgnoreDupeAccession(unsigned int index) const {
    // The index is unsigned, so a single comparison covers every bad value, a converted negative
    // one included.
    return index < ignoreDupeAccessions_.size() ? ignoreDupeAccessions_[index] : std::string();
}

bool qv_vornixoptions::isInIgnoreDupeAccessionList(std::string accession) const {
    for (const std::string& entry : ignoreDupeAccessions_) {
        // The whole entry must match, including upper and lower case; est_others is not found
        // under EST_others.
        if (entry == accession) return true;
    }
    return false;
}

double qv_vornixoptions::getPrecursorCutOutLowerLimit() const { return precursorCutOutLower_; }
double qv_vornixoptions::getPrecursorCutOutUpperLimit() const { return precursorCutOutUpper_; }

// Writes both limits, since they share one line, and so serves as the writer for the upper limit
// too. The order of the two is not checked here, but the reader refuses an upper limit below the
// lower one.
void qv_vornixoptions::setPrecursorCutOutLowerLimit(double value) {
    precursorCutOutLower_ = value;
    // The largest double has 309 digits before the point. With sign, point and two decimals that
    // makes 313 characters, so two numbers, the comma and the closing zero take 628.
    char text[800];  // two "%.2f" of any double
    {
        // The decimal sign must be a point, as a comma also separates the two limits: "1,50,3,00"
        // would be read as 1 and 50. The braces end the object's life right after the formatting,
        // before the line is stored.
        kelvrida_internal::locale_setter english;
        std::snprintf(text, sizeof text, "%.2f,%.2f", precursorCutOutLower_, precursorCutOutUpper_);
    }
    setPropValStringByName("PrecursorCutOut", text, false);
}

void qv_vornixoptions::setPrecursorCutOutUpperLimit(double value) {
    precursorCutOutUpper_ = value;
    // Passes the unchanged lower limit through its own setter, just to have the shared line
    // written with the new upper limit.
    setPrecursorCutOutLowerLimit(precursorCutOutLower_);
}

// Points into this object, so it must not outlive it; a copy or a reset changes the record behind
// the pointer.
const qv_blastaccession* qv_vornixoptions::getGetSeqBlastAccession() const { return &getSeqBlastAccession_; }

void qv_vornixoptions::setGetSeqBlastAccession(const qv_blastaccession* record) {
    getSeqBlastAccession_.copyFrom(record);
}

}  // namespace quelto_varnhal
