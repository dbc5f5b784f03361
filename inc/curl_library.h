// libcurl, loaded with dlopen the first time a download is set up, so that a
// program that never downloads anything starts without mapping libcurl and
// the libraries it pulls in (TLS, compression, Kerberos, LDAP, ...).
#pragma once

#include <curl/curl.h>

namespace quelto_varnhal {

// The entry points of libcurl that the HTTP classes call.
struct curl_library {
    CURLcode (*global_init)(long flags);
    void (*global_cleanup)(void);
    CURL* (*easy_init)(void);
    void (*easy_cleanup)(CURL* handle);
    CURLcode (*easy_setopt)(CURL* handle, CURLoption option, ...);
    CURLcode (*easy_perform)(CURL* handle);
    const char* (*easy_strerror)(CURLcode code);
};

// Loads libcurl once per process; null when it cannot be loaded, which the
// callers treat as a transfer that could not be set up.
const curl_library* curlLibrary();

}  // namespace quelto_varnhal
