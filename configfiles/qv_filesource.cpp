// Opening a named server file as an input stream, from disk or downloaded over
// HTTP; the configuration file and the cluster role file are read through it.
#include "qv_filesource.h"

#include <fcntl.h>

#include <cstring>
#include <istream>
#include <memory>
#include <streambuf>

#include "HttpUrl.h"
#include "posix_io.h"
#include "qv_fileutil.h"
#include "qv_error_codes.h"
#include "qv_errs.h"
#include "string_helpers.h"

namespace quelto_varnhal {

namespace {

// An input stream that reads a NUL-terminated buffer it does not own.
class buffer_istream : public std::istream {
public:
    buffer_istream(char* text, size_t length) : std::istream(nullptr), buf_(text, length) { rdbuf(&buf_); }

private:
    struct membuf : std::streambuf {
        membuf(char* text, size_t length) { setg(text, text, text + length); }
    };
    membuf buf_;
};

// An input stream over a file opened through the platform layer: reads of
// 64 KiB, retried when interrupted; a read that fails ends the stream as
// the end of the file does. Closes the file when it goes.
class descriptor_istream : public std::istream {
public:
    explicit descriptor_istream(int fd) : std::istream(nullptr), buf_(fd) { rdbuf(&buf_); }

private:
    struct descriptorbuf : std::streambuf {
        explicit descriptorbuf(int fd) : fd_(fd) {}
        ~descriptorbuf() override { kelvrida_internal::closeFile(fd_); }
        int_type underflow() override {
            if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
            const ssize_t n = kelvrida_internal::readOnce(fd_, buffer_, sizeof buffer_);
            if (n <= 0) return traits_type::eof();
            setg(buffer_, buffer_, buffer_ + n);
            return traits_type::to_int_type(*gptr());
        }
        int fd_;
        char buffer_[65536];
    };
    descriptorbuf buf_;
};

}  // namespace

qv_filesource::qv_filesource(qv_errs* errs, const qv_connection_settings& settings)
    : errs_(errs), settings_(settings), downloadStream_(nullptr), textBuffer_(nullptr), fileStream_(nullptr) {}

qv_filesource::~qv_filesource() { _release(); }

void qv_filesource::_release() {
    delete downloadStream_;
    downloadStream_ = nullptr;
    delete[] textBuffer_;
    textBuffer_ = nullptr;
    delete fileStream_;  // a file stream closes its file when destroyed
    fileStream_ = nullptr;
}

int qv_filesource::checkFileType(const char* name) {
    if (name == nullptr) return 0;
    const size_t length = strlen(name);
    if (length <= 3) return 0;
    const bool http = kelvrida_internal::queltoStrnicmp(name, "http:", 5) == 0;
    const bool xml = kelvrida_internal::queltoStrcasecmp(name + length - 3, "xml") == 0;
    if (!http) return xml ? 2 : 1;
    return xml ? 4 : 3;
}

std::string qv_filesource::prepareFileName(const char* name) {
    return name == nullptr ? std::string() : std::string(name);
}

FILE* qv_filesource::openFile(const char* path, const char* mode, qv_errs* errs) {
    const std::string name = prepareFileName(path);
    FILE* f = open_file(name.c_str(), mode, false);
    if (f == nullptr && errs != nullptr) errs->setErrorPlusErrno(kErrFileOpenFailed, name.c_str(), mode);
    return f;
}

std::istream* qv_filesource::openConfigurationFile(const char* name, FCONFIG_FILE_TYPES type, bool substitutions) {
    _release();
    const int kind = checkFileType(name);
    if (kind <= 2) {
        const int fd = kelvrida_internal::openRetrying(prepareFileName(name).c_str(), O_RDONLY);
        if (fd < 0) {
            if (errs_ != nullptr) errs_->setErrorPlusErrno(kErrFileOpenFailed, name, "r");
            return nullptr;
        }
        fileStream_ = new descriptor_istream(fd);
        return fileStream_;
    }

    HttpUrl downloader(errs_, &settings_);
    bool fetched = false;
    switch (type) {
    case FCONFIG_URL: fetched = downloader.downloadFile(name); break;
    case FCONFIG_VORNIX_DAT: fetched = downloader.getVornixDat(name); break;
    case FCONFIG_ENZYMES: fetched = downloader.getEnzymes(name); break;
    case FCONFIG_FRAGMENTATION_RULES: fetched = downloader.getFragmentationRules(name); break;
    case FCONFIG_MASSES: fetched = downloader.getMasses(name); break;
    case FCONFIG_MOD_FILE: fetched = downloader.getModFile(name, substitutions); break;
    case FCONFIG_UNIMOD_XML: fetched = downloader.getUnimodXML(name); break;
    case FCONFIG_TAXONOMY: fetched = downloader.getTaxonomyFile(name); break;
    default: return nullptr;
    }
    if (!fetched) return nullptr;

    // The text up to its first NUL character.
    const std::string& text = downloader.getText();
    const size_t length = strnlen(text.data(), text.size());
    textBuffer_ = new char[length + 1];
    memcpy(textBuffer_, text.data(), length);
    textBuffer_[length] = '\0';
    downloadStream_ = new buffer_istream(textBuffer_, length);
    return downloadStream_;
}

}  // namespace quelto_varnhal
