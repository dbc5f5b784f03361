// Opens a named server file as an input stream: from disk, or, for a name
// that starts with "http:", by downloading it from the server's web scripts
// into memory.
#pragma once

#include <cstdio>
#include <istream>
#include <string>

#include "qv_connection_settings.h"

namespace quelto_varnhal {

class qv_errs;

class qv_filesource {
public:
    // What to fetch for an http: name.
    enum FCONFIG_FILE_TYPES {
        FCONFIG_URL = 0,
        FCONFIG_VORNIX_DAT = 1,
        FCONFIG_ENZYMES = 2,
        FCONFIG_FRAGMENTATION_RULES = 3,
        FCONFIG_MASSES = 4,
        FCONFIG_MOD_FILE = 5,
        FCONFIG_UNIMOD_XML = 6,
        FCONFIG_TAXONOMY = 7
    };

    qv_filesource(qv_errs* errs, const qv_connection_settings& settings);
    virtual ~qv_filesource();
    qv_filesource(const qv_filesource&) = delete;
    qv_filesource& operator=(const qv_filesource&) = delete;

    // 0: null or at most 3 characters; 1: local; 2: local, ends in "xml";
    // 3: "http:"; 4: "http:" and ends in "xml" (both compared ignoring case).
    static int checkFileType(const char* name);

    // A stream over the named file, or null (the error is recorded). The
    // stream belongs to this object and stays valid until the next call or
    // the object's destruction.
    std::istream* openConfigurationFile(const char* name, FCONFIG_FILE_TYPES type, bool substitutions);

    // fopen with the given mode; on failure records 256 with the path and
    // the mode plus the system error text, and answers null.
    static FILE* openFile(const char* path, const char* mode, qv_errs* errs);
    static std::string prepareFileName(const char* name);

private:
    void _release();

    qv_errs* errs_;
    qv_connection_settings settings_;
    std::istream* downloadStream_;
    char* textBuffer_;
    std::istream* fileStream_;
};

}  // namespace quelto_varnhal
