// Palmeta logins and connection checks against a stand-in application server
// on 127.0.0.1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "error_list.h"
#include "http_test_server.h"
#include "palmeta_request.h"
#include "qv_errs.h"
#include "qv_security_options.h"
#include "qv_session.h"
#include "qv_user.h"
#include "scratch_tree.h"
#include "security_test_support.h"
#include "session_id.h"

using quelto_varnhal::qv_errs;
using quelto_varnhal::qv_security_options;
using quelto_varnhal::qv_session;
using quelto_varnhal::qv_user;

namespace {

// Sets the protected ID and parameters of a session directly, so a test can start from a session
// in a chosen state without a login or lookup.
class StoredSession : public qv_session {
public:
    explicit StoredSession(const std::string& id) {
        ID_ = id;
        // Success is reported by entries such as 4882 and 4884; the tests below read them back as
        // the last error, which needs the debug level.
        getErrorHandler()->setLoggingFile("", qv_errs::MSG_DEBUG);  // keep trace lines
    }
    void set(const std::string& name, const std::string& value) { parameters_[name] = value; }
};

// An application server whose every answer is the page of `reply`.
class PalmetaTest : public qvtest::ScratchTreeTest {
protected:
    // The answer is read under mutex_ at the time of each request, so a later call of answer()
    // changes the page without restarting the server.
    PalmetaTest()
        : server_([this](const qvtest::HttpRequest&) {
              std::lock_guard<std::mutex> hold(mutex_);
              return reply_;
          }) {}

    void SetUp() override {
        qvtest::ScratchTreeTest::SetUp();
        qvtest::installSecuritySchema(tree());
        for (const char* name : {"HTTP_COOKIE", "REMOTE_ADDR", "REMOTE_USER", "HTTP_USER_AGENT"}) unsetenv(name);
        qv_security_options options;
        options.setLogFileName("../logs/security.log");
        options.setLoggingLevel(qv_errs::MSG_DEBUG);
        options.setPalmetaAppServerURL(server_.baseUrl());
        // The space makes the encoding visible: requests must carry this name as palm%20db.
        options.setPalmetaDatabaseName("palm db");
        options.setSecurityEnabled(true);
        ASSERT_TRUE(options.isValid());
    }

    // Sets status and page together under the lock, so a request never sees half of a change. The
    // default status also undoes an earlier 404 or 500.
    void answer(const std::string& page, int status = 200) {
        std::lock_guard<std::mutex> hold(mutex_);
        reply_.status = status;
        reply_.body = page;
    }

    qv_user palmetaUser(const std::string& name) {
        qv_user user;
        user.setID(1040);
        user.setName(name);
        user.setUserType(qv_user::USER_PALMETA);
        return user;
    }

    // A session whose entries go to the security log.
    void logToSecurityLog(StoredSession& session) {
        session.getErrorHandler()->setLoggingFile("../logs/security.log", qv_errs::MSG_DEBUG);
    }

    std::string securityLog() { return tree().read("logs/security.log"); }

    qvtest::HttpTestServer server_;
    std::mutex mutex_;
    qvtest::HttpReply reply_;
};

// ------------------------------------------------------------------ login

struct LoginCase {
    const char* page;
    int status;
    bool accepted;
    // 0 means accepted; 1 to 7 tell where the login stopped. Codes 1 to 3 come from a page with a
    // Connectionid, 4 to 6 from a page without one, and 7 from a request that failed.
    int errorCode;
    const char* sessionID;  // the output argument afterwards; it starts as "before"
    int lastCode;
};

TEST_F(PalmetaTest, LoginPagesGiveTheirErrorCodes) {
    // The first row shows the conversion: in c42|jsmith|x the first | becomes @ and a _ goes in
    // after the user name, giving c42@jsmith_|x. The @ is in place before the name is looked for,
    // so the page for another user still leaves c42@other in the output. Without a line end the ID
    // is not taken over, and the output keeps its old value.
    const LoginCase cases[] = {
        {"ok\r\nConnectionid=c42|jsmith|x\r\nmore", 200, true, 0, "c42@jsmith_|x", 4882},
        {"Connectionid=c42|other\n", 200, false, 1, "c42@other", 4375},
        {"Connectionid=c42jsmith\n", 200, false, 2, "c42jsmith", 4375},
        {"Connectionid=c42|jsmith", 200, false, 3, "before", 4375},
        {"<html><div class=error>Invalid password</div>", 200, false, 4, "before", 4376},
        {"<html><div class=error>Invalid password", 200, false, 5, "before", 4376},
        {"<html>welcome</html>", 200, false, 6, "before", 4376},
        {"gone", 500, false, 7, "before", 4373},
    };
    for (const LoginCase& c : cases) {
        answer(c.page, c.status);
        qv_security_options options;
        // A session per row keeps the codes of one login from reaching the next; -1 is no possible
        // result, so errorCode shows that it was written.
        StoredSession session("");
        std::string sessionID = "before";
        int errorCode = -1;
        EXPECT_EQ(session.validatePalmetaPassword(palmetaUser("jsmith"), options, "pw", sessionID, errorCode),
                  c.accepted)
            << c.page;
        EXPECT_EQ(errorCode, c.errorCode) << c.page;
        EXPECT_EQ(sessionID, c.sessionID) << c.page;
        EXPECT_EQ(session.getLastError(), c.lastCode) << c.page;
        // An accepted login also leaves entries behind, but these do not make the session invalid.
        EXPECT_EQ(session.isValid(), c.accepted) << c.page;
    }
}

TEST_F(PalmetaTest, ErrorPageMessageOrDigestIsRecorded) {
    answer("<p><div class=error>Account locked</div></p>");
    qv_security_options options;
    StoredSession session("");
    std::string sessionID;
    int errorCode = 0;
    session.validatePalmetaPassword(palmetaUser("jsmith"), options, "pw", sessionID, errorCode);
    EXPECT_EQ(session.getLastErrorString(), "Palmeta password is probably invalid. Error return is: Account locked");

    // The error block is not closed here, so no message can be cut out and the page itself is
    // recorded, with its line ends removed.
    answer("line one\r\n<div class=error>cut");
    StoredSession cut("");
    cut.validatePalmetaPassword(palmetaUser("jsmith"), options, "pw", sessionID, errorCode);
    EXPECT_EQ(cut.getLastErrorString(),
              "Palmeta password is probably invalid. Error return is: line one<div class=error>cut");
}

TEST_F(PalmetaTest, LoginRequestEncodesValuesAndLogsNeitherPasswordNorConnectionId) {
    // The page gives the name in plain text while the request carries it encoded; the login must
    // compare it with the unencoded name.
    answer("Connectionid=c42|j smith&co|x\n");
    qv_security_options options;
    StoredSession session("");
    logToSecurityLog(session);
    std::string sessionID;
    int errorCode = -1;
    ASSERT_TRUE(session.validatePalmetaPassword(palmetaUser("j smith&co"), options, "p&w d=%", sessionID, errorCode));
    EXPECT_EQ(sessionID, "c42@j smith&co_|x");
    const std::vector<qvtest::HttpRequest> requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    // User name, password and database are encoded one by one; the nexturl value keeps its own ?
    // and &.
    EXPECT_EQ(requests[0].target,
              "/rc?rc?command=login&page=CheckLoginQV&username=j%20smith%26co"
              "&password=p%26w%20d%3D%25&database=palm%20db"
              "&nexturl=rc?command=page&page=CheckLoginQV&action=login");
    EXPECT_EQ(requests[0].header("User-Agent"), "kelvrida (curllib) V1.0");

    const std::string log = securityLog();
    EXPECT_NE(log.find("&password=[password]&database=palm%20db"), std::string::npos) << log;
    EXPECT_EQ(log.find("p&w"), std::string::npos) << log;
    EXPECT_EQ(log.find("p%26w"), std::string::npos) << log;
    EXPECT_EQ(log.find("c42|"), std::string::npos) << log;
    EXPECT_NE(log.find("Connectionid=" + kelvrida_internal::sessionIdForLog("c42|j smith&co|x")), std::string::npos)
        << log;
}

TEST_F(PalmetaTest, LongPageIsLoggedCutButSearchedWhole) {
    // Each line has 19 characters and a two-byte line end, 21 bytes; 72 of them make 1512, so the
    // Connectionid line starts behind the part that is logged.
    std::string page;
    while (page.size() < 1500) page += "0123456789abcdefghi\r\n";
    page += "Connectionid=c42|jsmith|x\n";
    answer(page);
    qv_security_options options;
    StoredSession session("");
    std::string sessionID;
    int errorCode = -1;
    ASSERT_TRUE(session.validatePalmetaPassword(palmetaUser("jsmith"), options, "pw", sessionID, errorCode));
    const std::string prefix = "Called qv_security_session::validatePalmetaPassword - return string from URL is: ";
    const std::string traced = qvtest::lastErrorText(session, 4881);
    ASSERT_EQ(traced.compare(0, prefix.size(), prefix), 0) << traced;
    const std::string digest = traced.substr(prefix.size());
    // The cut at 1200 bytes comes first and the line ends are removed after it: 1200 / 21 = 57
    // whole lines, so 2 * 57 = 114 bytes go and 1086 stay.
    EXPECT_EQ(digest.size(), 1200u - 2 * (1200 / 21));
    EXPECT_EQ(digest.find_first_of("\r\n"), std::string::npos);
}

TEST_F(PalmetaTest, AnEarlierErrorStopsTheRequestBeforeItIsSent) {
    answer("Connectionid=c42|jsmith|x\n");
    qv_security_options options;
    StoredSession session("");
    // The error set here represents trouble before the login. The outcome equals that of a failed
    // request, code 7 and 4373, although the server holds a page that would be accepted.
    session.getErrorHandler()->setError(4360);
    std::string sessionID;
    int errorCode = -1;
    EXPECT_FALSE(session.validatePalmetaPassword(palmetaUser("jsmith"), options, "pw", sessionID, errorCode));
    EXPECT_EQ(errorCode, 7);
    EXPECT_EQ(session.getLastError(), 4373);
    EXPECT_TRUE(server_.requests().empty());
}

// ------------------------------------------------------- connection check

TEST_F(PalmetaTest, ConnectionCheckSendsTheConnectionIdOfTheSession) {
    answer("status: logged_in=true\n");
    StoredSession session("c42@jsmith_|x");
    session.set(SZ_USER_ID, "1040");
    logToSecurityLog(session);
    EXPECT_TRUE(session.verifyPalmetaConnection());
    EXPECT_EQ(session.getLastError(), 4884);
    const std::vector<qvtest::HttpRequest> requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The session ID is turned back first, @ to | and the _ dropped, and then encoded, each |
    // becoming %7C.
    EXPECT_EQ(requests[0].target, "/rc?command=page&page=CheckLoginQV&connectionid=c42%7Cjsmith%7Cx&action=check");
    const std::string log = securityLog();
    // The log must not even hold the first part of the ID; the form from sessionIdForLog still
    // lets log lines be matched to a connection.
    EXPECT_EQ(log.find("c42"), std::string::npos) << log;
    EXPECT_NE(log.find(kelvrida_internal::sessionIdForLog("c42|jsmith|x")), std::string::npos);
}

TEST_F(PalmetaTest, ConnectionCheckRefusals) {
    answer("<div class=error>Connection expired</div>");
    {
        StoredSession session("c42@jsmith_x");
        EXPECT_FALSE(session.verifyPalmetaConnection());
        EXPECT_EQ(session.getLastErrorString(),
                  "Palmeta connection id has probably timed out. Error return is: Connection expired");
    }
    answer("logged_in=false");
    {
        StoredSession session("c42@jsmith_x");
        EXPECT_FALSE(session.verifyPalmetaConnection());
        EXPECT_EQ(session.getLastErrorString(),
                  "Palmeta connection id has probably timed out. Error return is: logged_in=false");
    }
    // The IDs below lack the @ or the _ and cannot be turned back into a connection ID; they are
    // refused with 4377 and the request count stays as it was.
    const size_t sent = server_.requests().size();
    for (const char* id : {"c42jsmith_x", "c42@jsmithx"}) {
        StoredSession session(id);
        EXPECT_FALSE(session.verifyPalmetaConnection());
        EXPECT_EQ(session.getLastError(), 4377);
    }
    EXPECT_EQ(server_.requests().size(), sent);
    answer("", 404);
    StoredSession unreachable("c42@jsmith_x");
    EXPECT_FALSE(unreachable.verifyPalmetaConnection());
    EXPECT_EQ(unreachable.getLastError(), 4373);
    EXPECT_TRUE(qvtest::holdsErrorCode(unreachable, 2305));
}

// A Palmeta session found by the lookup is checked with the server; a failed
// check ends with the refused store of its access time (the front end answers
// 11), or with the time-out when it has also timed out (10).
TEST_F(PalmetaTest, LookupChecksPalmetaSessions) {
    struct Case {
        const char* page;
        long idle;
        bool valid;
        int lastCode;
    } const cases[] = {
        {"logged_in=true", 10, true, 4884},
        {"<div class=error>expired</div>", 10, false, 4361},
        {"<div class=error>expired</div>", 7200, false, 4357},
    };
    for (const Case& c : cases) {
        answer(c.page);
        StoredSession stored("c42@jsmith_x");
        stored.set(SZ_USER_ID, "1040");
        stored.set(SZ_USER_TYPE, "2");
        stored.set(SZ_TIMEOUT, "3600");
        // With a time-out of 3600 seconds, 10 idle seconds are within it and 7200 are past it.
        stored.set(SZ_LAST_ACCESSED, std::to_string(std::time(nullptr) - c.idle));
        ASSERT_TRUE(stored.saveSessionToFile());

        // This constructor does the lookup: it finds the file saved above by its ID and asks the
        // server.
        qv_session session("c42@jsmith_x");
        EXPECT_EQ(session.isValid(), c.valid) << c.page << " " << c.idle;
        if (c.valid) {
            // The stored time was 10 seconds back, so a value within the last 5 seconds proves
            // that the lookup renewed it.
            EXPECT_GE(session.getLastAccessed(), std::time(nullptr) - 5);
        } else {
            EXPECT_EQ(session.getLastError(), c.lastCode) << c.page << " " << c.idle;
            // 4357 is present after both refusals; what tells them apart is which code comes last.
            EXPECT_TRUE(qvtest::holdsErrorCode(session, 4357));
        }
    }
}

// ------------------------------------------------------------ request texts

TEST(PalmetaRequest, ValuesArePercentEncodedOutsideTheUnreservedSet) {
    // Encoding goes byte by byte with capital hex digits, so a two-byte UTF-8 letter becomes two
    // groups.
    const std::pair<const char*, const char*> cases[] = {
        {"aZ09-._~", "aZ09-._~"}, {"a b", "a%20b"}, {"&=?/|%", "%26%3D%3F%2F%7C%25"}, {"\xc3\xa9", "%C3%A9"}, {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(kelvrida_internal::percentEncode(c.first), c.second);
}

TEST(PalmetaRequest, SessionIdTurnsBackIntoTheConnectionId) {
    const std::pair<const char*, const char*> cases[] = {
        {"c42@jsmith_|x", "c42|jsmith|x"},
        {"c42@jsmith_x", "c42|jsmithx"},
        {"c@a_b_c", "c|a_bc"},  // a "_" after the inserted one is not undone
    };
    for (const auto& c : cases) EXPECT_EQ(kelvrida_internal::palmetaConnectionIdFromSessionId(c.first), c.second);
}

TEST(PalmetaRequest, UserListNamesNeedALineEnd) {
    using V = std::vector<std::string>;
    // The third name has no line end behind it and is left out; both \r\n and \n end a name, and
    // neither becomes part of it.
    EXPECT_EQ(kelvrida_internal::palmetaUserNames("username=amy\r\nusername=bob\nusername=cy"), (V{"amy", "bob"}));
    EXPECT_EQ(kelvrida_internal::palmetaUserNames("no users"), V{});
    EXPECT_EQ(kelvrida_internal::palmetaUserListUrlForLog("http://h", "svc", "db"),
              "http://h/rc?rc?command=login&page=CheckLoginQV&username=svc&password=[password]"
              "&database=db&nexturl=rc?command=page&page=CheckLoginQV&action=userlist");
}

}  // namespace
