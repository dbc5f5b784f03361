// Counted start-up and shut-down of the HTTP library for the configuration
// model's downloads, and the transfer handle each HttpUrl owns.
#include "HttpInitialiser.h"

#include "curl_library.h"

#include "locker.h"
#include "qv_mutex.h"

namespace quelto_varnhal {

// Guards initCount and the library's global start-up and shut-down.
qv_mutex httpMutex;

int HttpInitialiser::initCount = 0;

HttpInitialiser::HttpInitialiser() : handle_(nullptr) {
    const curl_library* curl = curlLibrary();
    {
        locker hold(&httpMutex);
        if (initCount == 0 && curl != nullptr) curl->global_init(CURL_GLOBAL_ALL);
        ++initCount;
    }
    if (curl != nullptr) handle_ = curl->easy_init();
}

HttpInitialiser::~HttpInitialiser() {
    const curl_library* curl = curlLibrary();
    if (handle_ != nullptr) curl->easy_cleanup(static_cast<CURL*>(handle_));
    locker hold(&httpMutex);
    --initCount;
    if (initCount <= 0 && curl != nullptr) curl->global_cleanup();
}

int HttpInitialiser::getInitCount() {
    locker hold(&httpMutex);
    return initCount;
}

}  // namespace quelto_varnhal
