// Finding the session of a request, the fixed sessions, client binding and the
// access questions a session answers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "qv_errs.h"
#include "qv_security_options.h"
#include "qv_security_task.h"
#include "qv_security_tasks.h"
#include "qv_session.h"
#include "qv_user.h"
#include "error_list.h"
#include "scratch_tree.h"
#include "security_test_support.h"
#include "session_client.h"
#include "session_id.h"
#include "time_limits.h"

using quelto_varnhal::qv_errs;
using quelto_varnhal::qv_security_options;
using quelto_varnhal::qv_security_task;
using quelto_varnhal::qv_security_tasks;
using quelto_varnhal::qv_session;
using quelto_varnhal::qv_user;

namespace {

// A session written straight to its file, as a login would leave it.
class StoredSession : public qv_session {
public:
    // The ID is set here and not handed to the base constructor, so it can name a session that has
    // no file yet.
    explicit StoredSession(const std::string& id) { ID_ = id; }
    void set(const std::string& name, const std::string& value) { parameters_[name] = value; }
    // Replaces the whole set of permitted tasks; nothing is merged with what was there.
    void setTasks(const qv_security_tasks& tasks) { permittedTasks_ = tasks; }
    bool persistentFlag() const { return persistent_; }
};

// Parameters of a session of one user.
struct SessionSpec {
    int userID = 1001;
    int userType = qv_user::USER_NORMAL;
    long lastAccessed = 0;  // 0: now
    // With 0 the session does not time out, however old its last access is.
    long timeout = 0;
    std::map<std::string, std::string> extra;
    // Left empty, the session has no task rights, so its user sees only what needs none.
    qv_security_tasks tasks;
};

SessionSpec specOf(int userID, int userType = qv_user::USER_NORMAL) {
    SessionSpec wanted;
    wanted.userID = userID;
    wanted.userType = userType;
    return wanted;
}

// Without values the task carries no parameters. With PARAM_USERS_ARRAY the values are user IDs,
// as in the task 13 of the results test, which lists user 1003.
qv_security_task task(int id, qv_security_task::paramType type = qv_security_task::PARAM_NONE,
                      std::vector<long> values = {}) {
    qv_security_task t;
    t.setID(id);
    t.setType(type);
    for (long v : values) t.addLongParam(v);
    return t;
}

qv_security_tasks tasksOf(std::vector<qv_security_task> list) {
    qv_security_tasks tasks;
    for (const auto& t : list) tasks.addTask(t);
    return tasks;
}

// Session lookup depends on these variables, so one left by the shell or by an earlier test would
// change which session is found.
const char* const kCgiVariables[] = {"HTTP_COOKIE", "REMOTE_ADDR", "REMOTE_USER", "HTTP_USER_AGENT"};

class SessionLookupTest : public qvtest::ScratchTreeTest {
protected:
    void SetUp() override {
        qvtest::ScratchTreeTest::SetUp();
        qvtest::installSecuritySchema(tree());
        // With REMOTE_ADDR unset a request counts as coming from the command line. Tests of web
        // requests must set it themselves.
        for (const char* name : kCgiVariables) unsetenv(name);
    }

    // Security options with security on, every trace line kept and the log in
    // logs/security.log.
    void enableSecurity(bool enabled = true) {
        qv_security_options options;
        options.setLogFileName("../logs/security.log");
        options.setLoggingLevel(qv_errs::MSG_DEBUG);
        options.setSecurityEnabled(enabled);
        // A failed ASSERT in a helper ends the helper and not the test, so a test goes on after it
        // and may fail again further down.
        ASSERT_TRUE(options.isValid());
    }

    // Builds the parameters of a login and saves them under the given ID, replacing a file of that
    // name. Tests call it again with the same ID to change a session's rights.
    void writeSession(const std::string& id, const SessionSpec& wanted = SessionSpec()) {
        StoredSession s(id);
        s.set(SZ_USER_ID, std::to_string(wanted.userID));
        // The name follows from the ID: user 1001 is called "user1001".
        s.set(SZ_USER_NAME, "user" + std::to_string(wanted.userID));
        s.set(SZ_USER_TYPE, std::to_string(wanted.userType));
        s.set(SZ_SECURITY_ENABLED, "true");
        // Only 0 stands for now. A test that needs a very old session passes 1, which is stored as
        // it is.
        s.set(SZ_LAST_ACCESSED, std::to_string(wanted.lastAccessed != 0 ? wanted.lastAccessed : std::time(nullptr)));
        s.set(SZ_TIMEOUT, std::to_string(wanted.timeout));
        // Set after the standard parameters, so an extra entry of the same name replaces the
        // standard one.
        for (const auto& p : wanted.extra) s.set(p.first, p.second);
        s.setTasks(wanted.tasks);
        ASSERT_TRUE(s.saveSessionToFile()) << s.getLastErrorString();
    }

    std::string sessionFile(const std::string& id) { return tree().read("sessions/" + id); }
    std::string securityLog() { return tree().read("logs/security.log"); }
};

// ------------------------------------------------------------ fixed sessions

TEST_F(SessionLookupTest, WithoutOptionsFileEveryRequestGetsTheDisabledSessionInMemory) {
    setenv("REMOTE_ADDR", "127.0.0.1", 1);
    // The cookie names another session on purpose: without an options file it must have no
    // influence.
    setenv("HTTP_COOKIE", "VORNIX_SESSION=abc", 1);
    qv_session session("");
    ASSERT_TRUE(session.isValid()) << session.getLastErrorString();
    EXPECT_EQ(session.getID(), SZ_SEC_DISABLED_SESS);
    EXPECT_EQ(session.getUserID(), 0);
    EXPECT_EQ(session.getUserType(), qv_user::USER_SECURITY_DISABLED);
    EXPECT_FALSE(session.isSecurityEnabled());
    EXPECT_TRUE(session.isPermitted(quelto_varnhal::SECURITY_TASK_ADMINISTRATION));
    // Neither the owner's own ID nor a task matters in this session; results of user 0, of low
    // user IDs and of ordinary users are all open to it.
    for (int owner : {0, 1, 5, 1001}) EXPECT_TRUE(session.canResultsFileBeViewed(owner)) << owner;
    EXPECT_FALSE(tree().exists("sessions/" + SZ_SEC_DISABLED_SESS));
}

TEST_F(SessionLookupTest, BrokenOptionsFileLeavesTheSessionInvalid) {
    // The file is well-formed XML with the wrong root. It must not be treated like a missing file,
    // which would switch security off and permit everything asked for above.
    tree().write("config/security_options.xml", "<not-the-options/>");
    qv_session session("");
    EXPECT_FALSE(session.isValid());
    EXPECT_EQ(session.getID(), SZ_SEC_DISABLED_SESS);
}

TEST_F(SessionLookupTest, SecurityDisabledStillLoadsANamedSessionWhoseRightsThenDecide) {
    enableSecurity(false);
    SessionSpec wanted;
    // Task 14 alone lets the checks tell the two sessions apart: the named one refuses task 30,
    // while the disabled session permits it.
    wanted.tasks = tasksOf({task(14)});
    writeSession("abc", wanted);

    qv_session named("abc");
    ASSERT_TRUE(named.isValid()) << named.getLastErrorString();
    EXPECT_EQ(named.getID(), "abc");
    EXPECT_TRUE(named.isPermitted(14));
    EXPECT_FALSE(named.isPermitted(30));

    // An ID without a file is no error while security is off; the lookup falls back to the
    // disabled session.
    qv_session missing("nosuchsession");
    ASSERT_TRUE(missing.isValid());
    EXPECT_EQ(missing.getID(), SZ_SEC_DISABLED_SESS);
    EXPECT_TRUE(missing.isPermitted(30));
}

TEST_F(SessionLookupTest, CommandLineSessionIsCreatedOnceAndNeverRewritten) {
    enableSecurity();
    {
        // No ID and no REMOTE_ADDR: this is what makes the lookup choose the command line session
        // and create its file.
        qv_session first("");
        ASSERT_TRUE(first.isValid()) << first.getLastErrorString();
        EXPECT_EQ(first.getID(), SZ_CMDLINE_SESS);
        EXPECT_EQ(first.getUserID(), 3);
        EXPECT_EQ(first.getUserName(), "Commandline");
        EXPECT_TRUE(first.isSecurityEnabled());
        EXPECT_TRUE(first.isPermitted(30));
        EXPECT_TRUE(first.canResultsFileBeViewed(1002));
    }
    const std::string written = sessionFile(SZ_CMDLINE_SESS);
    ASSERT_FALSE(written.empty());
    // A stored time-out long past does not end it, and a lookup leaves it alone.
    {
        // Loads the file directly, without the lookup, so that the values set next are the only
        // changes.
        StoredSession edit(SZ_CMDLINE_SESS);
        ASSERT_TRUE(edit.loadSessionFromFile());
        edit.set(SZ_TIMEOUT, "60");
        // A time-out of 60 seconds with a last access at second 1 would have ended a normal
        // session long ago.
        edit.set(SZ_LAST_ACCESSED, "1");
        ASSERT_TRUE(edit.saveSessionToFile());
    }
    // Taken after the edit, so that any write by the next lookup, even of the access time alone,
    // shows as a difference.
    const std::string edited = sessionFile(SZ_CMDLINE_SESS);
    qv_session second("");
    EXPECT_TRUE(second.isValid()) << second.getLastErrorString();
    EXPECT_EQ(sessionFile(SZ_CMDLINE_SESS), edited);
    // Unlike a normal session this one refuses to be destroyed, and its file stays.
    EXPECT_FALSE(second.destroy());
    EXPECT_TRUE(tree().exists("sessions/" + SZ_CMDLINE_SESS));
}

TEST_F(SessionLookupTest, CommandLineSessionFileIsRemovedWhileSecurityIsDisabled) {
    enableSecurity();
    { qv_session create(""); }
    ASSERT_TRUE(tree().exists("sessions/" + SZ_CMDLINE_SESS));
    // Security may be switched off only after the file exists, because a lookup with security off
    // gives the disabled session and would not create it.
    enableSecurity(false);
    qv_security_options options;
    // Starts under another ID, so the check below proves that the call itself sets the command
    // line ID.
    StoredSession session("x");
    EXPECT_TRUE(session.setCommandLineSession(options));
    EXPECT_EQ(session.getID(), SZ_CMDLINE_SESS);
    EXPECT_FALSE(tree().exists("sessions/" + SZ_CMDLINE_SESS));
    EXPECT_TRUE(session.setCommandLineSession(options));  // nothing left to remove
}

TEST_F(SessionLookupTest, CommandLineSessionNamedFromAWebRequestIsRefused) {
    enableSecurity();
    { qv_session create(""); }
    // The session file exists, so the refusal comes from the client address that marks a web
    // request and not from a missing file.
    setenv("REMOTE_ADDR", "127.0.0.1", 1);
    qv_session session(SZ_CMDLINE_SESS);
    EXPECT_FALSE(session.isValid());
    EXPECT_EQ(session.getLastError(), 4372);
}

// ------------------------------------------------------------ the request

struct CookieCase {
    const char* header;
    bool found;
    // Compared only when the cookie is found.
    const char* value;
};

// The name is matched with its case and from the start of a cookie, so neither a longer name
// ending in it nor a value containing it counts. The first of two wins, an empty value still
// counts as found, and the value is returned undecoded.
TEST(SessionCookie, TheCookieIsFoundByItsExactName) {
    const CookieCase cases[] = {
        {"VORNIX_SESSION=ab%43d; other=1", true, "ab%43d"},
        {"a=1; VORNIX_SESSION=abc", true, "abc"},
        {"a=1;VORNIX_SESSION=abc;b=2", true, "abc"},
        {"VORNIX_SESSION=first; VORNIX_SESSION=second", true, "first"},
        {"MY_VORNIX_SESSION=x; VORNIX_SESSION=y", true, "y"},
        {"MY_VORNIX_SESSION=x", false, ""},
        {"other=VORNIX_SESSION=x", false, ""},
        {"VORNIX_SESSION=", true, ""},
        {"vornix_session=abc", false, ""},
        {"", false, ""},
    };
    for (const CookieCase& c : cases) {
        std::string value;
        EXPECT_EQ(kelvrida_internal::findSessionCookie(c.header, value), c.found) << c.header;
        if (c.found) {
            EXPECT_EQ(value, c.value) << c.header;
        }
    }
}

TEST_F(SessionLookupTest, CookieValueIsDecodedAndNamesTheSession) {
    enableSecurity();
    writeSession("abCd");
    setenv("REMOTE_ADDR", "127.0.0.1", 1);
    // %43 is the letter C, so the cookie value "ab%43d" names the session "abCd" written above.
    setenv("HTTP_COOKIE", "theme=dark; VORNIX_SESSION=ab%43d; lang=de", 1);
    qv_session session("");
    ASSERT_TRUE(session.isValid()) << session.getLastErrorString();
    EXPECT_EQ(session.getID(), "abCd");
    EXPECT_EQ(session.getUserID(), 1001);
}

TEST_F(SessionLookupTest, CookieNamingNoSessionFallsThroughToTheGuestSession) {
    enableSecurity();
    writeSession(SZ_GUEST_SESS, specOf(1));
    setenv("REMOTE_ADDR", "127.0.0.1", 1);
    // Decoded, the last two are ".." and "../config/x". Like the unknown and the empty ID they
    // name no session, and the lookup goes on to the guest session instead of stopping with an
    // error.
    for (const char* cookie :
         {"VORNIX_SESSION=gone", "VORNIX_SESSION=", "VORNIX_SESSION=%2e%2e", "VORNIX_SESSION=..%2fconfig%2fx"}) {
        setenv("HTTP_COOKIE", cookie, 1);
        qv_session session("");
        ASSERT_TRUE(session.isValid()) << cookie << ": " << session.getLastErrorString();
        EXPECT_EQ(session.getID(), SZ_GUEST_SESS) << cookie;
        EXPECT_EQ(session.getUserID(), 1);
    }
}

TEST_F(SessionLookupTest, NoSessionAtAllIsRefusedAsNotLoggedIn) {
    enableSecurity();
    setenv("REMOTE_ADDR", "127.0.0.1", 1);
    // There is neither a cookie nor a guest session file, so no later step of the lookup can
    // supply a session.
    qv_session session("");
    EXPECT_FALSE(session.isValid());
    EXPECT_EQ(session.getLastError(), 4360);
}

TEST_F(SessionLookupTest, IdsThatCannotNameAFileNameNoSession) {
    // Files that such IDs would reach, if they were used as paths.
    tree().write("sessions/a\\b", "x");
    tree().write("config/x", "x");
    // The length has to be given: without it the string would end at the zero byte and be just
    // "ab".
    const std::string withNul("ab\0c", 4);
    // As a C string the ID with the zero byte would reach this file, so its refusal below is not
    // merely due to a missing file.
    tree().write("sessions/ab", "x");
    for (const std::string& id : {std::string(), std::string("."), std::string(".."), std::string("a\\b"),
                                  std::string("../config/x"), withNul}) {
        EXPECT_FALSE(qv_session::doesSessionFileExist(id)) << id;
    }
    // Shows that the refusals above come from the form of the IDs, as a plain name in the same
    // folder is found.
    EXPECT_TRUE(qv_session::doesSessionFileExist("ab"));
}

// ------------------------------------------------------- client binding

struct WebUserCase {
    const char* remoteUser;
    const char* name;
};

// The name starts after the last backslash, so "A\B\jsmith" gives "jsmith". In "\jsmith" the only
// backslash comes first and the text stays as it is, while "LAB\" leaves an empty name.
TEST(WebServerUser, DomainIsDroppedUnlessTheOnlyBackslashLeads) {
    const WebUserCase cases[] = {
        {"jsmith", "jsmith"}, {"LAB\\jsmith", "jsmith"}, {"A\\B\\jsmith", "jsmith"}, {"\\jsmith", "\\jsmith"},
        {"LAB\\", ""},
    };
    for (const WebUserCase& c : cases)
        EXPECT_EQ(kelvrida_internal::webServerUserName(c.remoteUser), c.name) << c.remoteUser;
}

TEST_F(SessionLookupTest, WebServerUserFindsItsSessionWithOrWithoutDomain) {
    enableSecurity();
    // The session ID is the user name without its domain plus a fixed suffix, so both spellings
    // below lead to this one file.
    writeSession("jsmith_webserverauth", specOf(1010, qv_user::USER_WEB_SERVER_AUTH));
    setenv("REMOTE_ADDR", "127.0.0.1", 1);
    for (const char* user : {"LAB\\jsmith", "jsmith"}) {
        setenv("REMOTE_USER", user, 1);
        qv_session session("");
        ASSERT_TRUE(session.isValid()) << user << ": " << session.getLastErrorString();
        EXPECT_EQ(session.getID(), "jsmith_webserverauth");
        EXPECT_EQ(session.getUserID(), 1010);
    }
    // REMOTE_USER is still "jsmith" here: a name passed in takes precedence over the variable.
    EXPECT_EQ(qv_session::getWebSvrAuthSessionID("amy"), "amy_webserverauth");
    // An empty argument falls back to REMOTE_USER, which leaves no name after the domain. The
    // result must be empty and not the bare suffix, which could match a file of that name.
    setenv("REMOTE_USER", "LAB\\", 1);
    EXPECT_EQ(qv_session::getWebSvrAuthSessionID(""), "");
    unsetenv("REMOTE_USER");
    EXPECT_EQ(qv_session::getWebSvrAuthSessionID(""), "");
}

TEST_F(SessionLookupTest, WebServerSessionNamedByAnotherWebUserIsRefused) {
    enableSecurity();
    writeSession("jsmith_webserverauth", specOf(1010, qv_user::USER_WEB_SERVER_AUTH));
    setenv("REMOTE_ADDR", "127.0.0.1", 1);
    // The session exists and is intact; only the web user differs from the one in its ID.
    setenv("REMOTE_USER", "mallory", 1);
    qv_session session("jsmith_webserverauth");
    EXPECT_FALSE(session.isValid());
    EXPECT_EQ(session.getLastError(), 4370);
    // The log shows the session as its fingerprint only.
    const std::string log = securityLog();
    EXPECT_EQ(log.find("jsmith_webserverauth"), std::string::npos);
    EXPECT_NE(log.find(kelvrida_internal::sessionIdForLog("jsmith_webserverauth")), std::string::npos);
    // The web user's name does appear in clear, so the log still tells who was refused.
    EXPECT_NE(log.find("mallory"), std::string::npos);
}

TEST(ComputerName, CandidatesAreTheNameThenItsFirstLabel) {
    using V = std::vector<std::string>;
    // The second candidate ends at the first dot, so "pc7.lab" also gives "pc7_computername". A
    // name without a dot has no second one, and ".lab" has none because its first label is empty.
    EXPECT_EQ(kelvrida_internal::computerNameSessionIds("pc7.lab"), (V{"pc7.lab_computername", "pc7_computername"}));
    EXPECT_EQ(kelvrida_internal::computerNameSessionIds("pc7"), (V{"pc7_computername"}));
    EXPECT_EQ(kelvrida_internal::computerNameSessionIds(".lab"), (V{".lab_computername"}));
    EXPECT_EQ(kelvrida_internal::computerNameSessionIds(""), V{});
}

TEST(ComputerName, HostNamesComeOnlyFromDottedAddressesThatResolveBack) {
    std::string host = "unchanged";
    EXPECT_FALSE(kelvrida_internal::verifiedHostName("::1", host));
    // Many address parsers read "127.1" as 127.0.0.1. Only the full form with four parts is
    // accepted here.
    EXPECT_FALSE(kelvrida_internal::verifiedHostName("127.1", host));
    EXPECT_FALSE(kelvrida_internal::verifiedHostName("not an address", host));
    // A refused address leaves the caller's string alone.
    EXPECT_EQ(host, "unchanged");
    ASSERT_TRUE(kelvrida_internal::verifiedHostName("127.0.0.1", host));
    EXPECT_FALSE(host.empty());
}

TEST_F(SessionLookupTest, AddressSessionComesBeforeTheComputerNameSession) {
    std::string host;
    ASSERT_TRUE(kelvrida_internal::verifiedHostName("127.0.0.1", host));
    const std::string byName = host + SZ_COMPUTER_NAME_SESS;
    const std::string byAddress = "127.0.0.1" + SZ_COMPUTER_IP_SESS;
    enableSecurity();
    // Only the session by name exists at first, to show that it is used when there is none by
    // address.
    writeSession(byName, specOf(1020, qv_user::USER_COMPUTER_NAME));
    setenv("REMOTE_ADDR", "127.0.0.1", 1);
    {
        qv_session session("");
        ASSERT_TRUE(session.isValid()) << session.getLastErrorString();
        EXPECT_EQ(session.getID(), byName);
    }
    // From here both files exist, and the same request must now get the session by address.
    writeSession(byAddress, specOf(1021, qv_user::USER_COMPUTER_IP));
    {
        qv_session session("");
        ASSERT_TRUE(session.isValid()) << session.getLastErrorString();
        EXPECT_EQ(session.getID(), byAddress);
        EXPECT_EQ(session.getUserID(), 1021);
    }
    {
        // The host name is this client's own, and the lookup gave this very session before the one
        // by address existed. Named directly now, it is refused.
        qv_session session(byName);
        EXPECT_FALSE(session.isValid());
        EXPECT_EQ(session.getLastError(), 4369);
    }
    {
        // Without a client address there is nothing to bind the session to, and it is refused
        // rather than opened for the command line.
        unsetenv("REMOTE_ADDR");
        qv_session session(byAddress);
        EXPECT_FALSE(session.isValid());
        EXPECT_EQ(session.getLastError(), 4369);
    }
}

TEST_F(SessionLookupTest, AgentStringSessionsMatchInNameOrderAndNeverByAnEmptyName) {
    enableSecurity();
    writeSession("Mozilla_agentstring", specOf(1030, qv_user::USER_AGENT_STRING));
    // Written after the Mozilla session but first in name order, so the result below cannot come
    // from the order of creation.
    writeSession("Firefox_agentstring", specOf(1031, qv_user::USER_AGENT_STRING));
    // An empty name is contained in any agent string; if it were allowed to match, this session
    // would be given to every client.
    writeSession("_agentstring", specOf(1032, qv_user::USER_AGENT_STRING));
    setenv("REMOTE_ADDR", "127.0.0.1", 1);

    std::string found = "unchanged";
    EXPECT_FALSE(qv_session::checkAgentString(found));  // no agent string sent
    // Contains neither Mozilla nor Firefox, so only the empty name could match, and the output
    // string must stay untouched.
    setenv("HTTP_USER_AGENT", "curl/8", 1);
    EXPECT_FALSE(qv_session::checkAgentString(found));
    EXPECT_EQ(found, "unchanged");

    setenv("HTTP_USER_AGENT", "Mozilla/5.0 Firefox/115", 1);
    {
        qv_session session("");
        ASSERT_TRUE(session.isValid()) << session.getLastErrorString();
        EXPECT_EQ(session.getID(), "Firefox_agentstring");
    }
    {
        // The agent string contains Mozilla too, but its first match in name order is Firefox, so
        // naming the other session is refused.
        qv_session session("Mozilla_agentstring");
        EXPECT_FALSE(session.isValid());
        EXPECT_EQ(session.getLastError(), 4371);
    }
    // Without Firefox in the agent string the Mozilla session becomes the first match and is
    // accepted.
    setenv("HTTP_USER_AGENT", "Mozilla/4.0", 1);
    qv_session session("Mozilla_agentstring");
    EXPECT_TRUE(session.isValid()) << session.getLastErrorString();
}

struct UserSessionCase {
    int id;
    const char* name;
    qv_user::usertype type;
    std::string expected;
};

// User 1 gets the guest session whatever its type, here that of a computer name. Normal and
// PALMETA users have no fixed ID and give an empty string, and so does an agent string user
// without a name, since the suffix alone is no ID.
TEST(SessionIdFromUser, FixedIdsFollowTheUserType) {
    const UserSessionCase cases[] = {
        {1, "guest", qv_user::USER_COMPUTER_NAME, SZ_GUEST_SESS},
        {0, "x", qv_user::USER_SECURITY_DISABLED, SZ_SEC_DISABLED_SESS},
        {1001, "amy", qv_user::USER_NORMAL, ""},
        {1001, "amy", qv_user::USER_PALMETA, ""},
        {1001, "pc7", qv_user::USER_COMPUTER_NAME, "pc7_computername"},
        {1001, "10.0.0.7", qv_user::USER_COMPUTER_IP, "10.0.0.7_computeripaddress"},
        {1001, "Mozilla", qv_user::USER_AGENT_STRING, "Mozilla_agentstring"},
        {1001, "", qv_user::USER_AGENT_STRING, ""},
        {1001, "amy", qv_user::USER_WEB_SERVER_AUTH, "amy_webserverauth"},
    };
    for (const UserSessionCase& c : cases) {
        qv_user user;
        user.setID(c.id);
        user.setName(c.name);
        user.setUserType(c.type);
        EXPECT_EQ(qv_session::getSessionIDFromUser(user), c.expected) << c.id << " " << c.name;
    }
}

// ------------------------------------------------------- state and access

TEST_F(SessionLookupTest, NormalSessionRecordsItsAccessAndTimesOutStrictlyAfterItsTimeout) {
    enableSecurity();
    SessionSpec wanted;
    wanted.timeout = 3600;
    // 3000 of the 3600 seconds have passed, which leaves ten minutes, so a slow run does not end
    // the session.
    wanted.lastAccessed = std::time(nullptr) - 3000;
    writeSession("abc", wanted);
    // Taken before the session is opened; an access time from then on proves that opening it set a
    // new one.
    const long before = std::time(nullptr);
    {
        qv_session session("abc");
        ASSERT_TRUE(session.isValid()) << session.getLastErrorString();
        EXPECT_GE(session.getLastAccessed(), before);
    }
    // Reads the file directly, because another lookup would itself record an access and hide a
    // missing write.
    StoredSession reread("abc");
    ASSERT_TRUE(reread.loadSessionFromFile());
    EXPECT_GE(reread.getLastAccessed(), before);

    // One second past the time-out is enough to end it.
    wanted.lastAccessed = std::time(nullptr) - 3601;
    writeSession("old", wanted);
    qv_session old("old");
    EXPECT_FALSE(old.isValid());
    EXPECT_EQ(old.getLastError(), 4357);
    // The ID is kept after the refusal, so a caller can still tell which session ended.
    EXPECT_EQ(old.getID(), "old");

    wanted.timeout = 0;
    // Last accessed at second 1, yet valid, because a time-out of 0 sets no limit.
    wanted.lastAccessed = 1;
    writeSession("forever", wanted);
    EXPECT_TRUE(qv_session("forever").isValid());
}

TEST_F(SessionLookupTest, TimeOutBoundaryIsStrict) {
    StoredSession session("abc");
    session.set(SZ_TIMEOUT, "3600");
    // The result counts only if the clock stayed within one second, hence up to five tries.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const long now = std::time(nullptr);
        session.set(SZ_LAST_ACCESSED, std::to_string(now - 3600));
        // Exactly 3600 seconds old, which is still within the time-out. If the clock moved on in
        // between, the age would be 3601 and the session rightly timed out, so such a try is
        // discarded.
        const bool atLimit = session.isTimedOut();
        session.set(SZ_LAST_ACCESSED, std::to_string(now - 3601));
        const bool pastLimit = session.isTimedOut();
        if (std::time(nullptr) != now) continue;  // the clock moved on; try again
        EXPECT_FALSE(atLimit);
        EXPECT_TRUE(pastLimit);
        return;
    }
    // Reached only when no try stayed within one second; the test then fails instead of passing
    // unchecked.
    FAIL() << "clock kept moving";
}

TEST_F(SessionLookupTest, VerifiedAddressMustMatchTheClientOfAWebRequest) {
    enableSecurity();
    SessionSpec wanted;
    wanted.extra = {{SZ_VERIFY_IP_ADDRESS, "true"}, {SZ_IP_ADDRESS, "10.1.2.3"}};
    writeSession("abc", wanted);
    {
        // There is no REMOTE_ADDR yet, so there is no client address to compare and the stored one
        // does not matter.
        qv_session fromCommandLine("abc");
        EXPECT_TRUE(fromCommandLine.isValid()) << fromCommandLine.getLastErrorString();
    }
    setenv("REMOTE_ADDR", "10.1.2.3", 1);
    EXPECT_TRUE(qv_session("abc").isValid());
    // Differs in the last digit only, which is enough for the refusal.
    setenv("REMOTE_ADDR", "10.1.2.4", 1);
    qv_session other("abc");
    EXPECT_FALSE(other.isValid());
    EXPECT_EQ(other.getLastError(), 4358);
}

struct ViewCase {
    int owner;
    bool noTasks;
    bool withTask14;
    bool withTask15;
    bool withTask13;  // lists 1003
};

TEST_F(SessionLookupTest, ResultsOwnersViewableBySessionRights) {
    enableSecurity();
    // Owner 1001 is the session's own user and, like owner 5, needs no task. Owner 0 needs task
    // 15. Another user's results need task 14, or task 13 with that user in its list, which is why
    // 1003 is open in the last column and 1002 is not.
    const ViewCase cases[] = {
        {1001, true, true, true, true},    {5, true, true, true, true},      {0, false, false, true, false},
        {1002, false, true, false, false}, {1003, false, true, false, true},
    };
    // The order must match the columns of ViewCase and the expected array below, as one index is
    // used for both.
    const qv_security_tasks taskSets[] = {
        qv_security_tasks(),
        tasksOf({task(14)}),
        tasksOf({task(15)}),
        tasksOf({task(13, qv_security_task::PARAM_USERS_ARRAY, {1003})}),
    };
    for (int set = 0; set < 4; ++set) {
        SessionSpec wanted;
        wanted.tasks = taskSets[set];
        writeSession("abc", wanted);
        qv_session session("abc");
        ASSERT_TRUE(session.isValid()) << session.getLastErrorString();
        for (const ViewCase& c : cases) {
            const bool expected[] = {c.noTasks, c.withTask14, c.withTask15, c.withTask13};
            EXPECT_EQ(session.canResultsFileBeViewed(c.owner), expected[set])
                << "task set " << set << ", owner " << c.owner;
        }
        // With each of the four sets at least one owner is refused, and the error of that refusal
        // remains even if a later owner is permitted.
        EXPECT_EQ(session.getLastError(), 4917);
    }
}

TEST_F(SessionLookupTest, SessionWithoutSecurityFlagCountsAsEnabled) {
    StoredSession session("abc");
    session.set(SZ_USER_ID, "1001");
    EXPECT_TRUE(session.isSecurityEnabled());
    EXPECT_FALSE(session.isPermitted(14));
    // The flag is compared with its case, so "TRUE" is not "true" and the session counts as having
    // security disabled. It then permits task 14, which it refused just before without having that
    // task.
    session.set(SZ_SECURITY_ENABLED, "TRUE");
    EXPECT_FALSE(session.isSecurityEnabled());
    EXPECT_TRUE(session.isPermitted(14));
    EXPECT_TRUE(session.isFastaPermitted("SwissProt"));
}

// A page may keep a few hundred kilobytes in its session; a planted session
// file of megabytes is refused before it is read, as a file that cannot be
// loaded (the front end answers 11).
TEST_F(SessionLookupTest, LargeSessionsAreServedAndOversizedFilesRefusedAtOnce) {
    enableSecurity();
    SessionSpec wanted;
    // 400 * 1024 is 409600 bytes, which must be loaded in full and come back unchanged.
    wanted.extra["report"] = std::string(400 * 1024, 'r');
    writeSession("large", wanted);
    const qv_session large("large");
    ASSERT_TRUE(large.isValid()) << large.getLastErrorString();
    EXPECT_EQ(large.getStringParam("report"), wanted.extra["report"]);

    // 2 << 20 is 2097152 bytes, about five times the report above.
    wanted.extra["report"] = std::string(2 << 20, 'r');
    writeSession("planted", wanted);
    // clock() measures processor time and not elapsed time, so waiting for other processes does
    // not count against the limit.
    const std::clock_t start = std::clock();
    const qv_session planted("planted");
    EXPECT_LT(static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC, 0.25 * qvtest::kSlowdown);
    EXPECT_FALSE(planted.isValid());
    EXPECT_EQ(planted.getLastError(), 4355);
    // The last error only says that the session could not be loaded; the more exact reason is kept
    // as a further entry in the error list.
    EXPECT_TRUE(qvtest::holdsErrorCode(planted, 4378));
    // No parameter of the refused file may have reached the session, so it has no user ID.
    EXPECT_EQ(planted.getUserID(), -1);
}

TEST_F(SessionLookupTest, DestroyRemovesTheFileOfANormalSession) {
    enableSecurity();
    writeSession("abc");
    qv_session session("abc");
    ASSERT_TRUE(session.isValid());
    EXPECT_TRUE(session.destroy());
    EXPECT_FALSE(tree().exists("sessions/abc"));
    // The object is emptied together with the file, so it cannot go on serving the old user's
    // parameters.
    EXPECT_TRUE(session.getParams().empty());
    EXPECT_EQ(session.getLastError(), 4363);
    // The file is already gone by now; a second removal still counts as success.
    EXPECT_TRUE(session.destroy());
}

TEST_F(SessionLookupTest, TraceLinesShowSessionIdsOnlyAsFingerprints) {
    enableSecurity();
    writeSession("secret-session-id");
    setenv("REMOTE_ADDR", "127.0.0.1", 1);
    setenv("HTTP_COOKIE", "VORNIX_SESSION=secret-session-id", 1);
    qv_session session("");
    ASSERT_TRUE(session.isValid()) << session.getLastErrorString();
    const std::string log = securityLog();
    // The fingerprint must be there, or the check for the plain ID below would also pass with an
    // empty log.
    EXPECT_NE(
        log.find("Cookie from qv_session::qv_session() = " + kelvrida_internal::sessionIdForLog("secret-session-id")),
        std::string::npos)
        << log;
    EXPECT_EQ(log.find("secret-session-id"), std::string::npos) << log;
}

}  // namespace
