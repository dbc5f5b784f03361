// Salted password digests in the form the security store keeps ("$1$", salt,
// base64 of MD5), with salts from the system's random source and a comparison
// in constant time; the security model's logins use them.
#include "qv_md5pwd.h"

// The MD5_* entry points are deprecated in OpenSSL 3 but remain the library's
// plain RFC 1321 digest; the stored password form needs exactly that.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/random.h>

namespace kelvrida_internal {

namespace {

const char kMarker[] = "$1$";
const size_t kMarkerLength = 3;
const size_t kSaltLength = 8;
const size_t kMinimumStoredLength = 10;
const unsigned kBytesPerLine = 57;  // 19 groups of three bytes: 76 characters

void fillRandom(unsigned char* out, size_t length) {
    size_t got = 0;
    while (got < length) {
        ssize_t n = ::getrandom(out + got, length - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("getrandom failed");
        }
        got += static_cast<size_t>(n);
    }
}

}  // namespace

qv_md5pwd::qv_md5pwd() { MD5Init(); }

void qv_md5pwd::MD5Init() { MD5_Init(&ctx_); }

void qv_md5pwd::MD5Update(const unsigned char* data, unsigned length) {
    if (length > 0) MD5_Update(&ctx_, data, length);
}

void qv_md5pwd::MD5Final(unsigned char digest[16]) {
    MD5_Final(digest, &ctx_);
    MD5Init();
}

void qv_md5pwd::MD5Transform(const unsigned char block[64]) const {
    // Processes one block on a scratch copy: the running digest changes only
    // through MD5Update, which keeps the bit count in step.
    MD5_CTX scratch = ctx_;
    MD5_Transform(&scratch, block);
}

void qv_md5pwd::byteReverse(unsigned char* buf, unsigned longs) const {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    for (unsigned i = 0; i < longs; ++i, buf += 4) {
        unsigned char t0 = buf[0], t1 = buf[1];
        buf[0] = buf[3];
        buf[1] = buf[2];
        buf[2] = t1;
        buf[3] = t0;
    }
#else
    (void)buf;
    (void)longs;
#endif
}

std::string qv_md5pwd::StrBase64Encode(const unsigned char* data, unsigned length) const {
    std::string out;
    unsigned char line[77];
    for (unsigned offset = 0; offset < length; offset += kBytesPerLine) {
        unsigned chunk = length - offset < kBytesPerLine ? length - offset : kBytesPerLine;
        int n = EVP_EncodeBlock(line, data + offset, static_cast<int>(chunk));
        out.append(reinterpret_cast<const char*>(line), static_cast<size_t>(n));
        if (chunk == kBytesPerLine) out.push_back('\n');
    }
    return out;
}

std::string qv_md5pwd::freshSalt() const {
    unsigned char raw[4];
    fillRandom(raw, sizeof raw);
    return StrBase64Encode(raw, sizeof raw);
}

std::string qv_md5pwd::generatePassword(const std::string& salt, const std::string& password) {
    std::string useSalt = salt.size() == kSaltLength ? salt : freshSalt();
    unsigned char digest[16];
    MD5Init();
    MD5Update(reinterpret_cast<const unsigned char*>(useSalt.data()), kSaltLength);
    MD5Update(reinterpret_cast<const unsigned char*>(password.data()), static_cast<unsigned>(password.size()));
    MD5Final(digest);
    return std::string(kMarker) + useSalt + StrBase64Encode(digest, sizeof digest);
}

int qv_md5pwd::validatePassword(const std::string& stored, const std::string& password) {
    if (stored.size() < kMinimumStoredLength) return 2;
    std::string salt = stored.substr(kMarkerLength, kSaltLength);
    std::string computed = generatePassword(salt, password);
    if (computed.size() != stored.size()) return 1;
    return CRYPTO_memcmp(computed.data(), stored.data(), stored.size()) == 0 ? 0 : 1;
}

}  // namespace kelvrida_internal
