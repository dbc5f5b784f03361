// Salted password digests as kept by the security store:
// "$1$" + 8-character salt + base64(MD5(salt || password)).
#pragma once

#include <openssl/md5.h>

#include <string>

namespace kelvrida_internal {

class qv_md5pwd {
public:
    qv_md5pwd();

    // The stored text for a password. A salt of exactly 8 characters is used as
    // given; any other salt is replaced by a fresh random one.
    std::string generatePassword(const std::string& salt, const std::string& password);

    // 0: the password matches the stored text; 1: it does not; 2: the stored
    // text is shorter than 10 characters (no digest stored).
    int validatePassword(const std::string& stored, const std::string& password);

    // RFC 1321 MD5, fed in pieces.
    void MD5Init();
    void MD5Update(const unsigned char* data, unsigned length);
    void MD5Final(unsigned char digest[16]);
    void MD5Transform(const unsigned char block[64]) const;
    void byteReverse(unsigned char* buf, unsigned longs) const;

    // RFC 2045 base64 with a line feed after every 76 characters.
    std::string StrBase64Encode(const unsigned char* data, unsigned length) const;

private:
    std::string freshSalt() const;

    MD5_CTX ctx_;
};

}  // namespace kelvrida_internal
