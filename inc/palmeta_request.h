// The requests that the security model sends to the Palmeta data system's
// application server, and the markers searched in its answers. Every value
// filled into a request is percent-encoded; the fixed texts go out as written.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kelvrida_internal {

// Every byte outside the unreserved characters of RFC 3986 (letters, digits,
// "-", ".", "_", "~") as "%" and two upper-case hexadecimal digits.
std::string percentEncode(const std::string& text);

// The login request; the ForLog form shows the password as "[password]".
std::string palmetaLoginUrl(const std::string& base, const std::string& user, const std::string& password,
                            const std::string& database);
std::string palmetaLoginUrlForLog(const std::string& base, const std::string& user, const std::string& database);

// The connection check; the ForLog form shows the connection ID as its
// fingerprint.
std::string palmetaCheckUrl(const std::string& base, const std::string& connectionID);
std::string palmetaCheckUrlForLog(const std::string& base, const std::string& connectionID);

// The user-list request, sent with the Palmeta service account.
std::string palmetaUserListUrl(const std::string& base, const std::string& account, const std::string& password,
                               const std::string& database);
std::string palmetaUserListUrlForLog(const std::string& base, const std::string& account, const std::string& database);

// A Palmeta session ID back to its connection ID: the first "@" becomes "|"
// and the last "_" is removed.
std::string palmetaConnectionIdFromSessionId(const std::string& sessionID);

// Texts that must not reach a log as they are, each with what stands in
// their place.
using SecretMasks = std::vector<std::pair<std::string, std::string>>;

// The page as the logs show it: every connection ID that follows
// "Connectionid=" replaced by its fingerprint and every masked text by its
// stand-in, then the first 1200 characters with every CR and LF dropped.
std::string palmetaPageDigest(const std::string& page, const SecretMasks& masks);

// A text with every masked text replaced by its stand-in.
std::string maskSecrets(std::string text, const SecretMasks& masks);

// The server's message of an error page: the text between "<div class=error>"
// and the next "</div>". False when either marker is missing.
bool palmetaErrorMessage(const std::string& page, std::string& message);

// The user names of a user-list page: the text after each "username=" up to
// the next CR or LF; a name without a line end after it is left out.
std::vector<std::string> palmetaUserNames(const std::string& page);

}  // namespace kelvrida_internal
