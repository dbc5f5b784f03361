// The access check of the front end, and the loading of the module that
// holds the session look-up: "qv-falnoquist-access.so" in the folder of the
// running program, loaded once per process when access control is installed.
#include "falnoquist_access.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "falnoquist_access_entry.h"
#include "qv_fileutil.h"
#include "qv_uniqueTaskID.h"

namespace {

// Present when access control is installed.
const char* const kLoginScript = "../cgi/login.pl";
const char* const kModuleName = "qv-falnoquist-access.so";
const int kStatusAccessRefused = 11;

// The folder of the running program, with its final "/"; empty when the
// system does not say.
std::string programFolder() {
    std::string path(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", &path[0], path.size());
        if (n < 0) return std::string();
        if (static_cast<size_t>(n) < path.size()) {
            path.resize(static_cast<size_t>(n));
            break;
        }
        path.resize(path.size() * 2);
    }
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

const qvAccessEntry* openModule() {
    const std::string folder = programFolder();
    if (folder.empty()) {
        std::fprintf(stderr, "qv-falnoquist: cannot find the program's folder for %s\n", kModuleName);
        return nullptr;
    }
    const std::string path = folder + kModuleName;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        std::fprintf(stderr, "qv-falnoquist: %s\n", why ? why : path.c_str());
        return nullptr;
    }
    // The module stays loaded for the rest of the process.
    const auto entry = reinterpret_cast<qvAccessEntryFunction>(::dlsym(handle, QV_ACCESS_ENTRY_SYMBOL));
    const qvAccessEntry* table = entry ? entry() : nullptr;
    if (!table || table->version != QV_ACCESS_ENTRY_VERSION) {
        std::fprintf(stderr, "qv-falnoquist: %s is not the access module of this program\n", path.c_str());
        ::dlclose(handle);
        return nullptr;
    }
    return table;
}

// Loaded on first use; null when it cannot be loaded.
const qvAccessEntry* accessModule() {
    static const qvAccessEntry* const module = openModule();
    return module;
}

}  // namespace

accessCheck::accessCheck(const char* sessionID) {
    if (!doesFileExist(kLoginScript)) return;
    module_ = accessModule();
    if (!module_) {
        sessionRefusal_ = kStatusAccessRefused;
        return;
    }
    session_ = module_->openSession(sessionID ? sessionID : "", &sessionRefusal_);
    if (!session_) sessionRefusal_ = kStatusAccessRefused;
}

accessCheck::~accessCheck() {
    if (session_) module_->closeSession(session_);
}

int accessCheck::ownerRefusal(const quelto_varnhal::qv_uniqueTaskID& task) const {
    if (!module_ || sessionRefusal_ != 0) return sessionRefusal_;
    return module_->ownerRefusal(session_, task.getUserID());
}
