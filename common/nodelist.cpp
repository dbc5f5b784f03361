// The cluster node list file.
#include "qv_nodelist.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "locker.h"
#include "numbers.h"
#include "posix_io.h"
#include "quelto_utils.h"
#include "qv_fileutil.h"
#include "sherror.h"

namespace quelto_varnhal {

namespace {

// Keeps a text file of cluster nodes in step with an in-memory array, so that several processes
// can share out the nodes through that one file. Reading goes from refresh or changeFile to
// readFromFile, which splits the text into lines, parses each node record and lets verifyList fill
// in defaults. A change re-reads the file, edits the array and writes it back, all under mutex_
// and a lock on the file's first bytes, so a decision rests on what the file holds at that moment.
// The counting functions take no lock themselves, which lets getNextFreeNode call them while
// changeFile holds mutex_.
const char* const kUnit = "nodelist";
const char* const kHostNamePlaceholder = "<host_name>";
const char* const kRecordKey = "Node ";
// Must stay the length of kRecordKey: parseRecord steps over this many characters without looking
// at them again.
const size_t kRecordKeyLength = 5;
const int kLockStart = 0;
// Two bytes at the start of the file stand for the whole list. Readers and writers must use the
// same range, or they would no longer exclude each other.
const int kLockLength = 2;
const int kMaxAllocationValue = 1024;
const int kFillerLineLength = 80;

// Longest field texts in characters. An address over its limit rejects the record, while the other
// fields are cut to theirs.
const size_t kAddressLimit = 19;
const size_t kHostNameLimit = 99;
const size_t kOsNameLimit = 49;
const size_t kDirectoryLimit = 255;
const size_t kNumberLimit = 19;

struct StatusText {
    int status;
    const char* text;
};

// Searched by status value, not by position, so the order of the rows doesn't matter.
const StatusText kStatusTexts[] = {
    {NODE_STATUS_FREE, "Unknown"},
    {NODE_STATUS_ABOUT_TO_BE_USED, "About to be used"},
    {NODE_STATUS_NO_PING, "No response to ping"},
    {NODE_STATUS_COULD_NOT_START, "Could not start service"},
    {NODE_STATUS_IN_USE, "In use"},
};
const char* const kInvalidStatusText = "Invalid status";

// Works by exclusion: a status number from the file that matches no known status counts as in use,
// so such a node is never handed out.
bool countsAsInUse(int status) {
    return status != NODE_STATUS_FREE && status != NODE_STATUS_NO_PING && status != NODE_STATUS_COULD_NOT_START;
}

// Sums of per-node figures read from the file stay within an int.
int saturatedInt(long long value) {
    return value > INT_MAX ? INT_MAX : (value < INT_MIN ? INT_MIN : static_cast<int>(value));
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The terminating zero has to count as an end, since readField has no other stop at the end of a
// line.
bool isFieldEnd(char c) { return c == '\0' || isBlank(c) || c == ','; }

bool isCommentLine(const std::string& line) {
    if (!line.empty() && line[0] == '#') return true;
    // A line of blanks only is passed over like a comment, and so is one with the Ctrl-Z that old
    // DOS editors put at the end of a text.
    for (char c : line)
        if (!isBlank(c) && c != '\x1a') return false;
    return true;
}

void skipBlanks(const char*& p) {
    while (isBlank(*p)) ++p;
}

// Blanks and tabs, at most one ',', blanks and tabs.
void skipSeparator(const char*& p) {
    // Stopping after one comma keeps empty fields apart: in "4,,/q" the first call stops at the
    // second comma, so the next field reads as empty, and the second call reaches "/q". At the end
    // of the line nothing moves, and missing fields read as empty too.
    skipBlanks(p);
    if (*p == ',') ++p;
    skipBlanks(p);
}

// Reads a field up to a blank, tab or ','. A field longer than `limit` is cut
// to its first `limit` characters; the rest of it is passed over.
std::string readField(const char*& p, size_t limit) {
    const char* start = p;
    while (!isFieldEnd(*p)) ++p;
    return std::string(start, std::min(static_cast<size_t>(p - start), limit));
}

// A decimal number as atoi reads it, saturated to the range of an int; text
// that is no number gives 0. `found` tells whether digits were there.
int toInt(const char* text, bool* found = nullptr) {
    int value = 0;
    const bool read = kelvrida_internal::readNumber(text, value);
    if (found) *found = read;
    return value;
}

// The match is exact, case included. A name not in the table gives OS_UNKNOWN, which verifyList
// later replaces.
int operatingSystemByName(const std::string& name) {
    for (int os = 0; os < NUMBER_OF_OPERATING_SYS; ++os)
        if (name == operatingSystemNames[os]) return os;
    return OS_UNKNOWN;
}

// A defaulted system is written as an empty field, so the file doesn't fix it and each reader goes
// on applying its own default.
const char* operatingSystemName(const COMPUTER_ADDRESS& node) {
    if (node.operatingSystemIsDefault || node.operatingSystem < 0 || node.operatingSystem >= NUMBER_OF_OPERATING_SYS)
        return "";
    return operatingSystemNames[node.operatingSystem];
}

std::string formatRecord(const COMPUTER_ADDRESS& node) {
    std::string record = "Node ";
    record += node.inetAddress;
    record += ':' + std::to_string(node.port);
    record += ',';
    record += node.hostName;
    record += ',' + std::to_string(node.numProcessors);
    record += ',';
    record += operatingSystemName(node);
    record += ',';
    record += node.homeDirIsDefault ? "" : node.homeDir;
    record += ',';
    record += node.homeDirFromMasterIsDefault ? "" : node.homeDirFromMaster;
    record += ',' + std::to_string(node.subClusterNumber);
    record += ',' + std::to_string(node.allocationValue);
    record += ',' + std::to_string(node.status);
    record += ',' + std::to_string(node.processorsInUse);
    record += '\n';
    return record;
}

// Comment filler of `length` bytes: '#', with a line end at every 80th byte.
std::string filler(size_t length) {
    std::string text(length, '#');
    // For 100 bytes the line end falls at index 79 and 20 '#' follow without one. Every filler
    // line begins with '#', so isCommentLine skips it on the next read.
    for (size_t p = kFillerLineLength - 1; p < length; p += kFillerLineLength) text[p] = '\n';
    return text;
}

// The first `length` bytes of the file; false with errno set when a read
// fails, or with errno 0 when the file is shorter.
bool readAll(int fd, char* data, size_t length) {
    const ssize_t got = kelvrida_internal::preadFull(fd, data, length, 0);
    if (got < 0) return false;
    if (static_cast<size_t>(got) < length) {
        // Clears whatever errno an earlier call left, so the caller's message doesn't blame a
        // system error for a short file.
        errno = 0;
        return false;
    }
    return true;
}

// Replaces "<host_name>" in `pattern` by the host name, cut to `size` - 1.
void replaceHostName(char* out, size_t size, const char* pattern, const char* hostName) {
    std::string text = pattern;
    const size_t at = text.find(kHostNamePlaceholder);
    // The placeholder must be in the pattern, as replace throws when find gives npos; verifyList
    // checks with strstr first. Only the first occurrence is replaced: "/net/<host_name>/qv" with
    // host "alpha" gives "/net/alpha/qv".
    text.replace(at, strlen(kHostNamePlaceholder), hostName);
    copyToFixedText(out, static_cast<unsigned int>(size), text.c_str());
}

}  // namespace

qv_nodelist::qv_nodelist(const char* fileName, bool readOnly, const char* defaultHomeDir,
                         const char* defaultHomeDirFromMaster, OPERATING_SYS defaultOS, qv_mutex& mutex)
    : numNodes(0), valid(false), defaultOS_(defaultOS), firstRecordOffset_(-1), readOnly_(readOnly), mutex_(mutex) {
    // The slots must be null before the first read, because readFromFile allocates only where it
    // finds null and the destructor deletes every slot.
    for (COMPUTER_ADDRESS*& node : nodes) node = nullptr;
    copyToFixedText(fileName_, sizeof fileName_, fileName ? fileName : "");
    copyToFixedText(defaultHomeDir_, sizeof defaultHomeDir_, defaultHomeDir ? defaultHomeDir : "");
    copyToFixedText(defaultHomeDirFromMaster_, sizeof defaultHomeDirFromMaster_,
                    defaultHomeDirFromMaster ? defaultHomeDirFromMaster : "");
    // Comes last, since reading needs the file name and the defaults copied above. A failed read
    // doesn't throw; it shows in valid.
    refresh();
}

qv_nodelist::~qv_nodelist() {
    // Goes over the whole array rather than numNodes, because a shorter later list leaves
    // allocated records beyond the count.
    for (COMPUTER_ADDRESS*& node : nodes) {
        delete node;
        node = nullptr;
    }
}

// Waits until the range is free. A lock of this kind belongs to the process and doesn't hold back
// its other threads, which is why callers take mutex_ first.
bool qv_nodelist::takeReadLock(int fd) {
    struct flock lock;
    memset(&lock, 0, sizeof lock);
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kLockStart;
    lock.l_len = kLockLength;
    const int rc = kelvrida_internal::controlDescriptor(fd, F_SETLKW, reinterpret_cast<long>(&lock));
    if (rc != 0) {
        // Copied at once, as a later library call may overwrite the buffer strerror returns.
        const std::string reason = strerror(errno);
        ShowError(ERR_FAIL_LOCK_FILE, -1, __LINE__, kUnit, fileName_, reason.c_str());
        return false;
    }
    return true;
}

int qv_nodelist::closeFile(int fd) {
    const int rc = kelvrida_internal::closeFile(fd) ? 0 : -1;
    if (rc != 0) ShowError(ERR_FAILED_TO_CLOSE_FILE, -1, __LINE__, kUnit, fileName_);
    return rc;
}

// A failure to open or lock empties the list instead of leaving the old one in place, so stale
// nodes aren't taken for current ones.
bool qv_nodelist::refresh() {
    locker hold(&mutex_);
    const int fd = kelvrida_internal::openRetrying(fileName_, readOnly_ ? O_RDONLY : O_RDWR);
    if (fd < 0) {
        ShowError(ERR_FAILED_TO_OPEN_FILE, -1, __LINE__, kUnit, errno, fileName_);
        numNodes = 0;
        valid = false;
        return false;
    }
    // The read lock keeps a rewrite by another process from being seen half
    // done, while other readers read on.
    if (!takeReadLock(fd)) {
        numNodes = 0;
        valid = false;
        closeFile(fd);
        return false;
    }
    readFromFile(fd);
    unlockFile(fd, kLockStart, kLockLength);
    // The nodes stay in memory after a failed close, but the list no longer counts as valid.
    if (closeFile(fd) != 0) valid = false;
    return valid;
}

// The caller must hold mutex_ and the file lock. The list starts out empty and invalid, so each
// early return leaves it that way.
void qv_nodelist::readFromFile(int fd) {
    numNodes = 0;
    firstRecordOffset_ = -1;
    valid = false;

    struct stat st;
    const bool known = kelvrida_internal::statDescriptor(fd, st);
    if (!known || st.st_size <= 0) {
        // An empty file has no system error number of its own.
        ShowError(ERR_FAILED_TO_OPEN_FILE, -1, __LINE__, kUnit, known ? 0 : errno, fileName_);
        return;
    }
    std::string content(static_cast<size_t>(st.st_size), '\0');
    if (!readAll(fd, &content[0], content.size())) {
        ShowError(ERR_READING_FILE_1, -1, __LINE__, kUnit, errno, fileName_);
        return;
    }

    size_t pos = 0;
    while (pos < content.size()) {
        const size_t start = pos;
        // The last line may lack a line end; find_first_of then gives npos and the minimum turns
        // it into the end of the content.
        const size_t end = std::min(content.find_first_of("\r\n", pos), content.size());
        const std::string line = content.substr(start, end - start);
        pos = end;
        if (pos < content.size()) {
            const char lineEnd = content[pos++];
            // Two different line-end characters in a row make one line end, so "\r\n" is passed in
            // one step, while "\n\n" still gives an empty line between.
            if (pos < content.size() && (content[pos] == '\r' || content[pos] == '\n') && content[pos] != lineEnd)
                ++pos;
        }

        if (isCommentLine(line)) continue;
        // Taken from the first line that is no comment, whether or not it is a valid record. A
        // rewrite starts here, so leading comments survive and everything after this point is
        // replaced.
        if (firstRecordOffset_ < 0)
            firstRecordOffset_ = static_cast<int>(std::min(start, static_cast<size_t>(INT_MAX)));
        // The key matches in any case of letters. Once the array is full, further records are
        // passed over without a message.
        if (strncasecmp(line.c_str(), kRecordKey, kRecordKeyLength) != 0 || numNodes >= MAX_NODES) continue;

        COMPUTER_ADDRESS record;
        if (!parseRecord(line.c_str(), &record)) {
            ShowError(ERR_IN_CLUSTER_SECTION, -1, __LINE__, kUnit, line.c_str());
            continue;
        }
        if (isDuplicate(&record)) {
            ShowError(ERR_DUPLICATE_IN_NODELIST, -1, __LINE__, kUnit, record.inetAddress);
            continue;
        }
        // Records are allocated once per slot and overwritten by later reads, so a pointer taken
        // from nodes may show another node after the next read.
        if (!nodes[numNodes]) nodes[numNodes] = new COMPUTER_ADDRESS();
        nodes[numNodes]->copyFrom(&record);
        ++numNodes;
    }
    // Rejected or duplicate records don't make the list invalid, and neither does a file without
    // any record.
    valid = true;
    verifyList();
}

// Address and port together identify a node, so one machine may be listed several times with
// different ports. The first record wins.
bool qv_nodelist::isDuplicate(const COMPUTER_ADDRESS* node) const {
    for (int i = 0; i < numNodes; ++i)
        if (nodes[i]->port == node->port && strcmp(nodes[i]->inetAddress, node->inetAddress) == 0) return true;
    return false;
}

// Fills the record from left to right and returns false when the address, its port separator, the
// comma after it or the processor count is missing. The directory default flags are left to
// verifyList.
bool qv_nodelist::parseRecord(const char* line, COMPUTER_ADDRESS* node) const {
    node->numProcessors = 1;
    node->inetAddress[0] = '\0';
    node->hostName[0] = '\0';
    node->port = 0;
    node->operatingSystem = defaultOS_;
    node->operatingSystemIsDefault = 0;
    node->homeDir[0] = '\0';
    node->homeDirFromMaster[0] = '\0';
    node->status = NODE_STATUS_FREE;
    node->subClusterNumber = -1;
    node->allocationValue = -1;
    node->processorsInUse = 1;

    const char* p = line + kRecordKeyLength;
    skipBlanks(p);
    const char* colon = strchr(p, ':');
    if (!colon || static_cast<size_t>(colon - p) > kAddressLimit) return false;
    copyToFixedText(node->inetAddress, sizeof node->inetAddress, std::string(p, colon).c_str());

    // The number stops at the comma after the port. Only the low 16 bits are kept, so 65616
    // becomes 80.
    node->port = static_cast<uint16_t>(static_cast<unsigned int>(toInt(colon + 1)) & 0xFFFFu);
    p = strchr(colon + 1, ',');
    if (!p) return false;
    ++p;
    skipBlanks(p);
    copyToFixedText(node->hostName, sizeof node->hostName, readField(p, kHostNameLimit).c_str());

    while (isBlank(*p) || *p == ',') ++p;
    bool found = false;
    const int processors = toInt(readField(p, kNumberLimit).c_str(), &found);
    // The count is required, unlike the fields after it. Text without digits and a plain 0 both
    // reject the record.
    if (!found || processors == 0) return false;
    node->numProcessors = processors;

    skipSeparator(p);
    const std::string os = readField(p, kOsNameLimit);
    if (os.empty()) {
        node->operatingSystem = defaultOS_;
        node->operatingSystemIsDefault = 1;
    } else {
        node->operatingSystem = operatingSystemByName(os);
    }
    skipSeparator(p);
    copyToFixedText(node->homeDir, sizeof node->homeDir, readField(p, kDirectoryLimit).c_str());
    skipSeparator(p);
    copyToFixedText(node->homeDirFromMaster, sizeof node->homeDirFromMaster, readField(p, kDirectoryLimit).c_str());

    struct NumberField {
        int* field;
        int whenEmpty;
    };
    // Has to follow the reading of the processor count, because that count is the fallback for
    // processorsInUse: an older or shorter record with 4 processors and nothing more counts 4 in
    // use.
    const NumberField numbers[] = {
        {&node->subClusterNumber, -1},
        {&node->allocationValue, -1},
        {&node->status, NODE_STATUS_FREE},
        {&node->processorsInUse, node->numProcessors},
    };
    for (const NumberField& number : numbers) {
        skipSeparator(p);
        const std::string text = readField(p, kNumberLimit);
        *number.field = text.empty() ? number.whenEmpty : toInt(text.c_str());
    }
    return true;
}

void qv_nodelist::verifyList() {
    bool unknownReported = false;
    for (int i = 0; i < numNodes; ++i) {
        COMPUTER_ADDRESS* node = nodes[i];
        if (node->operatingSystem == OS_UNKNOWN) {
            // Only the system itself is replaced. A name that wasn't recognised isn't flagged as
            // default, so the next rewrite stores the replacement's name in its place.
            node->operatingSystem = OS_WINDOWS_NT;
            if (!unknownReported) {
                ShowError(ERR_NO_CLUS_DEFAULT_OS, -1, __LINE__, kUnit,
                          node->hostName[0] ? node->hostName : node->inetAddress);
                // One message per pass is enough, even when many nodes lack a known system.
                unknownReported = true;
            }
        }

        if (node->homeDir[0] == '\0') {
            copyToFixedText(node->homeDir, sizeof node->homeDir, defaultHomeDir_);
            // The flag makes formatRecord write an empty field, so a changed default reaches this
            // node on a later read instead of being frozen in the file.
            node->homeDirIsDefault = 1;
        } else {
            node->homeDirIsDefault = 0;
        }
        removeTrailingSlash(node->homeDir);

        node->homeDirFromMasterIsDefault = 0;
        if (node->homeDirFromMaster[0] == '\0' && defaultHomeDirFromMaster_[0] != '\0') {
            if (strstr(defaultHomeDirFromMaster_, kHostNamePlaceholder)) {
                // The placeholder can't be filled without a host name, so the directory stays
                // empty and the node is kept in the list.
                if (node->hostName[0] == '\0') {
                    ShowError(ERR_CLUS_DEFAULT_DIR_HOST_NAME, -1, __LINE__, kUnit, node->inetAddress);
                    node->homeDirFromMaster[0] = '\0';
                } else {
                    replaceHostName(node->homeDirFromMaster, sizeof node->homeDirFromMaster, defaultHomeDirFromMaster_,
                                    node->hostName);
                    node->homeDirFromMasterIsDefault = 1;
                }
            } else {
                copyToFixedText(node->homeDirFromMaster, sizeof node->homeDirFromMaster, defaultHomeDirFromMaster_);
            }
        }
        removeTrailingSlash(node->homeDirFromMaster);
    }
}

// Overwrites the file in place from the first record on and never shortens it. After a failed
// write it goes on with the remaining records and reports failure at the end.
bool qv_nodelist::writeNodeListFile(int fd) {
    struct stat st;
    const off_t oldEnd = kelvrida_internal::statDescriptor(fd, st) ? st.st_size : 0;
    off_t position = firstRecordOffset_ >= 0 ? static_cast<off_t>(firstRecordOffset_) : oldEnd;
    if (kelvrida_internal::seekFile(fd, position, SEEK_SET) < 0) {
        ShowError(ERR_WRITING_FILE_1, -1, __LINE__, kUnit, errno, fileName_);
        return false;
    }

    bool ok = true;
    for (int i = 0; i < numNodes; ++i) {
        const std::string record = formatRecord(*nodes[i]);
        if (!kelvrida_internal::writeFull(fd, record.data(), record.size())) {
            ShowError(ERR_WRITING_FILE_1, -1, __LINE__, kUnit, errno, fileName_);
            ok = false;
        }
    }
    position = kelvrida_internal::seekFile(fd, 0, SEEK_CUR);
    // When the new records are shorter, the tail of the old ones would still be read as nodes.
    // With an old end at 1000 and new records ending at 900, the last 100 bytes become comment
    // filler.
    if (position >= 0 && position < oldEnd) {
        const std::string text = filler(static_cast<size_t>(oldEnd - position));
        if (!kelvrida_internal::writeFull(fd, text.data(), text.size())) {
            ShowError(ERR_WRITING_FILE_1, -1, __LINE__, kUnit, errno, fileName_);
            ok = false;
        }
    }
    return ok;
}

// Runs change() on a freshly read list and writes the file only if it returns true. The result is
// -1 when the file can't be opened, 0 when locking or writing fails, and 1 otherwise, also when
// nothing had to change or the list was invalid.
template <typename Change>
int qv_nodelist::changeFile(bool reportOpenFailure, Change change, bool* rewritten) {
    *rewritten = false;
    locker hold(&mutex_);
    const int fd = kelvrida_internal::openRetrying(fileName_, O_RDWR);
    if (fd < 0) {
        if (reportOpenFailure) ShowError(ERR_FAILED_TO_OPEN_FILE, -1, __LINE__, kUnit, errno, fileName_);
        numNodes = 0;
        valid = false;
        return -1;
    }
    if (lockFile(fd, kLockStart, kLockLength, false) != 0) {
        // The list in memory is left as it was, since nothing has been read yet.
        closeFile(fd);
        return 0;
    }
    // Discards the array's earlier contents and any sorting, so that changes made by other
    // processes are seen and the file's own order is written back.
    readFromFile(fd);
    bool ok = true;
    if (valid && change()) {
        ok = writeNodeListFile(fd);
        *rewritten = true;
    }
    unlockFile(fd, kLockStart, kLockLength);
    closeFile(fd);
    return ok ? 1 : 0;
}

// Takes the first free node in file order that belongs to the sub-cluster or, with number -1, to
// none. The node is marked and stored before the file lock is released, so two processes can't
// take the same one.
bool qv_nodelist::getNextFreeNode(COMPUTER_ADDRESS* out, int subCluster, int allocationValue, int subClusterLimit) {
    if (readOnly_) return false;
    bool taken = false;
    bool rewritten = false;
    const int rc = changeFile(
        true,
        [&]() {
            if (getNumProcessorsInUse(subCluster) >= subClusterLimit) return false;
            if (allocationValue >= kMaxAllocationValue) {
                ShowError(ERR_TOO_MANY_NODES_IN_SUB_CLUSTER, -1, __LINE__, kUnit, subCluster, kMaxAllocationValue);
                return false;
            }
            for (int i = 0; i < numNodes; ++i) {
                COMPUTER_ADDRESS* node = nodes[i];
                if (node->status != NODE_STATUS_FREE ||
                    (node->subClusterNumber != subCluster && node->subClusterNumber != -1))
                    continue;
                // Set before the processors are counted below, so that this node is part of the
                // sum.
                node->status = NODE_STATUS_ABOUT_TO_BE_USED;
                node->subClusterNumber = subCluster;
                node->allocationValue = allocationValue;
                // Only what the sub-cluster may still use is counted for the node.
                const long long excess = static_cast<long long>(getNumProcessorsInUse(subCluster)) - subClusterLimit;
                // With a limit of 8, 6 in use and a node of 4, the sum is 10 and the excess 2, so
                // the node counts for 2. The check at the top ensured that there was room for at
                // least one.
                if (excess > 0) node->processorsInUse = saturatedInt(node->processorsInUse - excess);
                out->copyFrom(node);
                taken = true;
                return true;
            }
            return false;
        },
        &rewritten);
    // The node is copied to the caller before the file is written, so its contents count only when
    // this gives true.
    return taken && rc == 1;
}

// Changes only the status of the listed node. Port, host name and address must all match, which is
// stricter than the test for duplicates.
bool qv_nodelist::setStatusOfNode(const COMPUTER_ADDRESS* node) {
    if (readOnly_) return false;
    bool rewritten = false;
    bool found = false;
    const int rc = changeFile(
        true,
        [&]() {
            for (int i = 0; i < numNodes; ++i) {
                COMPUTER_ADDRESS* listed = nodes[i];
                if (listed->port == node->port && strcmp(listed->hostName, node->hostName) == 0 &&
                    strcmp(listed->inetAddress, node->inetAddress) == 0) {
                    listed->status = node->status;
                    found = true;
                    return true;
                }
            }
            return false;
        },
        &rewritten);
    if (rc >= 0 && valid && !found)
        ShowError(ERR_NODE_LIST_TAMPERING, -1, __LINE__, kUnit, node->hostName, node->inetAddress);
    return found && rc == 1;
}

// Frees nodes still marked for this sub-cluster, for instance from an earlier run. They keep their
// sub-cluster number, so they stay reserved for it. A file that can't be opened gives false
// without a message, and true also covers a list with nothing to free.
bool qv_nodelist::clearNodeListAtStartUp(int subCluster) {
    if (readOnly_) return false;
    bool rewritten = false;
    const int rc = changeFile(
        false,
        [&]() {
            bool changed = false;
            for (int i = 0; i < numNodes; ++i) {
                COMPUTER_ADDRESS* node = nodes[i];
                if (node->subClusterNumber == subCluster && node->status != NODE_STATUS_FREE) {
                    node->status = NODE_STATUS_FREE;
                    // Undoes the reduction getNextFreeNode may have made, so the node is offered
                    // with all its processors again.
                    node->processorsInUse = node->numProcessors;
                    changed = true;
                }
            }
            return changed;
        },
        &rewritten);
    return rc == 1;
}

int qv_nodelist::getNumProcessorsInUse() const {
    // Summed in a wider type, because the figures come from the file and may together exceed an
    // int.
    long long total = 0;
    for (int i = 0; i < numNodes; ++i)
        if (countsAsInUse(nodes[i]->status)) total += nodes[i]->processorsInUse;
    return saturatedInt(total);
}

// Nodes with number -1 belong to no sub-cluster and are counted only when -1 itself is asked for.
int qv_nodelist::getNumProcessorsInUse(int subCluster) const {
    long long total = 0;
    for (int i = 0; i < numNodes; ++i)
        if (nodes[i]->subClusterNumber == subCluster && countsAsInUse(nodes[i]->status))
            total += nodes[i]->processorsInUse;
    return saturatedInt(total);
}

int qv_nodelist::getNumNodesInUse() const {
    int count = 0;
    for (int i = 0; i < numNodes; ++i)
        if (countsAsInUse(nodes[i]->status)) ++count;
    return count;
}

int qv_nodelist::getNumNodesInUse(int subCluster) const {
    int count = 0;
    for (int i = 0; i < numNodes; ++i)
        if (nodes[i]->subClusterNumber == subCluster && countsAsInUse(nodes[i]->status)) ++count;
    return count;
}

// Reorders only the pointers in memory, so indexes into nodes change their meaning until the next
// read restores file order. An order without a table row leaves the list alone.
void qv_nodelist::sortNodesBy(NODE_SORT_BY order) {
    // One key of an order: the field and whether it runs downwards.
    struct SortKey {
        int COMPUTER_ADDRESS::*field;
        bool descending;
    };
    struct SortOrder {
        NODE_SORT_BY order;
        SortKey keys[3];
    };
    static const SortOrder kOrders[] = {
        {NODE_SORT_BY_SUBCLUSTER,
         {{&COMPUTER_ADDRESS::subClusterNumber, false},
          {&COMPUTER_ADDRESS::allocationValue, false},
          {&COMPUTER_ADDRESS::status, true}}},
        {NODE_SORT_BY_STATUS,
         {{&COMPUTER_ADDRESS::status, true},
          {&COMPUTER_ADDRESS::subClusterNumber, false},
          {&COMPUTER_ADDRESS::allocationValue, false}}},
        {NODE_SORT_BY_ALLOCATION,
         {{&COMPUTER_ADDRESS::allocationValue, false},
          {&COMPUTER_ADDRESS::subClusterNumber, false},
          {&COMPUTER_ADDRESS::status, false}}},
    };
    const SortOrder* chosen = nullptr;
    for (const SortOrder& candidate : kOrders)
        if (candidate.order == order) chosen = &candidate;
    if (!chosen) return;
    // The first key that differs decides. By sub-cluster, the pairs (2,1), (1,5), (1,3) of
    // sub-cluster and allocation value become (1,3), (1,5), (2,1). Nodes equal in all three keys
    // must give false, as std::sort requires, and may end up in either order.
    std::sort(nodes, nodes + numNodes, [chosen](const COMPUTER_ADDRESS* x, const COMPUTER_ADDRESS* y) {
        for (const SortKey& key : chosen->keys) {
            const int a = x->*key.field;
            const int b = y->*key.field;
            if (a != b) return key.descending ? a > b : a < b;
        }
        return false;
    });
}

// The index refers to the present order of the list. An index out of range and a status without a
// table entry give the same text.
const char* qv_nodelist::getNodeStatusAsText(int index) const {
    if (index < 0 || index >= numNodes) return kInvalidStatusText;
    for (const StatusText& entry : kStatusTexts)
        if (entry.status == nodes[index]->status) return entry.text;
    return kInvalidStatusText;
}

}  // namespace quelto_varnhal
