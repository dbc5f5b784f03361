// Session ID, proxy server and credentials, protocol and connect time-out used
// for the HTTP transfers of the library.
#pragma once

#include <string>

namespace quelto_varnhal {

class qv_connection_settings {
public:
    // Only 0 (the default) and 2 (set by setProxyServer with a name) occur;
    // nothing acts on the value, it is carried and copied.
    enum PROXY_TYPE { PROXY_TYPE_DEFAULT = 0, PROXY_TYPE_NAMED = 2 };
    // Carried and copied; nothing acts on it.
    enum HTTP_PROTOCOL { HTTP_PROTOCOL_DEFAULT = 1 };

    qv_connection_settings();
    qv_connection_settings(std::string sessionID, std::string proxyServer, std::string proxyUsername,
                           std::string proxyPassword);
    qv_connection_settings(const qv_connection_settings& src);
    qv_connection_settings& operator=(const qv_connection_settings& src);
    virtual ~qv_connection_settings();

    void copyFrom(const qv_connection_settings* src);

    void setSessionID(std::string id);
    std::string getSessionID() const;
    // A non-empty name also sets the proxy server type to 2.
    void setProxyServer(std::string server);
    std::string getProxyServer() const;
    void setProxyUsername(std::string user);
    std::string getProxyUsername() const;
    void setProxyPassword(std::string password);
    std::string getProxyPassword() const;
    void setProxyServerType(PROXY_TYPE type);
    PROXY_TYPE getProxyServerType() const;
    void setHttpProtocol(HTTP_PROTOCOL protocol);
    HTTP_PROTOCOL getHttpProtocol() const;
    void setConnectionTimeout(int seconds);
    int getConnectionTimeout() const;

    // "user:password" when both are set, the user alone without a password,
    // empty without a user.
    std::string getProxyUserAndPassword() const;

private:
    std::string sessionID_;
    std::string proxyServer_;
    std::string proxyUsername_;
    std::string proxyPassword_;
    PROXY_TYPE proxyServerType_;
    HTTP_PROTOCOL httpProtocol_;
    int connectionTimeout_;
};

}  // namespace quelto_varnhal
