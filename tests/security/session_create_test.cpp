// Sessions made by a login, for a Palmeta connection, anonymously, by the
// reload and refresh from the security store, for accounts without a
// password, and by copying.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "case_names.h"
#include "http_test_server.h"
#include "qv_session.h"
#include "security_store_fixture.h"

using namespace qvtest;
using quelto_varnhal::qv_session;

namespace {

// A session whose stored parts the tests reach.
class OpenSession : public qv_session {
public:
    // Runs the lookup of a stored session by its ID. That lookup also stores a new access time, so
    // building one of these can change the file it reads.
    explicit OpenSession(const std::string& id) : qv_session(id) {}
    // Reloads the session and refreshes it from the registry while constructing. Tests below
    // therefore see a file rewritten or removed without calling update themselves.
    OpenSession(const qv_security& registry, const std::string& id) : qv_session(registry, id) {}
    // Changes the value in memory; the session file keeps its old content until saveSessionToFile
    // runs.
    void set(const std::string& name, const std::string& value) { parameters_[name] = value; }
    void setTasks(const qv_security_tasks& tasks) { permittedTasks_ = tasks; }
};

class SessionCreateTest : public SecurityStoreTest {
protected:
    void SetUp() override {
        SecurityStoreTest::SetUp();
        // The 900 is the session timeout that normal users get; the login and parameter tests
        // compare with it. A test that needs security off calls writeOptions(false) afterwards and
        // so replaces this setting.
        writeOptions(true, qv_errs::MSG_INFO, 900);
    }

    // jsmith (1002, normal, in group 3 with task 14), the guest, a computer,
    // a disabled account, an expired password and a Palmeta user.
    void standardStore(std::vector<int> jsmithTasks = {14}) {
        // "old" has the same password and type as jsmith, so the final argument 1 is what turns
        // its login into the expired password error. A second call with other tasks replaces the
        // store, which is how the update test grants jsmith a new right.
        writeStore({normalUser(1002, "jsmith", "pw"), normalUser(1, "guest", ""),
                    normalUser(1003, "pc7", "", qv_user::USER_COMPUTER_NAME),
                    normalUser(1004, "gone", "pw", qv_user::USER_NORMAL, false),
                    normalUser(1005, "old", "pw", qv_user::USER_NORMAL, true, 1),
                    normalUser(1006, "palm", "", qv_user::USER_PALMETA),
                    normalUser(1007, "10.1.2.3", "", qv_user::USER_COMPUTER_IP)},
                   {groupOf(3, "Staff", {1002}, jsmithTasks), groupOf(4, "Guests", {1}, {20})});
    }

    bool sessionExists(const std::string& id) { return tree().exists("sessions/" + id); }
    std::string sessionFile(const std::string& id) { return tree().read("sessions/" + id); }
    int sessionCount() {
        int n = 0;
        // With -A, ls leaves out "." and ".." but lists hidden names, so a leftover temporary file
        // would count too. Into a pipe it prints one name per line, so counting newlines counts
        // files. The relative path needs a working directory that lies next to the sessions
        // directory.
        const std::string out = qvtest::runProgram("/bin/ls", {"-A", "../sessions"}).out;
        for (char c : out) n += c == '\n';
        return n;
    }
};

// ------------------------------------------------------------------ login

struct RefusedLogin {
    const char* name;
    const char* user;
    const char* password;
    int code;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Failure messages then show the case name instead of the raw bytes of the struct.
void PrintTo(const RefusedLogin& c, std::ostream* os) { *os << c.name; }

// The codes also fix the order of the checks. "gone" with a wrong password gives 4366 and not
// 4354, so the account state is judged before the password. "JSMITH" gets the same 4353 as an
// unknown user, so names are compared with regard to case.
const RefusedLogin kRefusedLogins[] = {
    {"UnknownUser", "nobody", "pw", 4353},        {"DisabledAccountEvenWithAWrongPassword", "gone", "wrong", 4366},
    {"NotANormalOrPalmetaUser", "pc7", "", 4367}, {"WrongPassword", "jsmith", "wrong", 4354},
    {"ExpiredPassword", "old", "pw", 4359},       {"CapitalisedName", "JSMITH", "pw", 4353},
};

class SessionLoginRefusedTest : public SessionCreateTest, public ::testing::WithParamInterface<RefusedLogin> {};

TEST_P(SessionLoginRefusedTest, LeavesTheSessionInvalidAndWritesNothing) {
    const RefusedLogin& c = GetParam();
    standardStore();
    const qv_session login(c.user, c.password);
    // A refused login still yields an object: the constructor reports failure through isValid and
    // the recorded errors.
    EXPECT_FALSE(login.isValid());
    EXPECT_EQ(login.getLastError(), c.code) << login.getLastErrorString();
    EXPECT_EQ(sessionCount(), 0);
    // The login is in the log, its password never.
    EXPECT_NE(securityLog().find(std::string("(") + c.user + ",[password])"), std::string::npos);
    // The computer account is tried with an empty password, and searching for an empty string
    // finds a match at position 0. Without the length guard that case would fail whatever the log
    // holds.
    if (std::string(c.password).size() > 1) EXPECT_EQ(securityLog().find(c.password), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, SessionLoginRefusedTest, ::testing::ValuesIn(kRefusedLogins), CaseName());

TEST_F(SessionCreateTest, WrongPasswordNamesTheCheckResult) {
    standardStore();
    const qv_session login("jsmith", "wrong");
    EXPECT_NE(login.getLastErrorString().find("jsmith - please try again [ec=1]"), std::string::npos)
        << login.getLastErrorString();
}

TEST_F(SessionCreateTest, LoginWhileSecurityIsDisabledRecordsOnlyThat) {
    standardStore();
    // The name and password below are right, so the single error 4380 can come only from security
    // being switched off. This has to run before the login, because the constructor does the whole
    // check.
    writeOptions(false);
    const qv_session login("jsmith", "pw");
    EXPECT_FALSE(login.isValid());
    EXPECT_EQ(login.getErrorHandler()->getNumberOfErrors(), 1);
    EXPECT_EQ(login.getLastError(), 4380);
}

TEST_F(SessionCreateTest, LoginCreatesAFreshSessionFileEachTime) {
    standardStore();
    // The login takes the client address from this variable, so it must be set before the
    // constructor runs. It stays set for the process, which is why other tests set or clear it
    // themselves.
    setenv("REMOTE_ADDR", "192.0.2.44", 1);
    const qv_session first("jsmith", "pw");
    const qv_session second("jsmith", "pw");
    ASSERT_TRUE(first.isValid()) << first.getLastErrorString();
    ASSERT_TRUE(second.isValid()) << second.getLastErrorString();
    // The number has one to sixteen digits without a leading zero: jsmith_0 and jsmith_42 match,
    // jsmith_042 does not.
    const std::regex form("jsmith_(0|[1-9][0-9]{0,15})");
    EXPECT_TRUE(std::regex_match(first.getID(), form)) << first.getID();
    EXPECT_TRUE(std::regex_match(second.getID(), form)) << second.getID();
    EXPECT_NE(first.getID(), second.getID());
    EXPECT_TRUE(sessionExists(first.getID()));
    EXPECT_TRUE(sessionExists(second.getID()));

    // What the file holds is what the lookup finds.
    const qv_session found(first.getID());
    ASSERT_TRUE(found.isValid()) << found.getLastErrorString();
    EXPECT_EQ(found.getUserID(), 1002);
    EXPECT_EQ(found.getUserName(), "jsmith");
    EXPECT_EQ(found.getEmailAddress(), "jsmith@example.org");
    EXPECT_EQ(found.getIPAddress(), "192.0.2.44");
    EXPECT_EQ(found.getTimeParam(SZ_TIMEOUT), 900);
    EXPECT_TRUE(found.isPermitted(14));
    // Task 30 is in none of the groups of the standard store, which shows that rights are not
    // granted by default.
    EXPECT_FALSE(found.isPermitted(30));
    // Neither ID reaches the log in the clear.
    EXPECT_EQ(securityLog().find(first.getID()), std::string::npos);
}

TEST_F(SessionCreateTest, NewSessionIDsAvoidExistingFilesAndUnsafeNamesGetNoFile) {
    const std::string id = qv_session::newSessionID("anon");
    EXPECT_TRUE(std::regex_match(id, std::regex("anon_[0-9]{1,16}"))) << id;
    // Nothing is reserved: the file appears only when the session is written.
    EXPECT_FALSE(sessionExists(id));

    const std::string unsafe = qv_session::newSessionID("../x");
    EXPECT_EQ(unsafe.rfind("../x_", 0), 0u);
    // The first five characters are "../x_", so for an ID of "../x_123" this leaves 123 and looks
    // for x_123 beside the sessions directory. That is where a file of that name would land if the
    // path were followed.
    EXPECT_FALSE(tree().exists("x_" + unsafe.substr(5)));
}

// A session given a fresh ID that another process took meanwhile: the file
// there is left as it is, and the session is written under a new ID.
TEST_F(SessionCreateTest, NewSessionWhoseNameWasTakenDrawsAnotherID) {
    // Sets the ID directly instead of passing it to the base constructor, so no lookup happens and
    // the session behaves like one that has just drawn this ID.
    class NewSession : public qv_session {
    public:
        explicit NewSession(const std::string& id) { ID_ = id; }
        bool create(const std::string& name) { return saveNewSessionFile(name); }
        void set(const std::string& name, const std::string& value) { parameters_[name] = value; }
    };
    // The content is no session at all, so an overwrite would show up in the comparison below.
    tree().write("sessions/anon_42", "taken");
    NewSession session("anon_42");
    session.set(SZ_TIMEOUT, "60");
    // Together with the timeout of 60 this makes the session a live one. Without a current access
    // time the lookup further down could treat it as timed out.
    session.set(SZ_LAST_ACCESSED, std::to_string(std::time(nullptr)));
    ASSERT_TRUE(session.create("anon")) << session.getLastErrorString();
    EXPECT_EQ(tree().read("sessions/anon_42"), "taken");
    EXPECT_TRUE(std::regex_match(session.getID(), std::regex("anon_[0-9]{1,16}"))) << session.getID();
    EXPECT_NE(session.getID(), "anon_42");
    const qv_session found(session.getID());
    EXPECT_EQ(found.getTimeParam(SZ_TIMEOUT), 60);
    struct stat st;
    ASSERT_EQ(stat(tree().path("sessions/" + session.getID()).c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions along with the set-ID and sticky
    // bits. The file must be readable and writable by its owner and by nobody else.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // The planted anon_42 and the new session. A temporary file left by the writing would make it
    // three.
    EXPECT_EQ(sessionCount(), 2);
}

// Without a session directory a new session cannot be written: the failure
// is reported once, and names the file only by the ID's fingerprint.
TEST_F(SessionCreateTest, NewSessionWithoutASessionDirectoryFails) {
    // rmdir removes empty directories only, so no session may be created before this point.
    ASSERT_EQ(rmdir(tree().path("sessions").c_str()), 0);
    const qv_session session(600, "anon");
    EXPECT_FALSE(session.isValid());
    EXPECT_EQ(session.getLastError(), 4356);
    // The last error, 4356, is the general failure; the reason, such as the folder that cannot be
    // opened, is recorded under 2049.
    const std::string failure = firstErrorText(session, 2049);
    EXPECT_NE(failure.find("cannot open the folder"), std::string::npos) << failure;
    EXPECT_EQ(failure.find(session.getID()), std::string::npos) << failure;
    EXPECT_FALSE(tree().exists("sessions"));
}

// Anonymous sessions created without end by a child that is killed after a
// spread of delays: the session directory only ever holds whole session
// files, never an empty one or a temporary.
TEST_F(SessionCreateTest, CreationKilledAtAnyPointLeavesOnlyWholeSessionFiles) {
    { const qv_session warmUp(600, "anon"); }
    // Serves both as the least number of rounds and as the length of the delay cycle: round 40
    // starts again with the shortest delay.
    const int kRounds = 40;
    const int kMostRounds = 400;
    const int kFirstSessions = 3;
    int created = 0;
    int rounds = 0;
    // Sessions created while the delays ran, beyond the warm-up and each
    // child's first sessions. On a loaded machine a child may get little
    // time before its kill, so rounds go on until enough kills landed
    // inside the creating loop.
    const auto whileKilling = [&] { return created - 1 - rounds * kFirstSessions; };
    for (; rounds < kMostRounds && (rounds < kRounds || whileKilling() <= 10); ++rounds) {
        const int round = rounds % kRounds;
        // The child creates its first sessions, then tells how long its last
        // one took (the file and its folder are flushed, so some
        // milliseconds, more in the sanitizer build). The delays reach from a
        // tenth of a creation to a few, so the kills land at many points
        // inside one.
        int ready[2];
        // The pipe makes the parent wait until the child has its first sessions done, so the delay
        // starts from a known point and not from the fork.
        ASSERT_EQ(pipe(ready), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(ready[0]);
            double micros = 0;
            // The time is overwritten on each pass, so the one reported belongs to the last
            // session, when first-use costs are already paid.
            for (int i = 0; i < kFirstSessions; ++i) {
                const auto start = std::chrono::steady_clock::now();
                { const qv_session first(600, "anon"); }
                micros = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
            }
            // _exit skips the exit handlers and buffered output that the child inherited from the
            // test program. The parent would then see a normal exit and fail the WIFSIGNALED
            // check.
            if (write(ready[1], &micros, sizeof micros) != sizeof micros) _exit(1);
            // The child has no way out of this loop; the kill ends it, and since SIGKILL cannot be
            // caught no cleanup code runs.
            for (;;) {
                const qv_session session(600, "anon");
            }
        }
        // The parent has to give up its own write end. Otherwise a child that died early would
        // leave the read below waiting forever instead of returning 0.
        close(ready[1]);
        double creationMicros = 0;
        ASSERT_EQ(read(ready[0], &creationMicros, sizeof creationMicros), static_cast<ssize_t>(sizeof creationMicros));
        close(ready[0]);
        // The factor runs from 0.1 in round 0 to 4.0 in round 39. With a creation time of 5000
        // microseconds the waits go from 500 to 20000.
        usleep(static_cast<useconds_t>(creationMicros * (0.1 + 0.1 * round)));
        kill(pid, SIGKILL);
        int status = 0;
        // Besides reaping the child, this guarantees that it is gone before the directory is read,
        // so no file can appear or change during the checks.
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        DIR* dir = opendir(tree().path("sessions").c_str());
        ASSERT_NE(dir, nullptr);
        // The names are collected first because the files are deleted below, and removing entries
        // while readdir is still walking the directory can disturb the listing.
        std::vector<std::string> names;
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
        for (const std::string& name : names) {
            ASSERT_TRUE(std::regex_match(name, std::regex("anon_[0-9]{1,16}"))) << name;
            const std::string bytes = sessionFile(name);
            // The closing tag comes at the end of a session, so finding it shows that the file was
            // not cut off.
            ASSERT_NE(bytes.find("</qvs:security_session>"), std::string::npos)
                << name << " holds " << bytes.size() << " bytes";
            const qv_session found(name);
            ASSERT_TRUE(found.isValid()) << name << ": " << found.getLastErrorString();
            ASSERT_EQ(found.getTimeParam(SZ_TIMEOUT), 600);
            // Removing the file keeps it from being counted again and lets the next round start
            // with an empty directory.
            ASSERT_EQ(unlink(tree().path("sessions/" + name).c_str()), 0);
            ++created;
        }
    }
    EXPECT_GT(whileKilling(), 10);
    RecordProperty("sessions_created_while_killing", std::to_string(whileKilling()));
}

// ------------------------------------------------------ filling from users

TEST_F(SessionCreateTest, ParametersFollowTheUserType) {
    standardStore();
    setenv("REMOTE_ADDR", "192.0.2.9", 1);
    qv_security registry;
    struct Case {
        const char* user;
        const char* address;
        bool verify;
        long timeout;
    } cases[] = {
        {"jsmith", "192.0.2.9", false, 900}, {"guest", "UNKNOWN", false, 0},  {"pc7", "UNKNOWN", false, 0},
        {"10.1.2.3", "10.1.2.3", false, 0},  {"palm", "192.0.2.9", false, 0},
    };
    // The address follows the account type: jsmith and palm get REMOTE_ADDR, guest and pc7 get
    // "UNKNOWN" although it is set, and the account named by an address gets its own name. Of
    // these, just the normal user jsmith has a timeout other than 0.
    for (const Case& c : cases) {
        OpenSession session(registry, std::string("unused"));
        ASSERT_TRUE(session.getAllParams(registry.getUser(c.user), registry));
        EXPECT_EQ(session.getIPAddress(), c.address) << c.user;
        // Starts with the opposite of what the rows expect, so a call that leaves the variable
        // untouched is noticed.
        bool verify = true;
        EXPECT_TRUE(session.getBoolParam(SZ_VERIFY_IP_ADDRESS, verify)) << c.user;
        EXPECT_EQ(verify, c.verify) << c.user;
        EXPECT_EQ(session.getTimeParam(SZ_TIMEOUT), c.timeout) << c.user;
        EXPECT_EQ(session.getUserName(), c.user);
        EXPECT_EQ(session.getID(), "unused");
        // Filling the parameters works in memory and writes no file.
        EXPECT_FALSE(sessionExists("unused"));
    }
    // Without REMOTE_ADDR a normal user is "UNKNOWN" too.
    unsetenv("REMOTE_ADDR");
    OpenSession session(registry, std::string("unused"));
    session.getAllParams(registry.getUser("jsmith"), registry);
    EXPECT_EQ(session.getIPAddress(), "UNKNOWN");
}

// ------------------------------------------------------------------ update

class SessionUpdateTest : public SessionCreateTest {
protected:
    // The address is in the environment only during the login. A later refresh that read it from
    // there, instead of keeping the stored one, would end up with "UNKNOWN".
    std::string loginJsmith() {
        setenv("REMOTE_ADDR", "192.0.2.44", 1);
        const qv_session login("jsmith", "pw");
        // An ASSERT would not compile here, since it returns without a value and this helper
        // returns a string.
        EXPECT_TRUE(login.isValid()) << login.getLastErrorString();
        unsetenv("REMOTE_ADDR");
        return login.getID();
    }
};

TEST_F(SessionUpdateTest, UnchangedRightsWriteNothing) {
    standardStore();
    const std::string id = loginJsmith();
    const std::string before = sessionFile(id);
    qv_security registry;
    // The refresh already happens here; the explicit update that follows checks that repeating it
    // changes nothing either.
    OpenSession refreshed(registry, id);
    EXPECT_EQ(sessionFile(id), before);
    EXPECT_TRUE(refreshed.update(registry));
    EXPECT_EQ(sessionFile(id), before);
}

TEST_F(SessionUpdateTest, GainedTaskRewritesTheFileKeepingAddressAndAccessTime) {
    standardStore();
    const std::string id = loginJsmith();
    {
        OpenSession edit(id);
        ASSERT_TRUE(edit.isValid());
        // Five seconds back is well within the timeout of 900, so the session stays valid while
        // its access time differs from the current one.
        edit.set(SZ_LAST_ACCESSED, std::to_string(std::time(nullptr) - 5));
        ASSERT_TRUE(edit.saveSessionToFile());
    }
    // This lookup stores an access time of its own, so the value to compare with is taken from it
    // and not from the one set above.
    const long lastAccessed = OpenSession(id).getTimeParam(SZ_LAST_ACCESSED);
    standardStore({14, 30});
    // Has to be built after the store was rewritten, so that it holds task 30.
    qv_security registry;
    OpenSession refreshed(registry, id);
    EXPECT_TRUE(refreshed.isPermitted(30));

    setenv("REMOTE_ADDR", "192.0.2.44", 1);
    const qv_session stored(id);
    ASSERT_TRUE(stored.isValid()) << stored.getLastErrorString();
    EXPECT_TRUE(stored.isPermitted(30));
    EXPECT_EQ(stored.getIPAddress(), "192.0.2.44");
    // The lookup itself stores a new access time; the refresh kept the old one.
    EXPECT_EQ(refreshed.getTimeParam(SZ_LAST_ACCESSED), lastAccessed);
}

struct EndingChange {
    const char* name;
    int change;  // 0 user deleted, 1 account disabled, 2 type changed, 3 security off
};

void PrintTo(const EndingChange& c, std::ostream* os) { *os << c.name; }

class SessionUpdateEndsTest : public SessionUpdateTest, public ::testing::WithParamInterface<EndingChange> {};

TEST_P(SessionUpdateEndsTest, RemovesTheSessionFile) {
    standardStore();
    const std::string id = loginJsmith();
    ASSERT_TRUE(sessionExists(id));
    // Cases 0 to 2 change the account behind user number 1002: it is missing, disabled, or kept
    // under the same name with another type. Case 3 leaves the store alone and switches security
    // off.
    switch (GetParam().change) {
    case 0: writeStore({normalUser(1, "guest", "")}, {}); break;
    case 1: writeStore({normalUser(1002, "jsmith", "pw", qv_user::USER_NORMAL, false)}, {}); break;
    case 2: writeStore({normalUser(1002, "jsmith", "", qv_user::USER_COMPUTER_NAME)}, {}); break;
    case 3: writeOptions(false); break;
    }
    qv_security registry;
    OpenSession refreshed(registry, id);
    EXPECT_FALSE(sessionExists(id));
}

const EndingChange kEndingChanges[] = {
    {"UserDeleted", 0}, {"AccountDisabled", 1}, {"TypeChanged", 2}, {"SecurityDisabled", 3}};

INSTANTIATE_TEST_SUITE_P(Cases, SessionUpdateEndsTest, ::testing::ValuesIn(kEndingChanges), CaseName());

TEST_F(SessionUpdateTest, AnonymousSessionStaysUntilItTimesOut) {
    const qv_session anonymous(60, "visitor");
    ASSERT_TRUE(anonymous.isValid()) << anonymous.getLastErrorString();
    EXPECT_EQ(anonymous.getUserID(), -1);
    EXPECT_FALSE(anonymous.isPermitted(14));
    const std::string id = anonymous.getID();
    ASSERT_TRUE(sessionExists(id));

    qv_security registry;
    OpenSession live(registry, id);
    // The update returns false although the file stays, because no user stands behind the session.
    // The return value alone therefore does not tell whether the session has ended.
    EXPECT_FALSE(live.update(registry));
    EXPECT_TRUE(sessionExists(id));

    // Counted in seconds since 1970, this plus the timeout of 60 gives 1060, long past, so the
    // next reload finds the session timed out and removes its file.
    live.set(SZ_LAST_ACCESSED, "1000");
    ASSERT_TRUE(live.saveSessionToFile());
    OpenSession expired(registry, id);
    EXPECT_FALSE(sessionExists(id));
}

TEST_F(SessionUpdateTest, ReloadOfAMissingSessionKeepsOnlyTheID) {
    qv_security registry;
    const qv_session missing(registry, std::string("nosuch_1"));
    EXPECT_EQ(missing.getID(), "nosuch_1");
    EXPECT_EQ(missing.getUserID(), -1);
    EXPECT_TRUE(missing.getParams().empty());
}

// -------------------------------------------------------- fixed sessions

TEST_F(SessionCreateTest, FixedSessionOfAComputerIsWrittenOnce) {
    standardStore();
    // A fixed ID is the account name plus a constant suffix, with no drawn number, so the same
    // computer comes back to the same file.
    const std::string id = "pc7" + SZ_COMPUTER_NAME_SESS;
    {
        qv_security registry;
        const qv_session fixed(registry, registry.getUser("pc7"));
        EXPECT_EQ(fixed.getID(), id);
        ASSERT_TRUE(sessionExists(id));
    }
    // This text is not a valid session, yet it must survive. The presence of the file is what
    // decides, and an existing one is not written again.
    tree().write("sessions/" + id, "kept as it is");
    {
        qv_security registry;
        const qv_session again(registry, registry.getUser("pc7"));
        EXPECT_EQ(sessionFile(id), "kept as it is");
    }
    // The earlier file has to go first, or its presence would hide whether the disabled case
    // creates one.
    ASSERT_EQ(::unlink(tree().path("sessions/" + id).c_str()), 0);
    writeOptions(false);
    qv_security registry;
    const qv_session disabled(registry, registry.getUser("pc7"));
    EXPECT_FALSE(sessionExists(id));
}

TEST_F(SessionCreateTest, FixedSessionsOfOtherAccounts) {
    standardStore();
    qv_security registry;
    struct Case {
        const char* user;
        std::string id;  // empty: no session
    } cases[] = {
        {"guest", SZ_GUEST_SESS},
        {"gone", ""},    // disabled account
        {"jsmith", ""},  // logs in with a password
        {"10.1.2.3", "10.1.2.3" + SZ_COMPUTER_IP_SESS},
    };
    for (const Case& c : cases) {
        const qv_session fixed(registry, registry.getUser(c.user));
        EXPECT_EQ(fixed.getID(), c.id) << c.user;
        if (!c.id.empty()) EXPECT_TRUE(sessionExists(c.id)) << c.user;
    }
    // The guest and the account named by an address. The disabled account and the one with a
    // password must leave nothing behind.
    EXPECT_EQ(sessionCount(), 2);
}

TEST_F(SessionCreateTest, GuestSessionFollowsTheGuestAccount) {
    standardStore();
    // No session file exists yet. Unlike an ordinary unknown ID, which stays without a file, the
    // guest ID makes the constructor create the session from the guest account.
    qv_session guest(qv_security(), SZ_GUEST_SESS);
    ASSERT_TRUE(sessionExists(SZ_GUEST_SESS));
    const std::string written = sessionFile(SZ_GUEST_SESS);

    // Unchanged account: the file is not rewritten.
    EXPECT_TRUE(guest.setGuestSession());
    EXPECT_EQ(sessionFile(SZ_GUEST_SESS), written);

    // A disabled guest account removes the file.
    writeStore({normalUser(1, "guest", "", qv_user::USER_NORMAL, false)}, {});
    EXPECT_TRUE(guest.setGuestSession());
    EXPECT_FALSE(sessionExists(SZ_GUEST_SESS));

    // No guest account at all.
    writeStore({normalUser(1002, "jsmith", "pw")}, {});
    // Removing the session of a disabled guest counted as success above; having no guest account
    // to follow is an error.
    EXPECT_FALSE(guest.setGuestSession());
    EXPECT_EQ(guest.getLastError(), 4364);
}

// ------------------------------------------------------------------ copies

TEST_F(SessionCreateTest, CopiesTakeEverythingButTheErrors) {
    standardStore();
    const qv_session login("jsmith", "wrong");
    ASSERT_FALSE(login.isValid());
    const qv_session copy(login);
    // Validity depends on the recorded errors, and these are not copied. The copy of a refused
    // login thus reports itself valid, so isValid on a copy says nothing about how the login went.
    EXPECT_TRUE(copy.isValid());

    const qv_session good("jsmith", "pw");
    qv_session assigned(60, "other");
    // The target already holds an anonymous session of its own; its ID, user and rights must all
    // be replaced.
    assigned = good;
    EXPECT_EQ(assigned.getID(), good.getID());
    EXPECT_EQ(assigned.getUserID(), 1002);
    EXPECT_TRUE(assigned.isPermitted(14));
    EXPECT_TRUE(assigned.isSessionIdentical(good));
}

TEST_F(SessionCreateTest, IdenticalMeansSameUserDataAndRights) {
    standardStore();
    const qv_session base("jsmith", "pw");
    ASSERT_TRUE(base.isValid());
    struct Case {
        const char* name;
        const char* value;
        bool identical;
    } cases[] = {
        {"_LastAccessed", "12345", true},         {"_IPAddress", "198.51.100.1", true},      {"_Timeout", "5", true},
        {"_FullUserName", "Someone Else", false}, {"_EmailAddress", "x@example.org", false}, {"_UserType", "3", false},
    };
    for (const Case& c : cases) {
        // Loaded afresh for each row and changed in memory only, so one changed value is compared
        // at a time. Access time, address and timeout may differ between identical sessions; name,
        // mail address and user type may not.
        OpenSession other(base.getID());
        other.set(c.name, c.value);
        EXPECT_EQ(base.isSessionIdentical(other), c.identical) << c.name;
    }
    OpenSession moreRights(base.getID());
    // A copy, so adding task 30 leaves the rights of the base session as they were.
    qv_security_tasks tasks = base.getPermittedTasks();
    tasks.addTask(plainTask(30));
    moreRights.setTasks(tasks);
    EXPECT_FALSE(base.isSessionIdentical(moreRights));
}

// ---------------------------------------------------------------- Palmeta

TEST_F(SessionCreateTest, PalmetaConnectionSessionIsWrittenForALiveConnection) {
    // The server accepts a single connection. %7C is an escaped "|", so the ID asked for is
    // pre|palm77, put together from the prefix, user name and number given to the constructor;
    // other requests get the error page.
    qvtest::HttpTestServer server([](const qvtest::HttpRequest& request) {
        qvtest::HttpReply reply;
        reply.body = request.target.find("connectionid=pre%7Cpalm77") != std::string::npos
                         ? "logged_in=true\n"
                         : "<div class=error>gone</div>";
        return reply;
    });
    {
        qv_security_options options;
        options.setPalmetaAppServerURL(server.baseUrl());
    }
    standardStore();
    const qv_session live("palm", "77", "pre");
    // In the session ID the parts are joined differently: "pre", "palm" and "77" become
    // pre@palm_77, without the "|" of the connection ID.
    EXPECT_EQ(live.getID(), "pre@palm_77");
    ASSERT_TRUE(live.isValid()) << live.getLastErrorString();
    EXPECT_TRUE(sessionExists("pre@palm_77"));
    EXPECT_EQ(live.getTimeParam(SZ_TIMEOUT), 0);

    // jsmith exists but is a normal user, so the session is refused because of the account type
    // and no file is written.
    const qv_session notPalmeta("jsmith", "78", "pre");
    EXPECT_EQ(notPalmeta.getLastError(), 4379);
    EXPECT_FALSE(sessionExists("pre@jsmith_78"));

    // A stored session is loaded and its connection checked again: the
    // connection 99 is not logged in.
    tree().write("sessions/pre@palm_99", sessionFile("pre@palm_77"));
    // The file for 99 is a copy of a good session, so loading it succeeds and the refusal can come
    // only from the server's answer.
    const qv_session dead("palm", "99", "pre");
    EXPECT_FALSE(dead.isValid());
    EXPECT_EQ(dead.getLastError(), 4377);
}

TEST_F(SessionCreateTest, PalmetaLoginTakesTheIDOfTheConnection) {
    // The server decides about the password and names the connection in its reply, so the session
    // ID is not drawn at random as it is for a normal login.
    qvtest::HttpTestServer server([](const qvtest::HttpRequest& request) {
        qvtest::HttpReply reply;
        reply.body = request.target.find("password=right") != std::string::npos ? "ok\nConnectionid=srv|palm42\n"
                                                                                : "<div class=error>bad password</div>";
        return reply;
    });
    {
        qv_security_options options;
        options.setPalmetaAppServerURL(server.baseUrl());
    }
    standardStore();
    const qv_session login("palm", "right");
    ASSERT_TRUE(login.isValid()) << login.getLastErrorString();
    // The reply srv|palm42 is split into the server part, the user name and the number 42, then
    // joined again in the form of a session ID.
    EXPECT_EQ(login.getID(), "srv@palm_42");
    EXPECT_TRUE(sessionExists("srv@palm_42"));
    EXPECT_EQ(login.getTimeParam(SZ_TIMEOUT), 0);
    EXPECT_EQ(login.getUserType(), qv_user::USER_PALMETA);

    const qv_session refused("palm", "wrong");
    EXPECT_FALSE(refused.isValid());
    // The same code as for a normal user's wrong password, although here the refusal comes from
    // the server.
    EXPECT_EQ(refused.getLastError(), 4354);
    EXPECT_EQ(securityLog().find("wrong"), std::string::npos);
}

}  // namespace
