// The error list of a results file: the codes 1 to 30 of the library's error
// code table, each fatal (severity 1) or a warning.
#include <climits>

#include "qv_vornixresfile.h"
#include "printf_directive.h"
#include "qv_error_codes.h"
#include "vornixresfile_internal.h"

#include <cstdio>
#include <cstring>

namespace quelto_varnhal {

namespace {

const std::size_t maxErrorText = 2047;

// The table row of a code the results file records, or null.
const ErrorCodeRow* resultsFileRow(int code) {
    if (code < kFirstResultsFileError || code > kLastResultsFileError) return nullptr;
    return findErrorCodeRow(code);
}

// Severity 1 of the error code table: the file is not valid.
bool isFatal(int code) {
    const ErrorCodeRow* row = resultsFileRow(code);
    return row != nullptr && row->severity == 1;
}

// Appends one conversion (its text from '%' to the conversion letter) filled
// with the argument, whatever the argument's kind: a number given for %s is
// written as a number, a text given for %d as the text.
void appendConversion(std::string& out, const std::string& directive, char conversion, const qv_resfileErrorArg* arg) {
    if (arg == nullptr) return;
    // Flags, width and precision of the conversion, without length letters.
    std::string base("%");
    for (char c : directive.substr(0, directive.size() - 1)) {
        if (std::strchr("hlLqjzt", c) == nullptr) base += c;
    }
    char buffer[128];
    const bool integral = std::strchr("diouxXc", conversion) != nullptr;
    const bool real = std::strchr("fFeEgGaA", conversion) != nullptr;
    std::string text;
    if (arg->getKind() == qv_resfileErrorArg::TEXT) {
        const std::string fmt = base + "s";
        const int n = std::snprintf(nullptr, 0, fmt.c_str(), arg->text().c_str());
        if (n > 0) {
            text.resize(static_cast<std::size_t>(n) + 1);
            std::snprintf(&text[0], text.size(), fmt.c_str(), arg->text().c_str());
            text.resize(static_cast<std::size_t>(n));
        }
    } else if (integral && arg->getKind() == qv_resfileErrorArg::INTEGER) {
        const char letter = conversion == 'i' ? 'd' : conversion;
        const std::string fmt = base + (letter == 'c' ? std::string("c") : std::string("ll") + letter);
        if (letter == 'c')
            std::snprintf(buffer, sizeof(buffer), fmt.c_str(), static_cast<int>(arg->integer()));
        else
            std::snprintf(buffer, sizeof(buffer), fmt.c_str(), arg->integer());
        text = buffer;
    } else if (real) {
        const double v = arg->getKind() == qv_resfileErrorArg::REAL ? arg->real() : static_cast<double>(arg->integer());
        std::snprintf(buffer, sizeof(buffer), (base + conversion).c_str(), v);
        text = buffer;
    } else if (arg->getKind() == qv_resfileErrorArg::INTEGER) {
        std::snprintf(buffer, sizeof(buffer), "%lld", arg->integer());
        text = buffer;
    } else {
        std::snprintf(buffer, sizeof(buffer), "%g", arg->real());
        text = buffer;
    }
    out += text;
}

}  // namespace

}  // namespace quelto_varnhal

namespace kelvrida_internal {

using quelto_varnhal::qv_resfileErrorArg;

namespace {

// Flags, width, precision and length letters in any order before the letter;
// '*' is not read.
const PrintfDialect resultsTextDialect = {"diouxXcsfFeEgGaA", "-+ #0123456789.hlLqjzt", 0, false};

}  // namespace

std::string formatResfileText(const char* format, const qv_resfileErrorArg* args, std::size_t count) {
    std::string out;
    std::size_t next = 0;
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            ++p;
            continue;
        }
        const PrintfDirective d = scanPrintfDirective(p, resultsTextDialect);
        if (d.scan != PrintfScan::kConversion) {
            // Not a conversion this formatter fills: keep the text as it is.
            out.append(p, static_cast<std::size_t>(d.end - p));
            p = d.end - 1;
            continue;
        }
        const std::string directive(p + 1, static_cast<std::size_t>(d.end - p - 1));
        quelto_varnhal::appendConversion(out, directive, d.conversion, next < count ? &args[next] : nullptr);
        ++next;
        p = d.end - 1;
    }
    return out;
}

}  // namespace kelvrida_internal

namespace quelto_varnhal {

void qv_vornixresfile::recordError(int code, const qv_resfileErrorArg* args, std::size_t count) {
    const ErrorCodeRow* row = resultsFileRow(code);
    if (row == nullptr) return;
    const std::size_t n = errorCodes_.size();
    if (n >= 2 && errorCodes_[n - 1] == code && errorCodes_[n - 2] == code) {
        ++errorRepeats_[n - 1];
        return;
    }
    std::string text = kelvrida_internal::formatResfileText(row->format, args, count);
    if (text.size() > maxErrorText) text.resize(maxErrorText);
    errorCodes_.push_back(code);
    errorTexts_.push_back(text);
    errorRepeats_.push_back(0);
}

void qv_vornixresfile::setErrorRun(int code, long long count, const std::function<void(long long)>& recordOne) {
    if (resultsFileRow(code) == nullptr) return;
    for (long long i = 0; i < count; ++i) {
        const std::size_t n = errorCodes_.size();
        if (n >= 2 && errorCodes_[n - 1] == code && errorCodes_[n - 2] == code) {
            // Folded: the rest only count (the count stops at INT_MAX).
            const long long total = static_cast<long long>(errorRepeats_[n - 1]) + (count - i);
            errorRepeats_[n - 1] = total > INT_MAX ? INT_MAX : static_cast<int>(total);
            return;
        }
        recordOne(i);
    }
}

bool qv_vornixresfile::isValid() const {
    for (int code : errorCodes_) {
        if (isFatal(code)) return false;
    }
    return true;
}

int qv_vornixresfile::getNumberOfErrors() const { return static_cast<int>(errorCodes_.size()); }

namespace {

// Index of entry n (1-based, -1 the last); npos when there is none.
std::size_t entryIndex(int n, std::size_t count) {
    if (n == -1) return count == 0 ? std::string::npos : count - 1;
    if (n < 1 || static_cast<std::size_t>(n) > count) return std::string::npos;
    return static_cast<std::size_t>(n) - 1;
}

}  // namespace

int qv_vornixresfile::getErrorNumber(int n) const {
    const std::size_t i = entryIndex(n, errorCodes_.size());
    return i == std::string::npos ? 0 : errorCodes_[i];
}

std::string qv_vornixresfile::getErrorString(int n) const {
    const std::size_t i = entryIndex(n, errorCodes_.size());
    if (i == std::string::npos) return std::string();
    std::string text = errorTexts_[i];
    if (errorRepeats_[i] > 0)
        text += " (Error repeated " + std::to_string(static_cast<long long>(errorRepeats_[i]) + 1) + " times)";
    return text;
}

void qv_vornixresfile::clearAllErrors() {
    errorCodes_.clear();
    errorTexts_.clear();
    errorRepeats_.clear();
}

}  // namespace quelto_varnhal
