// One account of the security store: ID, login name, full name, salted
// password digest, password expiry, e-mail address, whether it may log in and
// what kind of user it is. A plain value; nothing here touches a file.
#pragma once

#include <string>

namespace kelvrida_internal {
class qv_XMLHelper;
class qv_XMLElement;
}  // namespace kelvrida_internal

namespace quelto_varnhal {

class qv_user {
public:
    // Any int may be stored: a user file can hold a type this code does not know.
    enum usertype : int {
        USER_SECURITY_DISABLED = 0,
        USER_NORMAL = 1,
        USER_PALMETA = 2,
        USER_COMPUTER_NAME = 3,
        USER_COMPUTER_IP = 4,
        USER_AGENT_STRING = 5,
        USER_WEB_SERVER_AUTH = 6
    };

    qv_user();
    // The password is given in clear text and stored as its digest.
    qv_user(int ID, std::string name, std::string password, long passwordExpiry, std::string fullName,
            std::string emailAddress, qv_user::usertype type, bool accountEnabled);
    qv_user(const qv_user& other);
    qv_user& operator=(const qv_user& other);
    virtual ~qv_user();

    int getID() const;
    std::string getName() const;
    std::string getFullName() const;
    std::string getEncryptedPassword() const;
    long getPasswordExpiry() const;
    std::string getEmailAddress() const;
    bool isAccountEnabled() const;
    usertype getUserType() const;

    void setID(int ID);
    void setName(std::string name);
    void setFullName(std::string fullName);
    // Takes a digest text as read from the user file.
    void setEncryptedPassword(std::string digest);
    // 0: never expires; 1: must be changed at the next login; otherwise the
    // time (seconds since the epoch) after which it has expired.
    void setPasswordExpiry(long expiry);
    void setEmailAddress(std::string emailAddress);
    void setAccountEnabled(bool enabled);
    void setUserType(qv_user::usertype type);

    // Stores the digest of a clear-text password under a fresh salt; the empty
    // password stores an empty digest.
    void setPassword(std::string password);
    // reason: 0 match, 1 no match, 2 stored digest too short to hold one.
    bool validatePassword(std::string password, int& reason) const;
    bool hasPasswordExpired() const;

    void copyFrom(const qv_user* other);

private:
    int ID_;
    std::string name_;
    std::string fullName_;
    std::string encryptedPassword_;
    long passwordExpiry_;
    std::string emailAddress_;
    bool accountEnabled_;
    usertype userType_;
};

}  // namespace quelto_varnhal

// One user record of the user file: its eight value elements below `record`.
bool saveUserToXML(const quelto_varnhal::qv_user& user, kelvrida_internal::qv_XMLHelper& xml,
                   kelvrida_internal::qv_XMLElement& record);
bool loadUserFromXML(quelto_varnhal::qv_user& user, kelvrida_internal::qv_XMLHelper& xml,
                     kelvrida_internal::qv_XMLElement& record);
