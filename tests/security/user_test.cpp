// Accounts of the security store: password digests, expiry and copies.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "qv_user.h"
#include "session_id.h"

using quelto_varnhal::qv_user;

namespace {

// Fills accounts through the constructor and setters and checks them through the getters,
// validatePassword() and hasPasswordExpired(). A clear password goes in by the constructor or
// setPassword(), and only its digest can be read back, while setEncryptedPassword() takes a
// finished digest as it stands. validatePassword() answers yes or no and also sets a reason, which
// is 0, 1 or 2 in these cases. The tests share no state, and the last one covers the short form of
// a session ID used for logs.
TEST(UserTest, DefaultsAndConstructorStoreFields) {
    qv_user empty;
    EXPECT_EQ(empty.getID(), -1);
    EXPECT_EQ(empty.getName(), "");
    EXPECT_EQ(empty.getEncryptedPassword(), "");
    // An expiry of 1 counts as passed, so a user built by default has an expired password.
    EXPECT_EQ(empty.getPasswordExpiry(), 1);
    EXPECT_FALSE(empty.isAccountEnabled());
    EXPECT_EQ(empty.getUserType(), qv_user::USER_NORMAL);

    qv_user u(7, "ann", "secret", 0, "Ann Example", "ann@example.org", qv_user::USER_PALMETA, true);
    EXPECT_EQ(u.getID(), 7);
    EXPECT_EQ(u.getName(), "ann");
    EXPECT_EQ(u.getFullName(), "Ann Example");
    EXPECT_EQ(u.getEmailAddress(), "ann@example.org");
    EXPECT_EQ(u.getPasswordExpiry(), 0);
    EXPECT_TRUE(u.isAccountEnabled());
    EXPECT_EQ(u.getUserType(), qv_user::USER_PALMETA);
    // Stored as a digest, never in the clear.
    EXPECT_EQ(u.getEncryptedPassword().size(), 35u);
    EXPECT_EQ(u.getEncryptedPassword().compare(0, 3, "$1$"), 0);
    EXPECT_EQ(u.getEncryptedPassword().find("secret"), std::string::npos);
}

TEST(UserTest, EachPasswordGetsAFreshSaltAndValidates) {
    qv_user u;
    u.setPassword("pa ss,word");
    const std::string first = u.getEncryptedPassword();
    u.setPassword("pa ss,word");
    const std::string second = u.getEncryptedPassword();
    // The salt is the eight characters after "$1$", hence position 3 and length 8.
    EXPECT_NE(first.substr(3, 8), second.substr(3, 8));

    // Each digest is put back as text, so validation has to take the salt from the digest itself.
    // The reason is reused between calls and must be set anew by each, going from 0 to 1 here.
    for (const std::string& digest : {first, second}) {
        u.setEncryptedPassword(digest);
        int reason = -1;
        EXPECT_TRUE(u.validatePassword("pa ss,word", reason));
        EXPECT_EQ(reason, 0);
        EXPECT_FALSE(u.validatePassword("pa ss,worD", reason));
        EXPECT_EQ(reason, 1);
        EXPECT_FALSE(u.validatePassword("", reason));
        EXPECT_EQ(reason, 1);
    }
}

TEST(UserTest, ValidatePasswordAgainstStoredDigests) {
    struct Case {
        const char* stored;
        const char* password;
        bool accepted;
        int reason;
    };
    // A digest needs 11 characters to hold the mark and the salt. "$1$abcdef" has 9 and gives
    // reason 2, while "$1$abcdefgh" has 11 and gets as far as the comparison, which gives 1.
    const Case cases[] = {
        // An account without a digest has the empty password, and only that.
        {"", "", true, 0},
        {"", "anything", false, 1},
        // Too short to hold a salt: refused whatever is given.
        {"$1$abcdef", "", false, 2},
        {"$1$abcdef", "x", false, 2},
        {"123456789", "123456789", false, 2},
        // Long enough but not the digest of the password.
        {"$1$abcdefgh", "x", false, 1},
    };
    for (const Case& c : cases) {
        qv_user u;
        u.setEncryptedPassword(c.stored);
        // None of the expected reasons is -1, so a call that leaves it unset is caught.
        int reason = -1;
        EXPECT_EQ(u.validatePassword(c.password, reason), c.accepted)
            << "stored '" << c.stored << "' password '" << c.password << "'";
        EXPECT_EQ(reason, c.reason) << "stored '" << c.stored << "'";
    }
}

TEST(UserTest, EmptyPasswordStoresNoDigest) {
    qv_user u(3, "bob", "old", 0, "", "", qv_user::USER_NORMAL, true);
    ASSERT_FALSE(u.getEncryptedPassword().empty());
    // Setting an empty password drops the old digest, so "old" must stop working.
    u.setPassword("");
    EXPECT_EQ(u.getEncryptedPassword(), "");
    int reason = -1;
    EXPECT_TRUE(u.validatePassword("", reason));
    EXPECT_FALSE(u.validatePassword("old", reason));
}

TEST(UserTest, PasswordExpiry) {
    // An hour on either side leaves room for a slow run without changing an answer.
    const long now = static_cast<long>(std::time(nullptr));
    struct Case {
        long expiry;
        bool expired;
    };
    // 0 and 1 are special values. The others are compared with the clock, so 2 and -5 are simply
    // long past.
    const Case cases[] = {
        {1, true},            // change at next login
        {0, false},           // never
        {now + 3600, false},  // in an hour
        {now - 3600, true},   // an hour ago
        {2, true},            // long past
        {-5, true},
    };
    for (const Case& c : cases) {
        qv_user u;
        u.setPasswordExpiry(c.expiry);
        EXPECT_EQ(u.hasPasswordExpired(), c.expired) << "expiry " << c.expiry;
    }
    // The current second itself has not passed yet (allow for a tick).
    qv_user u;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const long t = static_cast<long>(std::time(nullptr));
        u.setPasswordExpiry(t);
        const bool expired = u.hasPasswordExpired();
        // The answer counts only if the clock shows the same second before and after. If it ticked
        // in between, the expiry may really have passed, so another attempt is made.
        if (static_cast<long>(std::time(nullptr)) == t) {
            EXPECT_FALSE(expired);
            break;
        }
    }
}

TEST(UserTest, CopiesKeepTheDigestUnchanged) {
    qv_user u(9, "carl", "pw", 12345, "Carl", "c@example.org", qv_user::USER_COMPUTER_IP, true);
    // Copy construction and assignment are separate operations, so both are checked. Each must
    // carry the digest over as text: passing it through setPassword() would digest it a second
    // time.
    qv_user copy(u);
    qv_user assigned;
    assigned = u;
    for (const qv_user* c : {&copy, &assigned}) {
        EXPECT_EQ(c->getID(), 9);
        EXPECT_EQ(c->getName(), "carl");
        EXPECT_EQ(c->getFullName(), "Carl");
        EXPECT_EQ(c->getEncryptedPassword(), u.getEncryptedPassword());
        EXPECT_EQ(c->getPasswordExpiry(), 12345);
        EXPECT_EQ(c->getEmailAddress(), "c@example.org");
        EXPECT_TRUE(c->isAccountEnabled());
        EXPECT_EQ(c->getUserType(), qv_user::USER_COMPUTER_IP);
    }
    // An assignment that cleared its fields before copying would lose them here.
    assigned = assigned;
    EXPECT_EQ(assigned.getName(), "carl");
    EXPECT_EQ(assigned.getEncryptedPassword(), u.getEncryptedPassword());
}

TEST(SessionIdForLogTest, ShowsAShortFingerprintOnly) {
    // The same text gives the same twelve characters each time, with no salt, so log entries of
    // one session can be matched. An empty ID gets a fingerprint too.
    EXPECT_EQ(kelvrida_internal::sessionIdForLog("abc"), "ba7816bf8f01");
    EXPECT_EQ(kelvrida_internal::sessionIdForLog(""), "e3b0c44298fc");
}

}  // namespace
