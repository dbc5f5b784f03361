// Request texts and answer markers of the Palmeta application server.
#include "palmeta_request.h"

#include <cstring>

#include "session_id.h"

namespace kelvrida_internal {

namespace {

// Each path starts with its own slash and is joined to the base as it stands, with nothing
// inserted between them.
const char kLoginPath[] = "/rc?rc?command=login&page=CheckLoginQV";
const char kCheckPath[] = "/rc?command=page&page=CheckLoginQV";
const char kNextLogin[] = "&nexturl=rc?command=page&page=CheckLoginQV&action=login";
const char kNextUserList[] = "&nexturl=rc?command=page&page=CheckLoginQV&action=userlist";
const char kCheckAction[] = "&action=check";
// Goes into the logged form as written, without percent-encoding, so the brackets stay readable.
const char kPasswordShown[] = "[password]";

const char kConnectionIdMarker[] = "Connectionid=";
const char kErrorStart[] = "<div class=error>";
const char kErrorEnd[] = "</div>";
const char kUserNameMarker[] = "username=";
const char kLineEnds[] = "\r\n";
// Counts characters of the masked page, line ends included.
const std::size_t kDigestLength = 1200;

// Tests ASCII ranges directly, so the result does not depend on the locale as isalnum would.
bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// The login form shared by the login and the user list; the values are
// given already encoded (or as their stand-ins).
std::string loginForm(const std::string& base, const std::string& user, const std::string& password,
                      const std::string& database, const char* next) {
    return base + kLoginPath + "&username=" + user + "&password=" + password + "&database=" + database + next;
}

// The search resumes behind the inserted text, so a replacement that contains the sought text is
// not replaced again: "a" to "aa" ends. An empty sought text would match everywhere, hence the
// early return.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Every connection ID after "Connectionid=" (up to a line end or the end of
// the page) as its fingerprint.
std::string maskConnectionIds(std::string page) {
    const std::size_t markerLength = std::strlen(kConnectionIdMarker);
    for (std::size_t at = page.find(kConnectionIdMarker); at != std::string::npos;) {
        const std::size_t start = at + markerLength;
        std::size_t end = page.find_first_of(kLineEnds, start);
        if (end == std::string::npos) end = page.size();
        // An ID of no length stays empty rather than getting a fingerprint. The search then goes
        // on behind the fingerprint, whose length may differ from the ID's.
        const std::string shown = end > start ? sessionIdForLog(page.substr(start, end - start)) : "";
        page.replace(start, end - start, shown);
        at = page.find(kConnectionIdMarker, start + shown.size());
    }
    return page;
}

}  // namespace

// Works byte by byte, so a UTF-8 character of two bytes becomes two escapes. A blank gives "%20"
// and "/" (0x2F) gives "%2F".
std::string percentEncode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // The unsigned type keeps c >> 4 within 0 to 15 for bytes above 0x7F; a signed char could give
    // a negative index into kHex.
    for (unsigned char c : text) {
        if (isUnreserved(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0f]);
        }
    }
    return out;
}

std::string palmetaLoginUrl(const std::string& base, const std::string& user, const std::string& password,
                            const std::string& database) {
    return loginForm(base, percentEncode(user), percentEncode(password), percentEncode(database), kNextLogin);
}

// Takes no password at all; the rest matches palmetaLoginUrl, so a change to loginForm reaches
// both.
std::string palmetaLoginUrlForLog(const std::string& base, const std::string& user, const std::string& database) {
    return loginForm(base, percentEncode(user), kPasswordShown, percentEncode(database), kNextLogin);
}

std::string palmetaCheckUrl(const std::string& base, const std::string& connectionID) {
    return base + kCheckPath + "&connectionid=" + percentEncode(connectionID) + kCheckAction;
}

std::string palmetaCheckUrlForLog(const std::string& base, const std::string& connectionID) {
    return base + kCheckPath + "&connectionid=" + sessionIdForLog(connectionID) + kCheckAction;
}

std::string palmetaUserListUrl(const std::string& base, const std::string& account, const std::string& password,
                               const std::string& database) {
    return loginForm(base, percentEncode(account), percentEncode(password), percentEncode(database), kNextUserList);
}

std::string palmetaUserListUrlForLog(const std::string& base, const std::string& account, const std::string& database) {
    return loginForm(base, percentEncode(account), kPasswordShown, percentEncode(database), kNextUserList);
}

// Turns the first "@" into "|" and drops the last "_": "ab@c_d_1" becomes "ab|c_d1". A character
// that is absent changes nothing.
std::string palmetaConnectionIdFromSessionId(const std::string& sessionID) {
    std::string id = sessionID;
    const std::size_t at = id.find('@');
    if (at != std::string::npos) id[at] = '|';
    const std::size_t underscore = id.rfind('_');
    if (underscore != std::string::npos) id.erase(underscore, 1);
    return id;
}

// Masks run in their given order, each on the text the earlier ones left. Where one secret
// contains another, the longer has to come first to be replaced whole.
std::string maskSecrets(std::string text, const SecretMasks& masks) {
    for (const auto& mask : masks) replaceAll(text, mask.first, mask.second);
    return text;
}

std::string palmetaPageDigest(const std::string& page, const SecretMasks& masks) {
    // Masking comes before the cut, or a secret lying across the limit would be shown in part. It
    // also comes before line ends are dropped, because they mark where a connection ID stops.
    const std::string shown = maskSecrets(maskConnectionIds(page), masks);
    std::string digest;
    const std::size_t length = shown.size() < kDigestLength ? shown.size() : kDigestLength;
    digest.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        // Line ends were counted in the limit, so the digest can be shorter than kDigestLength.
        if (shown[i] != '\r' && shown[i] != '\n') digest.push_back(shown[i]);
    }
    return digest;
}

// The message is assigned only when both markers are found; on false the caller's string keeps its
// value. An empty error element still answers true, with an empty message.
bool palmetaErrorMessage(const std::string& page, std::string& message) {
    const std::size_t start = page.find(kErrorStart);
    if (start == std::string::npos) return false;
    const std::size_t from = start + std::strlen(kErrorStart);
    const std::size_t end = page.find(kErrorEnd, from);
    if (end == std::string::npos) return false;
    message = page.substr(from, end - from);
    return true;
}

std::vector<std::string> palmetaUserNames(const std::string& page) {
    std::vector<std::string> names;
    const std::size_t markerLength = std::strlen(kUserNameMarker);
    for (std::size_t at = page.find(kUserNameMarker); at != std::string::npos;) {
        const std::size_t start = at + markerLength;
        const std::size_t end = page.find_first_of(kLineEnds, start);
        // A name counts only when a line end closes it, unlike a connection ID, which may run to
        // the end of the page.
        if (end == std::string::npos) break;
        names.push_back(page.substr(start, end - start));
        // Resuming at the line end makes a second marker on the same line part of the first name.
        // Empty and repeated names are kept, in page order.
        at = page.find(kUserNameMarker, end);
    }
    return names;
}

}  // namespace kelvrida_internal
