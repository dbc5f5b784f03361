// Palmeta logins and connection checks: requests to the Palmeta data
// system's application server, whose pages are searched for fixed markers.
#include <cstring>
#include <string>

#include "HttpUrl.h"
#include "palmeta_request.h"
#include "qv_connection_settings.h"
#include "qv_datfile.h"
#include "qv_error_codes.h"
#include "qv_security_options.h"
#include "qv_session.h"
#include "qv_user.h"
#include "qv_vornixoptions.h"
#include "session_id.h"

namespace quelto_varnhal {

namespace {

// Error codes answered by the login.
const char kConnectionIdMarker[] = "Connectionid=";
// The markers are matched byte for byte, case included, so a server that changes the spelling or
// spacing of its pages is no longer recognised.
const char kLoggedInMarker[] = "logged_in=true";
const char kErrorMarker[] = "<div class=error>";
const char kLineEnds[] = "\r\n";
// Fixed text, so a log line doesn't even show the password's length.
const char kPasswordShown[] = "[password]";

// An empty ID stays empty instead of getting a fingerprint, so a log shows that there was none.
std::string shownID(const std::string& id) { return id.empty() ? id : kelvrida_internal::sessionIdForLog(id); }

// Requests go to the server directly: the proxy settings of a default
// Options section, which are empty.
qv_connection_settings palmetaConnectionSettings() {
    qv_datfile defaults;
    // The options are read through a pointer obtained from `defaults`, which therefore has to live
    // until the return value is built.
    const qv_vornixoptions* options = defaults.getVornixOptions();
    return qv_connection_settings(std::string(), options->getProxyServer(), options->getProxyUsername(),
                                  options->getProxyPassword());
}

// Sends one request; false when it failed (the downloader has recorded why).
bool fetchPage(qv_errs* errs, const std::string& url, std::string& page) {
    // Declared ahead of the request that is given its address, so it is destroyed after it.
    const qv_connection_settings settings = palmetaConnectionSettings();
    HttpUrl request(errs, &settings);
    if (!request.downloadFile(url.c_str())) return false;
    // Reached on success only; after a failure the caller's page keeps its old content.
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
    // Either character ends the ID, so both "\r\n" and a bare "\n" work. With
    // "Connectionid=7|anna\r\n" at the start of a page, start is 13, end is 19 and the ID is
    // "7|anna".
    const std::size_t end = page.find_first_of(kLineEnds, start);
    if (end == std::string::npos) return kErrResultsFileNotRead;
    connectionID = page.substr(start, end - start);
    return kErrNumberZero;
}

// The session ID of a connection ID: its first "|" becomes "@", then "_"
// follows the first occurrence of the user's name.
int sessionIdOfConnection(const std::string& userName, std::string& sessionID) {
    // For user "anna", "7|anna" becomes "7@anna" and then "7@anna_". The string is edited in
    // place, so when the name isn't found the "|" has already been replaced.
    const std::size_t bar = sessionID.find('|');
    if (bar == std::string::npos) return kErrResultsFileNotOpened;
    sessionID[bar] = '@';
    const std::size_t name = sessionID.find(userName);
    if (name == std::string::npos) return kErrOutOfMemory;
    sessionID.insert(name + userName.size(), "_");
    return kErrNumberZero;
}

}  // namespace

// Logs in by fetching a page and reading the outcome from its text. True means sessionID holds the
// converted ID and errorCode is zero. After false, sessionID may have been changed or left half
// converted, so callers must not use it.
bool qv_session::validatePalmetaPassword(const qv_user& user, const qv_security_options& options,
                                         const std::string& password, std::string& sessionID, int& errorCode) const {
    qv_errs* errs = getErrorHandler();
    errorCode = kErrNumberZero;
    const std::string base = options.getPalmetaAppServerURL();
    const std::string database = options.getPalmetaDatabaseName();
    // This form of the URL is built without the password; the one that carries it goes only to the
    // request below.
    errs->setError(kTracePalmetaPasswordUrl, kelvrida_internal::palmetaLoginUrlForLog(base, user.getName(), database));

    std::string page;
    if (!fetchPage(errs, kelvrida_internal::palmetaLoginUrl(base, user.getName(), password, database), page)) {
        errorCode = kErrPeptideFieldUnparsed;
        errs->setError(kErrPalmetaUnreachable);
        return false;
    }

    // Neither the password nor the connection ID reaches a log.
    kelvrida_internal::SecretMasks masks;
    // An empty password is left out, since an empty search text would match at every position.
    if (!password.empty()) masks.emplace_back(password, kPasswordShown);
    std::string connectionID;
    const int found = connectionIdOfPage(page, connectionID);
    if (!connectionID.empty()) masks.emplace_back(connectionID, shownID(connectionID));
    const std::string digest = kelvrida_internal::palmetaPageDigest(page, masks);
    errs->setError(kTracePalmetaPasswordReply, digest);

    // Zero or above means the marker was present, so the page counts as a login reply even if its
    // ID is malformed. Only -1 goes on to the search for an error message.
    if (found >= 0) {
        errorCode = found;
        if (errorCode == kErrNumberZero) {
            sessionID = connectionID;
            errorCode = sessionIdOfConnection(user.getName(), sessionID);
        }
        if (errorCode == kErrNumberZero) {
            errs->setError(kTracePalmetaPasswordOk);
            return true;
        }
        const std::string shown = shownID(sessionID);
        errs->setError(shown, user.getID(), kErrPalmetaConnectionIdFormat, shown);
        return false;
    }

    std::string message;
    if (kelvrida_internal::palmetaErrorMessage(page, message)) {
        errorCode = kErrQueryOutOfRange;
        errs->setError(kErrPalmetaPasswordInvalid, kelvrida_internal::maskSecrets(message, masks));
    } else {
        // No message could be extracted, so the code tells a page with an error box from one with
        // neither an ID nor an error.
        errorCode = page.find(kErrorMarker) != std::string::npos ? kErrMissingEntry : kErrPeptideNotRetrieved;
        errs->setError(kErrPalmetaPasswordInvalid, digest);
    }
    return false;
}

// Asks the server whether the connection behind ID_ is still logged in. Only a downloaded page
// containing the logged-in marker gives true; a failed download gives false, as an ended
// connection does.
bool qv_session::verifyPalmetaConnection() const {
    qv_errs* errs = getErrorHandler();
    const std::string shown = shownID(ID_);
    const int userID = getUserID();
    qv_security_options options;

    // A login puts both characters into the ID, so an ID lacking either can't come from one and is
    // reported as timed out without a request.
    if (ID_.find('@') == std::string::npos || ID_.find('_') == std::string::npos) {
        errs->setError(shown, userID, kErrPalmetaConnectionTimedOut, shown);
        return false;
    }
    const std::string connectionID = kelvrida_internal::palmetaConnectionIdFromSessionId(ID_);
    const std::string base = options.getPalmetaAppServerURL();
    errs->setError(shown, userID, kTracePalmetaConnectionUrl,
                   kelvrida_internal::palmetaCheckUrlForLog(base, connectionID));

    std::string page;
    if (!fetchPage(errs, kelvrida_internal::palmetaCheckUrl(base, connectionID), page)) {
        errs->setError(shown, userID, kErrPalmetaUnreachable);
        return false;
    }

    // The ID is masked in both its forms, the server's and the session's, before page text is
    // recorded.
    const kelvrida_internal::SecretMasks masks{{connectionID, shownID(connectionID)}, {ID_, shown}};
    const std::string digest = kelvrida_internal::palmetaPageDigest(page, masks);
    errs->setError(shown, userID, kTracePalmetaPasswordReply, digest);
    if (page.find(kLoggedInMarker) != std::string::npos) {
        errs->setError(shown, userID, kTracePalmetaConnectionOk);
        return true;
    }
    std::string message;
    // The condition fills `message` before the chosen branch reads it; without a message the
    // digest, already masked, is recorded instead.
    errs->setError(shown, userID, kErrPalmetaConnectionTimedOut,
                   kelvrida_internal::palmetaErrorMessage(page, message)
                       ? kelvrida_internal::maskSecrets(message, masks)
                       : digest);
    return false;
}

}  // namespace quelto_varnhal
