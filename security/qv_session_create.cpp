// Sessions that come into being other than by the lookup: the login, the
// session of a Palmeta connection, anonymous sessions, stored sessions
// reloaded and refreshed from the security store, fixed-ID sessions of
// accounts without a password, and copies; new session IDs.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <sys/random.h>
#include <unistd.h>

#include "posix_io.h"
#include "qv_error_codes.h"
#include "qv_security.h"
#include "qv_security_options.h"
#include "qv_session.h"
#include "qv_user.h"
#include "session_id.h"

namespace quelto_varnhal {

namespace {

const int kGuestUserID = 1;
const char kEnvRemoteAddr[] = "REMOTE_ADDR";
const char kUnknownAddress[] = "UNKNOWN";

// Session numbers are below 10^16 (at most 16 decimal digits).
const std::uint64_t kSessionNumberLimit = 10000000000000000ULL;

std::string shownID(const std::string& sessionID) {
    return sessionID.empty() ? sessionID : kelvrida_internal::sessionIdForLog(sessionID);
}

// Fills the buffer from the kernel's secure random source.
void secureRandomBytes(void* buffer, std::size_t length) {
    unsigned char* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    // getrandom may return fewer bytes than asked for or be interrupted by a signal, so the loop
    // goes on from the bytes already filled.
    while (done < length) {
        const ssize_t got = ::getrandom(out + done, length - done, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            // Without a secure source no session ID may be made.
            std::abort();
        }
        done += static_cast<std::size_t>(got);
    }
}

// A number drawn uniformly from 0 to 10^16 - 1: draws at or above the largest
// multiple of 10^16 that fits in 64 bits are drawn again.
std::uint64_t drawSessionNumber() {
    // UINT64_MAX is 18446744073709551615 and leaves the remainder 6744073709551615, so the bound
    // is 1844 times 10^16. A draw of 25000000000000003 gives 5000000000000003. Without the bound,
    // results up to 6744073709551615 would turn up slightly more often than the rest.
    const std::uint64_t bound = UINT64_MAX - UINT64_MAX % kSessionNumberLimit;
    for (;;) {
        std::uint64_t value = 0;
        secureRandomBytes(&value, sizeof value);
        if (value < bound) return value % kSessionNumberLimit;
    }
}

bool isRemoteAddressSet() { return std::getenv(kEnvRemoteAddr) != nullptr; }

std::string remoteAddress() {
    const char* value = std::getenv(kEnvRemoteAddr);
    return value ? std::string(value) : std::string();
}

// A session opens only for a known, enabled account; otherwise records why.
bool accountMayLogIn(const qv_user& user, const std::string& userName, qv_errs* errs) {
    // An unknown name is answered with a record whose own name is empty, which is how it is
    // recognised here.
    if (user.getName().empty()) {
        errs->setError(kErrNotAValidUser, userName);
        return false;
    }
    if (!user.isAccountEnabled()) {
        errs->setError(kErrAccountDisabled, userName);
        return false;
    }
    return true;
}

}  // namespace

// ------------------------------------------------------------ session IDs

std::string qv_session::newSessionID(const std::string& name) {
    for (;;) {
        // The number is not padded: the name lab and a draw of 42 give lab_42.
        const std::string candidate = name + "_" + std::to_string(static_cast<unsigned long long>(drawSessionNumber()));
        // An ID that names no file gets none.
        if (!kelvrida_internal::sessionIdNamesFile(candidate)) return candidate;
        // The name is not reserved here: the session's file is created under
        // it exclusively when it is written, and a name taken meanwhile makes
        // that write draw another.
        if (!doesSessionFileExist(candidate)) return candidate;
    }
}

// ------------------------------------------------------------ the login

qv_session::qv_session(std::string userName, std::string password) : qv_session() {
    // The default constructor has finished before this body runs, so each early return leaves an
    // object without parameters and writes no file; the error recorded on the way says why.
    qv_errs* errs = getErrorHandler();
    const qv_security registry;
    qv_security_options options = registry.getVornixSecurityOptions();
    if (!options.isSecurityEnabled()) {
        errs->setError(kErrSecurityNotEnabled);
        return;
    }
    errs->setLoggingFile(options.getLogFileName(), options.getLoggingLevel());
    errs->setError(kTraceSessionByPassword, userName);
    appendErrors(registry);

    const qv_user user = registry.getUser(userName);
    if (!accountMayLogIn(user, userName, errs)) return;
    const int type = user.getUserType();
    if (type != qv_user::USER_NORMAL && type != qv_user::USER_PALMETA) {
        errs->setError(kErrUserTypeCannotLogin, userName);
        return;
    }
    if (type == qv_user::USER_NORMAL) {
        int reason = 0;
        if (!user.validatePassword(password, reason)) {
            errs->setError(kErrInvalidPassword, userName, reason);
            return;
        }
        // Expiry is looked at after the password has matched, so this message goes to a caller who
        // knew the password.
        if (user.hasPasswordExpired()) {
            errs->setError(kErrPasswordExpired, userName);
            return;
        }
        ID_ = newSessionID(user.getName());
    } else {
        int code = 0;
        if (!validatePalmetaPassword(user, options, password, ID_, code)) {
            errs->setError(kErrInvalidPassword, userName, code);
            return;
        }
    }
    // The parameters must be complete before the first save. A drawn ID goes through
    // saveNewSessionFile, which creates the file exclusively; the Palmeta branch draws none and
    // writes under the ID it has.
    getAllParams(user, registry);
    if (type == qv_user::USER_NORMAL)
        saveNewSessionFile(user.getName());
    else
        saveSessionToFile();
}

// ------------------------------------------------ a Palmeta connection

qv_session::qv_session(std::string userName, std::string connectionID, std::string connectionPrefix) : qv_session() {
    qv_errs* errs = getErrorHandler();
    qv_security_options options;
    errs->setLoggingFile(options.getLogFileName(), options.getLoggingLevel());
    errs->setError(kTraceSessionByConnection, userName, connectionPrefix);

    // The ID follows from the three arguments, for example srv@lab_77 for prefix srv, user lab and
    // connection 77. The same connection therefore finds its own file again and takes the short
    // way below, without building a registry here.
    ID_ = connectionPrefix + "@" + userName + "_" + connectionID;
    if (doesSessionFileExist(ID_)) {
        loadSessionFromFile();
        // What the check records decides the object's validity.
        verifyPalmetaConnection();
        return;
    }

    const qv_security registry;
    appendErrors(registry);
    const qv_user user = registry.getUser(userName);
    if (!accountMayLogIn(user, userName, errs)) return;
    if (user.getUserType() != qv_user::USER_PALMETA) {
        errs->setError(kErrPalmetaUserTypeNeeded, userName);
        return;
    }
    // Verified before the parameters are filled in and saved, so a connection that fails the check
    // leaves no session file behind.
    if (!verifyPalmetaConnection()) return;
    getAllParams(user, registry);
    saveSessionToFile();
}

// ------------------------------------------------- anonymous sessions

qv_session::qv_session(int timeout, std::string name) : qv_session() {
    // No user ID is stored, so getUserID gives -1 and update() ends such a session by its timeout
    // alone. A timeout of 0 or less means that it does not run out.
    ID_ = newSessionID(name);
    // With autoSave_ off the two times are set in memory only; the file comes into being in
    // saveNewSessionFile, which may still draw another ID if the name has been taken.
    autoSave_ = false;
    saveTimeParam(SZ_LAST_ACCESSED, static_cast<long>(std::time(nullptr)));
    saveTimeParam(SZ_TIMEOUT, timeout);
    autoSave_ = true;
    saveNewSessionFile(name);
}

// ------------------------------------------------- reload and refresh

qv_session::qv_session(const qv_security& registry, const std::string& sessionID) : qv_session() {
    ID_ = sessionID;
    // The fixed IDs come first because they are built from the guest account or the settings,
    // whether or not a file exists. For another ID without a file, the object is left with the ID
    // and no parameters.
    if (sessionID == SZ_GUEST_SESS) {
        setGuestSession();
    } else if (sessionID == SZ_SEC_DISABLED_SESS) {
        setDisabledSession(registry.getVornixSecurityOptions());
    } else if (sessionID == SZ_CMDLINE_SESS) {
        setCommandLineSession(registry.getVornixSecurityOptions());
    } else if (doesSessionFileExist(sessionID)) {
        loadSessionFromFile();
        update(registry);
    }
}

// ------------------------------------------------- fixed-ID sessions

qv_session::qv_session(const qv_security& registry, const qv_user& user) : qv_session() {
    if (!user.isAccountEnabled()) return;
    // Accounts without a fixed ID, such as a normal user other than the guest, give an empty ID
    // and end here.
    ID_ = getSessionIDFromUser(user);
    if (ID_.empty() || !kelvrida_internal::sessionIdNamesFile(ID_)) return;
    if (doesSessionFileExist(ID_)) return;
    if (!registry.getVornixSecurityOptions().isSecurityEnabled()) return;
    getAllParams(user, registry);
    saveSessionToFile();
}

// ------------------------------------------------------------ copies

qv_session::qv_session(const qv_session& other) : qv_session() { copyFrom(&other); }

qv_session& qv_session::operator=(const qv_session& other) {
    copyFrom(&other);
    return *this;
}

void qv_session::copyFrom(const qv_session* other) {
    // Recorded errors are not among the members copied: a new copy has none of the source's
    // errors, and an assignment leaves the target's own in place.
    ID_ = other->ID_;
    if (&parameters_ != &other->parameters_) parameters_ = other->parameters_;
    permittedTasks_ = other->permittedTasks_;
    autoSave_ = other->autoSave_;
    persistent_ = other->persistent_;
}

// -------------------------------------------- filling from a user record

bool qv_session::getAllParams(const qv_user& user, const qv_security& registry) {
    const qv_security_options options = registry.getVornixSecurityOptions();
    const long now = static_cast<long>(std::time(nullptr));
    // Starts from nothing, so that no parameter of an earlier user remains, and changes memory
    // only. Callers must save afterwards; autoSave_ is on again when this returns.
    parameters_.clear();
    autoSave_ = false;

    const int id = user.getID();
    const int type = user.getUserType();
    saveIntParam(SZ_USER_ID, id);
    saveStringParam(SZ_USER_NAME, user.getName());
    saveStringParam(SZ_FULL_USER_NAME, user.getFullName());
    saveStringParam(SZ_EMAIL_ADDRESS, user.getEmailAddress());
    saveBoolParam(SZ_SECURITY_ENABLED, options.isSecurityEnabled());
    saveTimeParam(SZ_LAST_ACCESSED, now);
    saveIntParam(SZ_USER_TYPE, type);
    // Normal users other than the guest get the configured timeout; the rest get 0, which
    // isTimedOut reads as never.
    const bool timesOut = type == qv_user::USER_NORMAL && id != kGuestUserID;
    saveTimeParam(SZ_TIMEOUT, timesOut ? options.getSessionTimeout() : 0);

    switch (type) {
    case qv_user::USER_NORMAL:
    case qv_user::USER_PALMETA:
        // The break leaves the switch. When the test fails, control drops to the cases that store
        // an unknown address and turn the address check off.
        if (id != kGuestUserID && isRemoteAddressSet()) {
            saveStringParam(SZ_IP_ADDRESS, remoteAddress());
            saveBoolParam(SZ_VERIFY_IP_ADDRESS, options.getVerifySessionIPAddress());
            break;
        }
        // The guest and clients without an address: as below.
        [[fallthrough]];
    case qv_user::USER_SECURITY_DISABLED:
    case qv_user::USER_COMPUTER_NAME:
    case qv_user::USER_AGENT_STRING:
    case qv_user::USER_WEB_SERVER_AUTH:
        saveStringParam(SZ_IP_ADDRESS, kUnknownAddress);
        saveBoolParam(SZ_VERIFY_IP_ADDRESS, false);
        break;
    case qv_user::USER_COMPUTER_IP:
        saveStringParam(SZ_IP_ADDRESS, user.getName());
        saveBoolParam(SZ_VERIFY_IP_ADDRESS, options.getVerifySessionIPAddress());
        break;
    default: break;
    }

    permittedTasks_ = registry.getPermittedTasksForUser(user.getName());
    autoSave_ = true;
    return true;
}

// ------------------------------------------------- keeping up to date

bool qv_session::update(const qv_security& registry) {
    if (ID_ == SZ_SEC_DISABLED_SESS || ID_ == SZ_CMDLINE_SESS) return true;
    const int userID = getUserID();
    // -1 means that no user ID is stored, as in an anonymous session. From here on a result of
    // true can mean two things: the session is up to date, or destroy() has ended it.
    if (userID == -1) return isTimedOut() ? destroy() : false;

    const qv_user user = registry.getUserFromID(userID);
    if (userID == 0) return false;
    if (user.getID() != userID) return destroy();
    if (isTimedOut() || !user.isAccountEnabled() || !registry.getVornixSecurityOptions().isSecurityEnabled())
        return destroy();
    // The type decides the form of the session ID and how the client is checked, so a session
    // cannot be carried over to another type.
    if (user.getUserType() != getUserType()) return destroy();

    // getAllParams would overwrite both values with the address of the request running now and the
    // present time. When an administrator's change refreshes another user's session, that would
    // bind it to the administrator's address and prolong it, so both are kept here and put back
    // below.
    std::string address;
    const bool hasAddress = getStringParam(SZ_IP_ADDRESS, address);
    std::string lastAccessed;
    const bool hasLastAccessed = getStringParam(SZ_LAST_ACCESSED, lastAccessed);
    if (!isValid()) {
        qv_errs* errs = getErrorHandler();
        if (getLastError() != kErrSessionIpAddressChanged)
            errs->setError(kErrSessionUpdateFailed, shownID(ID_), getLastErrorString());
        clearAllErrors();
    }

    const qv_session before(*this);
    getAllParams(user, registry);
    // getAllParams has turned autoSave_ on again; it goes off so that putting the two values back
    // does not write a half-restored session.
    autoSave_ = false;
    if (hasAddress)
        saveStringParam(SZ_IP_ADDRESS, address);
    else
        clearParam(SZ_IP_ADDRESS);
    if (hasLastAccessed)
        saveStringParam(SZ_LAST_ACCESSED, lastAccessed);
    else
        clearParam(SZ_LAST_ACCESSED);
    autoSave_ = true;

    if (isSessionIdentical(before)) return true;
    return saveSessionToFile();
}

bool qv_session::isSessionIdentical(const qv_session& other) const {
    // An invalid stored session counts as different and so is written anew. Times and address are
    // left out of the comparison: getAllParams stamps the present time, so a newly built guest
    // session would otherwise differ from the stored one whenever the clock had moved on.
    if (!other.isValid()) return false;
    if (!permittedTasks_.getDiffsAsText(other.permittedTasks_).empty()) return false;
    return getUserID() == other.getUserID() && getUserName() == other.getUserName() &&
           getFullUserName() == other.getFullUserName() && getEmailAddress() == other.getEmailAddress() &&
           getUserType() == other.getUserType();
}

// ------------------------------------------------------- the guest

bool qv_session::setGuestSession() {
    ID_ = SZ_GUEST_SESS;
    const qv_security registry;
    const qv_user guest = registry.getUserFromID(kGuestUserID);
    if (guest.getID() != kGuestUserID) {
        getErrorHandler()->setError(kErrGuestSessionFailed, registry.getLastErrorString());
        return false;
    }
    const bool fileExists = doesSessionFileExist(SZ_GUEST_SESS);
    if (!guest.isAccountEnabled() || !registry.getVornixSecurityOptions().isSecurityEnabled()) {
        if (!fileExists) return true;
        // A file that has already been removed gives ENOENT, which counts as success because the
        // aim is that none exists.
        return kelvrida_internal::removeFile(sessionFilePath().c_str()) || errno == ENOENT;
    }

    getAllParams(guest, registry);
    if (fileExists) {
        const qv_session stored(SZ_GUEST_SESS);
        if (isSessionIdentical(stored)) return true;
    }
    autoSave_ = false;
    saveBoolParam(SZ_VERIFY_IP_ADDRESS, false);
    autoSave_ = true;
    saveSessionToFile();
    // destroy() refuses a session that is not persistent, so the guest session written here cannot
    // be ended through this object.
    persistent_ = false;
    return true;
}

}  // namespace quelto_varnhal
