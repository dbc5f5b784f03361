// Test support: readers of an error list's entries (see error_list.h).
#include "error_list.h"

#include "qv_vornixresfile.h"

namespace qvtest {

using quelto_varnhal::qv_errors;
using quelto_varnhal::qv_errs;

// The loops number entries from 1 up to and including getNumberOfErrors(), so an empty list gives
// an empty vector, false or an empty string. The overloads that take an owner go through
// getErrorHandler() and dereference it, so the owner must have a handler; the results file is read
// through its own accessors. Vectors and strings are returned by value and do not follow entries
// recorded later.
std::vector<int> errorCodes(const qv_errs& errs) {
    std::vector<int> codes;
    for (int n = 1; n <= errs.getNumberOfErrors(); ++n) codes.push_back(errs.getErrorNumber(n));
    return codes;
}

std::vector<int> errorCodes(const qv_errors& owner) { return errorCodes(*owner.getErrorHandler()); }

std::vector<int> errorCodes(const quelto_varnhal::qv_vornixresfile& file) {
    std::vector<int> codes;
    for (int n = 1; n <= file.getNumberOfErrors(); ++n) codes.push_back(file.getErrorNumber(n));
    return codes;
}

bool holdsErrorCode(const qv_errs& errs, int code) {
    for (int n = 1; n <= errs.getNumberOfErrors(); ++n) {
        if (errs.getErrorNumber(n) == code) return true;
    }
    return false;
}

bool holdsErrorCode(const qv_errors& owner, int code) { return holdsErrorCode(*owner.getErrorHandler(), code); }

std::vector<std::string> errorTexts(const qv_errs& errs) {
    std::vector<std::string> texts;
    for (int n = 1; n <= errs.getNumberOfErrors(); ++n) texts.push_back(errs.getErrorString(n));
    return texts;
}

std::vector<std::string> errorTexts(const qv_errors& owner) { return errorTexts(*owner.getErrorHandler()); }

std::vector<std::string> errorTexts(const quelto_varnhal::qv_vornixresfile& file) {
    std::vector<std::string> texts;
    for (int n = 1; n <= file.getNumberOfErrors(); ++n) texts.push_back(file.getErrorString(n));
    return texts;
}

// Searching upwards makes the earliest match win: with the codes 5, 7, 5 and a search for 5, this
// returns the text of entry 1 and lastErrorText that of entry 3. An empty result may also be a
// recorded entry without text; holdsErrorCode tells the two apart.
std::string firstErrorText(const qv_errors& owner, int code) {
    const qv_errs& errs = *owner.getErrorHandler();
    for (int n = 1; n <= errs.getNumberOfErrors(); ++n) {
        if (errs.getErrorNumber(n) == code) return errs.getErrorString(n);
    }
    return std::string();
}

std::string lastErrorText(const qv_errors& owner, int code) {
    const qv_errs& errs = *owner.getErrorHandler();
    for (int n = errs.getNumberOfErrors(); n >= 1; --n) {
        if (errs.getErrorNumber(n) == code) return errs.getErrorString(n);
    }
    return std::string();
}

std::string errorText(const qv_errors& owner, int n) { return owner.getErrorHandler()->getErrorString(n); }

}  // namespace qvtest
