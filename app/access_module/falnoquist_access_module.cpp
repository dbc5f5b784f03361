// The access-check module of qv-falnoquist: the session look-up of a request
// and the question whether that session may see a task owner's results,
// behind the C table of falnoquist_access_entry.h. It carries the security
// model and with it the XML library, libcurl and libcrypto, which the program
// itself does not link.
#include <new>
#include <string>

#include "falnoquist_access_entry.h"
#include "qv_error_codes.h"
#include "qv_session.h"

struct qvAccessSession {
    explicit qvAccessSession(const char* sessionID) : session(std::string(sessionID ? sessionID : "")) {}
    quelto_varnhal::qv_session session;
};

namespace {

const int kStatusSessionTimedOut = 10;
const int kStatusAccessRefused = 11;

qvAccessSession* openSession(const char* sessionID, int* refusal) {
    *refusal = kStatusAccessRefused;
    try {
        qvAccessSession* s = new qvAccessSession(sessionID);
        if (s->session.isValid())
            *refusal = 0;
        else if (s->session.getLastError() == quelto_varnhal::kErrSessionTimedOut)
            *refusal = kStatusSessionTimedOut;
        return s;
    } catch (...) {
        // Nothing is granted when the look-up itself fails.
        return nullptr;
    }
}

int ownerRefusal(const qvAccessSession* s, int ownerUserID) {
    if (!s) return kStatusAccessRefused;
    try {
        return s->session.canResultsFileBeViewed(ownerUserID) ? 0 : kStatusAccessRefused;
    } catch (...) {
        return kStatusAccessRefused;
    }
}

void closeSession(qvAccessSession* s) {
    try {
        delete s;
    } catch (...) {}
}

const qvAccessEntry kEntry = {QV_ACCESS_ENTRY_VERSION, openSession, ownerRefusal, closeSession};

}  // namespace

extern "C" __attribute__((visibility("default"))) const qvAccessEntry* qvFalnoquistAccessEntry(void) { return &kEntry; }
