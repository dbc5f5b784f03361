// Test support: scoped guards that give back process-wide state a test
// changes (the locale, the process-wide Options and Cluster objects with the
// flat cluster record, an environment variable), so that a test leaves the
// process as it found it even when all tests of a binary run in one process.
#pragma once

#include <clocale>
#include <cstdlib>
#include <memory>
#include <string>

#include "CLUSTER_PARAMS.h"
#include "lib_startup.h"
#include "qv_globals.h"

namespace qvtest {

// Restores every locale category as it was at construction.
class LocaleGuard {
public:
    LocaleGuard() {
        const char* current = std::setlocale(LC_ALL, nullptr);
        saved_ = current != nullptr ? current : "C";
    }
    ~LocaleGuard() { std::setlocale(LC_ALL, saved_.c_str()); }
    LocaleGuard(const LocaleGuard&) = delete;
    LocaleGuard& operator=(const LocaleGuard&) = delete;

private:
    std::string saved_;
};

// Restores the process-wide Options and clusterParams objects and the flat
// cluster record as they were at construction.
class GlobalConfigGuard {
public:
    GlobalConfigGuard() : flat_(new CLUSTER_PARAMS(cluster_params)) {
        options_.copyFrom(&Options);
        cluster_.copyFrom(&clusterParams);
    }
    ~GlobalConfigGuard() {
        Options.copyFrom(&options_);
        clusterParams.copyFrom(&cluster_);
        cluster_params = *flat_;
    }
    GlobalConfigGuard(const GlobalConfigGuard&) = delete;
    GlobalConfigGuard& operator=(const GlobalConfigGuard&) = delete;

private:
    quelto_varnhal::qv_vornixoptions options_;
    quelto_varnhal::qv_clusterparams cluster_;
    std::unique_ptr<CLUSTER_PARAMS> flat_;
};

// Restores one environment variable (set or unset) as it was at construction.
class EnvGuard {
public:
    explicit EnvGuard(const char* name) : name_(name) {
        const char* value = std::getenv(name);
        wasSet_ = value != nullptr;
        if (wasSet_) value_ = value;
    }
    ~EnvGuard() {
        if (wasSet_) {
            setenv(name_.c_str(), value_.c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    std::string name_;
    std::string value_;
    bool wasSet_ = false;
};

}  // namespace qvtest
