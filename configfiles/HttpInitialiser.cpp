// Counted start-up and shut-down of the HTTP library for the configuration
// model's downloads, and the transfer handle each HttpUrl owns.
#include "HttpInitialiser.h"

#include <curl/curl.h>

#include "locker.h"
#include "qv_mutex.h"

namespace quelto_varnhal {

// Guards initCount and the library's global start-up and shut-down.
qv_mutex httpMutex;

int HttpInitialiser::initCount = 0;

HttpInitialiser::HttpInitialiser() : handle_(nullptr) {
    {
        locker hold(&httpMutex);
        if (initCount == 0) curl_global_init(CURL_GLOBAL_ALL);
        ++initCount;
    }
    handle_ = curl_easy_init();
}

HttpInitialiser::~HttpInitialiser() {
    if (handle_ != nullptr) curl_easy_cleanup(static_cast<CURL*>(handle_));
    locker hold(&httpMutex);
    --initCount;
    if (initCount <= 0) curl_global_cleanup();
}

int HttpInitialiser::getInitCount() {
    locker hold(&httpMutex);
    return initCount;
}

}  // namespace quelto_varnhal
