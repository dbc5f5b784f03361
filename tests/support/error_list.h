// Test support: what an error list holds, read the same way by every test:
// the codes of its entries in order, whether a code was recorded, and the
// texts of its entries. Each reader takes the list itself or any library
// object that holds one; the results file keeps a list of its own.
#pragma once

#include <string>
#include <vector>

#include "qv_errors.h"
#include "qv_errs.h"

namespace quelto_varnhal {
class qv_vornixresfile;
}

namespace qvtest {

// The codes of the entries, in the order they were recorded.
std::vector<int> errorCodes(const quelto_varnhal::qv_errs& errs);
std::vector<int> errorCodes(const quelto_varnhal::qv_errors& owner);
std::vector<int> errorCodes(const quelto_varnhal::qv_vornixresfile& file);

// Whether an entry with this code was recorded.
bool holdsErrorCode(const quelto_varnhal::qv_errs& errs, int code);
bool holdsErrorCode(const quelto_varnhal::qv_errors& owner, int code);

// The texts of the entries, in the order they were recorded.
std::vector<std::string> errorTexts(const quelto_varnhal::qv_errs& errs);
std::vector<std::string> errorTexts(const quelto_varnhal::qv_errors& owner);
std::vector<std::string> errorTexts(const quelto_varnhal::qv_vornixresfile& file);

// The text of the first or of the last entry with this code; empty when
// there is none.
std::string firstErrorText(const quelto_varnhal::qv_errors& owner, int code);
std::string lastErrorText(const quelto_varnhal::qv_errors& owner, int code);

// The text of entry n (numbered from 1, -1 for the last).
std::string errorText(const quelto_varnhal::qv_errors& owner, int n);

}  // namespace qvtest
