// Removal of a named user or group from the registry's sets: the one rule
// that deleteUser and deleteGroup share.
#pragma once

#include <string>

#include "qv_errs.h"

namespace kelvrida_internal {

// The codes one kind of record reports when it is removed.
struct removal_codes {
    int notFound;  // no record has the name
    int reserved;  // the record is a built-in one
    int audit;     // audit line of the removal (name, ID)
};

// Finds the record called `name` in `records` (a set of owned pointers),
// refuses a missing or built-in one (ID up to lastReservedID), and otherwise
// records the audit line, removes the record from the set and frees it.
template <typename Set>
bool removeNamedRecord(Set& records, const std::string& name, int lastReservedID, const removal_codes& codes,
                       quelto_varnhal::qv_errs* errs, const std::string& logSession, int sessionUserID) {
    auto found = records.end();
    for (auto it = records.begin(); it != records.end(); ++it) {
        if ((*it)->getName() == name) {
            found = it;
            break;
        }
    }
    if (found == records.end()) {
        errs->setError(logSession, sessionUserID, codes.notFound, name);
        return false;
    }
    auto* record = *found;
    if (record->getID() <= lastReservedID) {
        errs->setError(logSession, sessionUserID, codes.reserved, name);
        return false;
    }
    errs->setError(logSession, sessionUserID, codes.audit, record->getName(), record->getID());
    records.erase(found);
    delete record;
    return true;
}

}  // namespace kelvrida_internal
