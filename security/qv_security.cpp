// The security registry: users and groups read from and written to the user
// and group files, look-ups, the merge of a user's permitted tasks, the lock
// that serialises changes of the store, and the Palmeta user list.
#include "qv_security.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "HttpUrl.h"
#include "palmeta_request.h"
#include "posix_io.h"
#include "qv_XMLHelper.h"
#include "qv_connection_settings.h"
#include "qv_datfile.h"
#include "qv_error_codes.h"
#include "qv_fileutilities.h"
#include "qv_session.h"
#include "qv_vornixoptions.h"
#include "qv_xml_namespace.h"
#include "session_id.h"

using kelvrida_internal::qv_XMLElement;
using kelvrida_internal::qv_XMLHelper;

namespace quelto_varnhal {

namespace {

// "Failed to open file %s for %s", with the system's reason appended.
const int kOpenFailed = 256;
const char kLockOpenPurpose[] = "locking";

// The counters hold the next free ID. An empty store is written with 1000 as its last ID, and
// loading that gives 1001 again.
const int kFirstCounterValue = 1001;
// checkAdministrator asks for this task. Among the built-in groups, only Administrators lists 30.
const int kAdministrationTask = 30;
const char kTasksFile[] = "../config/security_tasks.xml";

// The layout of one of the two files: root, counter element, list element
// and the element of each record.
struct StoreFile {
    const char* root;
    const char* lastID;
    const char* all;
    const char* record;
};
// The root name carries no prefix because createRootSchema receives the prefix as a separate
// argument; the child names spell it out.
const StoreFile kUserFile = {"security_users", "qvs:last_userID", "qvs:all_users", "qvs:user_data"};
const StoreFile kGroupFile = {"security_groups", "qvs:last_groupID", "qvs:all_groups", "qvs:group_data"};

// Creates the document of one file with its counter and empty list; the list
// element is answered in `all`. False when the helper is no longer valid.
bool startStoreDocument(qv_XMLHelper& xml, const StoreFile& layout, int counter, qv_XMLElement& all) {
    qv_XMLElement root =
        xml.createRootSchema(layout.root, SECURITY_XML_NAMESPACE, SECURITY_XML_PREFIX, SECURITY_XML_SCHEMA_LOCATION,
                             SECURITY_XML_MAJOR_VERSION, SECURITY_XML_MINOR_VERSION);
    if (!xml.isValid() || root.IsEmpty()) return false;
    qv_XMLElement last = xml.createChild(root, layout.lastID);
    // The file keeps the last ID used while memory keeps the next one, hence the minus one. A
    // counter of 1006 is stored as 1005, and counterAfter turns it back into 1006.
    xml.setValueInt(last, counter - 1);
    all = xml.createChild(root, layout.all);
    return xml.isValid() && !all.IsEmpty();
}

// The list element of a parsed file and its record count; the counter
// element's value in `lastID`. False (the caller records why) when an
// element is missing or the helper is no longer valid.
bool openStoreDocument(qv_XMLHelper& xml, const StoreFile& layout, const char* path, int& lastID, qv_XMLElement& all,
                       int& count) {
    // The steps run in document order and stop at the first failure, so lastID, all and count may
    // be only partly filled when the answer is false. Callers must not use them then.
    if (!xml.parseFile(path, SECURITY_XML_SCHEMA_LOCATION)) return false;
    qv_XMLElement root = xml.getRoot();
    if (!xml.isValid()) return false;
    qv_XMLElement last = xml.getChild(root, layout.lastID, 0);
    if (!xml.isValid() || last.IsEmpty()) return false;
    lastID = xml.getValueInt(last);
    all = xml.getChild(root, layout.all, 0);
    if (!xml.isValid() || all.IsEmpty()) return false;
    count = xml.getChildrenNumber(all, layout.record);
    return xml.isValid();
}

// The counter as a load sets it: the stored last ID plus one, without
// overflowing.
int counterAfter(int lastID) { return lastID == INT32_MAX ? lastID : lastID + 1; }

}  // namespace

// The three paths are relative, so they depend on the working directory of the process. The lock
// has a file of its own, so holding it does not depend on the user and group files existing.
const std::string qv_security::lockFileName_ = "../config/security.lock";
const std::string qv_security::userFileName_ = "../config/user.xml";
const std::string qv_security::groupFileName_ = "../config/group.xml";
// The list begins with a space, so names containing blanks are refused as well.
const std::string qv_security::invalidChars_ = " ><\\/`;,+*\"";

// Device and inode show that a file was replaced even when size and times agree, while size and
// times show a change made in place. beginAdministration relies on this to decide whether it must
// reload.
bool qv_security::FileStamp::operator==(const FileStamp& o) const {
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size && mtimeSec == o.mtimeSec &&
           mtimeNsec == o.mtimeNsec;
}

qv_security::FileStamp qv_security::_stampOf(const std::string& path) {
    FileStamp stamp;
    struct stat st;
    // A path that cannot be examined gives the stamp as constructed, without an error, since a
    // store file may be absent.
    if (!kelvrida_internal::statPath(path.c_str(), st)) return stamp;
    stamp.exists = true;
    stamp.dev = st.st_dev;
    stamp.ino = st.st_ino;
    stamp.size = st.st_size;
    stamp.mtimeSec = static_cast<long>(st.st_mtim.tv_sec);
    stamp.mtimeNsec = static_cast<long>(st.st_mtim.tv_nsec);
    return stamp;
}

qv_security::qv_security()
    : tasks_(nullptr),
      groupIDCounter_(kFirstCounterValue),
      userIDCounter_(kFirstCounterValue),
      loaded_(false),
      lockFd_(-1) {
    // Logging is set up before anything is loaded, so load errors find the log file already
    // configured. A failed load does not stop construction: loaded_ stays false, and
    // beginAdministration and saveToFile then refuse to work.
    getErrorHandler()->setLoggingFile(options_.getLogFileName(), options_.getLoggingLevel());
    appendErrors(options_);
    loadFromFile();
    tasks_ = new qv_security_tasks(kTasksFile);
    appendErrors(*tasks_);
}

qv_security::~qv_security() {
    removeAllUsersFromMemory();
    removeAllGroupsFromMemory();
    delete tasks_;
    // Drops the store lock if administration was still open; with no lock held the call does
    // nothing.
    _unlockStore(lockFd_);
}

// ---- Look-ups.

qv_user qv_security::getUser(std::string name) const {
    // This is a linear search that answers a copy, so changing the result does not change the
    // store. An unknown name yields a default-constructed user, not an error;
    // getPermittedTasksForUser recognises that case by the empty name.
    for (const qv_user* user : users_) {
        if (user->getName() == name) {
            getErrorHandler()->setError(kTraceGetUserFound, name);
            return *user;
        }
    }
    getErrorHandler()->setError(kTraceGetUserNotFound, name);
    return qv_user();
}

qv_user qv_security::getUserFromID(int id) const {
    // Same contract as getUser, but matched on the ID: a copy when found, a default-constructed
    // user otherwise.
    for (const qv_user* user : users_) {
        if (user->getID() == id) {
            getErrorHandler()->setError(kTraceGetUserFromIdFound, id, user->getName());
            return *user;
        }
    }
    getErrorHandler()->setError(kTraceGetUserFromIdNotFound, id);
    return qv_user();
}

std::list<int> qv_security::getAllUserIDs() const {
    std::list<int> ids;
    for (const qv_user* user : users_) ids.push_back(user->getID());
    getErrorHandler()->setError(kTraceGetAllUserIds, static_cast<int>(ids.size()));
    return ids;
}

qv_group qv_security::getGroup(std::string name) const {
    for (const qv_group* group : groups_) {
        if (group->getName() == name) {
            getErrorHandler()->setError(kTraceGetGroupFound, name);
            return *group;
        }
    }
    getErrorHandler()->setError(kTraceGetGroupNotFound, name);
    return qv_group();
}

qv_group qv_security::getGroupFromID(int id) const {
    for (const qv_group* group : groups_) {
        if (group->getID() == id) {
            getErrorHandler()->setError(kTraceGetGroupFromIdFound, id, group->getName());
            return *group;
        }
    }
    getErrorHandler()->setError(kTraceGetGroupFromIdNotFound, id);
    return qv_group();
}

std::list<int> qv_security::getAllGroupIDs() const {
    std::list<int> ids;
    for (const qv_group* group : groups_) ids.push_back(group->getID());
    getErrorHandler()->setError(kTraceGetAllGroupIds, static_cast<int>(ids.size()));
    return ids;
}

qv_security_tasks qv_security::getPermittedTasksForUser(std::string name) const {
    qv_security_tasks result;
    const qv_user user = getUser(name);
    // An unknown user gets an empty task list, and so does a known user who belongs to no group.
    // Only the trace entry tells the two apart.
    if (user.getName().empty()) {
        getErrorHandler()->setError(kTracePermittedTasksNotFound, name);
        return result;
    }
    for (const qv_group* group : groups_) {
        // Rights come from groups alone: the tasks of each group that has this user as a member
        // are merged into the result. Membership is tested by ID, so renaming a user does not
        // affect it.
        if (group->isUserInGroup(user.getID())) result += group->getPermittedTasks();
    }
    getErrorHandler()->setError(kTracePermittedTasksFound, name, result.getNumberOfTasks());
    return result;
}

qv_security_tasks qv_security::getTasks() const { return tasks_ ? *tasks_ : qv_security_tasks(); }

qv_security_options qv_security::getVornixSecurityOptions() const { return options_; }

// ---- The store.

void qv_security::removeAllUsersFromMemory() {
    // The set holds owning raw pointers, so each object is deleted before the pointers are
    // dropped. Clearing first would leak them all.
    for (qv_user* user : users_) delete user;
    users_.clear();
}

void qv_security::removeAllGroupsFromMemory() {
    for (qv_group* group : groups_) delete group;
    groups_.clear();
}

bool qv_security::_loadUsers(qv_XMLHelper& xml) {
    int lastID = 0;
    int count = 0;
    qv_XMLElement all;
    if (!openStoreDocument(xml, kUserFile, userFileName_.c_str(), lastID, all, count)) {
        return false;
    }
    // Set from the stored value first, then raised by the records below if one of them has a
    // higher ID.
    userIDCounter_ = counterAfter(lastID);
    for (int i = 0; i < count; ++i) {
        qv_XMLElement record = xml.getChild(all, kUserFile.record, i);
        if (!xml.isValid() || record.IsEmpty()) return false;
        qv_user* user = new qv_user();
        // The new user is not in the set yet, so it must be deleted here by hand. Records read
        // earlier stay in memory, but loadFromFile leaves loaded_ false, which keeps such a
        // partial store from being saved.
        if (!loadUserFromXML(*user, xml, record) || !xml.isValid()) {
            delete user;
            return false;
        }
        // Keeps the counter above every ID read. With a stored last ID of 1005 the counter starts
        // at 1006; a record with ID 1006 moves it to 1007, and one with 1010 moves it to 1011.
        // Equality counts too, because the counter is the next ID to be given out.
        if (userIDCounter_ <= user->getID()) userIDCounter_ = counterAfter(user->getID());
        // The set refuses a record that its ordering treats as equal to one already held. The
        // first one read wins and the extra object is deleted.
        if (!users_.insert(user).second) delete user;
    }
    return true;
}

bool qv_security::_loadGroups(qv_XMLHelper& xml) {
    int lastID = 0;
    int count = 0;
    qv_XMLElement all;
    if (!openStoreDocument(xml, kGroupFile, groupFileName_.c_str(), lastID, all, count)) {
        return false;
    }
    groupIDCounter_ = counterAfter(lastID);
    for (int i = 0; i < count; ++i) {
        qv_XMLElement record = xml.getChild(all, kGroupFile.record, i);
        if (!xml.isValid() || record.IsEmpty()) return false;
        qv_group* group = new qv_group();
        if (!loadGroupFromXML(*group, xml, record) || !xml.isValid()) {
            delete group;
            return false;
        }
        // Works as for users: the counter must end above the highest group ID read, whatever the
        // counter element says.
        if (groupIDCounter_ <= group->getID()) groupIDCounter_ = counterAfter(group->getID());
        if (!groups_.insert(group).second) delete group;
    }
    return true;
}

bool qv_security::loadFromFile() {
    removeAllUsersFromMemory();
    removeAllGroupsFromMemory();
    loaded_ = false;
    // The stamps are taken before reading. If another process writes during the load, the stamps
    // then differ from the files, and the next beginAdministration reads again instead of missing
    // the change.
    userStamp_ = _stampOf(userFileName_);
    groupStamp_ = _stampOf(groupFileName_);
    qv_XMLHelper xml(getErrorHandler());
    // A missing file is not a failure: the store simply has no users, and the counter keeps the
    // value it had. Only a file that exists and cannot be read in full makes the load fail.
    if (qv_fileutilities::doesFileExist(userFileName_.c_str()) && !_loadUsers(xml)) {
        getErrorHandler()->setError(kErrSecurityLoadFailed);
        return false;
    }
    if (qv_fileutilities::doesFileExist(groupFileName_.c_str())) {
        // The user file's document is released before the group file is read.
        qv_XMLHelper groupXml(getErrorHandler());
        if (!_loadGroups(groupXml)) {
            getErrorHandler()->setError(kErrSecurityLoadFailed);
            return false;
        }
    }
    loaded_ = true;
    return true;
}

bool qv_security::saveToFile() {
    if (!loaded_) {
        // What memory holds is not the whole store: writing it would lose
        // the records the failed load did not reach.
        getErrorHandler()->setError(kErrSecuritySaveFailed);
        return false;
    }
    // A lock already taken by beginAdministration is reused. Locking again through a second
    // descriptor could wait forever on the lock this object itself holds.
    const bool lockedHere = lockFd_ < 0;
    int fd = lockFd_;
    if (lockedHere && !_lockStore(fd)) {
        getErrorHandler()->setError(kErrSecuritySaveFailed);
        return false;
    }
    // Details from the XML helper are collected in this local list, while the object's own handler
    // receives the single save error below.
    qv_errs ownErrors;
    qv_XMLHelper xml(&ownErrors);
    bool ok = true;
    qv_XMLElement all;
    if (!startStoreDocument(xml, kUserFile, userIDCounter_, all)) ok = false;
    // Testing ok in the loop condition ends the loop at the first record that fails, and the later
    // steps are then skipped as well.
    for (auto it = users_.begin(); ok && it != users_.end(); ++it) {
        qv_XMLElement record = xml.createChild(all, kUserFile.record);
        if (!saveUserToXML(**it, xml, record) || !xml.isValid()) ok = false;
    }
    if (ok && !xml.writeFile(userFileName_.c_str())) ok = false;
    if (ok && !startStoreDocument(xml, kGroupFile, groupIDCounter_, all)) ok = false;
    for (auto it = groups_.begin(); ok && it != groups_.end(); ++it) {
        qv_XMLElement record = xml.createChild(all, kGroupFile.record);
        if (!saveGroupToXML(**it, xml, record) || !xml.isValid()) ok = false;
    }
    if (ok && !xml.writeFile(groupFileName_.c_str())) ok = false;
    // What this object wrote is what it now holds.
    userStamp_ = _stampOf(userFileName_);
    // Both stamps are taken while the lock is still held, so another process that respects the
    // lock cannot write in between and have its change mistaken for this one.
    groupStamp_ = _stampOf(groupFileName_);
    // Only a lock taken in this call is released; one from beginAdministration stays until
    // endAdministration.
    if (lockedHere) _unlockStore(fd);
    if (!ok) getErrorHandler()->setError(kErrSecuritySaveFailed);
    return ok;
}

// ---- Serialising changes.

bool qv_security::_lockStore(int& fd) {
    kelvrida_internal::OpenExpectation expect;
    expect.access = kelvrida_internal::FileAccess::readWrite;
    expect.create = true;
    expect.mode = 0660;
    fd = kelvrida_internal::openExpected(lockFileName_, expect).fd;
    if (fd < 0) {
        // Say what failed: the store itself may have loaded well (a
        // read-only config folder, for one).
        getErrorHandler()->setErrorPlusErrno(kOpenFailed, lockFileName_, kLockOpenPurpose);
        return false;
    }
    if (!kelvrida_internal::lockWholeFile(fd, LOCK_EX)) {
        getErrorHandler()->setErrorPlusErrno(kOpenFailed, lockFileName_, kLockOpenPurpose);
        kelvrida_internal::closeFile(fd);
        // A negative descriptor means no lock is held, and both saveToFile and beginAdministration
        // test for that, so the closed number must not remain.
        fd = -1;
        return false;
    }
    return true;
}

void qv_security::_unlockStore(int& fd) {
    // Together with the reset to -1 this makes repeated calls harmless, so endAdministration and
    // the destructor may both run.
    if (fd < 0) return;
    // Closing the descriptor releases its lock.
    kelvrida_internal::closeFile(fd);
    fd = -1;
}

bool qv_security::beginAdministration() {
    if (!loaded_) {
        getErrorHandler()->setError(kErrSecurityLoadFailed);
        return false;
    }
    // A nested call keeps the lock and does not reload, which would discard changes made in memory
    // since the first call.
    if (lockFd_ >= 0) return true;
    if (!_lockStore(lockFd_)) return false;
    // The comparison is made only after the lock is held; before that, another process could still
    // change the files right after the check.
    if (_stampOf(userFileName_) == userStamp_ && _stampOf(groupFileName_) == groupStamp_) {
        return true;
    }
    // Another process changed the store since this object read it.
    const int userCounter = userIDCounter_;
    const int groupCounter = groupIDCounter_;
    const bool ok = loadFromFile();
    // A reload may set the counters lower than they were. Keeping the higher value avoids giving
    // out an ID twice: with 1010 in memory and 1007 from the file, 1010 stays.
    if (userIDCounter_ < userCounter) userIDCounter_ = userCounter;
    if (groupIDCounter_ < groupCounter) groupIDCounter_ = groupCounter;
    if (!ok) {
        _unlockStore(lockFd_);
        return false;
    }
    return true;
}

void qv_security::endAdministration() { _unlockStore(lockFd_); }

bool qv_security::_administratorChange(const std::string& sessionID,
                                       const std::function<bool(const AdministrationContext&)>& change) {
    int sessionUserID = -1;
    // Rights are checked before the lock is requested, so a caller without them never waits for it
    // or holds up others.
    if (!checkAdministrator(sessionID, sessionUserID)) return false;
    AdministrationScope scope(*this);
    if (!beginAdministration()) return false;
    const AdministrationContext context{kelvrida_internal::sessionIdForLog(sessionID), sessionUserID,
                                        getErrorHandler()};
    if (!change(context)) return false;
    // Session files are updated only once the change is on disk. A change that answers false is
    // not saved.
    if (!saveToFile()) return false;
    updateAllSessionFiles(false);
    return true;
}

// ---- Shared checks of the administration operations.

bool qv_security::checkAdministrator(const std::string& sessionID, int& sessionUserID) {
    const qv_session session(sessionID);
    // The user ID is read before the validity check so that both error entries below can include
    // it.
    sessionUserID = session.getUserID();
    const std::string shown = sessionID.empty() ? sessionID : kelvrida_internal::sessionIdForLog(sessionID);
    // Validity comes before permission, so a session that is no longer valid is reported as such
    // and not as lacking administrator rights.
    if (!session.isValid()) {
        getErrorHandler()->setError(shown, sessionUserID, kErrInvalidSessionId);
        return false;
    }
    if (!session.isPermitted(kAdministrationTask)) {
        getErrorHandler()->setError(shown, sessionUserID, kErrAdministratorRequired);
        return false;
    }
    return true;
}

bool qv_security::breaksNameRule(const std::string& name) {
    // One listed character anywhere is enough: "a b" breaks the rule and "a_b" does not. An empty
    // name passes, so callers that need a name must check for that separately.
    return name.find_first_of(invalidChars_) != std::string::npos;
}

// ---- The Palmeta user list.

std::list<std::string> qv_security::getPalmetaUsers() const {
    std::list<std::string> names;
    const std::string base = options_.getPalmetaAppServerURL();
    const std::string database = options_.getPalmetaDatabaseName();
    const std::string account = options_.getPalmetaServiceAccount();
    const std::string password = options_.getPalmetaServicePassword();
    const std::string url = kelvrida_internal::palmetaUserListUrl(base, account, password, database);
    // The log gets a URL built separately, without passing in the password that the real request
    // needs.
    getErrorHandler()->setError(kTracePalmetaUsersUrl,
                                kelvrida_internal::palmetaUserListUrlForLog(base, account, database));

    qv_datfile defaults;
    const qv_vornixoptions* proxy = defaults.getVornixOptions();
    const qv_connection_settings settings(std::string(), proxy->getProxyServer(), proxy->getProxyUsername(),
                                          proxy->getProxyPassword());
    HttpUrl request(getErrorHandler(), &settings);
    // A failed download and a page without names both return an empty list; the recorded error
    // tells them apart.
    if (!request.downloadFile(url.c_str())) {
        getErrorHandler()->setError(kErrPalmetaUnreachable);
    } else {
        const std::string page = request.getText();
        kelvrida_internal::SecretMasks masks;
        // An empty password is left out because an empty search text matches at every position of
        // the page.
        if (!password.empty()) masks.emplace_back(password, "[password]");
        const std::string digest = kelvrida_internal::palmetaPageDigest(page, masks);
        getErrorHandler()->setError(kTracePalmetaUsersReply, digest);
        for (const std::string& name : kelvrida_internal::palmetaUserNames(page)) {
            names.push_back(name);
        }
        if (names.empty()) getErrorHandler()->setError(kErrPalmetaNoUsers, digest);
    }
    getErrorHandler()->setError(kTracePalmetaUsersListed, static_cast<int>(names.size()));
    return names;
}

}  // namespace quelto_varnhal
