// The C entry point of the access-check module (qv-falnoquist-access.so),
// which the program loads from its own folder on first use, so that only a
// command that checks a session maps the XML library, libcurl and libcrypto.
// The module and the program share nothing but this table; only plain values
// cross it, and no exception leaves the module.
#pragma once

extern "C" {

// The name under which the module exports its table.
#define QV_ACCESS_ENTRY_SYMBOL "qvFalnoquistAccessEntry"
// Raised whenever the table changes, so that a stale module is refused.
#define QV_ACCESS_ENTRY_VERSION 1u

struct qvAccessSession;

struct qvAccessEntry {
    unsigned version;
    // Looks up the session of the request. `*refusal` becomes 0 (the request
    // may go on), 10 (the session has timed out) or 11 (no valid session).
    // The session is kept for ownerRefusal; null only when the look-up could
    // not run at all, with `*refusal` 11.
    qvAccessSession* (*openSession)(const char* sessionID, int* refusal);
    // 0 when the session may see the results of the task owner's user ID;
    // 11 otherwise.
    int (*ownerRefusal)(const qvAccessSession* session, int ownerUserID);
    void (*closeSession)(qvAccessSession* session);
};

typedef const qvAccessEntry* (*qvAccessEntryFunction)(void);

}  // extern "C"
