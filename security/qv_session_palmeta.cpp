// Palmeta logins and connection checks: requests to the Palmeta data
// system's application server, whose pages are searched for fixed markers.
#include <cstring>
#include <string>

#include "HttpUrl.h"
#include "palmeta_request.h"
#include "qv_connection_settings.h"
#include "qv_datfile.h"
#include "qv_security_options.h"
#include "qv_session.h"
#include "qv_user.h"
#include "qv_vornixoptions.h"
#include "session_id.h"

namespace quelto_varnhal {

namespace {

enum PalmetaCode {
    WARN_PALMETA_UNREACHABLE = 4373,
    ERR_CONNECTION_ID_FORMAT = 4375,
    ERR_PASSWORD_REFUSED = 4376,
    ERR_CONNECTION_TIMED_OUT = 4377,
    TRACE_LOGIN_URL = 4880,
    TRACE_PAGE = 4881,
    TRACE_LOGIN_OK = 4882,
    TRACE_CHECK_URL = 4883,
    TRACE_CHECK_OK = 4884
};

// Error codes answered by the login.
enum LoginResult {
    LOGIN_OK = 0,
    LOGIN_NAME_NOT_IN_CONNECTION_ID = 1,
    LOGIN_CONNECTION_ID_WITHOUT_BAR = 2,
    LOGIN_CONNECTION_ID_UNTERMINATED = 3,
    LOGIN_ERROR_PAGE = 4,
    LOGIN_ERROR_PAGE_UNTERMINATED = 5,
    LOGIN_UNKNOWN_PAGE = 6,
    LOGIN_REQUEST_FAILED = 7
};

const char kConnectionIdMarker[] = "Connectionid=";
const char kLoggedInMarker[] = "logged_in=true";
const char kErrorMarker[] = "<div class=error>";
const char kLineEnds[] = "\r\n";
const char kPasswordShown[] = "[password]";

std::string shownID(const std::string& id) {
    return id.empty() ? id : kelvrida_internal::sessionIdForLog(id);
}

// Requests go to the server directly: the proxy settings of a default
// Options section, which are empty.
qv_connection_settings palmetaConnectionSettings() {
    qv_datfile defaults;
    const qv_vornixoptions* options = defaults.getVornixOptions();
    return qv_connection_settings(std::string(), options->getProxyServer(),
                                  options->getProxyUsername(), options->getProxyPassword());
}

// Sends one request; false when it failed (the downloader has recorded why).
bool fetchPage(qv_errs* errs, const std::string& url, std::string& page) {
    const qv_connection_settings settings = palmetaConnectionSettings();
    HttpUrl request(errs, &settings);
    if (!request.downloadFile(url.c_str())) return false;
    page = request.getText();
    return true;
}

// The connection ID of a login page: the text after "Connectionid=" up to
// the next line end. 0 when found, 3 when no line end follows, -1 when the
// page holds no connection ID.
int connectionIdOfPage(const std::string& page, std::string& connectionID) {
    const std::size_t marker = page.find(kConnectionIdMarker);
    if (marker == std::string::npos) return -1;
    const std::size_t start = marker + std::strlen(kConnectionIdMarker);
    const std::size_t end = page.find_first_of(kLineEnds, start);
    if (end == std::string::npos) return LOGIN_CONNECTION_ID_UNTERMINATED;
    connectionID = page.substr(start, end - start);
    return LOGIN_OK;
}

// The session ID of a connection ID: its first "|" becomes "@", then "_"
// follows the first occurrence of the user's name.
int sessionIdOfConnection(const std::string& userName, std::string& sessionID) {
    const std::size_t bar = sessionID.find('|');
    if (bar == std::string::npos) return LOGIN_CONNECTION_ID_WITHOUT_BAR;
    sessionID[bar] = '@';
    const std::size_t name = sessionID.find(userName);
    if (name == std::string::npos) return LOGIN_NAME_NOT_IN_CONNECTION_ID;
    sessionID.insert(name + userName.size(), "_");
    return LOGIN_OK;
}

}  // namespace

bool qv_session::validatePalmetaPassword(const qv_user& user, const qv_security_options& options,
                                         const std::string& password, std::string& sessionID,
                                         int& errorCode) const {
    qv_errs* errs = getErrorHandler();
    errorCode = LOGIN_OK;
    const std::string base = options.getPalmetaAppServerURL();
    const std::string database = options.getPalmetaDatabaseName();
    errs->setError(TRACE_LOGIN_URL,
                   kelvrida_internal::palmetaLoginUrlForLog(base, user.getName(), database));

    std::string page;
    if (!fetchPage(errs, kelvrida_internal::palmetaLoginUrl(base, user.getName(), password, database),
                   page)) {
        errorCode = LOGIN_REQUEST_FAILED;
        errs->setError(WARN_PALMETA_UNREACHABLE);
        return false;
    }

    // Neither the password nor the connection ID reaches a log.
    kelvrida_internal::SecretMasks masks;
    if (!password.empty()) masks.emplace_back(password, kPasswordShown);
    std::string connectionID;
    const int found = connectionIdOfPage(page, connectionID);
    if (!connectionID.empty()) masks.emplace_back(connectionID, shownID(connectionID));
    const std::string digest = kelvrida_internal::palmetaPageDigest(page, masks);
    errs->setError(TRACE_PAGE, digest);

    if (found >= 0) {
        errorCode = found;
        if (errorCode == LOGIN_OK) {
            sessionID = connectionID;
            errorCode = sessionIdOfConnection(user.getName(), sessionID);
        }
        if (errorCode == LOGIN_OK) {
            errs->setError(TRACE_LOGIN_OK);
            return true;
        }
        const std::string shown = shownID(sessionID);
        errs->setError(shown, user.getID(), ERR_CONNECTION_ID_FORMAT, shown);
        return false;
    }

    std::string message;
    if (kelvrida_internal::palmetaErrorMessage(page, message)) {
        errorCode = LOGIN_ERROR_PAGE;
        errs->setError(ERR_PASSWORD_REFUSED, kelvrida_internal::maskSecrets(message, masks));
    } else {
        errorCode = page.find(kErrorMarker) != std::string::npos ? LOGIN_ERROR_PAGE_UNTERMINATED
                                                                 : LOGIN_UNKNOWN_PAGE;
        errs->setError(ERR_PASSWORD_REFUSED, digest);
    }
    return false;
}

bool qv_session::verifyPalmetaConnection() const {
    qv_errs* errs = getErrorHandler();
    const std::string shown = shownID(ID_);
    const int userID = getUserID();
    qv_security_options options;

    if (ID_.find('@') == std::string::npos || ID_.find('_') == std::string::npos) {
        errs->setError(shown, userID, ERR_CONNECTION_TIMED_OUT, shown);
        return false;
    }
    const std::string connectionID = kelvrida_internal::palmetaConnectionIdFromSessionId(ID_);
    const std::string base = options.getPalmetaAppServerURL();
    errs->setError(shown, userID, TRACE_CHECK_URL,
                   kelvrida_internal::palmetaCheckUrlForLog(base, connectionID));

    std::string page;
    if (!fetchPage(errs, kelvrida_internal::palmetaCheckUrl(base, connectionID), page)) {
        errs->setError(shown, userID, WARN_PALMETA_UNREACHABLE);
        return false;
    }

    const kelvrida_internal::SecretMasks masks{{connectionID, shownID(connectionID)},
                                               {ID_, shown}};
    const std::string digest = kelvrida_internal::palmetaPageDigest(page, masks);
    errs->setError(shown, userID, TRACE_PAGE, digest);
    if (page.find(kLoggedInMarker) != std::string::npos) {
        errs->setError(shown, userID, TRACE_CHECK_OK);
        return true;
    }
    std::string message;
    errs->setError(shown, userID, ERR_CONNECTION_TIMED_OUT,
                   kelvrida_internal::palmetaErrorMessage(page, message)
                       ? kelvrida_internal::maskSecrets(message, masks)
                       : digest);
    return false;
}

}  // namespace quelto_varnhal
