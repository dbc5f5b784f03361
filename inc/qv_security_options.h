// The server-wide settings of the security model, kept in
// "../config/security_options.xml" and read when an object is built.
#pragma once

#include <string>

#include "qv_errors.h"
#include "qv_errs.h"

namespace quelto_varnhal {

class qv_security_options : public qv_errors {
public:
    qv_security_options();
    qv_security_options(const qv_security_options& other) = default;
    qv_security_options& operator=(const qv_security_options& other) = default;
    ~qv_security_options() override;

    bool isSecurityEnabled() const { return securityEnabled_; }
    long getSessionTimeout() const { return sessionTimeout_; }
    long getDefaultPasswordExpiryTime() const { return defaultPasswordExpiryTime_; }
    unsigned int getMinimumPasswordLength() const { return minimumPasswordLength_; }
    bool getUseSessionCookies() const { return useSessionCookies_; }
    bool getVerifySessionIPAddress() const { return verifySessionIPAddress_; }
    qv_errs::msg_sev getLoggingLevel() const { return loggingLevel_; }
    std::string getLogFileName() { return logFileName_; }
    std::string getPalmetaAppServerURL() const { return palmetaAppServerURL_; }
    std::string getPalmetaDatabaseName() const { return palmetaDatabaseName_; }
    std::string getPalmetaOracleServerName() const { return palmetaOracleServerName_; }
    // The account with which the Palmeta user list is fetched; both empty
    // unless the options file names them. The password is sent only in that
    // request and never logged or shown.
    std::string getPalmetaServiceAccount() const { return palmetaServiceAccount_; }
    std::string getPalmetaServicePassword() const { return palmetaServicePassword_; }

    void setSecurityEnabled(bool value);
    void setSessionTimeout(long value);
    void setDefaultPasswordExpiryTime(long value);
    void setMinimumPasswordLength(unsigned int value);
    void setUseSessionCookies(bool value);
    void setVerifySessionIPAddress(bool value);
    void setLoggingLevel(qv_errs::msg_sev value);
    void setPalmetaAppServerURL(std::string value);
    void setPalmetaDatabaseName(std::string value);
    void setPalmetaOracleServerName(std::string value);
    void setPalmetaServiceAccount(std::string value);
    void setPalmetaServicePassword(std::string value);
    // Stores the name only; it reaches the file with the next save.
    void setLogFileName(std::string value);

    bool loadFromFile();
    bool saveToFile();

    // The options file, relative to the server's program directory.
    static const std::string filename_;

private:
    // One option element of the file: its name and how its value is written
    // and read.
    struct OptionField;
    static const OptionField* _optionFields(int& count);

    bool securityEnabled_;
    long sessionTimeout_;
    long defaultPasswordExpiryTime_;
    unsigned int minimumPasswordLength_;
    bool useSessionCookies_;
    bool verifySessionIPAddress_;
    qv_errs::msg_sev loggingLevel_;
    std::string logFileName_;
    std::string palmetaAppServerURL_;
    std::string palmetaDatabaseName_;
    std::string palmetaOracleServerName_;
    std::string palmetaServiceAccount_;
    std::string palmetaServicePassword_;
};

}  // namespace quelto_varnhal
