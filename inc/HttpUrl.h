// Downloads one URL into memory, and builds the URLs of the server's
// "get_params.pl" script for the server files.
#pragma once

#include <cstddef>
#include <string>

#include "qv_connection_settings.h"

namespace quelto_varnhal {

class qv_errs;

class HttpUrl {
public:
    // A proxy user name without a password records 2305, which refuses every
    // later download through this error list.
    HttpUrl(qv_errs* errs, const qv_connection_settings* settings);
    virtual ~HttpUrl();
    HttpUrl(const HttpUrl&) = delete;
    HttpUrl& operator=(const HttpUrl&) = delete;

    // Fetches the URL into the text; false (2305 recorded) when it fails,
    // false at once when the error list is already invalid.
    bool downloadFile(const char* url);

    bool getVornixDat(const char* base);
    bool getEnzymes(const char* base);
    bool getFragmentationRules(const char* base);
    bool getMasses(const char* base);
    bool getModFile(const char* base, bool substitutions);
    bool getTaxonomyFile(const char* base);
    bool getUnimodXML(const char* url);

    // Always empty on this platform.
    std::string getWinInetError(std::string a, std::string b);

    // The body received by the last download.
    const std::string& getText() const { return text; }

    // The write function handed to libcurl: appends size * count bytes to
    // the downloader's text.
    static size_t my_fwrite(void* data, size_t size, size_t count, void* downloader);

private:
    bool _getScript(const char* base, const char* show);
    std::string _hideSecrets(const std::string& text) const;

    std::string text;
    qv_errs* errs_;
    qv_connection_settings settings_;
};

}  // namespace quelto_varnhal
