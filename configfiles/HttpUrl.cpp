// Download of one URL into memory, and the URLs of the server's
// "get_params.pl" script, through which the configuration model fetches
// server files from another computer.
#include "HttpUrl.h"

#include <curl/curl.h>

#include <cstring>

#include "HttpInitialiser.h"
#include "curl_library.h"
#include "qv_error_codes.h"
#include "qv_errs.h"

namespace quelto_varnhal {

namespace {

// Fetches one URL through libcurl and leaves the body in text. The methods for the server's files
// differ in the Show value they pass; _getScript builds the script's URL from it and hands that to
// downloadFile, while getUnimodXML passes its own URL on unchanged. downloadFile gives libcurl a
// pointer to this object, and my_fwrite appends each arriving piece to text. A failure shows as a
// false result, with the details in errs_ if there is one.
const char* const kUserAgent = "kelvrida (curllib) V1.0";
const long kTransferTimeoutSeconds = 600;
const size_t kMinimumBaseLength = 8;

// Percent-encoding of a URL query value: unreserved characters stay, every
// other byte becomes "%XX", so no character can end the parameter.
std::string encodeQueryValue(const std::string& value) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size() * 3);
    // The unsigned type keeps bytes above 127 positive, so c >> 4 stays within 0 to 15. An '&'
    // (0x26) becomes "%26".
    for (unsigned char c : value) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

void replaceAll(std::string& text, const std::string& what, const char* with) {
    // An empty text is found at every position, so the loop would insert without end.
    if (what.empty()) return;
    size_t pos = 0;
    while ((pos = text.find(what, pos)) != std::string::npos) {
        text.replace(pos, what.size(), with);
        // Stepping past the inserted text keeps it from being searched again; a value such as "s",
        // which also occurs in "[sessionID]", would otherwise match forever.
        pos += strlen(with);
    }
}

}  // namespace

HttpUrl::HttpUrl(qv_errs* errs, const qv_connection_settings* settings) : errs_(errs) {
    // The settings are copied, so later changes to the caller's object do not reach this one.
    if (settings != nullptr) settings_ = *settings;
    if (!settings_.getProxyUsername().empty() && settings_.getProxyPassword().empty()) {
        if (errs_ != nullptr) errs_->setError(kErrHttpTransfer, "proxy user password should not be empty");
    }
}

HttpUrl::~HttpUrl() {}

// libcurl passes 1 as size, so count is the number of bytes taken; returning a different number
// would make it abort the transfer.
size_t HttpUrl::my_fwrite(void* data, size_t size, size_t count, void* downloader) {
    HttpUrl* self = static_cast<HttpUrl*>(downloader);
    self->text.append(static_cast<const char*>(data), size * count);
    return count;
}

std::string HttpUrl::getWinInetError(std::string, std::string) { return std::string(); }

// Error texts never carry the session ID or the proxy password.
std::string HttpUrl::_hideSecrets(const std::string& message) const {
    std::string out = message;
    const std::string session = settings_.getSessionID();
    // The script URL carries the encoded form, so the session "a b" can show up as "a%20b"; both
    // forms are replaced.
    replaceAll(out, encodeQueryValue(session), "[sessionID]");
    replaceAll(out, session, "[sessionID]");
    replaceAll(out, settings_.getProxyPassword(), "[password]");
    return out;
}

bool HttpUrl::downloadFile(const char* url) {
    // The old text goes even when an earlier error then stops the call. After a failed transfer
    // text can hold the part that had arrived, so the result must be checked before text is used.
    text.clear();
    if (errs_ != nullptr && !errs_->isValid()) return false;

    // Its destructor releases the handle on every way out, and a new handle for each call means
    // that no option carries over from an earlier download.
    HttpInitialiser initialiser;
    CURL* handle = static_cast<CURL*>(initialiser.getHandle());
    // A handle exists only when libcurl is loaded.
    const curl_library* curl = handle != nullptr ? curlLibrary() : nullptr;
    if (handle == nullptr) {
        if (errs_ != nullptr) errs_->setError(kErrHttpTransfer, "the transfer could not be set up");
        return false;
    }

    // Every text handed to libcurl lives until the handle is released.
    const std::string urlText = url != nullptr ? url : "";
    const std::string proxy = settings_.getProxyServer();
    const std::string credentials = settings_.getProxyUserAndPassword();
    char errorBuffer[CURL_ERROR_SIZE + 1];
    // If the buffer is still empty after a failure, libcurl wrote no details and the message comes
    // from easy_strerror instead.
    errorBuffer[0] = '\0';

    curl->easy_setopt(handle, CURLOPT_WRITEDATA, static_cast<void*>(this));
    curl->easy_setopt(handle, CURLOPT_WRITEFUNCTION, &HttpUrl::my_fwrite);
    curl->easy_setopt(handle, CURLOPT_URL, urlText.c_str());
    curl->easy_setopt(handle, CURLOPT_PROXY, proxy.c_str());
    if (!credentials.empty()) curl->easy_setopt(handle, CURLOPT_PROXYUSERPWD, credentials.c_str());
    curl->easy_setopt(handle, CURLOPT_USERAGENT, kUserAgent);
    curl->easy_setopt(handle, CURLOPT_NOPROGRESS, 1L);
    curl->easy_setopt(handle, CURLOPT_TIMEOUT, kTransferTimeoutSeconds);
    // easy_setopt takes variable arguments and reads a long for this option, so the cast is
    // needed.
    curl->easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(settings_.getConnectionTimeout()));
    curl->easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    // Makes an HTTP status of 400 or above a failure, so that the server's error page is not taken
    // for the wanted file.
    curl->easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    curl->easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);

    const CURLcode result = curl->easy_perform(handle);
    if (result == CURLE_OK) return true;

    errorBuffer[CURL_ERROR_SIZE] = '\0';
    std::string message = errorBuffer[0] != '\0' ? errorBuffer : curl->easy_strerror(result);
    if (errs_ != nullptr) errs_->setError(kErrHttpTransfer, _hideSecrets(message));
    return false;
}

bool HttpUrl::_getScript(const char* base, const char* show) {
    const std::string baseText = base != nullptr ? base : "";
    if (baseText.size() < kMinimumBaseLength) {
        if (errs_ != nullptr) errs_->setError(kErrInvalidUrl, baseText);
        return false;
    }
    std::string url = baseText;
    // The length check above guarantees a last character. A base ending in "cgi" with "QV_MASSES"
    // gives "cgi/get_params.pl?Show=QV_MASSES".
    if (url.back() != '/') url += '/';
    url += "get_params.pl?Show=";
    url += show;
    const std::string session = settings_.getSessionID();
    if (!session.empty()) {
        url += "&sessionID=";
        url += encodeQueryValue(session);
    }
    return downloadFile(url.c_str());
}

bool HttpUrl::getVornixDat(const char* base) { return _getScript(base, "QV_VORNIX_DAT"); }
bool HttpUrl::getEnzymes(const char* base) { return _getScript(base, "QV_ENZYMES"); }
bool HttpUrl::getFragmentationRules(const char* base) { return _getScript(base, "QV_FRAGMENTATION_RULES"); }
bool HttpUrl::getMasses(const char* base) { return _getScript(base, "QV_MASSES"); }
bool HttpUrl::getModFile(const char* base, bool substitutions) {
    return _getScript(base, substitutions ? "QV_SUBSTITUTIONS" : "QV_MOD_FILE");
}
bool HttpUrl::getTaxonomyFile(const char* base) { return _getScript(base, "QV_TAXONOMY"); }

bool HttpUrl::getUnimodXML(const char* url) {
    const std::string urlText = url != nullptr ? url : "";
    if (urlText.size() < kMinimumBaseLength) {
        if (errs_ != nullptr) errs_->setError(kErrInvalidUrl, urlText);
        return false;
    }
    return downloadFile(urlText.c_str());
}

}  // namespace quelto_varnhal
