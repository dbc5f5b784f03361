// The security registry: reading and writing the user and group files, the
// look-ups, the merged rights of a user, the store lock and the Palmeta user
// list.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <ctime>
#include <list>
#include <string>
#include <vector>

#include "case_names.h"
#include "http_test_server.h"
#include "qv_XMLHelper.h"
#include "qv_session.h"
#include "security_store_fixture.h"
#include "time_limits.h"

using namespace qvtest;
using quelto_varnhal::qv_session;

namespace {

// Checks the security registry against real store files in a scratch folder. A typical test writes
// options and the user and group files through the fixture, opens an OpenRegistry on them, and
// then compares its answers, its error list and the saved text. The order of these steps matters,
// because a registry answers from the records it has in memory and not from files changed later.
// Many look-ups also add a trace entry to the error list at debug level, so a check of the last
// error must directly follow the call it is about. The later tests add the store lock, shared with
// other writers, and a local HTTP server that plays the Palmeta side.
class SecurityRegistryTest : public SecurityStoreTest {};

// Builds one user element in which only the ID and the name vary, so two records with the same ID
// can still be told apart by name. Values start with one blank, the form the store itself writes.
// The name goes in unescaped, so it must not hold characters special to XML.
std::string userRecord(int id, const std::string& name) {
    return "<qvs:user_data><qvs:userID> " + std::to_string(id) + "</qvs:userID><qvs:userName> " + name +
           "</qvs:userName><qvs:fullName> F</qvs:fullName>"
           "<qvs:encryptedPassword> $1$abcdefgh0123456789012345678901</qvs:encryptedPassword>"
           "<qvs:passwordExpiry> 0</qvs:passwordExpiry>"
           "<qvs:emailAddress> e@example.org</qvs:emailAddress>"
           "<qvs:accountEnabled> true</qvs:accountEnabled><qvs:userType> 1</qvs:userType>"
           "</qvs:user_data>";
}

// The last ID is given apart from the records, so a test can put it below the highest record (1000
// with a user 1500) or above it (4000 with just user 2).
std::string userFile(int lastID, const std::string& records) {
    return qvtest::securityDocument("security_users", "<qvs:last_userID> " + std::to_string(lastID) +
                                                          "</qvs:last_userID><qvs:all_users>" + records +
                                                          "</qvs:all_users>");
}

// Keeps the order of the list, so the comparisons below also check that IDs come back in ascending
// order.
std::vector<int> asVector(const std::list<int>& ids) { return {ids.begin(), ids.end()}; }

// ------------------------------------------------------------------ files

TEST_F(SecurityRegistryTest, EmptyStoreIsValidAndSavesCountersAsLastIDs) {
    // Nothing is written with writeStore first: a store without users and groups must count as
    // loaded, not as a failed load.
    OpenRegistry registry;
    EXPECT_TRUE(registry.isValid()) << registry.getLastErrorString();
    EXPECT_TRUE(registry.isLoaded());
    // The counter stands one above the last ID in the file: 1001 in memory is saved as 1000, as
    // the checks after the save show.
    EXPECT_EQ(registry.userCounter(), 1001);
    EXPECT_EQ(registry.groupCounter(), 1001);
    EXPECT_TRUE(registry.loadFromFile());
    EXPECT_TRUE(registry.getAllUserIDs().empty());

    ASSERT_TRUE(registry.saveToFile());
    const std::string users = tree().read("config/user.xml");
    const std::string groups = tree().read("config/group.xml");
    EXPECT_NE(users.find("<qvs:last_userID> 1000</qvs:last_userID>"), std::string::npos) << users;
    EXPECT_EQ(users.find("user_data"), std::string::npos) << users;
    EXPECT_NE(groups.find("<qvs:last_groupID> 1000</qvs:last_groupID>"), std::string::npos) << groups;
    EXPECT_EQ(groups.find("group_data"), std::string::npos) << groups;

    // A second registry reads the files just saved. The 1000 on disk must become 1001 again, or
    // each save and load would shift the counters.
    OpenRegistry again;
    EXPECT_TRUE(again.isValid()) << again.getLastErrorString();
    EXPECT_EQ(again.userCounter(), 1001);
    EXPECT_EQ(again.groupCounter(), 1001);
}

TEST_F(SecurityRegistryTest, StoreReadsBackWhatWasSaved) {
    // The users are handed over with 1002 before 2, so the ascending list expected below cannot
    // come from the order of insertion.
    writeStore({normalUser(1002, "jsmith", "pw1"), normalUser(2, "admin", "secret")},
               {groupOf(2, "Administrators", {2}, {30, 14}), groupOf(1001, "Staff", {2, 1002}, {14})});
    OpenRegistry registry;
    ASSERT_TRUE(registry.isValid()) << registry.getLastErrorString();
    EXPECT_EQ(asVector(registry.getAllUserIDs()), (std::vector<int>{2, 1002}));
    EXPECT_EQ(asVector(registry.getAllGroupIDs()), (std::vector<int>{2, 1001}));
    // Both counters follow the highest stored ID: user 1002 gives 1003 and group 1001 gives 1002.
    EXPECT_EQ(registry.userCounter(), 1003);
    EXPECT_EQ(registry.groupCounter(), 1002);

    const qv_user admin = registry.getUser("admin");
    EXPECT_EQ(admin.getID(), 2);
    int reason = -1;
    EXPECT_TRUE(admin.validatePassword("secret", reason));
    EXPECT_EQ(registry.getUserFromID(1002).getName(), "jsmith");
    EXPECT_EQ(registry.getGroup("Staff").getID(), 1001);
    EXPECT_TRUE(registry.getGroupFromID(1001).isUserInGroup(1002));

    // Misses: default records; names compare as exact bytes.
    struct Miss {
        qv_user user;
        const char* what;
    } misses[] = {{registry.getUser("ADMIN"), "capitals"},
                  {registry.getUser("admin "), "trailing blank"},
                  {registry.getUser(""), "empty"},
                  {registry.getUserFromID(7), "unknown id"}};
    for (const Miss& m : misses) {
        EXPECT_EQ(m.user.getID(), -1) << m.what;
        EXPECT_EQ(m.user.getName(), "") << m.what;
    }
    EXPECT_EQ(registry.getGroup("staff").getID(), -1);
    EXPECT_EQ(registry.getGroupFromID(3).getID(), -1);
}

// The stored last ID is a lower bound, not the final word. The file says 1000 but holds a user
// 1500, so the counter becomes 1501; otherwise a new user could later be given an ID already in
// use. Of the two records with ID 1500 the first one read stays.
TEST_F(SecurityRegistryTest, CountersFollowTheHighestIDAndDuplicatesAreDropped) {
    tree().write("config/user.xml",
                 userFile(1000, userRecord(1500, "high") + userRecord(2, "admin") + userRecord(1500, "second")));
    OpenRegistry registry;
    ASSERT_TRUE(registry.isValid()) << registry.getLastErrorString();
    EXPECT_EQ(registry.userCounter(), 1501);
    EXPECT_EQ(asVector(registry.getAllUserIDs()), (std::vector<int>{2, 1500}));
    EXPECT_EQ(registry.getUserFromID(1500).getName(), "high");
    EXPECT_EQ(registry.getUser("second").getID(), -1);

    // Saving makes the repair permanent: the last ID on disk rises from 1000 to 1500, and the
    // dropped duplicate is gone from the file.
    ASSERT_TRUE(registry.saveToFile());
    const std::string saved = tree().read("config/user.xml");
    EXPECT_NE(saved.find("<qvs:last_userID> 1500</qvs:last_userID>"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("second"), std::string::npos);

    // A stored last ID above every record is kept.
    tree().write("config/user.xml", userFile(4000, userRecord(2, "admin")));
    // The same registry loads again, now with a stored last ID of 4000 and a highest record of 2,
    // which gives a counter of 4001.
    ASSERT_TRUE(registry.loadFromFile());
    EXPECT_EQ(registry.userCounter(), 4001);
}

// A failed load: what it read stays, the list says why, and the registry
// then refuses to write the store back or to administer it.
struct BadLoadCase {
    const char* name;
    const char* userFile;  // nullptr: a sound file with user 2
    bool badOptions;
};

// GoogleTest finds this overload by argument look-up and prints the case name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const BadLoadCase& c, std::ostream* os) { *os << c.name; }

class SecurityRegistryBadLoadTest : public SecurityRegistryTest, public ::testing::WithParamInterface<BadLoadCase> {};

// A sound store is written first and one file is then spoiled, so the group file is good in every
// case. Empty group and user lists therefore show that the failure of one file empties the answer
// for both.
TEST_P(SecurityRegistryBadLoadTest, HoldsNoGroupsAndRefusesToSave) {
    const BadLoadCase& c = GetParam();
    writeStore({normalUser(2, "admin", "x")}, {groupOf(2, "Administrators", {2}, {30})});
    if (c.userFile) tree().write("config/user.xml", c.userFile);
    if (c.badOptions) tree().write("config/security_options.xml", "<broken");
    // Both texts are taken before the registry opens, so the comparison at the end covers the load
    // as well as the refused save.
    const std::string usersBefore = tree().read("config/user.xml");
    const std::string groupsBefore = tree().read("config/group.xml");

    OpenRegistry registry;
    EXPECT_FALSE(registry.isLoaded());
    EXPECT_TRUE(registry.getAllUserIDs().empty());
    EXPECT_TRUE(registry.getAllGroupIDs().empty());
    EXPECT_TRUE(holdsErrorCode(registry, 4108));
    EXPECT_FALSE(registry.isValid());

    EXPECT_FALSE(registry.saveToFile());
    EXPECT_EQ(registry.getLastError(), 4121);
    // Administration has to refuse too: memory holds no users here, and a save at its end would
    // replace the files with empty ones.
    EXPECT_FALSE(registry.begin());
    EXPECT_EQ(tree().read("config/user.xml"), usersBefore);
    EXPECT_EQ(tree().read("config/group.xml"), groupsBefore);
}

// The first file breaks off inside a tag. The second is well-formed XML but its root is empty, so
// there is no last ID to read. The third leaves the user file sound and spoils the options
// instead.
const BadLoadCase kBadLoads[] = {
    {"UserFileDoesNotParse", "<qvs:security_users", false},
    {"UserFileMissesItsCounter",
     "<?xml version=\"1.0\"?><qvs:security_users xmlns:qvs=\"http://www.vornix.example/xmlns/"
     "schema/vornix_security_1_0\"/>",
     false},
    {"OptionsFileDoesNotParse", nullptr, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, SecurityRegistryBadLoadTest, ::testing::ValuesIn(kBadLoads), CaseName());

// A store file larger than any store this system writes is refused as a
// failed load before the parser sees it, on the size of the opened file: a
// sparse file costs nothing to make, and would cost a full read and parse.
class SecurityStoreSizeTest : public SecurityRegistryTest, public ::testing::WithParamInterface<const char*> {};

// One file at a time is made too large while the others stay sound. The options are written first
// because the options file is itself one of the cases and must exist.
TEST_P(SecurityStoreSizeTest, FileAboveTheLimitIsAFailedLoad) {
    writeOptions(true);
    writeStore({normalUser(2, "admin", "x")}, {groupOf(2, "Administrators", {2}, {30})});
    const std::string file = tree().path(std::string("config/") + GetParam());
    // Opened without O_CREAT, so a case naming a file the set-up did not write fails here instead
    // of testing a new, empty file.
    const int fd = ::open(file.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0) << file;
    // One byte above the limit is the smallest size that must be refused. ftruncate fills the gap
    // with zero bytes.
    ASSERT_EQ(::ftruncate(fd, kelvrida_internal::kStoreFileSizeLimit + 1), 0);
    ::close(fd);

    // std::clock counts processor time and not elapsed time, so waiting on a busy machine does not
    // fail the test, while reading and parsing 64 MiB would show.
    const std::clock_t start = std::clock();
    OpenRegistry registry;
    EXPECT_LT(static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC, 0.5 * kSlowdown);
    EXPECT_FALSE(registry.isValid());
    EXPECT_TRUE(holdsErrorCode(registry, 4108));
    // Code 4108 stands for other failed loads as well, so the message text is needed to prove that
    // the size was the reason. The text spells out the limit, 64 * 1024 * 1024 = 67108864, and has
    // to change together with the constant.
    bool refusedForItsSize = false;
    for (const std::string& text : errorTexts(registry))
        refusedForItsSize |=
            text.find(std::string(GetParam()) + "' is larger than 67108864 bytes") != std::string::npos;
    EXPECT_TRUE(refusedForItsSize) << ::testing::PrintToString(errorTexts(registry));
}

INSTANTIATE_TEST_SUITE_P(Files, SecurityStoreSizeTest,
                         ::testing::Values("user.xml", "group.xml", "security_tasks.xml", "security_options.xml"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // GoogleTest accepts letters, digits and underscores in a parameter
                             // name, so "user.xml" becomes "user_xml".
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST_F(SecurityRegistryTest, SaveThatCannotWriteTheUserFileLeavesTheGroupFileAlone) {
    OpenRegistry registry;
    registry.put(normalUser(5, "eve", "pw"));
    // A directory in the place of the user file makes the write fail whatever rights the test runs
    // with. It is made after the registry opened, so the load itself is not disturbed.
    ASSERT_EQ(::mkdir(tree().path("config/user.xml").c_str(), 0755), 0);
    EXPECT_FALSE(registry.saveToFile());
    EXPECT_EQ(registry.getLastError(), 4121);
    // The group file must not appear once the user file has failed, or the two files on disk would
    // come from different states of the registry.
    EXPECT_FALSE(tree().exists("config/group.xml"));
    // Memory still answers.
    EXPECT_EQ(registry.getUser("eve").getID(), 5);
}

// ------------------------------------------------------------------ rights

TEST_F(SecurityRegistryTest, PermittedTasksAreTheUnionOverTheUsersGroups) {
    writeOptions(true, qv_errs::MSG_DEBUG);
    // User 1003 is in groups A and B, so {14, 30} and {14, 20} join to {14, 20, 30}, three tasks
    // with 14 counted once. Task 40 belongs to a group without members and must reach nobody.
    writeStore({normalUser(2, "admin", "x"), normalUser(1002, "lonely", "y"), normalUser(1003, "both", "z")},
               {groupOf(3, "A", {2, 1003}, {14, 30}), groupOf(4, "B", {1003}, {14, 20}), groupOf(5, "C", {}, {40})});
    OpenRegistry registry;
    ASSERT_TRUE(registry.isValid()) << registry.getLastErrorString();

    // The trace code tells a known user without rights (4874) from an unknown name (4875); the
    // task list is empty for both.
    struct Case {
        const char* user;
        std::vector<int> permitted;
        std::vector<int> refused;
        int trace;
    } cases[] = {
        {"both", {14, 20, 30}, {40}, 4874},
        {"admin", {14, 30}, {20, 40}, 4874},
        {"lonely", {}, {14, 20, 30, 40}, 4874},
        {"nobody", {}, {14, 30}, 4875},
    };
    for (const Case& c : cases) {
        const qv_security_tasks tasks = registry.getPermittedTasksForUser(c.user);
        EXPECT_EQ(tasks.getNumberOfTasks(), static_cast<int>(c.permitted.size())) << c.user;
        for (int t : c.permitted) EXPECT_TRUE(tasks.isPermitted(t)) << c.user << " " << t;
        for (int t : c.refused) EXPECT_FALSE(tasks.isPermitted(t)) << c.user << " " << t;
        EXPECT_EQ(registry.getLastError(), c.trace) << c.user;
    }
    // This reads the entry left by the last case of the loop, so the unknown user has to stay last
    // in the table. The two blanks before "not found" are part of the message.
    EXPECT_NE(registry.getLastErrorString().find("nobody') - user name  not found"), std::string::npos);
}

// Three look-ups, one of them a miss, add one entry each at level 6 and nothing at level 3. The
// registry is opened anew in each round, after the level was written.
TEST_F(SecurityRegistryTest, TraceLinesFollowTheLoggingLevel) {
    writeStore({normalUser(2, "admin", "x")}, {});
    for (int level : {3, 6}) {
        writeOptions(true, level);
        OpenRegistry registry;
        ASSERT_TRUE(registry.isValid()) << registry.getLastErrorString();
        // Opening may itself leave entries, so the difference is tested and not the total.
        const int before = registry.getErrorHandler()->getNumberOfErrors();
        registry.getUser("admin");
        registry.getUserFromID(9);
        registry.getAllGroupIDs();
        const int added = registry.getErrorHandler()->getNumberOfErrors() - before;
        EXPECT_EQ(added, level == 6 ? 3 : 0) << level;
        if (level == 6) {
            // 4864 is the entry of getAllGroupIDs, the last of the three calls; changing their
            // order changes the expected code.
            EXPECT_EQ(errorCodes(registry).back(), 4864);
            EXPECT_NE(securityLog().find("getUser('admin') - returned successfully"), std::string::npos);
        }
    }
}

// ------------------------------------------------------------ checks, lock

TEST_F(SecurityRegistryTest, NameRuleRefusesEachForbiddenCharacterOnly) {
    // The set is fixed character by character here and then used for the loop, so removing a
    // character from it cannot go unnoticed.
    EXPECT_EQ(qv_security::invalidChars_, " ><\\/`;,+*\"");
    for (char c : qv_security::invalidChars_) EXPECT_TRUE(OpenRegistry::badName(std::string("ab") + c + "cd")) << c;
    // An empty name passes this rule, so callers have to refuse it elsewhere if they must. Bytes
    // above ASCII pass as well: the last name holds a UTF-8 letter of two bytes.
    for (const char* ok : {"", "Admin", "j.smith-2_x", "name@host", "caf\xc3\xa9"})
        EXPECT_FALSE(OpenRegistry::badName(ok)) << ok;
}

TEST_F(SecurityRegistryTest, AdministratorCheckNeedsAValidSessionWithTask30) {
    writeOptions(true);
    // With REMOTE_ADDR set the check treats the call as a web request. Should the test end early,
    // SetUp clears the variable for the next one.
    setenv("REMOTE_ADDR", "192.0.2.7", 1);
    OpenRegistry registry;
    int userID = 0;
    // A web request naming no stored session, with no guest session either.
    EXPECT_FALSE(registry.checkAdmin("nosuchsession", userID));
    EXPECT_EQ(registry.getLastError(), 4096);
    // The session ID reaches the log only as a fingerprint.
    EXPECT_EQ(securityLog().find("nosuchsession"), std::string::npos);

    // A session of a user without task 30.
    writeStore({normalUser(1002, "jsmith", "pw")}, {groupOf(3, "G", {1002}, {14})});
    const qv_session login("jsmith", "pw");
    ASSERT_TRUE(login.isValid()) << login.getLastErrorString();
    // The session is good but its user has task 14 and not 30. The refusal still fills in userID,
    // so a caller must go by the return value and not by whether an ID was delivered.
    EXPECT_FALSE(registry.checkAdmin(login.getID(), userID));
    EXPECT_EQ(registry.getLastError(), 4097);
    EXPECT_EQ(userID, 1002);

    unsetenv("REMOTE_ADDR");
    writeOptions(false);
    // With security switched off, a newly opened registry accepts even an empty session ID and
    // reports user 0.
    OpenRegistry disabled;
    EXPECT_TRUE(disabled.checkAdmin("", userID)) << disabled.getLastErrorString();
    EXPECT_EQ(userID, 0);
}

// Tests the lock from outside the registry. A flock lock belongs to the open file description, so
// this separate open conflicts with a lock held by the same process. LOCK_NB answers at once
// instead of waiting, and closing the descriptor gives up a lock taken by the probe. The answer is
// also false if the file cannot be opened.
bool lockIsFree(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0660);
    if (fd < 0) return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

TEST_F(SecurityRegistryTest, AdministrationHoldsTheStoreLockAndSeesOtherWriters) {
    writeStore({normalUser(2, "admin", "x")}, {});
    OpenRegistry mine;
    ASSERT_TRUE(mine.isValid());
    ASSERT_TRUE(lockIsFree(tree().path("config/security.lock")));

    {
        // Another process adds a user after this registry was read.
        OpenRegistry other;
        other.put(normalUser(1500, "newcomer", "n"));
        ASSERT_TRUE(other.saveToFile());
    }
    // Look-ups answer from memory, so the new user on disk stays unseen until administration
    // begins.
    EXPECT_EQ(mine.getUser("newcomer").getID(), -1);

    // Beginning takes the lock and then shows the other writer's user 1500, with the counter at
    // 1501. Without that reading, the save below would write the older list and lose the newcomer.
    ASSERT_TRUE(mine.begin());
    EXPECT_FALSE(lockIsFree(tree().path("config/security.lock")));
    EXPECT_EQ(mine.getUser("newcomer").getID(), 1500);
    EXPECT_EQ(mine.userCounter(), 1501);
    ASSERT_TRUE(mine.begin());  // nested: still held
    mine.put(normalUser(7, "seven", "s"));
    ASSERT_TRUE(mine.saveToFile());
    // One end frees the lock after two begins, so nested begins are not counted and an inner end
    // would already release it.
    mine.end();
    EXPECT_TRUE(lockIsFree(tree().path("config/security.lock")));

    // The file must hold the users of all three writers: 2 from the start, 1500 from the other
    // registry and 7 from this one.
    OpenRegistry reread;
    EXPECT_EQ(asVector(reread.getAllUserIDs()), (std::vector<int>{2, 7, 1500}));
}

TEST_F(SecurityRegistryTest, AdministrationKeepsCountersAndChangesWhenNobodyElseWrote) {
    OpenRegistry registry;
    // The save brings disk and registry to the same state, so begin has no foreign change to pick
    // up. User 1300 is put in memory afterwards and would be lost by a needless reload.
    ASSERT_TRUE(registry.saveToFile());
    registry.put(normalUser(1300, "unsaved", "u"));
    ASSERT_TRUE(registry.begin());
    // Nothing changed on disk since the save: memory is kept as it is.
    EXPECT_EQ(registry.getUser("unsaved").getID(), 1300);
    registry.end();
}

// ------------------------------------------------------------ Palmeta users

TEST_F(SecurityRegistryTest, PalmetaUserListTakesEveryTerminatedName) {
    qvtest::HttpTestServer server([](const qvtest::HttpRequest&) {
        qvtest::HttpReply reply;
        // The header has no "username=" and is skipped. The line ends \r\n and \n both close a
        // name, an empty name and a repeated one are kept, and "cut" is left out because no line
        // end follows it.
        reply.body = "header\nusername=anna\r\nusername=\nusername=bob\nusername=anna\nusername=cut";
        return reply;
    });
    {
        // The block ends the life of the options object before the registry is opened.
        qv_security_options options;
        options.setPalmetaAppServerURL(server.baseUrl());
        options.setPalmetaDatabaseName("palm db");
        options.setLogFileName("../logs/security.log");
        options.setLoggingLevel(qv_errs::MSG_DEBUG);
        options.setPalmetaServiceAccount("svc");
        options.setPalmetaServicePassword("s3cr&t");
    }
    OpenRegistry registry;
    const std::list<std::string> names = registry.getPalmetaUsers();
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()),
              (std::vector<std::string>{"anna", "", "bob", "anna"}));
    EXPECT_EQ(registry.getLastError(), 4879);
    ASSERT_EQ(server.requests().size(), 1u);
    // The "&" of the password must arrive as %26, or it would start a new parameter and cut the
    // password short. The blank in the database name becomes %20.
    EXPECT_NE(server.requests()[0].target.find("&username=svc&password=s3cr%26t&database=palm%20db"), std::string::npos)
        << server.requests()[0].target;
    const std::string log = securityLog();
    // "s3cr" is the part of the password that escaping leaves unchanged, so the search would find
    // it in plain and in escaped form.
    EXPECT_EQ(log.find("s3cr"), std::string::npos);
    EXPECT_NE(log.find("[password]"), std::string::npos);
}

TEST_F(SecurityRegistryTest, PalmetaUserListFailuresAnswerAnEmptyList) {
    qvtest::HttpTestServer server([](const qvtest::HttpRequest&) {
        qvtest::HttpReply reply;
        // The request succeeds, but the page holds an error block in place of names. That is
        // entered as 4374, and the closing trace 4879 still follows it.
        reply.body = "<div class=error>no such account</div>";
        return reply;
    });
    {
        qv_security_options options;
        options.setPalmetaAppServerURL(server.baseUrl());
        options.setLoggingLevel(qv_errs::MSG_DEBUG);
    }
    OpenRegistry registry;
    EXPECT_TRUE(registry.getPalmetaUsers().empty());
    EXPECT_TRUE(holdsErrorCode(registry, 4374));
    EXPECT_EQ(registry.getLastError(), 4879);

    {
        qv_security_options options;
        // Nothing is expected to listen on port 1 of the local host, so the connection itself
        // fails. This gives 4373 instead of 4374.
        options.setPalmetaAppServerURL("http://127.0.0.1:1");
    }
    OpenRegistry unreachable;
    EXPECT_TRUE(unreachable.getPalmetaUsers().empty());
    EXPECT_TRUE(holdsErrorCode(unreachable, 4373));
    EXPECT_FALSE(unreachable.isValid());
}

}  // namespace
