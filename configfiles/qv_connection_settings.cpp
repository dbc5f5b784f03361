// Proxy, credentials, protocol and time-out settings handed to every HTTP
// transfer of the library (file sources and Palmeta logins).
#include "qv_connection_settings.h"

namespace quelto_varnhal {

// Carries the session, proxy, protocol and time-out values as plain data, with getters that return
// copies, so later changes here do not reach a value already fetched. Nothing is validated on the
// way in. The proxy type is the one field that another field's setter can change.
qv_connection_settings::qv_connection_settings()
    : proxyServerType_(PROXY_TYPE_DEFAULT), httpProtocol_(HTTP_PROTOCOL_DEFAULT), connectionTimeout_(60) {}

// The strings are taken by value and moved into the members, so a caller that passes temporaries
// pays for no extra copy.
qv_connection_settings::qv_connection_settings(std::string sessionID, std::string proxyServer,
                                               std::string proxyUsername, std::string proxyPassword)
    : sessionID_(std::move(sessionID)),
      proxyServer_(std::move(proxyServer)),
      proxyUsername_(std::move(proxyUsername)),
      proxyPassword_(std::move(proxyPassword)),
      proxyServerType_(PROXY_TYPE_DEFAULT),
      httpProtocol_(HTTP_PROTOCOL_DEFAULT),
      connectionTimeout_(60) {}

// Runs the default constructor first, so the enum and integer members have values before copyFrom
// overwrites them.
qv_connection_settings::qv_connection_settings(const qv_connection_settings& src) : qv_connection_settings() {
    copyFrom(&src);
}

qv_connection_settings& qv_connection_settings::operator=(const qv_connection_settings& src) {
    copyFrom(&src);
    return *this;
}

qv_connection_settings::~qv_connection_settings() {}

// The source must not be null; just the copy onto itself is caught. Copy construction and
// assignment both depend on this list, so a new member has to be added to it.
void qv_connection_settings::copyFrom(const qv_connection_settings* src) {
    if (src == this) return;
    sessionID_ = src->sessionID_;
    proxyServer_ = src->proxyServer_;
    proxyUsername_ = src->proxyUsername_;
    proxyPassword_ = src->proxyPassword_;
    proxyServerType_ = src->proxyServerType_;
    httpProtocol_ = src->httpProtocol_;
    connectionTimeout_ = src->connectionTimeout_;
}

void qv_connection_settings::setSessionID(std::string id) { sessionID_ = std::move(id); }
std::string qv_connection_settings::getSessionID() const { return sessionID_; }

// A non-empty server also switches the type to PROXY_TYPE_NAMED. An empty one leaves the type as
// it was, so clearing the server does not undo an earlier switch.
void qv_connection_settings::setProxyServer(std::string server) {
    proxyServer_ = std::move(server);
    if (!proxyServer_.empty()) proxyServerType_ = PROXY_TYPE_NAMED;
}
std::string qv_connection_settings::getProxyServer() const { return proxyServer_; }

void qv_connection_settings::setProxyUsername(std::string user) { proxyUsername_ = std::move(user); }
std::string qv_connection_settings::getProxyUsername() const { return proxyUsername_; }

void qv_connection_settings::setProxyPassword(std::string password) { proxyPassword_ = std::move(password); }
std::string qv_connection_settings::getProxyPassword() const { return proxyPassword_; }

// To combine a server name with another type, call this after setProxyServer, which would
// otherwise overwrite the choice.
void qv_connection_settings::setProxyServerType(PROXY_TYPE type) { proxyServerType_ = type; }
qv_connection_settings::PROXY_TYPE qv_connection_settings::getProxyServerType() const { return proxyServerType_; }

void qv_connection_settings::setHttpProtocol(HTTP_PROTOCOL protocol) { httpProtocol_ = protocol; }
qv_connection_settings::HTTP_PROTOCOL qv_connection_settings::getHttpProtocol() const { return httpProtocol_; }

void qv_connection_settings::setConnectionTimeout(int seconds) { connectionTimeout_ = seconds; }
int qv_connection_settings::getConnectionTimeout() const { return connectionTimeout_; }

// Joins the two with a colon: "user" and "pw" give "user:pw". A user without a password is
// returned alone, and a password without a user is ignored, giving empty text.
std::string qv_connection_settings::getProxyUserAndPassword() const {
    if (proxyUsername_.empty()) return std::string();
    if (proxyPassword_.empty()) return proxyUsername_;
    return proxyUsername_ + ":" + proxyPassword_;
}

}  // namespace quelto_varnhal
