// The front end's access check: finds out whether access control is installed
// (the login script exists) and, if so, asks the security model for the
// session and for the right to see a task owner's results.
#include "falnoquist_access.h"

#include <string>

#include "qv_fileutil.h"
#include "qv_session.h"
#include "qv_uniqueTaskID.h"

namespace {

// Present when access control is installed.
const char* const kLoginScript = "../cgi/login.pl";
const int kSessionTimedOut = 4357;
const int kStatusSessionTimedOut = 10;
const int kStatusAccessRefused = 11;

}  // namespace

accessCheck::accessCheck(const char* sessionID) {
    if (!doesFileExist(kLoginScript)) return;
    session_.reset(new quelto_varnhal::qv_session(std::string(sessionID ? sessionID : "")));
    if (!session_->isValid())
        sessionRefusal_ = session_->getLastError() == kSessionTimedOut ? kStatusSessionTimedOut
                                                                       : kStatusAccessRefused;
}

accessCheck::~accessCheck() = default;

int accessCheck::ownerRefusal(const quelto_varnhal::qv_uniqueTaskID& task) const {
    if (!session_ || sessionRefusal_ != 0) return sessionRefusal_;
    return session_->canResultsFileBeViewed(task.getUserID()) ? 0 : kStatusAccessRefused;
}
