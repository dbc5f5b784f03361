// The Cluster section: typed fields beside the section's lines, and the
// interpretation of one section line through a table of keys.
#include "qv_clusterparams.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "qv_error_codes.h"
#include "qv_errs.h"
#include "string_helpers.h"
#include "value_scan.h"

namespace quelto_varnhal {

namespace {

// Keeps the cluster settings in two forms: typed fields that the getters return, and text lines in
// the inherited property store. The setters of keyed settings update the field and then its line.
// Reading runs the other way: _startRead opens the section, then _interpretLine takes one line at
// a time, finds the first fitting row of keyRules_ and fills only the typed field. The two
// sub-cluster lists are parallel, entry i of one belonging to entry i of the other, and
// subClustersReplaced_ tells whether they still hold the placeholder entry.
constexpr int MAX_SUB_CLUSTER_ID = 49;
// A larger limit is lowered to this value and reported, whereas a sub-cluster number out of range
// drops the line.
constexpr int MAX_SUB_CLUSTER_CPUS = 65536;
constexpr std::size_t MAX_WORD = 255;
constexpr std::size_t MAX_HOST_NAME = 99;
// Words, host names and system names are cut at their limits; an inet address with more characters
// than this is refused instead.
constexpr std::size_t MAX_INET_ADDRESS = 20;
constexpr std::size_t MAX_OS_NAME = 49;

// How a key's value is taken from its line.
enum class ClusterForm {
    ENABLED,     // "%*s %d" into a value that starts at 0; true for 1
    MASTER,      // host[,address][:port]
    NODE_OS,     // one of operatingSystemNames, ignoring case
    WORD,        // "%*s %s"
    INTEGER,     // "%*s %d", range checked when low <= high
    SUB_CLUSTER  // sub-cluster number and processor limit
};

// Returns the first position whose character is not in the set. The end of the text must be tested
// first, because strchr also finds the terminator of the set and the loop would run on past the
// text.
const char* skipSet(const char* p, const char* set) {
    while (*p != '\0' && std::strchr(set, *p) != nullptr) ++p;
    return p;
}

}  // namespace

// Each row ties a key to the field it fills through a pointer to member, so a plain setting needs
// just a new row. WORD rows use the text pointer and INTEGER rows the integer pointer; the other
// forms leave both null and have their own case in _interpretLine.
struct qv_clusterparams::KeyRule {
    const char* key;
    ClusterForm form;
    std::string qv_clusterparams::*text;
    int qv_clusterparams::*integer;
    int low, high;    // an integer outside [low, high] becomes `replacement`
    int replacement;  // and records 1543; low > high means no check
};

using C = qv_clusterparams;

// The keys in the order of the test; a key matches a line that begins with
// it, ignoring case. "DefaultNodeHomeDirFromMaster" is tested before
// "DefaultNodeHomeDir" so that the shorter key only takes lines that do not
// begin with the longer one.
const qv_clusterparams::KeyRule qv_clusterparams::keyRules_[] = {
    {"Enabled", ClusterForm::ENABLED, nullptr, nullptr, 1, 0, 0},
    {"MasterComputerName", ClusterForm::MASTER, nullptr, nullptr, 1, 0, 0},
    {"DefaultNodeOS", ClusterForm::NODE_OS, nullptr, nullptr, 1, 0, 0},
    {"DefaultNodeHomeDirFromMaster", ClusterForm::WORD, &C::defaultNodeHomeDirFromMaster_, nullptr, 1, 0, 0},
    {"DefaultNodeHomeDir", ClusterForm::WORD, &C::defaultNodeHomeDir_, nullptr, 1, 0, 0},
    {"DefaultPort", ClusterForm::INTEGER, nullptr, &C::defaultPort_, 1, 0, 0},
    {"VornixNodeScript", ClusterForm::WORD, &C::vornixNodeScript_, nullptr, 1, 0, 0},
    {"VornixNodeRebootScript", ClusterForm::WORD, &C::vornixNodeRebootScript_, nullptr, 1, 0, 0},
    {"SubClusterSet", ClusterForm::SUB_CLUSTER, nullptr, nullptr, 1, 0, 0},
    {"IPCTimeout", ClusterForm::INTEGER, nullptr, &C::ipcTimeout_, 1, 2147483647, 10},
    {"IPCLogging", ClusterForm::INTEGER, nullptr, &C::ipcLogging_, 0, 2, 0},
    {"IPCLogfile", ClusterForm::WORD, &C::ipcLogfile_, nullptr, 1, 0, 0},
    {"checkNodesAliveFreq", ClusterForm::INTEGER, nullptr, &C::checkNodesAliveFreq_, 2, 300, 30},
    {"SecsToWaitForNodeAtStartup", ClusterForm::INTEGER, nullptr, &C::secsToWaitForNodeAtStartup_, 0, 2147483647, 60},
    {nullptr, ClusterForm::WORD, nullptr, nullptr, 1, 0, 0}};

// ---------------------------------------------------------------------------
// Construction, reset and copy

qv_clusterparams::qv_clusterparams() { defaultValues(); }

qv_clusterparams::qv_clusterparams(const qv_clusterparams& other) : qv_customproperty() {
    defaultValues();
    copyFrom(&other);
}

qv_clusterparams& qv_clusterparams::operator=(const qv_clusterparams& other) {
    // Assigning an object to itself is harmless, since copyFrom returns at once in that case.
    copyFrom(&other);
    return *this;
}

qv_clusterparams::~qv_clusterparams() = default;

// Resets the typed fields and empties the line store. The defaults therefore have no text lines
// until a setter writes one.
void qv_clusterparams::defaultValues() {
    // The base reset also sets the delimiter, so the call that chooses this section's delimiter
    // has to follow it.
    qv_customproperty::defaultValues();
    setDefaultDelimiter(" ");
    sectionAvailable_ = false;
    enabled_ = false;
    masterComputer_.defaultValues();
    defaultNodeOS_ = OS_WINDOWS_NT;
    defaultNodeHomeDir_ = "/VornixNode";
    defaultPort_ = 5001;
    defaultNodeHomeDirFromMaster_.clear();
    vornixNodeScript_.clear();
    vornixNodeRebootScript_.clear();
    // A placeholder, sub-cluster 0 with limit 0, keeps the count at 1 while nothing is configured.
    // The first real entry replaces it.
    subClusterIDs_.assign(1, 0);
    subClusterMaxCPUs_.assign(1, 0);
    subClustersReplaced_ = false;
    thisSubClusterID_ = 0;
    ipcTimeout_ = 10;
    ipcLogging_ = 0;
    ipcLogfile_ = "../logs/IPC.log";
    checkNodesAliveFreq_ = 30;
    secsToWaitForNodeAtStartup_ = 60;
}

// Copy construction and assignment both rely on this list, so a new field must be added here as
// well as in defaultValues. A null source leaves the object unchanged.
void qv_clusterparams::copyFrom(const qv_clusterparams* src) {
    if (src == nullptr || src == this) return;
    qv_customproperty::copyFrom(src);
    sectionAvailable_ = src->sectionAvailable_;
    enabled_ = src->enabled_;
    masterComputer_.copyFrom(&src->masterComputer_);
    defaultNodeOS_ = src->defaultNodeOS_;
    defaultNodeHomeDir_ = src->defaultNodeHomeDir_;
    defaultPort_ = src->defaultPort_;
    defaultNodeHomeDirFromMaster_ = src->defaultNodeHomeDirFromMaster_;
    vornixNodeScript_ = src->vornixNodeScript_;
    vornixNodeRebootScript_ = src->vornixNodeRebootScript_;
    subClusterIDs_ = src->subClusterIDs_;
    subClusterMaxCPUs_ = src->subClusterMaxCPUs_;
    // Copied along with the lists, so that a later append extends a copied real list but still
    // replaces a copied placeholder.
    subClustersReplaced_ = src->subClustersReplaced_;
    thisSubClusterID_ = src->thisSubClusterID_;
    ipcTimeout_ = src->ipcTimeout_;
    ipcLogging_ = src->ipcLogging_;
    ipcLogfile_ = src->ipcLogfile_;
    checkNodesAliveFreq_ = src->checkNodesAliveFreq_;
    secsToWaitForNodeAtStartup_ = src->secsToWaitForNodeAtStartup_;
}

// ---------------------------------------------------------------------------
// Getters

bool qv_clusterparams::isSectionAvailable() const { return sectionAvailable_; }
bool qv_clusterparams::isEnabled() const { return enabled_; }
// The pointer leads to the member itself: it is valid as long as this object and shows later
// changes.
const qv_computeraddress* qv_clusterparams::getMasterComputer() const { return &masterComputer_; }
OPERATING_SYS qv_clusterparams::getDefaultNodeOS() const { return defaultNodeOS_; }
std::string qv_clusterparams::getDefaultNodeHomeDir() const { return defaultNodeHomeDir_; }
int qv_clusterparams::getDefaultPort() const { return defaultPort_; }
std::string qv_clusterparams::getDefaultNodeHomeDirFromMaster() const { return defaultNodeHomeDirFromMaster_; }
std::string qv_clusterparams::getVornixNodeScript() const { return vornixNodeScript_; }
std::string qv_clusterparams::getVornixNodeRebootScript() const { return vornixNodeRebootScript_; }
int qv_clusterparams::getThisSubClusterID() const { return thisSubClusterID_; }
int qv_clusterparams::getIPCTimeout() const { return ipcTimeout_; }
int qv_clusterparams::getIPCLogging() const { return ipcLogging_; }
std::string qv_clusterparams::getIPCLogfile() const { return ipcLogfile_; }
int qv_clusterparams::getCheckNodesAliveFreq() const { return checkNodesAliveFreq_; }
int qv_clusterparams::getSecsToWaitForNodeAtStartup() const { return secsToWaitForNodeAtStartup_; }
int qv_clusterparams::getNumberOfSubClusters() const { return static_cast<int>(subClusterIDs_.size()); }

// An index out of range gives 0, which is also a valid sub-cluster number, so callers must bound i
// by getNumberOfSubClusters to tell the two apart.
int qv_clusterparams::getSubClusterID(int i) const {
    if (i < 0 || i >= getNumberOfSubClusters()) return 0;
    return subClusterIDs_[static_cast<std::size_t>(i)];
}

int qv_clusterparams::getSubClusterMaxCPU(int i) const {
    if (i < 0 || i >= static_cast<int>(subClusterMaxCPUs_.size())) return 0;
    return subClusterMaxCPUs_[static_cast<std::size_t>(i)];
}

// ---------------------------------------------------------------------------
// Setters

static const char* textOrEmpty(const char* text) { return text != nullptr ? text : ""; }

void qv_clusterparams::setSectionAvailable(bool available) { sectionAvailable_ = available; }

// The false passed on here and in the setters below puts a key that is not yet stored at the end
// of the section; an existing line keeps its place.
void qv_clusterparams::setEnabled(bool enabled) {
    enabled_ = enabled;
    setPropValBoolByName("Enabled", enabled, false);
}

void qv_clusterparams::setMasterComputer(const qv_computeraddress* address) {
    if (address == nullptr) return;
    masterComputer_.copyFrom(address);
    // The line is written from customString_, which the address's own setters keep in step with
    // its host, inet address and port.
    setPropValStringByName("MasterComputerName", address->customString_.c_str(), false);
}

void qv_clusterparams::setDefaultNodeOS(OPERATING_SYS os) {
    defaultNodeOS_ = os;
    const int value = static_cast<int>(os);
    // The value is an index into the name table, so one outside it must not be looked up; the
    // stored line then keeps its former text.
    if (value >= 0 && value < NUMBER_OF_OPERATING_SYS) {
        setPropValStringByName("DefaultNodeOS", operatingSystemNames[value], false);
    }
}

void qv_clusterparams::setDefaultNodeHomeDir(const char* dir) {
    // A null pointer becomes empty text first, because a std::string must not be assigned from
    // null.
    defaultNodeHomeDir_ = textOrEmpty(dir);
    setPropValStringByName("DefaultNodeHomeDir", defaultNodeHomeDir_.c_str(), false);
}

void qv_clusterparams::setDefaultPort(int port) {
    defaultPort_ = port;
    setPropValIntByName("DefaultPort", port, false);
}

void qv_clusterparams::setDefaultNodeHomeDirFromMaster(const char* dir) {
    defaultNodeHomeDirFromMaster_ = textOrEmpty(dir);
    setPropValStringByName("DefaultNodeHomeDirFromMaster", defaultNodeHomeDirFromMaster_.c_str(), false);
}

void qv_clusterparams::setVornixNodeScript(const char* script) {
    vornixNodeScript_ = textOrEmpty(script);
    setPropValStringByName("VornixNodeScript", vornixNodeScript_.c_str(), false);
}

void qv_clusterparams::setVornixNodeRebootScript(const char* script) {
    vornixNodeRebootScript_ = textOrEmpty(script);
    setPropValStringByName("VornixNodeRebootScript", vornixNodeRebootScript_.c_str(), false);
}

// Changes the field alone, as no key in keyRules_ stands for this number.
void qv_clusterparams::setThisSubClusterID(int id) { thisSubClusterID_ = id; }

// The number is taken as given, since the ranges in keyRules_ are applied only when a line is
// read. A time-out of 0 set here and written out would be read back as 10.
void qv_clusterparams::setIPCTimeout(int seconds) {
    ipcTimeout_ = seconds;
    setPropValIntByName("IPCTimeout", seconds, false);
}

void qv_clusterparams::setIPCLogging(int level) {
    ipcLogging_ = level;
    setPropValIntByName("IPCLogging", level, false);
}

void qv_clusterparams::setIPCLogfile(const char* path) {
    ipcLogfile_ = textOrEmpty(path);
    setPropValStringByName("IPCLogfile", ipcLogfile_.c_str(), false);
}

void qv_clusterparams::setCheckNodesAliveFreq(int seconds) {
    checkNodesAliveFreq_ = seconds;
    setPropValIntByName("checkNodesAliveFreq", seconds, false);
}

void qv_clusterparams::setSecsToWaitForNodeAtStartup(int seconds) {
    secsToWaitForNodeAtStartup_ = seconds;
    setPropValIntByName("SecsToWaitForNodeAtStartup", seconds, false);
}

// Returns to the placeholder entry and deletes all SubClusterSet lines, so fields and text stay in
// step and the next entry starts a new list.
void qv_clusterparams::clearSubClusters() {
    subClusterIDs_.assign(1, 0);
    subClusterMaxCPUs_.assign(1, 0);
    subClustersReplaced_ = false;
    delProp("SubClusterSet");
}

// Adds to the typed lists without touching the text lines, so the reader can use it too. Starting
// from the defaults, adding 2 with limit 8 gives the lists {2} and {8}, because the placeholder is
// dropped; adding 3 with limit 4 then gives {2, 3} and {8, 4}.
void qv_clusterparams::_addSubCluster(int id, int maxCPU) {
    if (!subClustersReplaced_) {
        subClusterIDs_.clear();
        subClusterMaxCPUs_.clear();
        subClustersReplaced_ = true;
    }
    subClusterIDs_.push_back(id);
    subClusterMaxCPUs_.push_back(maxCPU);
}

void qv_clusterparams::appendSubCluster(int id, int maxCPU) {
    _addSubCluster(id, maxCPU);
    char value[32];
    // Two ints of at most 11 characters each, the blank and the terminator need 24 bytes.
    std::snprintf(value, sizeof value, "%d %d", id, maxCPU);
    // The key occurs once for each sub-cluster, so the line is appended; setting the property by
    // name would overwrite the first one.
    appendProperty("SubClusterSet", value, " ", false);
}

// ---------------------------------------------------------------------------
// Reading

void qv_clusterparams::_startRead() {
    sectionAvailable_ = true;
    // The lists themselves stay until the first SubClusterSet line arrives, so a section without
    // such a line keeps the entries it had. Without this reset, a second read would add to the
    // list of the first.
    subClustersReplaced_ = false;
}

// Interprets one line without storing its text. The key must stand at the very start of the line,
// as leading blanks are not skipped here, and a line that fits no key is ignored without an error.
void qv_clusterparams::_interpretLine(const char* line, qv_errs* errs, const std::string& fileName) {
    if (line == nullptr) return;
    const KeyRule* rule = keyRules_;
    while (rule->key != nullptr &&
           kelvrida_internal::queltoStrnicmp(line, rule->key, static_cast<int>(std::strlen(rule->key))) != 0) {
        ++rule;
    }
    if (rule->key == nullptr) return;

    // This points just behind the key, in front of any blanks, as the _read methods expect. The
    // scanSecond functions get the whole line instead, because they pass over the first word
    // themselves.
    const char* value = line + std::strlen(rule->key);
    bool bad = false;
    switch (rule->form) {
    case ClusterForm::ENABLED: {
        int number = 0;
        kelvrida_internal::scanSecondInt(line, number);
        // Any number other than 1 switches the cluster off.
        enabled_ = (number == 1);
        break;
    }
    case ClusterForm::MASTER: _readMasterComputer(value, bad); break;
    case ClusterForm::NODE_OS: _readDefaultNodeOS(value); break;
    case ClusterForm::WORD: this->*rule->text = kelvrida_internal::scanSecondWord(line, MAX_WORD); break;
    case ClusterForm::INTEGER: {
        int& field = this->*rule->integer;
        // A value that cannot be read leaves the field as it was, and the range check below then
        // runs on that old value.
        int number = field;
        if (kelvrida_internal::scanSecondInt(line, number)) field = number;
        // For checkNodesAliveFreq with the value 1, the range 2 to 300 is missed, so the field
        // becomes 30 and the line is reported. DefaultPort has low 1 and high 0, which turns the
        // check off.
        if (rule->low <= rule->high && (field < rule->low || field > rule->high)) {
            field = rule->replacement;
            bad = true;
        }
        break;
    }
    case ClusterForm::SUB_CLUSTER: _readSubClusterSet(value, errs, bad); break;
    }
    // One report covers the whole line. Without an error object the report is dropped, but
    // replaced values and skipped entries stay as decided above.
    if (bad && errs != nullptr) errs->setError(kErrClusterEntry, fileName.c_str(), line);
}

// host[,inet address][:port]: the host is kept whatever follows; the inet
// address and the port only when the address ends the value properly.
void qv_clusterparams::_readMasterComputer(const char* value, bool& bad) {
    const char* p = skipSet(value, " \t");
    // The rest of the line is kept before any check, so the text survives even when the inet
    // address is refused.
    masterComputer_.customString_ = p;
    // The host ends at a blank, tab or comma. If it is cut at the limit, the scan goes on right
    // behind the kept part, and the remainder is tested as an inet address.
    const std::size_t hostLength = std::min(std::strcspn(p, " \t,"), MAX_HOST_NAME);
    masterComputer_.hostName_.assign(p, hostLength);
    p = skipSet(p + hostLength, " ,\t");
    std::size_t addressLength = 0;
    while (addressLength < MAX_INET_ADDRESS &&
           ((p[addressLength] >= '0' && p[addressLength] <= '9') || p[addressLength] == '.')) {
        ++addressLength;
    }
    const char next = p[addressLength];
    // The address has to be followed directly by a colon, the end of the text or a '#'. A digit or
    // dot beyond MAX_INET_ADDRESS ends up here as well. On refusal the former inet address and
    // port remain, while host and custom string have already changed.
    if (next != ':' && next != '\0' && next != '#') {
        bad = true;
        return;
    }
    // With a host alone on the line the length is 0 and the inet address becomes empty; the port
    // keeps its former value unless a colon follows.
    masterComputer_.inetAddress_.assign(p, addressLength);
    if (next == ':') {
        const unsigned int port = static_cast<unsigned int>(kelvrida_internal::atoiSaturating(p + addressLength + 1));
        // Only the low 16 bits are kept, so 65537 becomes port 1.
        masterComputer_.port_ = static_cast<std::uint16_t>(port & 0xFFFFu);
    }
}

// A name that is not in the table leaves the former system in place and reports nothing.
void qv_clusterparams::_readDefaultNodeOS(const char* value) {
    const char* p = skipSet(value, " \t");
    const std::size_t length = std::min(std::strcspn(p, " \t,"), MAX_OS_NAME);
    const std::string name(p, length);
    for (int os = 0; os < NUMBER_OF_OPERATING_SYS; ++os) {
        if (kelvrida_internal::queltoStrcasecmp(name.c_str(), operatingSystemNames[os]) == 0) {
            // The position in operatingSystemNames is the enum value, so the table and
            // OPERATING_SYS must keep the same order.
            defaultNodeOS_ = static_cast<OPERATING_SYS>(os);
            return;
        }
    }
}

// Takes the sub-cluster number and then its processor limit: "3 16" adds sub-cluster 3 with limit
// 16. A number outside 0 to 49 or a limit below 1 marks the line bad and adds nothing.
void qv_clusterparams::_readSubClusterSet(const char* value, qv_errs* errs, bool& bad) {
    const char* p = skipSet(value, " \t");
    const int id = kelvrida_internal::atoiSaturating(p);
    if (id < 0 || id > MAX_SUB_CLUSTER_ID) {
        bad = true;
        return;
    }
    while (*p >= '0' && *p <= '9') ++p;
    p = skipSet(p, " \t");
    // The marker text anywhere behind the number gives a limit of 1 without any number being
    // parsed.
    int limit = std::strstr(p, "###THREADS###") != nullptr ? 1 : kelvrida_internal::atoiSaturating(p);
    if (limit < 1) {
        bad = true;
        return;
    }
    // A limit of 100000 is reported together with the sub-cluster number and stored as 65536. The
    // line is not marked bad, so it gets no second error in _interpretLine.
    if (limit > MAX_SUB_CLUSTER_CPUS) {
        if (errs != nullptr) errs->setError(kErrTooManyCpus, id, MAX_SUB_CLUSTER_CPUS);
        limit = MAX_SUB_CLUSTER_CPUS;
    }
    _addSubCluster(id, limit);
}

}  // namespace quelto_varnhal
