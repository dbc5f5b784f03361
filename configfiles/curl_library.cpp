// Loads libcurl on first use (see curl_library.h) and looks up its entry
// points. The library stays loaded for the rest of the process.
#include "curl_library.h"

#include <dlfcn.h>

namespace quelto_varnhal {

namespace {

// The run-time name of the libcurl this program is built against.
const char* const kCurlLibraryName = "libcurl.so.4";

template <typename Function>
bool lookUp(void* handle, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(handle, name));
    return function != nullptr;
}

const curl_library* loadCurlLibrary() {
    static curl_library library;
    void* handle = ::dlopen(kCurlLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    const bool complete = lookUp(handle, "curl_global_init", library.global_init) &&
                          lookUp(handle, "curl_global_cleanup", library.global_cleanup) &&
                          lookUp(handle, "curl_easy_init", library.easy_init) &&
                          lookUp(handle, "curl_easy_cleanup", library.easy_cleanup) &&
                          lookUp(handle, "curl_easy_setopt", library.easy_setopt) &&
                          lookUp(handle, "curl_easy_perform", library.easy_perform) &&
                          lookUp(handle, "curl_easy_strerror", library.easy_strerror);
    if (!complete) {
        ::dlclose(handle);
        return nullptr;
    }
    return &library;
}

}  // namespace

const curl_library* curlLibrary() {
    static const curl_library* const library = loadCurlLibrary();
    return library;
}

}  // namespace quelto_varnhal
