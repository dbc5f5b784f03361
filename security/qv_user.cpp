// One account of the security store as a plain value: its fields, its
// password check and its user kind.
#include "qv_user.h"

#include <ctime>
#include <utility>

#include "qv_md5pwd.h"

namespace quelto_varnhal {

namespace {
// Zero stands for no expiry at all, so hasPasswordExpired must test for it before it compares with
// the clock. Taken as a time it would be long past.
constexpr long kExpiryNever = 0;
// Also a marker, not a time: hasPasswordExpired answers true for it whatever the clock says.
constexpr long kExpiryAtNextLogin = 1;
}  // namespace

// A default account is disabled, has no digest and has ID -1. Its password counts as expired from
// the start, since passwordExpiry_ holds kExpiryAtNextLogin.
qv_user::qv_user() : ID_(-1), passwordExpiry_(kExpiryAtNextLogin), accountEnabled_(false), userType_(USER_NORMAL) {}

qv_user::qv_user(int ID, std::string name, std::string password, long passwordExpiry, std::string fullName,
                 std::string emailAddress, qv_user::usertype type, bool accountEnabled)
    : ID_(ID),
      name_(std::move(name)),
      fullName_(std::move(fullName)),
      passwordExpiry_(passwordExpiry),
      emailAddress_(std::move(emailAddress)),
      accountEnabled_(accountEnabled),
      userType_(type) {
    // The constructor takes the plain password, so it goes through setPassword to be turned into a
    // digest. A digest that already exists belongs in setEncryptedPassword instead.
    setPassword(std::move(password));
}

// Delegating to the default constructor gives the plain members defined values before copyFrom
// overwrites them.
qv_user::qv_user(const qv_user& other) : qv_user() { copyFrom(&other); }

qv_user& qv_user::operator=(const qv_user& other) {
    copyFrom(&other);
    return *this;
}

qv_user::~qv_user() = default;

int qv_user::getID() const { return ID_; }
std::string qv_user::getName() const { return name_; }
std::string qv_user::getFullName() const { return fullName_; }
std::string qv_user::getEncryptedPassword() const { return encryptedPassword_; }
long qv_user::getPasswordExpiry() const { return passwordExpiry_; }
std::string qv_user::getEmailAddress() const { return emailAddress_; }
bool qv_user::isAccountEnabled() const { return accountEnabled_; }
qv_user::usertype qv_user::getUserType() const { return userType_; }

void qv_user::setID(int ID) { ID_ = ID; }
void qv_user::setName(std::string name) { name_ = std::move(name); }
void qv_user::setFullName(std::string fullName) { fullName_ = std::move(fullName); }
// Stores the digest as given. Passing it to setPassword would digest it a second time, and the
// real password would then no longer match.
void qv_user::setEncryptedPassword(std::string digest) { encryptedPassword_ = std::move(digest); }
void qv_user::setPasswordExpiry(long expiry) { passwordExpiry_ = expiry; }
void qv_user::setEmailAddress(std::string emailAddress) { emailAddress_ = std::move(emailAddress); }
void qv_user::setAccountEnabled(bool enabled) { accountEnabled_ = enabled; }
void qv_user::setUserType(qv_user::usertype type) { userType_ = type; }

// An empty password is kept as an empty digest, the state that validatePassword recognises as "no
// password set".
void qv_user::setPassword(std::string password) {
    if (password.empty()) {
        encryptedPassword_.clear();
        return;
    }
    kelvrida_internal::qv_md5pwd digest;
    encryptedPassword_ = digest.generatePassword(std::string(), password);
}

// An account without a stored digest has the empty password: it accepts the
// empty password only, never an arbitrary one.
bool qv_user::validatePassword(std::string password, int& reason) const {
    if (encryptedPassword_.empty()) {
        // The reason is 0 on success and 1 for a non-empty password here; below, it is whatever
        // the digest check returns, with 0 again meaning a match.
        reason = password.empty() ? 0 : 1;
        return reason == 0;
    }
    kelvrida_internal::qv_md5pwd digest;
    reason = digest.validatePassword(encryptedPassword_, password);
    return reason == 0;
}

bool qv_user::hasPasswordExpired() const {
    if (passwordExpiry_ == kExpiryAtNextLogin) return true;
    if (passwordExpiry_ == kExpiryNever) return false;
    // The expiry is in seconds since the epoch, like std::time. The comparison is strict, so with
    // an expiry of 1000 the password still holds at 1000 and has expired at 1001.
    return static_cast<long>(std::time(nullptr)) > passwordExpiry_;
}

void qv_user::copyFrom(const qv_user* other) {
    // A null source leaves the account as it is.
    if (other == nullptr || other == this) return;
    ID_ = other->ID_;
    name_ = other->name_;
    fullName_ = other->fullName_;
    encryptedPassword_ = other->encryptedPassword_;
    passwordExpiry_ = other->passwordExpiry_;
    emailAddress_ = other->emailAddress_;
    accountEnabled_ = other->accountEnabled_;
    // The copy constructor and the assignment both rely on this list, so a new field must be added
    // here or copies will lack it.
    userType_ = other->userType_;
}

}  // namespace quelto_varnhal
