// The session cookie, the web server's user name and the client's host name.
#include "session_client.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

#include "qv_session.h"

namespace kelvrida_internal {

namespace {

const char kSessionCookieName[] = "VORNIX_SESSION";
const char kCookieBlanks[] = " \t";

// Cuts blanks from both ends and keeps those inside: for " a b " first is 1 and last is 3, so
// substr(1, 3) gives "a b".
std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(kCookieBlanks);
    if (first == std::string::npos) return std::string();
    const std::size_t last = text.find_last_not_of(kCookieBlanks);
    return text.substr(first, last - first + 1);
}

// Whether the name resolves (IPv4) to the given address.
bool resolvesTo(const std::string& hostName, const in_addr& address) {
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing the same address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(hostName.c_str(), nullptr, &hints, &found) != 0) return false;
    bool same = false;
    for (const addrinfo* a = found; a != nullptr && !same; a = a->ai_next) {
        if (a->ai_family != AF_INET || a->ai_addr == nullptr) continue;
        const sockaddr_in* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
        // Both sides are in network byte order, so they compare without conversion.
        same = in->sin_addr.s_addr == address.s_addr;
    }
    // The list is freed on the one path that follows a successful look-up; the early return above
    // has none to free.
    freeaddrinfo(found);
    return same;
}

}  // namespace

bool findSessionCookie(const std::string& cookieHeader, std::string& value) {
    std::size_t start = 0;
    // After the last cookie, start becomes size + 1, which ends the loop. An empty header gets one
    // pass and finds nothing.
    while (start <= cookieHeader.size()) {
        std::size_t end = cookieHeader.find(';', start);
        if (end == std::string::npos) end = cookieHeader.size();
        const std::string cookie = cookieHeader.substr(start, end - start);
        const std::size_t equals = cookie.find('=');
        if (equals != std::string::npos && trimmed(cookie.substr(0, equals)) == kSessionCookieName) {
            // Only the first equals sign separates name and value, so "VORNIX_SESSION=a=b" yields
            // "a=b". The first cookie with the name wins, and value stays untouched when none
            // matches.
            value = trimmed(cookie.substr(equals + 1));
            return true;
        }
        start = end + 1;
    }
    return false;
}

std::string webServerUserName(const std::string& remoteUser) {
    const std::size_t last = remoteUser.rfind('\\');
    // "DOM\kim" becomes "kim". A name without a backslash, or whose only one is the first
    // character, comes back unchanged.
    if (last == std::string::npos || last == 0) return remoteUser;
    return remoteUser.substr(last + 1);
}

bool verifiedHostName(const std::string& address, std::string& hostName) {
    sockaddr_in client;
    std::memset(&client, 0, sizeof client);
    client.sin_family = AF_INET;
    // Only a dotted IPv4 address passes; inet_pton returns 0 for any other text.
    if (inet_pton(AF_INET, address.c_str(), &client.sin_addr) != 1) return false;

    char name[NI_MAXHOST];
    // NI_NAMEREQD makes the call fail when the address has no name, instead of returning the
    // digits as text.
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&client), sizeof client, name, sizeof name, nullptr, 0,
                    NI_NAMEREQD) != 0)
        return false;
    // Whoever runs the reverse zone chooses this name, so it counts only if it resolves back to
    // the same address. hostName is written only after that.
    if (name[0] == '\0' || !resolvesTo(name, client.sin_addr)) return false;
    hostName = name;
    return true;
}

std::vector<std::string> computerNameSessionIds(const std::string& hostName) {
    std::vector<std::string> ids;
    if (hostName.empty()) return ids;
    ids.push_back(hostName + SZ_COMPUTER_NAME_SESS);
    const std::size_t dot = hostName.find('.');
    // For "pc7.example.org" the list holds the full name first, then "pc7", each with the suffix.
    // A name without a dot, or with one at the start, gives a single ID.
    if (dot != std::string::npos && dot > 0) ids.push_back(hostName.substr(0, dot) + SZ_COMPUTER_NAME_SESS);
    return ids;
}

}  // namespace kelvrida_internal
