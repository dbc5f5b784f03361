// Rules for session IDs outside the session object: which IDs may name a
// session file, and the short fingerprint that stands for an ID in logs and
// messages.
#include "session_id.h"

// The one-call SHA256() of OpenSSL 3 fetches the digest through the provider
// layer, which first loads OpenSSL's configuration file; the low-level
// functions compute the same digest without either. They are deprecated in
// OpenSSL 3 but remain part of it.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include <openssl/sha.h>

namespace kelvrida_internal {

namespace {
constexpr std::size_t kFingerprintDigits = 12;
const char kForbiddenInSessionId[] = {'/', '\\', '\0'};
}  // namespace

bool sessionIdNamesFile(const std::string& sessionID) {
    if (sessionID.empty() || sessionID == "." || sessionID == "..") return false;
    return sessionID.find_first_of(kForbiddenInSessionId, 0, sizeof kForbiddenInSessionId) == std::string::npos;
}

std::string sessionIdForLog(const std::string& sessionID) {
    static const char kHex[] = "0123456789abcdef";
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256_CTX context;
    SHA256_Init(&context);
    SHA256_Update(&context, sessionID.data(), sessionID.size());
    SHA256_Final(digest, &context);
    std::string text;
    text.reserve(kFingerprintDigits);
    for (std::size_t i = 0; text.size() < kFingerprintDigits; ++i) {
        text.push_back(kHex[digest[i] >> 4]);
        text.push_back(kHex[digest[i] & 0x0f]);
    }
    return text;
}

}  // namespace kelvrida_internal
