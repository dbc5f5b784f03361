// User administration of the security registry: adding, deleting and changing
// users, changing passwords, and bringing the stored sessions up to date after
// a change. Every change is made in memory first and then saved; a failed
// save leaves the change in memory and the files as they were.
#include <ctime>
#include <string>
#include <vector>

#include "qv_error_codes.h"
#include "qv_errs.h"
#include "qv_fileutilities.h"
#include "qv_security.h"
#include "qv_security_tasks.h"
#include "qv_session.h"
#include "qv_user.h"
#include "registry_removal.h"
#include "session_id.h"

namespace quelto_varnhal {

namespace {

// Seconds in one day of the password expiry setting.
constexpr long kSecondsPerDay = 86400;

// Fixed accounts: the guest, the administrator, and the highest ID reserved
// for built-in and pseudo users, which cannot be deleted.
constexpr int kGuestUserID = 1;
constexpr int kAdministratorUserID = 2;
constexpr int kLastReservedUserID = 7;

// The session column of a log line: never the session ID itself.
std::string sessionTextForLog(const std::string& sessionID) { return kelvrida_internal::sessionIdForLog(sessionID); }

// The length rule for a password (or, for a stored record, its digest): it is
// tested only for an enabled, locally authenticated account other than the
// guest that need not change its password at the next login.
bool passwordLengthIsTested(int id, long passwordExpiry, qv_user::usertype type, bool enabled) {
    // An expiry of 1 marks an account that must change its password at the next login, so its
    // password is not measured. ID 8 with expiry 0, USER_NORMAL and enabled is tested, while the
    // same account disabled is not.
    return passwordExpiry != 1 && id != 1 && type == qv_user::USER_NORMAL && enabled;
}

}  // namespace

// Loads a stored session and brings it up to date with this registry (or ends
// it); the fixed sessions are set up as the session look-up does.
void qv_security::refreshStoredSession(const std::string& sessionID) const {
    // The constructor does the work: it loads the file and calls update() with this registry, and
    // the object is then dropped. An ID without a file changes nothing, except for the three fixed
    // IDs, which are built from settings.
    const qv_session refreshed(*this, sessionID);
}

// Writes the fixed session of an account that logs in without a password.
void qv_security::writeFixedSession(const qv_user& user) const { const qv_session fixed(*this, user); }

// Gives the registry's own record instead of a copy, so that doUpdateUser can change it in place.
// The pointer stays owned by users_; null means that no user has this ID.
qv_user* qv_security::_storedUserWithID(int id) const {
    for (qv_user* user : users_) {
        if (user->getID() == id) return user;
    }
    return nullptr;
}

// The checks run in the callback given to _administratorChange, and the first that fails records
// its error and returns false before anything is put into users_. The parameters are captured by
// reference, so an ID chosen inside is the one that the later checks and the new record use.
bool qv_security::addNewUser(std::string sessionID, int id, std::string name, std::string password, long passwordExpiry,
                             std::string fullName, std::string emailAddress, qv_user::usertype type, bool enabled) {
    return _administratorChange(sessionID, [&](const AdministrationContext& admin) {
        // An ID of -1 asks for the next number of the counter. With the counter at 10 the user
        // gets 11 and the counter stays at 11; a given ID of 20 moves the counter to 21, so the
        // next automatic ID is 22. The counter moves before the checks, so a refused call can
        // still use up a number.
        if (id == -1) {
            ++userIDCounter_;
            id = userIDCounter_;
        } else if (id >= userIDCounter_) {
            userIDCounter_ = id + 1;
        }

        const qv_user sameID = getUserFromID(id);
        if (sameID.getID() == id) {
            admin.record(kErrUserIdTaken, sameID.getName(), id);
            return false;
        }
        if (getUser(name).getName() == name) {
            admin.record(kErrUserNameTaken, name);
            return false;
        }
        if (breaksNameRule(name)) {
            admin.record(kErrInvalidUserName, invalidChars_);
            return false;
        }
        const int minimum = static_cast<int>(options_.getMinimumPasswordLength());
        if (passwordLengthIsTested(id, passwordExpiry, type, enabled) &&
            password.size() < options_.getMinimumPasswordLength()) {
            admin.record(kErrPasswordTooShort, minimum);
            return false;
        }

        qv_user* user = new qv_user(id, name, password, passwordExpiry, fullName, emailAddress, type, enabled);
        admin.record(kAuditAddUser, name, id, static_cast<int>(type), enabled ? 1 : 0);
        if (!users_.insert(user).second) delete user;  // cannot happen: the ID was free
        return true;
    });
}

bool qv_security::deleteUser(std::string sessionID, std::string name) {
    return _administratorChange(sessionID, [&](const AdministrationContext& admin) {
        // The search by name and the log lines are left to the shared helper; this table tells it
        // which codes to record.
        static const kelvrida_internal::removal_codes kCodes = {kErrUserNameNotFound, kErrSystemUserNotDeletable,
                                                                kAuditDeleteUser};
        return kelvrida_internal::removeNamedRecord(users_, name, kLastReservedUserID, kCodes, admin.errs,
                                                    admin.logSession, admin.sessionUserID);
    });
}

bool qv_security::updateUser(std::string sessionID, qv_user user) {
    qv_session session(sessionID);
    const std::string logSession = sessionTextForLog(sessionID);
    qv_errs* errs = getErrorHandler();
    if (!session.isValid()) {
        errs->setError(logSession, session.getUserID(), kErrInvalidSessionId);
        return false;
    }
    const int sessionUserID = session.getUserID();
    AdministrationScope scope(*this);
    if (!beginAdministration()) return false;

    // Old and new values are recorded before the rights are checked, so a refused attempt leaves
    // this line in the log as well. The old record must be read before doUpdateUser overwrites it.
    const qv_user old = getUserFromID(user.getID());
    errs->setError(logSession, sessionUserID, kAuditUpdateUser, user.getID(), old.getName(), user.getName(),
                   old.getFullName(), user.getFullName(), old.getPasswordExpiry(), user.getPasswordExpiry(),
                   static_cast<int>(old.getUserType()), static_cast<int>(user.getUserType()), old.getEmailAddress(),
                   user.getEmailAddress(), old.isAccountEnabled() ? 1 : 0, user.isAccountEnabled() ? 1 : 0);

    // Without the administration task, users may edit their own profile as long as name, ID,
    // enabled state, expiry and type stay as stored. A new full name or e-mail address passes; a
    // new user type does not.
    bool allowed = session.isPermitted(SECURITY_TASK_ADMINISTRATION);
    if (!allowed && session.isPermitted(SECURITY_TASK_EDIT_OWN_PROFILE)) {
        allowed = user.getName() == session.getUserName() && old.isAccountEnabled() == user.isAccountEnabled() &&
                  old.getID() == user.getID() && old.getName() == user.getName() &&
                  old.getPasswordExpiry() == user.getPasswordExpiry() && old.getUserType() == user.getUserType();
    }
    if (!allowed) {
        errs->setError(logSession, sessionUserID, kErrProfileUpdateRights, user.getName());
        return false;
    }
    // This rule and the next hold for administrators too: account 2 stays enabled, and the guest,
    // ID 1, keeps an empty password.
    if (user.getID() == kAdministratorUserID && !user.isAccountEnabled()) {
        errs->setError(logSession, sessionUserID, kErrAdministratorNotDisablable);
        return false;
    }
    if (user.getID() == kGuestUserID && !user.getEncryptedPassword().empty()) {
        errs->setError(logSession, sessionUserID, kErrGuestPassword);
        return false;
    }
    // Sessions are refreshed after a successful save and not before. The false asks for the fixed
    // sessions as well, so that an account which has just gained one gets its file.
    if (!doUpdateUser(user)) return false;
    updateAllSessionFiles(false);
    return true;
}

bool qv_security::doUpdateUser(qv_user user) {
    // Checks no rights itself: updateUser and updatePassword do that first. Both already hold an
    // AdministrationScope here, so this one is nested in theirs.
    AdministrationScope scope(*this);
    if (!beginAdministration()) return false;
    qv_errs* errs = getErrorHandler();

    qv_user* stored = _storedUserWithID(user.getID());
    if (stored == nullptr) {
        errs->setError(kErrUserIdNotFound, user.getID());
        return false;
    }
    // Tested on a change of name alone, since an unchanged name would find the user's own record
    // and be refused as taken. An ID of -1 in the returned record means that the name is free.
    if (stored->getName() != user.getName() && getUser(user.getName()).getID() != -1) {
        errs->setError(kErrUserRenameTaken, user.getName());
        return false;
    }
    if (breaksNameRule(user.getName())) {
        errs->setError(kErrInvalidUserName, invalidChars_);
        return false;
    }
    if (passwordLengthIsTested(user.getID(), user.getPasswordExpiry(), user.getUserType(), user.isAccountEnabled()) &&
        user.getEncryptedPassword().size() < options_.getMinimumPasswordLength()) {
        errs->setError(kErrPasswordTooShort, static_cast<int>(options_.getMinimumPasswordLength()));
        return false;
    }
    stored->copyFrom(&user);
    return saveToFile();
}

bool qv_security::updatePassword(std::string sessionID, std::string userName, std::string oldPassword,
                                 std::string newPassword) {
    AdministrationScope scope(*this);
    if (!beginAdministration()) return false;
    const std::string logSession = sessionTextForLog(sessionID);
    qv_errs* errs = getErrorHandler();

    qv_user user = getUser(userName);
    if (user.getName() != userName) {
        errs->setError(logSession, -1, kErrUserNameNotFound, userName);
        return false;
    }
    int actingUserID = user.getID();

    int reason = 0;
    // An account without a stored password counts as matched. A mismatch is not final: a valid
    // session with the administration task may still set the password, and its user then becomes
    // the acting user in the log.
    const bool oldMatches = user.getEncryptedPassword().empty() || user.validatePassword(oldPassword, reason);
    if (!oldMatches) {
        qv_session session(sessionID);
        if (!session.isValid()) {
            errs->setError(logSession, actingUserID, kErrInvalidSessionId);
            return false;
        }
        if (!session.isPermitted(SECURITY_TASK_ADMINISTRATION)) {
            errs->setError(logSession, session.getUserID(), kErrOldPasswordWrong);
            return false;
        }
        actingUserID = session.getUserID();
    }
    if (user.getID() == kGuestUserID && !newPassword.empty()) {
        errs->setError(logSession, actingUserID, kErrGuestPassword);
        return false;
    }
    if (newPassword.size() < options_.getMinimumPasswordLength()) {
        errs->setError(logSession, actingUserID, kErrPasswordTooShort,
                       static_cast<int>(options_.getMinimumPasswordLength()));
        return false;
    }
    if (oldPassword == newPassword) {
        errs->setError(logSession, actingUserID, kErrPasswordUnchanged);
        return false;
    }

    const long oldExpiry = user.getPasswordExpiry();
    user.setPassword(newPassword);
    const long expiryDays = options_.getDefaultPasswordExpiryTime();
    // A setting of 30 days gives an expiry 30 * 86400 = 2592000 seconds from now. Zero is kept as
    // 0, because the sum would otherwise make the present second the expiry. The result also
    // replaces an expiry of 1, which asked for a change at the next login.
    const long newExpiry = expiryDays == 0 ? 0 : static_cast<long>(std::time(nullptr)) + expiryDays * kSecondsPerDay;
    user.setPasswordExpiry(newExpiry);
    errs->setError(sessionID.empty() ? std::string("'User session'") : logSession, actingUserID, kAuditUpdatePassword,
                   user.getID(), user.getName(), oldExpiry, newExpiry);
    return doUpdateUser(user);
}

bool qv_security::updateAllSessionFiles(bool existingFilesOnly) {
    int visited = 0;
    {
        qv_fileutilities listing;
        if (listing.findOpen("../sessions", "*")) {
            std::string entry;
            while (listing.findNext(entry)) {
                if (entry == "." || entry == "..") continue;
                ++visited;
                // This may delete the entry just listed, if its session has timed out or its
                // account is gone; it counts as visited all the same.
                refreshStoredSession(entry);
            }
            listing.findClose();
        }
    }
    if (!existingFilesOnly) {
        std::vector<qv_user> accounts;
        // Building a session calls back into this registry, so the loop runs over copies and not
        // over users_ itself.
        for (const qv_user* user : users_) accounts.push_back(*user);
        for (const qv_user& user : accounts) writeFixedSession(user);
        // writeFixedSession leaves an existing file alone, so the guest is refreshed separately:
        // the stored session is compared with the account, rewritten when they differ, and removed
        // when the guest is disabled.
        refreshStoredSession(SZ_GUEST_SESS);
    }
    getErrorHandler()->setError(kTraceSessionFilesUpdated, visited);
    return true;
}

}  // namespace quelto_varnhal
