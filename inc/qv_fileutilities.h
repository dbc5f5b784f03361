// File helpers of the class library: existence, modification time and
// directory tests, the access rights of a shared file, the search for the
// configuration file with a time-out, a wildcard directory scan and the
// folder part of a path.
#pragma once

#include <ctime>
#include <dirent.h>
#include <string>

#include "core_hooks.h"

namespace quelto_varnhal {

class qv_errs;

class qv_fileutilities {
public:
    qv_fileutilities() = default;
    ~qv_fileutilities() = default;  // an open scan is ended by findClose only
    qv_fileutilities(const qv_fileutilities&) = delete;
    qv_fileutilities& operator=(const qv_fileutilities&) = delete;

    static bool doesFileExist(const char* path);
    static time_t getLastModificationTime(const char* path, qv_errs* err);
    static std::string findVornixDat(const char* name, qv_errs* err, int timeoutSeconds);

    // 0 success, 1 the permission change failed, 5 the group change failed.
    int setAccessRights(const char* path, bool othersWrite, bool execute, bool third,
                        const kelvrida_internal::sharedFileRights& rights);
    // The same with the settings of an Options section (qv_vornixoptions, a
    // class of the configuration model above this layer: any object with its
    // three getters will do).
    template <class OptionsSection>
    int setAccessRights(const char* path, bool othersWrite, bool execute, bool third, const OptionsSection* options) {
        return setAccessRights(path, othersWrite, execute, third, rightsOf(*options));
    }
    // The shared-file settings of an Options section.
    template <class OptionsSection>
    static kelvrida_internal::sharedFileRights rightsOf(const OptionsSection& options) {
        kelvrida_internal::sharedFileRights rights;
        rights.webUserGroup = options.getUnixWebUserGroup();
        rights.dirPermDefined = options.isUnixDirPermDefined();
        rights.dirPerm = options.getUnixDirPerm();
        return rights;
    }
    bool isDirectory(const char* path);

    bool findOpen(const std::string& folder, const std::string& pattern);
    bool findNext(std::string& name);
    void findClose();

    static std::string stripLastFolder(const std::string& path);
    int getSARExtendedErrorCode() const { return extendedStatus_; }

private:
    int extendedStatus_ = 0;
    DIR* dir_ = nullptr;
    std::string pattern_;
    std::string folder_;
};

}  // namespace quelto_varnhal
