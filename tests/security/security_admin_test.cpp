// Administration of users and groups through the security registry, and the
// set-up of the built-in accounts.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <algorithm>
#include <list>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "error_list.h"
#include "qv_errs.h"
#include "qv_group.h"
#include "qv_security.h"
#include "qv_security_builtins.h"
#include "qv_security_options.h"
#include "qv_security_task.h"
#include "qv_security_tasks.h"
#include "qv_session.h"
#include "qv_user.h"
#include "scratch_tree.h"
#include "security_test_support.h"
#include "../common/unprivileged_child.h"

using quelto_varnhal::qv_errs;
using quelto_varnhal::qv_group;
using quelto_varnhal::qv_security;
using quelto_varnhal::qv_security_options;
using quelto_varnhal::qv_security_task;
using quelto_varnhal::qv_security_tasks;
using quelto_varnhal::qv_session;
using quelto_varnhal::qv_user;
using qvtest::errorCodes;
using qvtest::firstErrorText;
using qvtest::holdsErrorCode;

namespace {

// The registry with its ID counters in view.
class Registry : public qv_security {
public:
    int userCounter() const { return userIDCounter_; }
    int groupCounter() const { return groupIDCounter_; }
};

// A session written straight to its file, as a login would leave it.
class StoredSession : public qv_session {
public:
    // Puts the ID in place without the lookup that the qv_session constructor with an ID does, so
    // no file has to exist yet.
    explicit StoredSession(const std::string& id) { ID_ = id; }
    void set(const std::string& name, const std::string& value) { parameters_[name] = value; }
    void setTasks(const qv_security_tasks& tasks) { permittedTasks_ = tasks; }
};

// Counts repeats too, which holdsErrorCode cannot tell; used where exactly one entry is expected.
int countOf(const qv_security& registry, int code) {
    const std::vector<int> codes = errorCodes(registry);
    return static_cast<int>(std::count(codes.begin(), codes.end(), code));
}

// The names and sizes of a folder's entries, sorted: what a test compares to
// see that nothing was written.
std::string listing(const qvtest::ScratchTree& tree, const std::string& folder) {
    std::vector<std::string> entries;
    DIR* dir = ::opendir(tree.path(folder).c_str());
    // A missing folder gives a text of its own, different from the empty text of an empty folder,
    // so creating the folder between two listings shows as a change.
    if (dir == nullptr) return "(none)";
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        const std::string path = tree.path(folder + "/" + name);
        const long long size = ::lstat(path.c_str(), &st) == 0 ? st.st_size : -1;
        // The nanoseconds of the modification time make a rewrite visible even when the file keeps
        // its size.
        entries.push_back(name + ":" + std::to_string(size) + ":" +
                          std::to_string(static_cast<long long>(st.st_mtim.tv_nsec)));
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end());
    std::string text;
    for (const std::string& e : entries) text += e + "\n";
    return text;
}

qv_security_task taskWithID(int id) {
    qv_security_task t;
    t.setID(id);
    t.setType(qv_security_task::PARAM_NONE);
    t.setDescription("task " + std::to_string(id));
    return t;
}

const char* const kCgiVariables[] = {"HTTP_COOKIE", "REMOTE_ADDR", "REMOTE_USER", "HTTP_USER_AGENT"};

// Without an options file security is disabled and every caller gets the
// security-disabled session, which holds every task: the administrator.
class SecurityAdminTest : public qvtest::ScratchTreeTest {
protected:
    void SetUp() override {
        qvtest::ScratchTreeTest::SetUp();
        qvtest::installSecuritySchema(tree());
        // Web variables left in the environment of the test run would make the caller look like a
        // web request.
        for (const char* name : kCgiVariables) unsetenv(name);
    }

    // Options with the given logging level, the log in logs/security.log.
    // With security enabled, a caller outside a web request (an empty session
    // ID) gets the command-line session, which holds every task.
    void writeOptions(qv_errs::msg_sev level, long passwordExpiryDays = 0, bool securityEnabled = false) {
        qv_security_options options;
        options.setLogFileName("../logs/security.log");
        options.setLoggingLevel(level);
        options.setSecurityEnabled(securityEnabled);
        options.setDefaultPasswordExpiryTime(passwordExpiryDays);
        ASSERT_TRUE(options.saveToFile());
    }

    // A task list holding every task ID in [1, 36] but those left out.
    void writeTaskList(const std::vector<int>& leftOut = {}) {
        qv_security_tasks tasks;
        for (int id = 1; id <= 36; ++id) {
            bool skip = false;
            for (int l : leftOut) skip = skip || l == id;
            if (!skip) tasks.addTask(taskWithID(id));
        }
        ASSERT_TRUE(tasks.saveToFile("../config/security_tasks.xml"));
    }

    // A stored session of one user holding the given tasks.
    void writeSession(const std::string& id, int userID, const std::string& userName, const std::vector<int>& taskIDs) {
        StoredSession s(id);
        s.set(SZ_USER_ID, std::to_string(userID));
        s.set(SZ_USER_NAME, userName);
        s.set(SZ_USER_TYPE, "1");
        s.set(SZ_SECURITY_ENABLED, "true");
        s.set(SZ_LAST_ACCESSED, std::to_string(std::time(nullptr)));
        s.set(SZ_TIMEOUT, "0");
        // Tasks written here last until the registry next refreshes the stored sessions, which
        // then take them from the user's groups.
        qv_security_tasks tasks;
        for (int t : taskIDs) tasks.addTask(taskWithID(t));
        s.setTasks(tasks);
        ASSERT_TRUE(s.saveSessionToFile()) << s.getLastErrorString();
    }

    // Adds a type-1 enabled user with a long enough password.
    static bool addUser(qv_security& registry, int id, const std::string& name) {
        // Acts under the empty session ID, which holds the administration right in both security
        // states. Full name and address are derived from the account name, and later tests rely on
        // the password secret-pw and on name@localhost.
        return registry.addNewUser("", id, name, "secret-pw", 0, "Full " + name, name + "@localhost",
                                   qv_user::USER_NORMAL, true);
    }
};

// ------------------------------------------------------------------ users

TEST_F(SecurityAdminTest, AddNewUserSettlesTheIDAndMovesTheCounter) {
    // The counter starts at 1001. An automatic ID is taken after raising it, so the first is 1002.
    // A given ID at or above the counter moves it to ID + 1, and the next automatic add raises it
    // again: 1500 leaves 1501 and then hands out 1502. A lower ID leaves the counter alone. -1
    // asks for an automatic ID, whereas -2 is stored as it stands.
    struct Case {
        const char* what;
        int id;
        int expectedID;
        int counterAfter;
        int nextAutomatic;
    } const cases[] = {
        {"automatic", -1, 1002, 1002, 1003},
        {"above the counter", 1500, 1500, 1501, 1502},
        {"at the counter", 1001, 1001, 1002, 1003},
        {"below the counter", 50, 50, 1001, 1002},
        {"negative, not automatic", -2, -2, 1001, 1002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both stores go, so each row begins with an empty registry and the counter at 1001.
        std::remove("../config/user.xml");
        std::remove("../config/group.xml");
        Registry registry;
        ASSERT_TRUE(registry.isLoaded());
        ASSERT_TRUE(addUser(registry, c.id, "first")) << registry.getLastErrorString();
        EXPECT_EQ(registry.getUser("first").getID(), c.expectedID);
        EXPECT_EQ(registry.userCounter(), c.counterAfter);
        ASSERT_TRUE(addUser(registry, -1, "second"));
        EXPECT_EQ(registry.getUser("second").getID(), c.nextAutomatic);
    }
}

TEST_F(SecurityAdminTest, AddedUserIsSavedWithItsDigestAndAuditLine) {
    writeOptions(qv_errs::MSG_INFO);
    {
        Registry registry;
        ASSERT_TRUE(registry.addNewUser("", -1, "alice", "wonderland", 0, "Alice A", "alice@localhost",
                                        qv_user::USER_NORMAL, true));
        EXPECT_EQ(firstErrorText(registry, 4608), "Add user: name=alice, id=1002, type=1, enabled=1");
    }
    // A second registry reads the files again, so these checks see what was saved and not what the
    // first one held in memory.
    Registry reread;
    const qv_user alice = reread.getUser("alice");
    EXPECT_EQ(alice.getID(), 1002);
    EXPECT_EQ(alice.getFullName(), "Alice A");
    int reason = -1;
    EXPECT_TRUE(alice.validatePassword("wonderland", reason));
    EXPECT_EQ(alice.getEncryptedPassword().find("wonderland"), std::string::npos);
    // Loading sets the counter one above the stored ID, 1003; the registry that added alice was
    // left at 1002.
    EXPECT_EQ(reread.userCounter(), 1003);
    const std::string log = tree().read("logs/security.log");
    EXPECT_NE(log.find("Add user: name=alice"), std::string::npos);
    EXPECT_EQ(log.find("wonderland"), std::string::npos);
}

TEST_F(SecurityAdminTest, AddNewUserRefusesTakenIDsNamesAndShortPasswords) {
    // Names are compared with letter case, so BOB may stand beside bob, and the empty name is
    // answered as a name already taken. The minimum length of 5 is waived for an expiry of 1, a
    // disabled account, the guest ID 1 and a Palmeta user: the same password abc is refused with
    // 4120 without one of these.
    struct Case {
        const char* what;
        int id;
        const char* name;
        const char* password;
        long expiry;
        qv_user::usertype type;
        bool enabled;
        int code;  // 0: accepted
        const char* text;
    } const cases[] = {
        {"taken ID", 1002, "other", "secret-pw", 0, qv_user::USER_NORMAL, true, 4098,
         "Failed to add new user - there is already another user (bob) with this id (1002) "},
        {"same name", -1, "bob", "secret-pw", 0, qv_user::USER_NORMAL, true, 4099, nullptr},
        {"other letter case", -1, "BOB", "secret-pw", 0, qv_user::USER_NORMAL, true, 0, nullptr},
        {"empty name", -1, "", "secret-pw", 0, qv_user::USER_NORMAL, true, 4099,
         "Failed to add new user - there is already another user with this name () "},
        {"comma", -1, "a,b", "secret-pw", 0, qv_user::USER_NORMAL, true, 4100,
         "Invalid user name - names cannot contain the characters:  ><\\/`;,+*\""},
        {"space", -1, "a b", "secret-pw", 0, qv_user::USER_NORMAL, true, 4100, nullptr},
        {"short password", -1, "carol", "abc", 0, qv_user::USER_NORMAL, true, 4120,
         "The password entered is too short. Minimum length required is: 5"},
        {"short, must change", -1, "carol", "abc", 1, qv_user::USER_NORMAL, true, 0, nullptr},
        {"short, disabled", -1, "carol", "abc", 0, qv_user::USER_NORMAL, false, 0, nullptr},
        {"short, guest ID", 1, "carol", "abc", 0, qv_user::USER_NORMAL, true, 0, nullptr},
        {"short, Palmeta user", -1, "carol", "abc", 0, qv_user::USER_PALMETA, true, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove("../config/user.xml");
        Registry registry;
        ASSERT_TRUE(addUser(registry, 1002, "bob"));
        const int counterBefore = registry.userCounter();
        const bool added = registry.addNewUser("", c.id, c.name, c.password, c.expiry, "", "", c.type, c.enabled);
        EXPECT_EQ(added, c.code == 0);
        if (c.code != 0) {
            EXPECT_EQ(registry.getLastError(), c.code);
            if (c.text != nullptr) {
                EXPECT_EQ(registry.getLastErrorString(), c.text);
            }
            // The counter keeps what the ID step did.
            if (c.id == -1) {
                // The automatic ID is drawn before name and password are checked and is not given
                // back, so a refused add moves the counter from 1003 to 1004.
                EXPECT_EQ(registry.userCounter(), counterBefore + 1);
            }
            Registry reread;
            EXPECT_EQ(reread.getAllUserIDs().size(), 1u);
        } else {
            EXPECT_EQ(registry.getUser(c.name).getName(), c.name);
        }
    }
}

TEST_F(SecurityAdminTest, DeleteUserSparesReservedIDsAndLeavesGroupMemberships) {
    Registry registry;
    // An expiry of 1 makes the empty password acceptable for this enabled account.
    ASSERT_TRUE(registry.addNewUser("", 2, "admin", "", 1, "", "", qv_user::USER_NORMAL, true));
    ASSERT_TRUE(addUser(registry, 7, "seven"));
    ASSERT_TRUE(addUser(registry, 8, "eight"));
    ASSERT_TRUE(registry.addNewGroup("", 1002, "team"));
    qv_group team = registry.getGroup("team");
    // This changes a local copy; the new member reaches the registry through updateGroup.
    team.addUser(8);
    ASSERT_TRUE(registry.updateGroup("", team));

    // The limit for reserved users lies between 7 and 8: IDs 2 and 7 are refused with 4112 and 8
    // is deleted. The lookup by name respects letter case, so EIGHT is unknown.
    struct Case {
        const char* name;
        bool deleted;
        int code;
    } const cases[] = {
        {"admin", false, 4112}, {"seven", false, 4112}, {"nobody", false, 4101},
        {"EIGHT", false, 4101}, {"eight", true, 4609},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(registry.deleteUser("", c.name), c.deleted);
        EXPECT_EQ(registry.getLastError(), c.code);
    }
    Registry reread;
    EXPECT_EQ(reread.getUser("eight").getID(), -1);
    EXPECT_EQ(reread.getUser("seven").getID(), 7);
    // Groups keep the ID of a deleted user, so a member ID need not have a user behind it.
    EXPECT_TRUE(reread.getGroup("team").isUserInGroup(8));
}

TEST_F(SecurityAdminTest, UpdateUserChecksTheAccountRules) {
    Registry registry;
    ASSERT_TRUE(registry.addNewUser("", 1, "guest", "", 0, "", "", qv_user::USER_NORMAL, false));
    ASSERT_TRUE(registry.addNewUser("", 2, "admin", "", 1, "", "", qv_user::USER_NORMAL, true));
    ASSERT_TRUE(addUser(registry, 1002, "bob"));
    ASSERT_TRUE(addUser(registry, 1003, "carol"));

    // Each refused variant is a copy with one change that breaks one rule, so the code it earns
    // points to that rule.
    qv_user disabledAdmin = registry.getUserFromID(2);
    disabledAdmin.setAccountEnabled(false);
    qv_user guestWithPassword = registry.getUserFromID(1);
    guestWithPassword.setPassword("guestpw");
    qv_user unknown = registry.getUserFromID(1002);
    unknown.setID(1999);
    qv_user renamedToOther = registry.getUserFromID(1002);
    renamedToOther.setName("carol");
    qv_user badName = registry.getUserFromID(1002);
    badName.setName("b/ob");
    qv_user noPassword = registry.getUserFromID(1002);
    // The account stays enabled with an expiry of 0, and for that state a missing password is
    // refused like one that is too short.
    noPassword.setEncryptedPassword("");
    qv_user newMail = registry.getUserFromID(1002);
    newMail.setEmailAddress("bob@example.org");

    struct Case {
        const char* what;
        const qv_user& user;
        bool updated;
        int code;
    } const cases[] = {
        {"disable the administrator", disabledAdmin, false, 4113},
        {"password for the guest", guestWithPassword, false, 4119},
        {"unknown ID", unknown, false, 4102},
        {"rename to another user's name", renamedToOther, false, 4117},
        {"name breaking the rule", badName, false, 4100},
        {"enabled local user without password", noPassword, false, 4120},
        {"new e-mail address", newMail, true, 4876},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(registry.updateUser("", c.user), c.updated);
        // Each attempt, accepted or not, leaves the entry 4610, and a refusal adds its own code
        // after it.
        EXPECT_TRUE(holdsErrorCode(registry, 4610));
        if (!c.updated) {
            EXPECT_EQ(registry.getLastError(), c.code);
        }
        // Entries pile up in the registry; an old 4610 would satisfy the check for the next row.
        registry.clearAllErrors();
    }
    Registry reread;
    EXPECT_EQ(reread.getUserFromID(1002).getEmailAddress(), "bob@example.org");
    EXPECT_EQ(reread.getUserFromID(1002).getName(), "bob");
    EXPECT_TRUE(reread.getUserFromID(2).isAccountEnabled());
}

TEST_F(SecurityAdminTest, OwnProfileRightAllowsOnlyOwnNameMailAndPassword) {
    {
        Registry setup;
        ASSERT_TRUE(addUser(setup, 1002, "bob"));
        ASSERT_TRUE(addUser(setup, 1003, "carol"));
        // Every change refreshes the stored sessions from the groups.
        ASSERT_TRUE(setup.addNewGroup("", 1002, "editors"));
        qv_group editors = setup.getGroup("editors");
        editors.addUser(1002);
        // bob's right has to come from a group. The first accepted update refreshes his stored
        // session, and without this task he would lose 18 there and fail at the second row.
        editors.addPermittedTask(taskWithID(18));
        ASSERT_TRUE(setup.updateGroup("", editors));
    }
    // Security goes on after the set-up, so from here the session IDs decide who is calling.
    writeOptions(qv_errs::MSG_INFO, 0, true);
    writeSession("bob_1", 1002, "bob", {18});
    writeSession("carol_1", 1003, "carol", {14});

    Registry registry;
    // bob's variants start from this one copy, so none of them contains the change of another row.
    const qv_user bob = registry.getUserFromID(1002);
    qv_user mail = bob;
    mail.setEmailAddress("bob@example.org");
    qv_user fullName = bob;
    fullName.setFullName("Robert");
    qv_user renamed = bob;
    renamed.setName("robert");
    qv_user typed = bob;
    typed.setUserType(qv_user::USER_PALMETA);
    qv_user expiry = bob;
    expiry.setPasswordExpiry(1);
    qv_user disabled = bob;
    disabled.setAccountEnabled(false);
    qv_user carol = registry.getUserFromID(1003);
    carol.setEmailAddress("carol@example.org");

    struct Case {
        const char* what;
        const char* session;
        const qv_user& user;
        // Full name and address may change under this right; the login name, type, expiry and
        // enabled flag may not, and the same code 4122 answers these and a change to another
        // account.
        bool updated;
    } const cases[] = {
        {"own e-mail", "bob_1", mail, true},     {"own full name", "bob_1", fullName, true},
        {"own name", "bob_1", renamed, false},   {"own type", "bob_1", typed, false},
        {"own expiry", "bob_1", expiry, false},  {"own enabled flag", "bob_1", disabled, false},
        {"another user", "bob_1", carol, false}, {"own e-mail without the right", "carol_1", carol, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        registry.clearAllErrors();
        EXPECT_EQ(registry.updateUser(c.session, c.user), c.updated);
        EXPECT_TRUE(holdsErrorCode(registry, 4610));
        if (!c.updated) {
            EXPECT_EQ(registry.getLastError(), 4122);
        }
    }
    EXPECT_EQ(registry.getUserFromID(1002).getFullName(), "Robert");
    EXPECT_EQ(registry.getUserFromID(1003).getEmailAddress(), "carol@localhost");
}

TEST_F(SecurityAdminTest, AdministrationNeedsTheAdministrationRight) {
    {
        Registry setup;
        ASSERT_TRUE(addUser(setup, 1002, "bob"));
        ASSERT_TRUE(setup.addNewGroup("", 1002, "team"));
    }
    writeOptions(qv_errs::MSG_INFO, 0, true);
    // Tasks 14 and 18 do not include 30, the administration right that the calls below need.
    writeSession("bob_1", 1002, "bob", {14, 18});
    const std::string before = tree().read("config/user.xml");

    Registry registry;
    qv_group team = registry.getGroup("team");
    team.addUser(1002);
    const struct {
        const char* what;
        std::function<bool()> call;
    } cases[] = {
        {"addNewUser",
         [&] { return registry.addNewUser("bob_1", -1, "x", "secret-pw", 0, "", "", qv_user::USER_NORMAL, true); }},
        {"deleteUser", [&] { return registry.deleteUser("bob_1", "bob"); }},
        {"addNewGroup", [&] { return registry.addNewGroup("bob_1", -1, "g"); }},
        {"deleteGroup", [&] { return registry.deleteGroup("bob_1", "team"); }},
        {"updateGroup", [&] { return registry.updateGroup("bob_1", team); }},
        {"createDefaults", [&] { return registry.createDefaults("bob_1", "initial-pw", "skelva-pw"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        registry.clearAllErrors();
        EXPECT_FALSE(c.call());
        // The comparison takes the full list: 4097 alone means that the right is checked before
        // anything else is recorded.
        EXPECT_EQ(errorCodes(registry), std::vector<int>{4097});
    }
    EXPECT_EQ(tree().read("config/user.xml"), before);
}

TEST_F(SecurityAdminTest, RegistryWhoseLoadFailedRefusesAdministration) {
    // This is well-formed XML but no user store, so loading fails and isLoaded answers false.
    tree().write("config/user.xml", "<not-a-user-file/>");
    Registry registry;
    EXPECT_FALSE(registry.isLoaded());
    EXPECT_FALSE(addUser(registry, -1, "bob"));
    EXPECT_FALSE(registry.addNewGroup("", -1, "team"));
    EXPECT_FALSE(registry.updatePassword("", "bob", "", "another-pw"));
    // A save after the failed load would have replaced the file with an almost empty store; the
    // text must stay exactly as written.
    EXPECT_EQ(tree().read("config/user.xml"), "<not-a-user-file/>");
    EXPECT_FALSE(tree().exists("config/group.xml"));
}

// -------------------------------------------------------------- passwords

TEST_F(SecurityAdminTest, UpdatePasswordNeedsTheOldPasswordOrAnAdministrator) {
    {
        Registry setup;
        ASSERT_TRUE(addUser(setup, 1002, "bob"));
        // With expiry 1 the account may start without a password, which leaves the empty digest
        // that a row below needs.
        ASSERT_TRUE(setup.addNewUser("", 1003, "nopw", "", 1, "", "", qv_user::USER_NORMAL, true));
        ASSERT_TRUE(setup.addNewUser("", 1, "guest", "", 0, "", "", qv_user::USER_NORMAL, false));
    }
    writeOptions(qv_errs::MSG_INFO, 0, true);
    writeSession("bob_1", 1002, "bob", {18});

    // The rows change bob's password step by step, from secret-pw to third-pw to fourth-pw, so
    // they cannot be reordered. The right old password suffices even with an unknown session; a
    // wrong one needs an administrator, here the command-line session of the empty ID. The new
    // password must differ from the old one, and for the guest both a filled and an empty one are
    // refused.
    struct Case {
        const char* what;
        const char* session;
        const char* user;
        const char* oldPassword;
        const char* newPassword;
        bool changed;
        int code;
    } const cases[] = {
        {"unknown user", "", "nobody", "x", "another-pw", false, 4101},
        {"wrong old password, no rights", "bob_1", "bob", "wrong", "another-pw", false, 4118},
        {"wrong old password, administrator", "", "bob", "wrong", "third-pw", true, 4611},
        {"right old password", "no-such-session", "bob", "third-pw", "fourth-pw", true, 4611},
        {"same password", "", "bob", "fourth-pw", "fourth-pw", false, 4368},
        {"too short", "", "bob", "fourth-pw", "abc", false, 4120},
        {"empty digest takes any old password", "", "nopw", "anything", "new-pw", true, 4611},
        {"guest, non-empty", "", "guest", "", "guestpw", false, 4119},
        {"guest, empty", "", "guest", "", "", false, 4120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new registry per row reads the password saved by the row before and starts without old
        // errors.
        Registry registry;
        EXPECT_EQ(registry.updatePassword(c.session, c.user, c.oldPassword, c.newPassword), c.changed);
        EXPECT_TRUE(holdsErrorCode(registry, c.code)) << registry.getLastErrorString();
        if (c.code == 4368) {
            // Refusing the repeated password also turns the registry invalid.
            EXPECT_FALSE(registry.isValid());
        }
    }
    Registry reread;
    int reason = -1;
    EXPECT_TRUE(reread.getUser("bob").validatePassword("fourth-pw", reason));
    EXPECT_TRUE(reread.getUser("nopw").validatePassword("new-pw", reason));
    // The options give 0 expiry days, and the new password then gets expiry 0, not the time of the
    // change.
    EXPECT_EQ(reread.getUser("bob").getPasswordExpiry(), 0);
    const std::string log = tree().read("logs/security.log");
    // The list holds passwords that were accepted, one that was refused and a session ID; none may
    // be written to the log.
    for (const char* secret : {"third-pw", "fourth-pw", "wrong", "bob_1"}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
}

TEST_F(SecurityAdminTest, UpdatePasswordSetsTheExpiryFromTheOptions) {
    // 365 days of 86400 seconds are the 31536000 added to the time of the change below.
    writeOptions(qv_errs::MSG_INFO, 365);
    {
        Registry setup;
        ASSERT_TRUE(addUser(setup, 1002, "bob"));
    }
    Registry registry;
    // The clock may tick during the call, so the expected expiry is bounded by times taken before
    // and after it.
    const long before = static_cast<long>(std::time(nullptr));
    ASSERT_TRUE(registry.updatePassword("", "bob", "secret-pw", "another-pw"));
    const long after = static_cast<long>(std::time(nullptr));
    const long expiry = Registry().getUser("bob").getPasswordExpiry();
    EXPECT_GE(expiry, before + 31536000);
    EXPECT_LE(expiry, after + 31536000);
    EXPECT_NE(firstErrorText(registry, 4611).find("Old p/w expiry=0. New p/w expiry="), std::string::npos);
}

// ------------------------------------------------------ session refresh

TEST_F(SecurityAdminTest, SessionRefreshCountsDirectoryEntries) {
    // The count is reported in the trace entry 4876, so the level has to be detailed enough to
    // keep it.
    writeOptions(qv_errs::MSG_DEBUG);
    {
        Registry registry;
        EXPECT_TRUE(registry.updateAllSessionFiles(true));
        EXPECT_EQ(firstErrorText(registry, 4876),
                  "Called qv_security::updateAllSessionFiles - 0 files potentially updated");
    }
    // No user 1002 is stored, yet the three sessions count: the number comes from the folder's
    // entries, hence "potentially updated".
    for (const char* id : {"a_1", "b_2", "c_3"}) writeSession(id, 1002, "bob", {14});
    Registry registry;
    EXPECT_TRUE(registry.updateAllSessionFiles(false));
    EXPECT_EQ(firstErrorText(registry, 4876),
              "Called qv_security::updateAllSessionFiles - 3 files potentially updated");
}

TEST_F(SecurityAdminTest, StoredSessionsFollowGroupAndUserChanges) {
    writeTaskList();
    writeOptions(qv_errs::MSG_INFO, 0, true);
    {
        Registry setup;
        ASSERT_TRUE(addUser(setup, 1002, "bob"));
        ASSERT_TRUE(setup.addNewGroup("", 1002, "viewers"));
        qv_group viewers = setup.getGroup("viewers");
        viewers.addUser(1002);
        viewers.addPermittedTask(taskWithID(14));
        viewers.addPermittedTask(taskWithID(15));
        ASSERT_TRUE(setup.updateGroup("", viewers));
    }
    // The session starts with the same two tasks as the group, so the refresh below has one to
    // take away.
    writeSession("bob_1", 1002, "bob", {14, 15});

    Registry registry;
    qv_group viewers = registry.getGroup("viewers");
    // The change so far touches this copy; updateGroup saves it and has the stored sessions
    // follow.
    viewers.removePermittedTask(15);
    ASSERT_TRUE(registry.updateGroup("", viewers));
    {
        StoredSession stored("bob_1");
        ASSERT_TRUE(stored.loadSessionFromFile());
        EXPECT_TRUE(stored.getPermittedTasks().isPermitted(14));
        EXPECT_FALSE(stored.getPermittedTasks().isPermitted(15));
    }
    ASSERT_TRUE(registry.deleteUser("", "bob"));
    // With the user gone there is nothing to refresh the session from; its file is removed.
    EXPECT_FALSE(tree().exists("sessions/bob_1"));
}

TEST_F(SecurityAdminTest, ChangesOfTwoRegistriesAreNotLostAndTheLockIsReleased) {
    writeTaskList();
    Registry first;
    Registry second;  // read the store before the first one changed it
    ASSERT_TRUE(addUser(first, 1002, "alice"));
    // This registry still holds the empty store it read. For alice to survive, its add has to read
    // the files again under the lock before it changes and saves them.
    ASSERT_TRUE(addUser(second, 1003, "bob"));
    ASSERT_TRUE(second.addNewGroup("", -1, "team"));
    ASSERT_TRUE(first.addNewGroup("", -1, "crew"));

    Registry reread;
    EXPECT_EQ(reread.getAllUserIDs(), (std::list<int>{1002, 1003}));
    // Group IDs come from a counter of their own, so 1002 is free although alice has it as user
    // ID.
    EXPECT_EQ(reread.getGroup("team").getID(), 1002);
    EXPECT_GT(reread.getGroup("crew").getID(), 1002);

    // No operation keeps the store locked once it has answered.
    const int fd = ::open("../config/security.lock", O_RDWR);
    ASSERT_GE(fd, 0);
    // A flock lock belongs to the open file, so one left behind by a registry in this same process
    // would also block this descriptor. LOCK_NB makes the test fail then instead of hanging.
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
}

// ------------------------------------------------------------------ groups

TEST_F(SecurityAdminTest, AddNewGroupSettlesTheIDAndRefusesBadNames) {
    {
        Registry registry;
        ASSERT_TRUE(registry.addNewGroup("", -1, "first"));
        EXPECT_EQ(registry.getGroup("first").getID(), 1002);
    }
    std::remove("../config/group.xml");
    Registry registry;
    ASSERT_TRUE(registry.addNewGroup("", 1001, "at-counter"));
    // Groups differ from users here: a given ID equal to the counter leaves it at 1001, where the
    // user counter would go to 1002. No clash follows, because an automatic add raises the counter
    // first and takes 1002.
    EXPECT_EQ(registry.groupCounter(), 1001);
    ASSERT_TRUE(registry.addNewGroup("", -1, "next"));
    EXPECT_EQ(registry.getGroup("next").getID(), 1002);
    ASSERT_TRUE(registry.addNewGroup("", 1500, "above"));
    EXPECT_EQ(registry.groupCounter(), 1501);

    // Group names follow the rules for user names: the empty one counts as taken and a slash is
    // refused. ID 1002 belongs to the group "next" by now.
    struct Case {
        int id;
        const char* name;
        int code;
    } const cases[] = {
        {1002, "other", 4103},
        {-1, "next", 4104},
        {-1, "", 4104},
        {-1, "a/b", 4105},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(registry.addNewGroup("", c.id, c.name));
        EXPECT_EQ(registry.getLastError(), c.code);
    }
    EXPECT_EQ(Registry().getAllGroupIDs().size(), 3u);
}

TEST_F(SecurityAdminTest, DeleteGroupSparesTheBuiltInGroups) {
    Registry registry;
    ASSERT_TRUE(registry.addNewGroup("", 2, "Administrators"));
    // 6 and 7 mark the limit: group 6 is spared and group 7 can go, whereas user 7 is spared as
    // well.
    ASSERT_TRUE(registry.addNewGroup("", 6, "six"));
    ASSERT_TRUE(registry.addNewGroup("", 7, "seven"));
    const struct {
        const char* name;
        bool deleted;
        int code;
    } cases[] = {
        {"Administrators", false, 4111}, {"six", false, 4111}, {"missing", false, 4106}, {"seven", true, 4613}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(registry.deleteGroup("", c.name), c.deleted);
        EXPECT_EQ(registry.getLastError(), c.code);
    }
    EXPECT_EQ(Registry().getGroupFromID(7).getID(), -1);
}

TEST_F(SecurityAdminTest, UpdateGroupGuardsTheAdministratorsGroup) {
    writeTaskList();
    Registry registry;
    ASSERT_TRUE(registry.addNewGroup("", 2, "Administrators"));
    ASSERT_TRUE(registry.addNewGroup("", 1002, "team"));
    qv_group admins = registry.getGroupFromID(2);
    // Once these are stored, group 2 must keep both user 2 and task 30, and two of the variants
    // below take one of them away.
    admins.addUser(2);
    admins.addPermittedTask(taskWithID(30));
    admins.addPermittedTask(taskWithID(14));
    ASSERT_TRUE(registry.updateGroup("", admins));

    qv_group withoutAdmin = admins;
    withoutAdmin.deleteUser(2);
    qv_group withoutRight = admins;
    withoutRight.removePermittedTask(30);
    // A new name is allowed even for group 2; the guard goes by ID.
    qv_group renamed = admins;
    renamed.setName("Admins");
    qv_group toOtherName = admins;
    toOtherName.setName("team");
    // Sending a group back with its own name must not count as a name already in use.
    qv_group sameName = registry.getGroupFromID(1002);
    qv_group badName = sameName;
    badName.setName("a;b");
    qv_group unknown = sameName;
    unknown.setID(4711);

    struct Case {
        const char* what;
        const qv_group& group;
        bool updated;
        int code;
    } const cases[] = {
        {"administrator removed", withoutAdmin, false, 4115},
        {"administration right removed", withoutRight, false, 4114},
        {"renamed to another group's name", toOtherName, false, 4116},
        {"bad name", badName, false, 4105},
        {"unknown ID", unknown, false, 4107},
        {"own name again", sameName, true, 0},
        {"renamed", renamed, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(registry.updateGroup("", c.group), c.updated);
        if (!c.updated) {
            EXPECT_EQ(registry.getLastError(), c.code);
        }
    }
    const qv_group stored = Registry().getGroupFromID(2);
    EXPECT_EQ(stored.getName(), "Admins");
    EXPECT_TRUE(stored.isUserInGroup(2));
    EXPECT_TRUE(stored.getPermittedTasks().isPermitted(30));
}

TEST_F(SecurityAdminTest, UpdateGroupAuditNamesAddedAndRemovedUsers) {
    writeOptions(qv_errs::MSG_INFO);
    Registry registry;
    ASSERT_TRUE(addUser(registry, 1002, "bob"));
    ASSERT_TRUE(addUser(registry, 1003, "carol"));
    ASSERT_TRUE(addUser(registry, 1004, "dave"));
    ASSERT_TRUE(registry.addNewGroup("", 1002, "team"));
    qv_group team = registry.getGroup("team");
    team.addUser(1004);
    team.addUser(1999);  // no user has this ID
    ASSERT_TRUE(registry.updateGroup("", team));

    team.deleteUser(1004);
    // No name can be found for 1999, so the audit text ends the deleted list with an empty entry:
    // "dave, " and then the full stop.
    team.deleteUser(1999);
    team.addUser(1002);
    team.addUser(1003);
    ASSERT_TRUE(registry.updateGroup("", team));
    const std::string text = registry.getErrorHandler()->getErrorString(-1);
    // rfind with position 0 tests for a prefix, so what follows "Changed tasks=" stays open. The
    // names appear in the order of their IDs: 1002 bob, then 1003 carol.
    EXPECT_EQ(text.rfind("Updated group: id=1002, old name=team, new name=team. "
                         "Added users=bob, carol. Deleted users=dave, . Changed tasks=",
                         0),
              0u)
        << text;
    EXPECT_EQ(registry.getErrorHandler()->getErrorNumber(-1), 4614);
}

// ------------------------------------------------------ built-in accounts

TEST_F(SecurityAdminTest, CreateDefaultsBuildsTheBuiltInAccountsAndGroups) {
    writeOptions(qv_errs::MSG_INFO);
    // createDefaults takes the tasks of the groups from this list, so it has to be written first.
    writeTaskList();
    {
        Registry registry;
        EXPECT_TRUE(registry.createDefaults("", "initial-pw", "skelva-pw")) << registry.getLastErrorString();
        // The built-in IDs lie below 1001, so neither counter moves and the first automatic ID
        // remains 1002.
        EXPECT_EQ(registry.userCounter(), 1001);
        EXPECT_EQ(registry.groupCounter(), 1001);
    }
    Registry registry;
    EXPECT_EQ(registry.getAllUserIDs(), (std::list<int>{1, 2, 4, 6}));
    for (const auto& builtin : kelvrida_internal::builtinUsers()) {
        SCOPED_TRACE(builtin.name);
        const qv_user user = registry.getUserFromID(builtin.id);
        EXPECT_EQ(user.getName(), builtin.name);
        EXPECT_EQ(user.getFullName(), builtin.fullName);
        EXPECT_EQ(user.getPasswordExpiry(), builtin.passwordExpiry);
        EXPECT_EQ(user.getUserType(), builtin.type);
        EXPECT_EQ(user.isAccountEnabled(), builtin.enabled);
    }
    int reason = -1;
    // The second argument of createDefaults is the password of user 2 and the third that of user
    // 4; the guest gets none.
    EXPECT_TRUE(registry.getUserFromID(2).validatePassword("initial-pw", reason));
    EXPECT_TRUE(registry.getUserFromID(4).validatePassword("skelva-pw", reason));
    EXPECT_TRUE(registry.getUserFromID(1).getEncryptedPassword().empty());

    EXPECT_EQ(registry.getAllGroupIDs(), (std::list<int>{1, 2, 3, 4, 5}));
    for (const auto& builtin : kelvrida_internal::builtinGroups()) {
        SCOPED_TRACE(builtin.name);
        const qv_group group = registry.getGroupFromID(builtin.id);
        EXPECT_EQ(group.getName(), builtin.name);
        // The count and the single checks together show that the group has exactly the listed
        // tasks and no further ones.
        EXPECT_EQ(group.getPermittedTasks().getNumberOfTasks(), static_cast<int>(builtin.tasks.size()));
        for (int t : builtin.tasks) EXPECT_TRUE(group.getPermittedTasks().isPermitted(t)) << t;
        std::vector<int> members = group.getAllUserIDs();
        // Members come back ascending, so the table has to list them in that order.
        EXPECT_EQ(members, builtin.members);
    }
    const std::string log = tree().read("logs/security.log");
    EXPECT_EQ(log.find("initial-pw"), std::string::npos);
    EXPECT_EQ(log.find("skelva-pw"), std::string::npos);
}

TEST_F(SecurityAdminTest, CreateDefaultsAgainOnlyResetsTheAdministratorPassword) {
    writeTaskList();
    {
        Registry registry;
        ASSERT_TRUE(registry.createDefaults("", "initial-pw", "skelva-pw"));
        ASSERT_TRUE(registry.updatePassword("", "admin", "initial-pw", "changed-pw"));
        // A built-in group changed by the administrator stays as it is.
        qv_group guests = registry.getGroupFromID(1);
        // Taking a task away gives the file a state that differs from the built-in table, so a
        // rebuild of the group would show at the end.
        guests.removePermittedTask(1);
        ASSERT_TRUE(registry.updateGroup("", guests));
    }
    const std::string groupsBefore = tree().read("config/group.xml");
    Registry registry;
    // The empty third argument is accepted here: user 4 already exists and no password is set for
    // it.
    EXPECT_TRUE(registry.createDefaults("", "from-setting", ""));
    // Exactly one user is updated, the administrator; 4608, the entry of an added user, must be
    // missing.
    EXPECT_EQ(countOf(registry, 4610), 1);
    EXPECT_FALSE(holdsErrorCode(registry, 4608));
    EXPECT_FALSE(holdsErrorCode(registry, 4612));
    const qv_user admin = Registry().getUserFromID(2);
    int reason = -1;
    EXPECT_TRUE(admin.validatePassword("from-setting", reason));
    EXPECT_EQ(admin.getPasswordExpiry(), 1);
    EXPECT_EQ(tree().read("config/group.xml"), groupsBefore);
}

// No store is ever made, or reset, with an administrator that accepts the
// empty password: without an initial administrator password nothing at all
// is written, not even the caller's command-line session.
TEST_F(SecurityAdminTest, CreateDefaultsWithoutAnAdministratorPasswordWritesNothing) {
    struct Case {
        const char* what;
        bool existingStore;
        bool securityEnabled;
    } cases[] = {
        {"empty store, security disabled", false, false},
        {"empty store, security enabled", false, true},
        {"built store, security enabled", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A tree of its own for each row, so no store or session of the row before is found.
        qvtest::ScratchTree tree;
        qvtest::installSecuritySchema(tree);
        writeTaskList();
        if (c.existingStore) {
            Registry setup;
            ASSERT_TRUE(setup.createDefaults("", "initial-pw", "skelva-pw"));
        }
        if (c.securityEnabled) writeOptions(qv_errs::MSG_INFO, 0, true);
        // The security log gets the refusal; the store and the sessions stay.
        const std::vector<std::string> folders = {"config", "sessions"};
        std::vector<std::string> before;
        // Taken before the registry is built, so a file written by its constructor would show as
        // well.
        for (const std::string& folder : folders) before.push_back(listing(tree, folder));
        const std::string users = tree.read("config/user.xml");

        Registry registry;
        EXPECT_FALSE(registry.createDefaults("", "", "skelva-pw"));
        EXPECT_EQ(registry.getLastError(), 4120);
        // The code is that of a short password, but the minimum named is 1, not the 5 of ordinary
        // accounts: the rule here is just that it must not be empty.
        EXPECT_EQ(registry.getLastErrorString(), "The password entered is too short. Minimum length required is: 1");
        for (size_t i = 0; i < folders.size(); ++i) EXPECT_EQ(listing(tree, folders[i]), before[i]);
        EXPECT_EQ(tree.read("config/user.xml"), users);
    }
}

// A read-only config folder: the store loads, but no change can be locked,
// and the answer says so instead of reporting a failed load.
TEST_F(SecurityAdminTest, AnUnwritableConfigFolderNamesTheLockFile) {
    writeTaskList();
    // The unprivileged check below needs access to these folders; config alone is closed to
    // writing afterwards.
    for (const char* folder : {"", "bin", "logs", "sessions"}) qvtest::openToEveryone(tree().path(folder));
    ::chmod(tree().path("config").c_str(), 0555);
    // Permission bits do not stop root, so the check runs unprivileged. The number returned tells
    // which check failed first, 0 meaning none.
    const int status = qvtest::runUnprivileged([] {
        Registry registry;
        // Reading needs no write access, so the registry has to come up valid.
        if (!registry.isValid()) return 1;
        if (registry.addNewGroup("", -1, "team")) return 2;
        if (holdsErrorCode(registry, 4108)) return 3;
        if (registry.getLastError() != 256) return 4;
        if (registry.getLastErrorString() !=
            "Failed to open file ../config/security.lock for locking. OS returned the following "
            "error: Permission denied")
            return 5;
        return 0;
    });
    ::chmod(tree().path("config").c_str(), 0755);
    // Write access to config is back before this point, so it is restored even when the test is
    // skipped because the tree could not be entered.
    if (status == qvtest::kWorkingDirectoryUnreachable) GTEST_SKIP() << "scratch tree not reachable";
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(tree().exists("config/group.xml"));
}

TEST_F(SecurityAdminTest, CreateDefaultsWithoutTheAdministrationTaskLeavesGroupTwoEmpty) {
    // Task 30 is the administration right. Without it the update that fills group 2 is refused
    // with 4114, yet createDefaults goes on and answers true.
    writeTaskList({30, 13});
    Registry registry;
    EXPECT_TRUE(registry.createDefaults("", "initial-pw", "skelva-pw"));
    EXPECT_TRUE(holdsErrorCode(registry, 4114));
    Registry reread;
    const qv_group admins = reread.getGroupFromID(2);
    EXPECT_EQ(admins.getName(), "Administrators");
    // The group itself is stored although its tasks and members were refused, so name and ID exist
    // with nothing in it.
    EXPECT_EQ(admins.getPermittedTasks().getNumberOfTasks(), 0);
    EXPECT_TRUE(admins.getAllUserIDs().empty());
    const qv_group power = reread.getGroupFromID(3);
    // A task missing from the list is left out of a group without stopping the others: group 3
    // still gets its remaining tasks. The 13 here is a count, while the 13 in the next line is a
    // task ID.
    EXPECT_EQ(power.getPermittedTasks().getNumberOfTasks(), 13);
    EXPECT_FALSE(power.getPermittedTasks().isPermitted(13));
}

}  // namespace
