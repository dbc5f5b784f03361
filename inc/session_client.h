// How a request names its client to the session lookup: the session cookie,
// the web server's user name and the client's verified host name.
#pragma once

#include <string>
#include <vector>

namespace kelvrida_internal {

// The cookie header split at ";"; the value of the first cookie whose name,
// blanks around it ignored, is exactly "VORNIX_SESSION". The value is given
// as sent (not decoded). False when there is no such cookie.
bool findSessionCookie(const std::string& cookieHeader, std::string& value);

// The web server's user name without its domain: the text after the last
// "\", unless the only "\" is the first character.
std::string webServerUserName(const std::string& remoteUser);

// The host name of a dotted IPv4 address by reverse name resolution, used
// only when that name resolves back to the same address. False when the
// address is no dotted IPv4 address or no such name exists.
bool verifiedHostName(const std::string& address, std::string& hostName);

// The computer-name session IDs of a host name, in the order they are tried:
// the whole name, then the part before its first "." when that "." is not
// the first character.
std::vector<std::string> computerNameSessionIds(const std::string& hostName);

}  // namespace kelvrida_internal
