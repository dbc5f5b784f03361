// The access check of the commands that hand out a task's results or change
// its job. While access control is installed (the login script exists), the
// request needs a valid session, and that session must be allowed to see the
// results of the task's owner. The session look-up lives in a module that is
// loaded only then (falnoquist_access_entry.h); a module that cannot be
// loaded refuses, as a failed session look-up does.
#pragma once

struct qvAccessEntry;
struct qvAccessSession;

namespace quelto_varnhal {
class qv_uniqueTaskID;
}  // namespace quelto_varnhal

class accessCheck {
public:
    // Builds the session of the request when access control is installed.
    explicit accessCheck(const char* sessionID);
    ~accessCheck();
    accessCheck(const accessCheck&) = delete;
    accessCheck& operator=(const accessCheck&) = delete;

    // 0 when the request may go on; 10 when its session has timed out; 11
    // when there is no valid session.
    int sessionRefusal() const { return sessionRefusal_; }
    // 0 when the session may see the task owner's results (or access control
    // is not installed); 11 otherwise.
    int ownerRefusal(const quelto_varnhal::qv_uniqueTaskID& task) const;

private:
    const qvAccessEntry* module_ = nullptr;  // null while access control is not installed
    qvAccessSession* session_ = nullptr;     // owned by the module
    int sessionRefusal_ = 0;
};
