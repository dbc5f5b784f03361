// One client's session: its ID (also the name of its file in the session
// directory), its named text parameters and the tasks its user may perform.
// The parameter store keeps every value as text; the typed stores and getters
// convert with fixed, locale-independent text forms. While autoSave and
// persistent both hold, every store rewrites the whole session file.
#pragma once

#include <map>
#include <string>

#include "qv_errors.h"
#include "qv_security_tasks.h"

// Parameters with a meaning of their own.
extern const std::string SZ_USER_ID;            // "_UserID"
extern const std::string SZ_USER_NAME;          // "_UserName"
extern const std::string SZ_FULL_USER_NAME;     // "_FullUserName"
extern const std::string SZ_EMAIL_ADDRESS;      // "_EmailAddress"
extern const std::string SZ_SECURITY_ENABLED;   // "_SecurityEnabled"
extern const std::string SZ_LAST_ACCESSED;      // "_LastAccessed"
extern const std::string SZ_TIMEOUT;            // "_Timeout"
extern const std::string SZ_USER_TYPE;          // "_UserType"
extern const std::string SZ_IP_ADDRESS;         // "_IPAddress"
extern const std::string SZ_VERIFY_IP_ADDRESS;  // "_VerifyIPAddress"
// Marker stored (empty) when a loaded file holds a task list; never written.
extern const std::string SZ_PERMITTED_TASKS;  // "_PermittedTasks"

// Directory of the session files, relative to the server's program directory.
extern const std::string SZ_SESSION_DIRECTORY;  // "../sessions/"

// Fixed session IDs and the suffixes of client-bound session IDs.
extern const std::string SZ_SEC_DISABLED_SESS;   // security disabled
extern const std::string SZ_GUEST_SESS;          // the guest account
extern const std::string SZ_CMDLINE_SESS;        // the command-line user
extern const std::string SZ_WEB_SVR_AUTH_SESS;   // "_webserverauth"
extern const std::string SZ_COMPUTER_NAME_SESS;  // "_computername"
extern const std::string SZ_COMPUTER_IP_SESS;    // "_computeripaddress"
extern const std::string SZ_AGENT_STRING_SESS;   // "_agentstring"

namespace quelto_varnhal {

class qv_security;
class qv_security_options;
class qv_user;

class qv_session : public qv_errors {
public:
    ~qv_session() override;

    // Stores a value, replacing what the name held, and rewrites the file
    // while autoSave holds. Refused (false) for an invalid session (4361) and
    // for one that is not persistent (4362).
    bool saveStringParam(std::string name, std::string value);
    bool saveIntParam(std::string name, int value);
    bool saveLongParam(std::string name, long value);
    bool saveTimeParam(std::string name, long value);
    bool saveDoubleParam(std::string name, double value);
    bool saveBoolParam(std::string name, bool value);

    // Whether the name is held; a missing name sets the empty text, 0 or false.
    bool getStringParam(std::string name, std::string& value) const;
    std::string getStringParam(std::string name) const;
    bool getIntParam(std::string name, int& value) const;
    bool getLongParam(std::string name, long& value) const;
    bool getDoubleParam(std::string name, double& value) const;
    bool getBoolParam(std::string name, bool& value) const;
    // A held name whose text begins with no number answers false and leaves
    // the variable as it was; a missing name sets 0.
    bool getTimeParam(std::string name, long& value) const;
    // 0 for a missing name or an unreadable text.
    int getIntParam(std::string name) const;
    long getLongParam(std::string name) const;
    long getTimeParam(std::string name) const;
    double getDoubleParam(std::string name) const;

    // Removes the name in memory only; whether it was held.
    bool clearParam(std::string name);

    // The session file: SZ_SESSION_DIRECTORY followed by the session ID.
    bool loadSessionFromFile();
    bool saveSessionToFile();

protected:
    // The state every way of building a session starts from: no ID, no
    // parameters, no tasks, autoSave and persistent on, an empty error list.
    qv_session();

    std::string sessionFilePath() const;
    // Writes a session that has just been given a fresh ID formed from
    // `name` as a new file, never over an existing one: the file appears
    // whole under its name or not at all. While the name is taken, a new ID
    // is drawn. Answers as saveSessionToFile.
    bool saveNewSessionFile(const std::string& name);

    std::string ID_;
    std::map<std::string, std::string> parameters_;
    qv_security_tasks permittedTasks_;
    bool autoSave_;
    bool persistent_;

    // ---- Finding the session of a request; access questions.
public:
    // Finds, loads and checks the session of a request: the given ID, else
    // the session cookie, else a session bound to the client (web-server
    // user, address or host name, agent string), else the guest session.
    // Security disabled gives the security-disabled session, a call outside
    // a web request the command-line session. A refused request leaves the
    // object invalid; a timed-out session ends with 4357.
    explicit qv_session(std::string sessionID);

    void setDisabledSession(const qv_security_options& options);
    bool setCommandLineSession(const qv_security_options& options);

    static bool doesSessionFileExist(std::string sessionID);
    // The fixed session ID of an account that logs in without a password;
    // empty when the account has none.
    static std::string getSessionIDFromUser(const qv_user& user);
    // userName + "_webserverauth"; with an empty name, that of the request's
    // web-server user (empty when there is none).
    static std::string getWebSvrAuthSessionID(std::string userName);
    // The existing address or computer-name session of a client.
    static bool checkIPAddressOrComputerName(std::string clientAddress, std::string& sessionID);
    // The existing agent-string session of the request's agent string.
    static bool checkAgentString(std::string& sessionID);

    bool isTimedOut() const;
    // Removes the file of a persistent session and empties its parameters.
    bool destroy();

    int getUserID() const;
    std::string getUserName() const;
    std::string getFullUserName() const;
    std::string getEmailAddress() const;
    std::string getIPAddress() const;
    bool isSecurityEnabled() const;
    long getLastAccessed() const;
    int getUserType() const;
    std::string getID() const;
    std::map<std::string, std::string> getParams() const;
    qv_security_tasks getPermittedTasks() const;
    void setPermittedTasks(const qv_security_tasks& tasks);

    bool isPermitted(int taskID) const;
    bool isPermitted_long(int taskID, long value) const;
    bool isPermitted_double(int taskID, double value) const;
    bool isPermitted_string(int taskID, std::string value) const;
    bool isFastaPermitted(std::string database) const;
    bool canResultsFileBeViewed(int ownerUserID) const;

    // Palmeta logins: the session ID derived from the connection the server
    // opens (errorCode 0 logged in, 1 to 7 why not), and whether this
    // session's connection is still logged in.
    bool validatePalmetaPassword(const qv_user& user, const qv_security_options& options, const std::string& password,
                                 std::string& sessionID, int& errorCode) const;
    bool verifyPalmetaConnection() const;

    // ---- Creating sessions: login, Palmeta connection, anonymous session,
    // reload and refresh from the security store, fixed-ID sessions, copies.
public:
    // Login with a user name and password; a refused login leaves the
    // object invalid and writes nothing.
    qv_session(std::string userName, std::string password);
    // The session of a Palmeta connection: prefix + "@" + user + "_" + ID.
    qv_session(std::string userName, std::string connectionID, std::string connectionPrefix);
    // An anonymous session of the given time-out (seconds); no user.
    qv_session(int timeout, std::string name);
    // Reloads the stored session of that ID and brings it up to date with
    // the registry (fixed IDs are set up as the lookup does).
    qv_session(const qv_security& registry, const std::string& sessionID);
    // The fixed-ID session of an account that logs in without a password;
    // written only when no file exists yet and security is enabled.
    qv_session(const qv_security& registry, const qv_user& user);
    // Errors are never copied.
    qv_session(const qv_session& other);
    qv_session& operator=(const qv_session& other);

    // Fills the parameters and tasks from a user record; writes no file.
    bool getAllParams(const qv_user& user, const qv_security& registry);
    // Refreshes a stored session from the registry, or ends it when it no
    // longer fits the store.
    bool update(const qv_security& registry);
    // Same user data and rights (addresses, times and flags do not count).
    bool isSessionIdentical(const qv_session& other) const;
    void copyFrom(const qv_session* other);
    // Writes, refreshes or removes the guest session file.
    bool setGuestSession();

    // A fresh session ID: name + "_" + a secure random number of at most 16
    // digits, for which no session file exists now. Nothing is reserved: the
    // new session's file is created exclusively when it is first written.
    static std::string newSessionID(const std::string& name);

private:
    // saveSessionToFile, replacing the file, or saveNewSessionFile when
    // `newIDName` is given.
    bool _writeSessionFile(const std::string* newIDName);

    // Steps of the lookup; each answers false when the lookup ends there.
    bool _findSession(const std::string& requestedID, const qv_security_options& options);
    bool _checkClientBinding(const std::string& requestedID);
};

}  // namespace quelto_varnhal
