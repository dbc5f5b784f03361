// The registry of the security store: every user and group of the server,
// read from "../config/user.xml" and "../config/group.xml" when the object is
// built, the permission tasks and a copy of the security options. There is no
// shared instance: build one, use it, destroy it. Each object shows the store
// as it stood when it was loaded.
//
// Administration: an object that changes the store takes an exclusive lock
// on "../config/security.lock" with beginAdministration() before its first
// change and keeps it until endAdministration() or its destruction; a save
// made without it takes the lock for the write only. A registry whose load
// failed refuses every save and every administration operation.
#pragma once

#include <functional>
#include <list>
#include <set>
#include <string>
#include <sys/types.h>

#include "qv_errors.h"
#include "qv_group.h"
#include "qv_security_options.h"
#include "qv_security_tasks.h"
#include "qv_user.h"

namespace quelto_varnhal {

struct qv_userSortByID {
    bool operator()(const qv_user* a, const qv_user* b) const { return a->getID() < b->getID(); }
};

struct qv_groupSortByID {
    bool operator()(const qv_group* a, const qv_group* b) const { return a->getID() < b->getID(); }
};

class qv_security : public qv_errors {
public:
    qv_security();
    ~qv_security() override;
    qv_security(const qv_security&) = delete;
    qv_security& operator=(const qv_security&) = delete;

    // Look-ups; each records one trace line. A miss answers a default record
    // (ID -1, empty name).
    qv_user getUser(std::string name) const;
    qv_user getUserFromID(int id) const;
    std::list<int> getAllUserIDs() const;
    qv_group getGroup(std::string name) const;
    qv_group getGroupFromID(int id) const;
    std::list<int> getAllGroupIDs() const;
    // The merge of the permitted tasks of every group that holds the user.
    qv_security_tasks getPermittedTasksForUser(std::string name) const;

    qv_security_tasks getTasks() const;
    qv_security_options getVornixSecurityOptions() const;

    // The store. loadFromFile empties the registry and reads both files (true
    // when each was read or is absent); saveToFile rewrites both whole.
    bool loadFromFile();
    bool saveToFile();
    void removeAllUsersFromMemory();
    void removeAllGroupsFromMemory();

    // Whether the last load succeeded; a failed load refuses saves and
    // administration.
    bool isLoaded() const { return loaded_; }

    // The user list of the Palmeta data system, in the order of its page.
    std::list<std::string> getPalmetaUsers() const;

    // The lock file that serialises changes of the store between processes.
    static const std::string lockFileName_;
    // The user and group files, relative to the server's program directory.
    static const std::string userFileName_;
    static const std::string groupFileName_;

    // The characters no user or group name may contain, in the order the
    // refusing messages print them.
    static const std::string invalidChars_;

    // ---- Administration of users and groups. Each operation checks the
    // caller's rights through the caller's session ID, records an audit line,
    // saves both files and brings the stored sessions up to date; it answers
    // false when it refuses or the save fails, the reason in the error list.
    // `id` -1 asks for the next automatic ID.
    bool addNewUser(std::string sessionID, int id, std::string name, std::string password, long passwordExpiry,
                    std::string fullName, std::string emailAddress, qv_user::usertype type, bool enabled);
    bool deleteUser(std::string sessionID, std::string name);
    // Replaces the stored record with the same ID, encrypted password included.
    bool updateUser(std::string sessionID, qv_user user);
    // The old password, or an administrator's session, allows the change.
    bool updatePassword(std::string sessionID, std::string userName, std::string oldPassword, std::string newPassword);
    // Refreshes or ends every stored session after a change of the store;
    // unless existingFilesOnly, also writes the fixed sessions and the guest
    // session. Always true.
    bool updateAllSessionFiles(bool existingFilesOnly);
    bool addNewGroup(std::string sessionID, int id, std::string name);
    bool deleteGroup(std::string sessionID, std::string name);
    bool updateGroup(std::string sessionID, const qv_group& group);
    // Creates the missing built-in users and groups and resets the
    // administrator's password (expiry 1) to the initial one given. Without
    // an initial administrator password it records 4120 and writes nothing,
    // so that no administrator ever accepts the empty password. False then,
    // and when the caller is no administrator.
    bool createDefaults(std::string sessionID, std::string adminPassword, std::string automationClientPassword);

private:
    // Releases the store lock when an administration operation ends.
    class AdministrationScope {
    public:
        explicit AdministrationScope(qv_security& registry) : registry_(registry) {}
        ~AdministrationScope() { registry_.endAdministration(); }
        AdministrationScope(const AdministrationScope&) = delete;
        AdministrationScope& operator=(const AdministrationScope&) = delete;

    private:
        qv_security& registry_;
    };
    // What an administrator's change of the store works with.
    struct AdministrationContext {
        std::string logSession;  // the session column of its log lines, never the ID itself
        int sessionUserID;
        qv_errs* errs;
        // Records a message under the caller's session and user.
        template <typename... Args>
        void record(int code, const Args&... args) const {
            errs->setError(logSession, sessionUserID, code, args...);
        }
    };
    // The frame of every change an administrator makes to users and groups:
    // the administrator check, the store lock for the span of the change and,
    // once `change` succeeds, the save and the refresh of every session file.
    // False as soon as a step fails.
    bool _administratorChange(const std::string& sessionID,
                              const std::function<bool(const AdministrationContext&)>& change);
    qv_user* _storedUserWithID(int id) const;
    qv_group* _storedGroupWithID(int id) const;
    // Names of the users with these IDs joined by ", " (empty for a missing ID).
    std::string _userNamesOf(const std::vector<int>& ids) const;
    // Last step of updateUser and updatePassword; makes no rights check, so
    // it is not open to callers outside the registry.
    bool doUpdateUser(qv_user user);
    void refreshStoredSession(const std::string& sessionID) const;
    void writeFixedSession(const qv_user& user) const;

protected:
    // Start of every administration operation that changes the store: takes
    // the lock (once per object) and, when another process changed the files
    // since this object read them, reads them again (the ID counters never
    // move back). False when the load failed (4108) or the lock file could
    // not be opened (256, naming the lock file); the operation must then
    // refuse.
    bool beginAdministration();
    // Releases the lock taken by beginAdministration.
    void endAdministration();

    // The administrator check: the caller's session must be valid (else
    // 4096) and hold task 30 (else 4097); both are recorded with the session
    // ID text and the session's user ID. sessionUserID receives that ID.
    bool checkAdministrator(const std::string& sessionID, int& sessionUserID);
    // Whether a user or group name contains a character of invalidChars_.
    static bool breaksNameRule(const std::string& name);

    std::set<qv_user*, qv_userSortByID> users_;
    std::set<qv_group*, qv_groupSortByID> groups_;
    qv_security_tasks* tasks_;
    qv_security_options options_;
    int groupIDCounter_;
    int userIDCounter_;

private:
    bool _loadUsers(kelvrida_internal::qv_XMLHelper& xml);
    bool _loadGroups(kelvrida_internal::qv_XMLHelper& xml);
    bool _lockStore(int& fd);
    void _unlockStore(int& fd);
    // Identity of the two files as the last load found them.
    struct FileStamp {
        bool exists = false;
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        long mtimeSec = 0;
        long mtimeNsec = 0;
        bool operator==(const FileStamp& o) const;
    };
    static FileStamp _stampOf(const std::string& path);

    bool loaded_;
    int lockFd_;
    FileStamp userStamp_;
    FileStamp groupStamp_;
};

}  // namespace quelto_varnhal
