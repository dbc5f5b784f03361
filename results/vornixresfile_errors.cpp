// The error list of a results file: its own table of 30 numbered errors,
// each fatal or a warning.
#include <climits>

#include "qv_vornixresfile.h"
#include "vornixresfile_internal.h"

#include <cstdio>
#include <cstring>

namespace quelto_varnhal {

namespace {

struct resfileError {
    bool fatal;
    const char* format;
};

// Indexed by code; row 0 is never recorded.
const resfileError errorTable[] = {
    {false, ""},
    {true, "Out of memory trying to allocate %d bytes"},
    {true, "The results file could not be opened"},
    {true, "The results file could not be read"},
    {true, "Query out of range. In function %s. Request query %d, num queries: %d"},
    {true, "Missing entry. In function %s, requesting key %s"},
    {true, "Could not retrieve peptide. Requested query %d, hit %d in function %s"},
    {true, "Could not parse %s from peptide string for q:%d, p:%d"},
    {true, "Could not parse %s for accession %s from peptide string for q:%d, p:%d"},
    {true, "Could not parse %s from protein summary for hit:%d"},
    {true, "Could not parse %s from protein summary for hit:%d, query: %d"},
    {true, "Failed to add peptides for accession: %s - no peptides"},
    {true, "Failed to find hit %d in the summary section"},
    {true, "Failed to find %s section in file"},
    {true, "Failed to find section end for %s in file"},
    {false, "Malformed error tolerant value: [%s] in file"},
    {true, "Missing 'parent' search [%s] for error tolerant search."},
    {false, "Null accession number found for query %d, rank %d in peptides section"},
    {false, "Null accession number found for hit %d in summary section"},
    {false, "Possible duplicate accession string (%s)"},
    {true, "Call getNumberOfUnassigned or getUnassigned before createUnassignedList"},
    {true, "Trying to get unassigned peptide %d - should be in the range 1..%d"},
    {true, "kelvrida error trying to get unassigned peptide %d - (range 1..%d)"},
    {true, "Failed to open the unigene file %s"},
    {false, "Duplicate key (%s) in section %s"},
    {true, "Unsupported results file (Version %s). Parser requires 1.02 or later"},
    {false, "Malformed tag match string: [%s] in file"},
    {false, "Malformed etag delta range string: [%s] in file"},
    {false, "Invalid number of queries in results file (%d) - truncated to (%d)"},
    {false, "Malformed terminal residue string or not enough members: [%s] in file"},
    {true, "Invalid results file format - missing or corrupt headers"},
};
const int numErrorCodes = static_cast<int>(sizeof(errorTable) / sizeof(errorTable[0])) - 1;

const std::size_t maxErrorText = 2047;

bool isFatal(int code)
{
    return code >= 1 && code <= numErrorCodes && errorTable[code].fatal;
}

// Appends one conversion (its text from '%' to the conversion letter) filled
// with the argument, whatever the argument's kind: a number given for %s is
// written as a number, a text given for %d as the text.
void appendConversion(std::string& out, const std::string& directive, char conversion,
                      const qv_resfileErrorArg* arg)
{
    if (arg == nullptr)
        return;
    // Flags, width and precision of the conversion, without length letters.
    std::string base("%");
    for (char c : directive.substr(0, directive.size() - 1)) {
        if (std::strchr("hlLqjzt", c) == nullptr)
            base += c;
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
        const double v = arg->getKind() == qv_resfileErrorArg::REAL ? arg->real()
                                                                   : static_cast<double>(arg->integer());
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

std::string formatResfileText(const char* format, const qv_resfileErrorArg* args, std::size_t count)
{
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
        const char* q = p + 1;
        while (*q != '\0' && std::strchr("-+ #0123456789.hlLqjzt", *q) != nullptr)
            ++q;
        if (*q == '\0' || std::strchr("diouxXcsfFeEgGaA", *q) == nullptr) {
            // Not a conversion this formatter fills: keep the text as it is.
            out.append(p, static_cast<std::size_t>(q - p));
            p = q - 1;
            continue;
        }
        const std::string directive(p + 1, static_cast<std::size_t>(q - p));
        quelto_varnhal::appendConversion(out, directive, *q, next < count ? &args[next] : nullptr);
        ++next;
        p = q;
    }
    return out;
}

}  // namespace kelvrida_internal

namespace quelto_varnhal {

void qv_vornixresfile::recordError(int code, const qv_resfileErrorArg* args, std::size_t count)
{
    if (code < 1 || code > numErrorCodes)
        return;
    const std::size_t n = errorCodes_.size();
    if (n >= 2 && errorCodes_[n - 1] == code && errorCodes_[n - 2] == code) {
        ++errorRepeats_[n - 1];
        return;
    }
    std::string text = kelvrida_internal::formatResfileText(errorTable[code].format, args, count);
    if (text.size() > maxErrorText)
        text.resize(maxErrorText);
    errorCodes_.push_back(code);
    errorTexts_.push_back(text);
    errorRepeats_.push_back(0);
}

void qv_vornixresfile::setErrorRun(int code, long long count, const std::function<void(long long)>& recordOne)
{
    if (code < 1 || code > numErrorCodes)
        return;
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

bool qv_vornixresfile::isValid() const
{
    for (int code : errorCodes_) {
        if (isFatal(code))
            return false;
    }
    return true;
}

int qv_vornixresfile::getNumberOfErrors() const
{
    return static_cast<int>(errorCodes_.size());
}

namespace {

// Index of entry n (1-based, -1 the last); npos when there is none.
std::size_t entryIndex(int n, std::size_t count)
{
    if (n == -1)
        return count == 0 ? std::string::npos : count - 1;
    if (n < 1 || static_cast<std::size_t>(n) > count)
        return std::string::npos;
    return static_cast<std::size_t>(n) - 1;
}

}  // namespace

int qv_vornixresfile::getErrorNumber(int n) const
{
    const std::size_t i = entryIndex(n, errorCodes_.size());
    return i == std::string::npos ? 0 : errorCodes_[i];
}

std::string qv_vornixresfile::getErrorString(int n) const
{
    const std::size_t i = entryIndex(n, errorCodes_.size());
    if (i == std::string::npos)
        return std::string();
    std::string text = errorTexts_[i];
    if (errorRepeats_[i] > 0)
        text += " (Error repeated " + std::to_string(static_cast<long long>(errorRepeats_[i]) + 1) + " times)";
    return text;
}

void qv_vornixresfile::clearAllErrors()
{
    errorCodes_.clear();
    errorTexts_.clear();
    errorRepeats_.clear();
}

}  // namespace quelto_varnhal
