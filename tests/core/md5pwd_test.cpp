// Password digests: MD5 and base64 against known vectors, the stored "$1$"
// form with a fixed and with fresh salts, and the answers of the check.
#include "qv_md5pwd.h"

#include <gtest/gtest.h>

#include <string>

using kelvrida_internal::qv_md5pwd;

namespace {

// The high four bits come first, so the byte 0xd4 becomes "d4" and a 16-byte digest gives 32
// characters.
std::string hex(const unsigned char* d, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s.push_back(digits[d[i] >> 4]);
        s.push_back(digits[d[i] & 15]);
    }
    return s;
}

// Feeds the text in chunks of `piece` bytes, the last one shorter if need be: 80 bytes in sevens
// are eleven full chunks and one of 3. `piece` must not be 0, or the loop would not advance. Empty
// input goes from MD5Init to MD5Final without an update.
std::string md5Hex(const std::string& in, size_t piece) {
    qv_md5pwd m;
    m.MD5Init();
    for (size_t i = 0; i < in.size(); i += piece) {
        std::string part = in.substr(i, piece);
        m.MD5Update(reinterpret_cast<const unsigned char*>(part.data()), static_cast<unsigned>(part.size()));
    }
    unsigned char d[16];
    m.MD5Final(d);
    return hex(d, 16);
}

}  // namespace

TEST(Md5Pwd, Rfc1321VectorsFedWholeAndInPieces) {
    struct Case {
        const char* in;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // A piece of 1000 passes each text in one update. Pieces of 7 do not divide MD5's 64-byte
    // block, so for the 80-byte text the tenth piece covers bytes 63 to 69 and has to be split
    // across two blocks.
    for (const auto& c : cases) {
        EXPECT_EQ(md5Hex(c.in, 1000), c.digest) << c.in;
        EXPECT_EQ(md5Hex(c.in, 7), c.digest) << c.in;
    }
}

TEST(Md5Pwd, Base64GroupsPaddingAndLineBreaks) {
    qv_md5pwd m;
    std::string bytes(58, '\0');
    // Values from 133 up occur from index 19 on, so bytes with the high bit set are encoded as
    // well.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    auto enc = [&](size_t n) {
        return m.StrBase64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned>(n));
    };
    EXPECT_EQ(m.StrBase64Encode(reinterpret_cast<const unsigned char*>("abc"), 3), "YWJj");
    EXPECT_EQ(m.StrBase64Encode(reinterpret_cast<const unsigned char*>("ab"), 2), "YWI=");
    EXPECT_EQ(m.StrBase64Encode(reinterpret_cast<const unsigned char*>("a"), 1), "YQ==");
    EXPECT_EQ(enc(0), "");
    // 57 bytes are 19 groups of three, giving 76 characters and then the line break. The 58th byte
    // starts a new line with two characters and "==", which makes 77 + 4 = 81 and puts the padding
    // at index 79.
    std::string e57 = enc(57);
    ASSERT_EQ(e57.size(), 77u);
    EXPECT_EQ(e57.back(), '\n');
    EXPECT_EQ(e57.find('\n'), 76u);
    std::string e58 = enc(58);
    ASSERT_EQ(e58.size(), 81u);
    EXPECT_EQ(e58.substr(0, 77), e57);
    EXPECT_EQ(e58.substr(79), "==");
}

// The stored text is 3 characters of prefix, 8 of salt and 24 of encoded digest. The empty
// password leaves only the salt to digest, and the third password holds bytes outside ASCII.
TEST(Md5Pwd, FixedSaltMatchesAnIndependentComputation) {
    // Expected texts computed outside this code: "$1$" + salt + base64(md5(salt + password)).
    struct Case {
        const char* salt;
        const char* password;
        const char* stored;
    } cases[] = {
        {"abcdefgh", "secret", "$1$abcdefgh4jXCrMRCQUkARK5iyzS3nw=="},
        {"Zx9/+Q==", "", "$1$Zx9/+Q==LIOFb3XXJxLohvRYzRoyVg=="},
        {"12345678", "p\xc3\xa4sswort", "$1$12345678qQ4yuoZt0BNebwwWh94JQQ=="},
    };
    qv_md5pwd m;
    for (const auto& c : cases) {
        EXPECT_EQ(m.generatePassword(c.salt, c.password), c.stored);
        // The answer 0 means a match, so the result must not be read as a boolean success.
        EXPECT_EQ(m.validatePassword(c.stored, c.password), 0);
    }
}

TEST(Md5Pwd, FreshSaltsDifferAndValidate) {
    qv_md5pwd m;
    std::string a = m.generatePassword("", "pw");
    // A salt of the wrong length is replaced, not used: keeping "short" would give 3 + 5 + 24 = 32
    // characters instead of 35.
    std::string b = m.generatePassword("short", "pw");
    ASSERT_EQ(a.size(), 35u);
    ASSERT_EQ(b.size(), 35u);
    EXPECT_EQ(a.substr(0, 3), "$1$");
    EXPECT_EQ(a.substr(9, 2), "==");  // 4 random bytes encode as 6 characters and "=="
    EXPECT_NE(a, b);
    EXPECT_EQ(m.validatePassword(a, "pw"), 0);
    EXPECT_EQ(m.validatePassword(b, "pw"), 0);
}

TEST(Md5Pwd, ValidateAnswers) {
    qv_md5pwd m;
    const std::string good = "$1$abcdefgh4jXCrMRCQUkARK5iyzS3nw==";
    std::string flipped = good;
    // Index 20 lies in the digest, which starts at 11 after the prefix and the salt. The condition
    // makes sure the character really changes, whatever was there.
    flipped[20] = flipped[20] == 'A' ? 'B' : 'A';
    std::string otherPrefix = good;
    otherPrefix[1] = '2';
    struct Case {
        std::string stored;
        const char* password;
        int answer;
    } cases[] = {
        {good, "secret", 0},
        {good, "Secret", 1},
        {good, "secret ", 1},
        {flipped, "secret", 1},
        {otherPrefix, "secret", 1},
        {good.substr(0, 10), "secret", 1},  // a 7-character salt never matches
        {"", "", 2},
        {"$1$abcdef", "secret", 2},  // 9 characters: no digest stored
    };
    // Answer 1 is a failed match and 2 a stored text too short to check; the cases place the
    // border between 9 and 10 characters.
    for (const auto& c : cases) EXPECT_EQ(m.validatePassword(c.stored, c.password), c.answer) << c.stored;
}
