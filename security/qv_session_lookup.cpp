// Finding the session of a request, the fixed sessions, and the access
// questions a session answers.
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>
#include <algorithm>

#include "HttpInitialiser.h"
#include "posix_io.h"
#include "qv_error_codes.h"
#include "qv_fileutilities.h"
#include "qv_security_options.h"
#include "qv_session.h"
#include "qv_user.h"
#include "session_client.h"
#include "session_id.h"
#include "string_helpers.h"

const std::string SZ_SEC_DISABLED_SESS = "pim_pimfrovantelukorsa";
const std::string SZ_GUEST_SESS = "vapor_vaporpontics";
const std::string SZ_CMDLINE_SESS = "tur_turbolkavenosa";
// These four are suffixes: the session ID of a client-bound account is its user name followed by
// the suffix, so user lab of the computer-name type has the session lab_computername.
const std::string SZ_WEB_SVR_AUTH_SESS = "_webserverauth";
const std::string SZ_COMPUTER_NAME_SESS = "_computername";
const std::string SZ_COMPUTER_IP_SESS = "_computeripaddress";
const std::string SZ_AGENT_STRING_SESS = "_agentstring";

namespace quelto_varnhal {

namespace {

const int kOwnerUnowned = 0;  // results made while security was disabled
const int kOwnerViewableByAll = 5;
const int kUserCommandLine = 3;
const int kUserGuest = 1;
const int kUserTypeDefault = qv_user::USER_NORMAL;

const char kEnvCookie[] = "HTTP_COOKIE";
const char kEnvRemoteAddr[] = "REMOTE_ADDR";
const char kEnvRemoteUser[] = "REMOTE_USER";
const char kEnvUserAgent[] = "HTTP_USER_AGENT";
const char kSessionListing[] = "../sessions";
const char kTrue[] = "true";

// Stands for a missing e-mail address.
const char kNoEmailAddress[] = "no_email_address";

bool environmentHas(const char* name) { return std::getenv(name) != nullptr; }

std::string environmentText(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// A session ID as messages and logs show it.
std::string shownID(const std::string& sessionID) {
    return sessionID.empty() ? sessionID : kelvrida_internal::sessionIdForLog(sessionID);
}

// The session ID of each client-bound user type, from the user's name.
struct BoundSessionKind {
    int userType;
    const std::string* suffix;
};
// getSessionIDFromUser and isClientBoundType both read this table. A kind added here also needs
// its case in _checkClientBinding, because the default there accepts the session without comparing
// it with the client.
const BoundSessionKind kBoundSessionKinds[] = {
    {qv_user::USER_COMPUTER_NAME, &SZ_COMPUTER_NAME_SESS},
    {qv_user::USER_COMPUTER_IP, &SZ_COMPUTER_IP_SESS},
    {qv_user::USER_AGENT_STRING, &SZ_AGENT_STRING_SESS},
    {qv_user::USER_WEB_SERVER_AUTH, &SZ_WEB_SVR_AUTH_SESS},
};

bool isClientBoundType(int userType) {
    for (const BoundSessionKind& kind : kBoundSessionKinds)
        if (kind.userType == userType) return true;
    return false;
}

bool isFixedSession(const std::string& sessionID) {
    return sessionID == SZ_SEC_DISABLED_SESS || sessionID == SZ_GUEST_SESS || sessionID == SZ_CMDLINE_SESS;
}

// The parameters of the two sessions this file builds itself.
struct FixedParameters {
    int userID;
    const char* userName;
    const char* fullName;
    int userType;
};
const FixedParameters kDisabledParameters = {0, "security_disabled", "security_disabled",
                                             qv_user::USER_SECURITY_DISABLED};
const FixedParameters kCommandLineParameters = {kUserCommandLine, "Commandline", "Commandline application",
                                                qv_user::USER_NORMAL};

}  // namespace

// ------------------------------------------------------------ the lookup

qv_session::qv_session(std::string sessionID) : qv_session() {
    qv_errs* errs = getErrorHandler();
    qv_security_options options;
    errs->setLoggingFile(options.getLogFileName(), options.getLoggingLevel());
    errs->setError(kTraceSessionById, shownID(sessionID));
    appendErrors(options);

    std::string requestedID = sessionID;
    // An ID passed in wins; the cookie is read only when there is none and security is on. With
    // security off, an empty ID leads straight to the disabled session.
    if (requestedID.empty()) {
        if (!options.isSecurityEnabled()) {
            setDisabledSession(options);
            return;
        }
        std::string cookie;
        if (kelvrida_internal::findSessionCookie(environmentText(kEnvCookie), cookie)) {
            requestedID = kelvrida_internal::unescapeString(cookie);
            errs->setError(shownID(requestedID), -1, kTraceSessionCookie, shownID(requestedID));
        }
    }

    // False means that there is nothing to load: either the disabled session has been set up in
    // memory or an error has been recorded.
    if (!_findSession(requestedID, options)) return;

    const std::string shown = shownID(ID_);
    errs->setError(shown, -1, kTraceSessionLoading, shown);
    if (!loadSessionFromFile()) {
        errs->setError(kErrSessionFileNotFound);
        return;
    }

    bool verifyAddress = false;
    getBoolParam(SZ_VERIFY_IP_ADDRESS, verifyAddress);
    // The session has to ask for the check and the request has to have an address. A run from the
    // command line has none and passes.
    if (verifyAddress && environmentHas(kEnvRemoteAddr) && environmentText(kEnvRemoteAddr) != getIPAddress()) {
        errs->setError(kErrSessionIpAddressChanged);
        return;
    }

    if (getUserType() == qv_user::USER_PALMETA && !verifyPalmetaConnection())
        errs->setError(shown, getUserID(), kErrSessionTimedOut);

    // An ID that _findSession worked out comes from the request's own environment and needs no
    // second look; one named by the caller or the cookie must be matched against the client.
    if (!requestedID.empty() && requestedID == ID_) {
        if (!_checkClientBinding(requestedID)) return;
        if (requestedID == SZ_CMDLINE_SESS && environmentHas(kEnvRemoteAddr))
            errs->setError(shown, getUserID(), kErrCommandLineSessionFromCgi, shown, environmentText(kEnvRemoteAddr));
    }

    // These sessions are not tested for a timeout and get no new access time. persistent_ goes off
    // so that destroy() refuses them.
    if (isFixedSession(ID_) || isClientBoundType(getUserType())) {
        persistent_ = false;
        return;
    }
    if (isTimedOut()) {
        errs->setError(kErrSessionTimedOut);
        return;
    }
    // Must follow the timeout test: stamping the time first would make an old session look freshly
    // used. The timeout counts anew from here.
    saveTimeParam(SZ_LAST_ACCESSED, static_cast<long>(std::time(nullptr)));
}

bool qv_session::_findSession(const std::string& requestedID, const qv_security_options& options) {
    ID_ = requestedID;
    // An ID whose file is gone is treated like no ID, and the search goes on from the client's
    // environment.
    if (!ID_.empty() && !doesSessionFileExist(ID_)) ID_.clear();
    if (!ID_.empty()) return true;

    if (!options.isSecurityEnabled()) {
        setDisabledSession(options);
        return false;
    }
    // Without REMOTE_ADDR the call does not come from a web client and gets the command-line
    // session. Otherwise the first match wins, in the order web server user, client address or
    // host name, agent string, and last the guest.
    if (!environmentHas(kEnvRemoteAddr)) {
        setCommandLineSession(options);
    } else {
        std::string found = getWebSvrAuthSessionID("");
        if (doesSessionFileExist(found) || checkIPAddressOrComputerName(environmentText(kEnvRemoteAddr), found) ||
            checkAgentString(found)) {
            ID_ = found;
        } else if (doesSessionFileExist(SZ_GUEST_SESS)) {
            ID_ = SZ_GUEST_SESS;
        }
    }
    if (ID_.empty()) {
        getErrorHandler()->setError(kErrNotLoggedIn);
        return false;
    }
    return true;
}

// A client-bound session named by the request must be the one its client is
// bound to.
bool qv_session::_checkClientBinding(const std::string& requestedID) {
    qv_errs* errs = getErrorHandler();
    const std::string shown = shownID(requestedID);
    const int userID = getUserID();
    std::string found;
    switch (getUserType()) {
    case qv_user::USER_COMPUTER_NAME:
    case qv_user::USER_COMPUTER_IP:
        // The ID is worked out afresh from the present client and has to equal the requested one;
        // finding some other session for the client is not enough.
        if (environmentHas(kEnvRemoteAddr) && checkIPAddressOrComputerName(environmentText(kEnvRemoteAddr), found) &&
            found == requestedID)
            return true;
        errs->setError(shown, userID, kErrSessionFromOtherAddress, shown,
                       environmentHas(kEnvRemoteAddr) ? environmentText(kEnvRemoteAddr) : std::string("localhost"));
        return false;
    case qv_user::USER_AGENT_STRING:
        if (environmentHas(kEnvUserAgent) && checkAgentString(found) && found == requestedID) return true;
        errs->setError(shown, userID, kErrSessionFromOtherAgent, shown, environmentText(kEnvUserAgent));
        return false;
    case qv_user::USER_WEB_SERVER_AUTH:
        // The empty argument makes the look-up take the user from REMOTE_USER.
        if (getWebSvrAuthSessionID("") == requestedID) return true;
        errs->setError(shown, userID, kErrSessionFromOtherWebUser, shown, environmentText(kEnvRemoteUser));
        return false;
    default: return true;
    }
}

// ------------------------------------------------------- fixed sessions

void qv_session::setDisabledSession(const qv_security_options& options) {
    ID_ = SZ_SEC_DISABLED_SESS;
    if (options.isSecurityEnabled()) return;
    // autoSave_ is not turned on again, so this session lives in memory and setting its parameters
    // writes no file.
    autoSave_ = false;
    saveIntParam(SZ_USER_ID, kDisabledParameters.userID);
    saveStringParam(SZ_USER_NAME, kDisabledParameters.userName);
    saveStringParam(SZ_FULL_USER_NAME, kDisabledParameters.fullName);
    saveStringParam(SZ_EMAIL_ADDRESS, kNoEmailAddress);
    saveBoolParam(SZ_SECURITY_ENABLED, false);
    saveTimeParam(SZ_LAST_ACCESSED, 0);
    saveTimeParam(SZ_TIMEOUT, 0);
    saveIntParam(SZ_USER_TYPE, kDisabledParameters.userType);
    saveStringParam(SZ_IP_ADDRESS, "UNKNOWN");
    saveBoolParam(SZ_VERIFY_IP_ADDRESS, false);
}

bool qv_session::setCommandLineSession(const qv_security_options& options) {
    ID_ = SZ_CMDLINE_SESS;
    const std::string path = sessionFilePath();
    const bool exists = doesSessionFileExist(ID_);
    // With security off, no command-line session may remain on disk: an absent file counts as
    // success, otherwise the removal decides.
    if (!options.isSecurityEnabled()) return !exists || kelvrida_internal::removeFile(path.c_str());
    // An existing file is kept and no parameters are set here; the look-up constructor loads them
    // from the file afterwards.
    if (exists) return true;

    // The parameters are gathered first and written once at the end. The timeout of 0 means that
    // this session does not run out.
    autoSave_ = false;
    saveIntParam(SZ_USER_ID, kCommandLineParameters.userID);
    saveStringParam(SZ_USER_NAME, kCommandLineParameters.userName);
    saveStringParam(SZ_FULL_USER_NAME, kCommandLineParameters.fullName);
    saveStringParam(SZ_EMAIL_ADDRESS, kNoEmailAddress);
    saveBoolParam(SZ_SECURITY_ENABLED, options.isSecurityEnabled());
    saveTimeParam(SZ_LAST_ACCESSED, 0);
    saveTimeParam(SZ_TIMEOUT, 0);
    saveIntParam(SZ_USER_TYPE, kCommandLineParameters.userType);
    saveStringParam(SZ_IP_ADDRESS, "UNKNOWN");
    saveBoolParam(SZ_VERIFY_IP_ADDRESS, false);
    autoSave_ = true;
    return saveSessionToFile();
}

// ------------------------------------------------------------- look-ups

bool qv_session::doesSessionFileExist(std::string sessionID) {
    // Tested before the path is put together, so an ID that cannot be a file name does not reach
    // the file system.
    if (!kelvrida_internal::sessionIdNamesFile(sessionID)) return false;
    return qv_fileutilities::doesFileExist((SZ_SESSION_DIRECTORY + sessionID).c_str());
}

std::string qv_session::getSessionIDFromUser(const qv_user& user) {
    // The guest is told by its ID and not by its type, so this test comes first. Types without a
    // fixed session, such as USER_PALMETA, reach the end and give an empty string.
    if (user.getID() == kUserGuest) return SZ_GUEST_SESS;
    const int type = user.getUserType();
    if (type == qv_user::USER_SECURITY_DISABLED) return SZ_SEC_DISABLED_SESS;
    // A client-bound account needs a name to bind to; above all an empty
    // agent-string name would match every client.
    if (user.getName().empty()) return std::string();
    for (const BoundSessionKind& kind : kBoundSessionKinds)
        if (kind.userType == type) return user.getName() + *kind.suffix;
    return std::string();
}

std::string qv_session::getWebSvrAuthSessionID(std::string userName) {
    // A name passed in is used as given; the value from the environment goes through
    // webServerUserName first.
    if (!userName.empty()) return userName + SZ_WEB_SVR_AUTH_SESS;
    if (!environmentHas(kEnvRemoteUser)) return std::string();
    // A request without an authenticated user name has no such session.
    const std::string name = kelvrida_internal::webServerUserName(environmentText(kEnvRemoteUser));
    if (name.empty()) return std::string();
    return name + SZ_WEB_SVR_AUTH_SESS;
}

bool qv_session::checkIPAddressOrComputerName(std::string clientAddress, std::string& sessionID) {
    HttpInitialiser httpLibrary;
    std::vector<std::string> candidates{clientAddress + SZ_COMPUTER_IP_SESS};
    // The address is tried first because it needs no host name look-up. If no session is named
    // after it, the list is replaced by the IDs made from the verified host name, and the first
    // one with a file wins.
    if (!doesSessionFileExist(candidates.front())) {
        std::string hostName;
        if (!kelvrida_internal::verifiedHostName(clientAddress, hostName)) return false;
        candidates = kelvrida_internal::computerNameSessionIds(hostName);
    }
    for (const std::string& candidate : candidates) {
        if (doesSessionFileExist(candidate)) {
            sessionID = candidate;
            return true;
        }
    }
    return false;
}

bool qv_session::checkAgentString(std::string& sessionID) {
    if (!environmentHas(kEnvUserAgent)) return false;
    const std::string agent = environmentText(kEnvUserAgent);

    // The listing is taken whole and sorted, so that the first match does not
    // depend on the order in which the file system lists the folder.
    std::vector<std::string> names;
    qv_fileutilities listing;
    if (listing.findOpen(kSessionListing, "*" + SZ_AGENT_STRING_SESS)) {
        std::string name;
        while (listing.findNext(name)) names.push_back(name);
        listing.findClose();
    }
    std::sort(names.begin(), names.end());

    for (const std::string& name : names) {
        // The user name is the text to look for: kiosk_agentstring fits an agent string that
        // contains kiosk, in the same letter case. If kiosk2_agentstring exists too, it is tried
        // first, since the digit 2 sorts before the underscore.
        const std::string matchText = name.substr(0, name.find(SZ_AGENT_STRING_SESS));
        // An agent-string account with an empty name would match every client.
        if (matchText.empty()) continue;
        if (agent.find(matchText) != std::string::npos) {
            sessionID = name;
            return true;
        }
    }
    return false;
}

// ------------------------------------------------------ session state

bool qv_session::isTimedOut() const {
    const long timeout = getTimeParam(SZ_TIMEOUT);
    if (timeout <= 0) return false;
    // With a timeout of 3600 and the clock at 10000 the limit is 6400: a last use at 6399 has
    // timed out, one at 6400 has not.
    const long lastAccessed = getTimeParam(SZ_LAST_ACCESSED);
    const long now = static_cast<long>(std::time(nullptr));
    // lastAccessed + timeout < now, without overflow.
    return lastAccessed < now - timeout;
}

bool qv_session::destroy() {
    if (!persistent_) return false;
    // If the file exists but cannot be removed, the result is false and the parameters are kept. A
    // file already gone, or an ID that names none, does not stop the session from being ended.
    if (kelvrida_internal::sessionIdNamesFile(ID_) && !kelvrida_internal::removeFile(sessionFilePath().c_str()) &&
        errno != ENOENT)
        return false;
    parameters_.clear();
    // The recorded error marks this object as ended, while ID_ keeps its value.
    getErrorHandler()->setError(kErrSessionTerminated);
    return true;
}

int qv_session::getUserID() const {
    int userID = 0;
    // -1 tells a missing ID from 0, which is the user ID of the disabled session.
    return getIntParam(SZ_USER_ID, userID) ? userID : -1;
}

std::string qv_session::getUserName() const { return getStringParam(SZ_USER_NAME); }
std::string qv_session::getFullUserName() const { return getStringParam(SZ_FULL_USER_NAME); }
std::string qv_session::getEmailAddress() const { return getStringParam(SZ_EMAIL_ADDRESS); }
std::string qv_session::getIPAddress() const { return getStringParam(SZ_IP_ADDRESS); }

bool qv_session::isSecurityEnabled() const {
    std::string text;
    // A missing entry counts as enabled, so a session without parameters is held to its permitted
    // tasks instead of being allowed everything.
    return !getStringParam(SZ_SECURITY_ENABLED, text) || text == kTrue;
}

long qv_session::getLastAccessed() const { return getTimeParam(SZ_LAST_ACCESSED); }

int qv_session::getUserType() const {
    int type = 0;
    return getIntParam(SZ_USER_TYPE, type) ? type : kUserTypeDefault;
}

std::string qv_session::getID() const { return ID_; }
std::map<std::string, std::string> qv_session::getParams() const { return parameters_; }
qv_security_tasks qv_session::getPermittedTasks() const { return permittedTasks_; }

void qv_session::setPermittedTasks(const qv_security_tasks& tasks) {
    permittedTasks_ = tasks;
    saveSessionToFile();
}

// ---------------------------------------------------------- permissions

bool qv_session::isPermitted(int taskID) const {
    // Two cases skip the task list: security is off, or the session is that of the command-line
    // user, ID 3. The variants below repeat this test, so a change here has to be made in them
    // too.
    if (!isSecurityEnabled() || getUserID() == kUserCommandLine) return true;
    return permittedTasks_.isPermitted(taskID);
}

bool qv_session::isPermitted_long(int taskID, long value) const {
    if (!isSecurityEnabled() || getUserID() == kUserCommandLine) return true;
    return permittedTasks_.isPermitted_long(taskID, value);
}

bool qv_session::isPermitted_double(int taskID, double value) const {
    if (!isSecurityEnabled() || getUserID() == kUserCommandLine) return true;
    return permittedTasks_.isPermitted_double(taskID, value);
}

bool qv_session::isPermitted_string(int taskID, std::string value) const {
    if (!isSecurityEnabled() || getUserID() == kUserCommandLine) return true;
    return permittedTasks_.isPermitted_string(taskID, value);
}

bool qv_session::isFastaPermitted(std::string database) const {
    if (!isSecurityEnabled() || getUserID() == kUserCommandLine) return true;
    return permittedTasks_.isFastaPermitted(database);
}

bool qv_session::canResultsFileBeViewed(int ownerUserID) const {
    bool viewable;
    // The tests go from special owners to general rights. With owner 12 and session user 9 the
    // first three fail; then the right to view all results decides, and without it the list of
    // users whose results may be seen. Owner 0 is kept out of the right to view all, so unowned
    // results need their own task or an entry in that list.
    if (ownerUserID == kOwnerUnowned && isPermitted(SECURITY_TASK_VIEW_UNOWNED_RESULTS))
        viewable = true;
    else if (ownerUserID == kOwnerViewableByAll)
        viewable = true;
    else if (ownerUserID == getUserID())
        viewable = true;
    else if (ownerUserID != kOwnerUnowned && isPermitted(SECURITY_TASK_VIEW_ALL_RESULTS))
        viewable = true;
    else
        viewable = isPermitted_long(SECURITY_TASK_VIEW_LISTED_USERS_RESULTS, ownerUserID);
    // Recorded for a refusal as well as for a permission.
    getErrorHandler()->setError(shownID(ID_), -1, kTraceResultsFileViewable, ownerUserID, viewable ? 1 : 0);
    return viewable;
}

}  // namespace quelto_varnhal
