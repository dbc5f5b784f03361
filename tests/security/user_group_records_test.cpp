// The user and group records of the security store: written into a user or
// group file, read back through the validating parser, and read from records
// that lack elements.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "qv_XMLHelper.h"
#include "qv_errs.h"
#include "qv_group.h"
#include "qv_user.h"
#include "qv_xml_namespace.h"
#include "scratch_tree.h"
#include "security_test_support.h"

using kelvrida_internal::qv_XMLElement;
using kelvrida_internal::qv_XMLHelper;
using quelto_varnhal::qv_errs;
using quelto_varnhal::qv_group;
using quelto_varnhal::qv_security_task;
using quelto_varnhal::qv_security_tasks;
using quelto_varnhal::qv_user;

namespace {

// Sends user and group records through the save functions into a file, parses that file against
// the schema and compares what the load functions read. Hand-written records cover what the
// writers don't produce, such as lacking elements, other spellings of a value and repeated
// members. A test installs the schema in its scratch tree before it parses, and takes a record
// from the parsed root before it loads one. Parser and load functions report into one error list,
// and a failure held there stops the next load.
qv_XMLElement createSecurityRoot(qv_XMLHelper& xml, const char* rootName) {
    return xml.createRootSchema(rootName, quelto_varnhal::SECURITY_XML_NAMESPACE, quelto_varnhal::SECURITY_XML_PREFIX,
                                quelto_varnhal::SECURITY_XML_SCHEMA_LOCATION,
                                quelto_varnhal::SECURITY_XML_MAJOR_VERSION, quelto_varnhal::SECURITY_XML_MINOR_VERSION);
}

// Writes users into a user file laid out as the registry lays it out.
bool writeUserFile(const std::string& path, const std::vector<qv_user>& users, qv_errs& errs) {
    // The helper reports into the caller's list, which is where the reason for a false answer is
    // found.
    qv_XMLHelper xml(&errs);
    qv_XMLElement root = createSecurityRoot(xml, "security_users");
    qv_XMLElement last = xml.createChild(root, "qvs:last_userID");
    // Stays above the IDs that the tests here write, of which 9 is the highest.
    xml.setValueInt(last, 20);
    qv_XMLElement all = xml.createChild(root, "qvs:all_users");
    for (const qv_user& u : users) {
        qv_XMLElement record = xml.createChild(all, "qvs:user_data");
        // A record that can't be stored ends the function before writeFile(), so no file with a
        // partial list is written.
        if (!saveUserToXML(u, xml, record)) return false;
    }
    return xml.writeFile(path.c_str());
}

// Follows the same steps as writeUserFile() with the group element names. The file is written only
// once all groups are stored, and an empty list gives an all_groups element without records.
bool writeGroupFile(const std::string& path, const std::vector<qv_group>& groups, qv_errs& errs) {
    qv_XMLHelper xml(&errs);
    qv_XMLElement root = createSecurityRoot(xml, "security_groups");
    qv_XMLElement last = xml.createChild(root, "qvs:last_groupID");
    xml.setValueInt(last, 20);
    qv_XMLElement all = xml.createChild(root, "qvs:all_groups");
    for (const qv_group& g : groups) {
        qv_XMLElement record = xml.createChild(all, "qvs:group_data");
        if (!saveGroupToXML(g, xml, record)) return false;
    }
    return xml.writeFile(path.c_str());
}

void expectSameUser(const qv_user& a, const qv_user& b) {
    EXPECT_EQ(a.getID(), b.getID());
    EXPECT_EQ(a.getName(), b.getName());
    EXPECT_EQ(a.getFullName(), b.getFullName());
    // Compared as stored text. Digesting the password again would use another salt and give a
    // different digest.
    EXPECT_EQ(a.getEncryptedPassword(), b.getEncryptedPassword());
    EXPECT_EQ(a.getPasswordExpiry(), b.getPasswordExpiry());
    EXPECT_EQ(a.getEmailAddress(), b.getEmailAddress());
    EXPECT_EQ(a.isAccountEnabled(), b.isAccountEnabled());
    EXPECT_EQ(a.getUserType(), b.getUserType());
}

TEST(UserRecordTest, UsersComeBackFromTheUserFileAsStored) {
    qvtest::ScratchTree tree;
    qvtest::installSecuritySchema(tree);
    // The values sit at the edges of what must survive the trip: leading and double spaces, markup
    // characters, a non-ASCII letter, empty texts, an empty password, the ID -1 and a negative
    // expiry.
    const std::vector<qv_user> users = {
        qv_user(2, "Admin", "s3cret pass", 0, "Security  Administrator", "admin@example.org", qv_user::USER_NORMAL,
                true),
        qv_user(7, " lead space", "", 1, "O'Hara & <Müller>", "", qv_user::USER_AGENT_STRING, false),
        qv_user(-1, "", "", 1700000000L, "", "", qv_user::USER_SECURITY_DISABLED, false),
        qv_user(9, "192.0.2.9", "x", -3, "", "", qv_user::USER_WEB_SERVER_AUTH, true),
    };
    qv_errs writeErrs;
    ASSERT_TRUE(writeUserFile(tree.path("config/user.xml"), users, writeErrs)) << writeErrs.getLastErrorString();

    // Reading gets its own list, so a message from the writing side can't stop a load.
    qv_errs errs;
    qv_XMLHelper xml(&errs);
    ASSERT_TRUE(xml.parseFile(tree.path("config/user.xml").c_str(), quelto_varnhal::SECURITY_XML_SCHEMA_LOCATION))
        << errs.getLastErrorString();
    qv_XMLElement root = xml.getRoot();
    // The records lie inside all_users but are looked up from the root, so the search reaches
    // below direct children. The count is asserted first, so a lost or doubled record ends the
    // test here rather than as mismatched fields.
    ASSERT_EQ(xml.getChildrenNumber(root, "qvs:user_data"), static_cast<int>(users.size()));
    for (size_t i = 0; i < users.size(); ++i) {
        qv_XMLElement record = xml.getChild(root, "qvs:user_data", static_cast<int>(i));
        // A new object for each record: an element that the load skipped would show a default, not
        // the value of the record before.
        qv_user read;
        ASSERT_TRUE(loadUserFromXML(read, xml, record)) << errs.getLastErrorString();
        expectSameUser(read, users[i]);
    }
    // The password of the first user still validates after the round trip.
    qv_XMLElement first = xml.getChild(root, "qvs:user_data", 0);
    qv_user admin;
    ASSERT_TRUE(loadUserFromXML(admin, xml, first));
    int reason = -1;
    EXPECT_TRUE(admin.validatePassword("s3cret pass", reason));
}

// Parses a hand-written user or group file, validated like the real ones.
class ParsedFile {
public:
    // The list name comes without its prefix and the record name with it: "all_users" is wrapped
    // into a qvs:all_users element, while "qvs:user_data" goes to getChild() as given. The
    // constructor carries on after a failed parse, so check parsed() before using record().
    ParsedFile(const qvtest::ScratchTree& tree, const char* rootName, const char* listName, const char* recordName,
               const std::string& records)
        : xml_(&errs_) {
        const std::string path = tree.path("config/hand.xml");
        tree.write("config/hand.xml", qvtest::securityDocument(rootName, std::string("<qvs:") + listName + ">" +
                                                                             records + "</qvs:" + listName + ">"));
        parsed_ = xml_.parseFile(path.c_str(), quelto_varnhal::SECURITY_XML_SCHEMA_LOCATION);
        qv_XMLElement root = xml_.getRoot();
        record_ = xml_.getChild(root, recordName, 0);
    }
    bool parsed() const { return parsed_; }
    qv_XMLHelper& xml() { return xml_; }
    qv_XMLElement& record() { return record_; }
    // The parser and the load functions share this list, so a failed load is still on record for
    // the next one. A fresh start needs a new ParsedFile.
    qv_errs& errs() { return errs_; }

private:
    // Must stay declared before xml_, which is constructed with its address: members are built in
    // the order of declaration.
    qv_errs errs_;
    qv_XMLHelper xml_;
    bool parsed_ = false;
    qv_XMLElement record_;
};

// The fixed texts start with a blank that the reader drops, so " dora" is read as "dora". The
// arguments go in unchanged, which leaves blanks and odd spellings to the caller. Without
// withEmail the element is left out altogether, not written empty.
std::string userRecord(const std::string& id, const std::string& expiry, const std::string& enabled,
                       const std::string& type, bool withEmail = true) {
    return "<qvs:user_data><qvs:userID>" + id +
           "</qvs:userID><qvs:userName> dora</qvs:userName>"
           "<qvs:fullName> Dora D</qvs:fullName>"
           "<qvs:encryptedPassword> $1$abcdefgh0123456789012345678901</qvs:encryptedPassword>"
           "<qvs:passwordExpiry>" +
           expiry + "</qvs:passwordExpiry>" + (withEmail ? "<qvs:emailAddress> d@example.org</qvs:emailAddress>" : "") +
           "<qvs:accountEnabled>" + enabled + "</qvs:accountEnabled><qvs:userType>" + type +
           "</qvs:userType></qvs:user_data>";
}

TEST(UserRecordTest, RecordLackingAnElementStopsTheRead) {
    qvtest::ScratchTree tree;
    qvtest::installSecuritySchema(tree);
    ParsedFile file(tree, "security_users", "all_users", "qvs:user_data",
                    userRecord(" 12", " 99", " true", " 3", /*withEmail=*/false));
    // The schema lets a record without an email address pass, so it is the load that has to
    // notice.
    ASSERT_TRUE(file.parsed()) << file.errs().getLastErrorString();

    // The user starts with another name, ID, full name, digest, expiry and enabled flag than the
    // record has, so each check below tells whether the value was read or kept.
    qv_user u(1, "old", "", 5, "Old", "old@example.org", qv_user::USER_PALMETA, false);
    EXPECT_FALSE(loadUserFromXML(u, file.xml(), file.record()));
    EXPECT_EQ(file.errs().getLastError(), 2055);
    EXPECT_EQ(file.errs().getLastErrorString(), "Cannot find qvs:emailAddress element");
    // The load writes straight into the given user and does not undo on failure. What it read
    // before the missing address is new, while the address, the enabled flag and the type keep
    // their old values. A caller must not use the user after a false answer.
    EXPECT_EQ(u.getName(), "dora");
    EXPECT_EQ(u.getID(), 12);
    EXPECT_EQ(u.getFullName(), "Dora D");
    EXPECT_EQ(u.getEncryptedPassword(), "$1$abcdefgh0123456789012345678901");
    EXPECT_EQ(u.getPasswordExpiry(), 99);
    EXPECT_EQ(u.getEmailAddress(), "old@example.org");
    EXPECT_FALSE(u.isAccountEnabled());
    EXPECT_EQ(u.getUserType(), qv_user::USER_PALMETA);

    // A list that already holds a failure stops the read at its first look-up.
    qv_user untouched;
    EXPECT_FALSE(loadUserFromXML(untouched, file.xml(), file.record()));
    EXPECT_EQ(untouched.getName(), "");
}

TEST(UserRecordTest, ReadsTheValueTextsTheSchemaAdmits) {
    struct Case {
        const char* id;
        const char* expiry;
        const char* enabled;
        int expectID;
        long expectExpiry;
        bool expectEnabled;
    };
    // Blanks around a value don't count, so "  8  " is 8. For the enabled flag, 1, YES and TRUE
    // are true, while 0, no, false and an empty text are false. The expiry is a long: 99999999999
    // does not fit in 32 bits, and the lowest value is LONG_MIN of a 64-bit long.
    const Case cases[] = {
        {" 42", " 0", " 1", 42, 0, true},
        {" -4", " 1", " YES", -4, 1, true},
        {"  8  ", " 99999999999", " TRUE ", 8, 99999999999L, true},
        {" 0", " -3", " 0", 0, -3, false},
        {" 2147483647", " -9223372036854775808", " no", 2147483647, LONG_MIN, false},
        {" 1", " 5", " false", 1, 5, false},
        {" 1", " 5", "", 1, 5, false},
    };
    for (const Case& c : cases) {
        qvtest::ScratchTree tree;
        qvtest::installSecuritySchema(tree);
        // c.id fills the user ID and the user type alike, which is why one expected number serves
        // both checks. The type is taken over as the number stands, be it 42 or -4.
        ParsedFile file(tree, "security_users", "all_users", "qvs:user_data",
                        userRecord(c.id, c.expiry, c.enabled, c.id));
        ASSERT_TRUE(file.parsed()) << c.id << "/" << c.expiry << "/" << c.enabled << ": "
                                   << file.errs().getLastErrorString();
        qv_user u;
        ASSERT_TRUE(loadUserFromXML(u, file.xml(), file.record()));
        EXPECT_EQ(u.getID(), c.expectID) << "'" << c.id << "'";
        EXPECT_EQ(static_cast<int>(u.getUserType()), c.expectID) << "'" << c.id << "'";
        EXPECT_EQ(u.getPasswordExpiry(), c.expectExpiry) << "'" << c.expiry << "'";
        EXPECT_EQ(u.isAccountEnabled(), c.expectEnabled) << "'" << c.enabled << "'";
        EXPECT_EQ(u.getEmailAddress(), "d@example.org");
    }
}

TEST(UserRecordTest, EnabledReadAsOneIsWrittenAsTrue) {
    qvtest::ScratchTree tree;
    qvtest::installSecuritySchema(tree);
    // Declared outside the block so that it outlives the parsed file, and is then written from its
    // own fields alone.
    qv_user u;
    {
        ParsedFile file(tree, "security_users", "all_users", "qvs:user_data", userRecord(" 5", " 0", " 1", " 1"));
        ASSERT_TRUE(file.parsed()) << file.errs().getLastErrorString();
        ASSERT_TRUE(loadUserFromXML(u, file.xml(), file.record()));
    }
    ASSERT_TRUE(u.isAccountEnabled());
    qv_errs errs;
    ASSERT_TRUE(writeUserFile(tree.path("config/user.xml"), {u}, errs));
    const std::string file = tree.read("config/user.xml");
    // Only the end of the element is searched for, so a blank in front of the value makes no
    // difference. The flag is kept as a bool, so the spelling " 1" is lost and the word is
    // written.
    EXPECT_NE(file.find("true</qvs:accountEnabled>"), std::string::npos) << file;
}

// ------------------------------------------------------------ groups

qv_security_task task(int id, qv_security_task::paramType type, std::vector<long> values = {}) {
    qv_security_task t;
    t.setID(id);
    t.setType(type);
    // The name follows from the ID, so 13 gives TASK_13 and two tasks with different IDs never
    // share one.
    t.setConstantName("TASK_" + std::to_string(id));
    for (long v : values) t.addLongParam(v);
    return t;
}

TEST(GroupRecordTest, GroupsComeBackFromTheGroupFileAsStored) {
    qvtest::ScratchTree tree;
    qvtest::installSecuritySchema(tree);
    qv_group admins(2, "Administrators  & <friends>");
    admins.addUser(9);
    admins.addUser(2);
    admins.addPermittedTask(task(30, qv_security_task::PARAM_NONE));
    // Made without values on purpose: the array of this type is expected to hold the group's
    // members, as checked at the end of the test.
    admins.addPermittedTask(task(13, qv_security_task::PARAM_USERS_ARRAY));
    admins.addPermittedTask(task(21, qv_security_task::PARAM_LONG_MAXIMUM, {500}));
    // Takes a group with neither members nor tasks through the same trip.
    qv_group empty(5, "Nobody");
    qv_errs writeErrs;
    ASSERT_TRUE(writeGroupFile(tree.path("config/group.xml"), {admins, empty}, writeErrs))
        << writeErrs.getLastErrorString();

    qv_errs errs;
    qv_XMLHelper xml(&errs);
    ASSERT_TRUE(xml.parseFile(tree.path("config/group.xml").c_str(), quelto_varnhal::SECURITY_XML_SCHEMA_LOCATION))
        << errs.getLastErrorString();
    qv_XMLElement root = xml.getRoot();
    const qv_group* expected[] = {&admins, &empty};
    for (int i = 0; i < 2; ++i) {
        qv_XMLElement record = xml.getChild(root, "qvs:group_data", i);
        qv_group read;
        ASSERT_TRUE(loadGroupFromXML(read, xml, record)) << errs.getLastErrorString();
        EXPECT_EQ(read.getID(), expected[i]->getID());
        EXPECT_EQ(read.getName(), expected[i]->getName());
        EXPECT_EQ(read.getAllUserIDs(), expected[i]->getAllUserIDs());
        const qv_security_tasks want = expected[i]->getPermittedTasks();
        const qv_security_tasks got = read.getPermittedTasks();
        EXPECT_EQ(got.getDiffsAsText(want), "");
        // Counted apart from the text of differences, so that an extra task is noticed even if
        // that text doesn't name it.
        EXPECT_EQ(got.getNumberOfTasks(), want.getNumberOfTasks());
    }
    qv_XMLElement first = xml.getChild(root, "qvs:group_data", 0);
    qv_group again;
    ASSERT_TRUE(loadGroupFromXML(again, xml, first));
    // The members were added as 9 and then 2, and the array reads 2, 9: it follows the member list
    // in ascending order.
    EXPECT_EQ(again.getPermittedTasks().getTaskFromID(13).getLongParams(), (std::vector<long>{2, 9}));
    // The maximum is inclusive, so 500 itself is permitted under a limit of 500.
    EXPECT_TRUE(again.getPermittedTasks().isPermitted_long(21, 500));
}

// Both arguments go in as raw markup and may be empty, which leaves an empty element. A record
// that lacks an element is spelled out in the cases instead.
std::string groupRecord(const std::string& users, const std::string& tasks) {
    return "<qvs:group_data><qvs:group_id> 4</qvs:group_id><qvs:group_name> g</qvs:group_name>"
           "<qvs:users>" +
           users + "</qvs:users><qvs:permitted_tasks>" + tasks + "</qvs:permitted_tasks></qvs:group_data>";
}

// The ID is fixed at 13 because the test looks the task up by it. The values given here are
// expected to give way to the group's members.
std::string usersArrayTask(const std::string& values) {
    return "<qvs:task><qvs:task_id> 13</qvs:task_id><qvs:short_desc/><qvs:long_desc/>"
           "<qvs:task_name> T</qvs:task_name><qvs:type> 11</qvs:type><qvs:values_array>" +
           values + "</qvs:values_array></qvs:task>";
}

TEST(GroupRecordTest, MembersAndUserArraysAsRead) {
    struct Case {
        const char* name;
        std::string record;
        std::vector<int> membersBefore;
        bool answer;
        std::vector<int> members;
        std::vector<long> usersArray;
    };
    // In the first case the IDs 4, 4 and -2 leave one member, 4, and the stored value 77 is
    // replaced by it. An array in the file therefore never outlives the load: with no members, the
    // stored 3 goes too and the array ends up empty.
    const Case cases[] = {
        {"repeated and negative IDs skipped",
         groupRecord("<qvs:user_id> 4</qvs:user_id><qvs:user_id> 4</qvs:user_id>"
                     "<qvs:user_id> -2</qvs:user_id>",
                     usersArrayTask("<qvs:value> 77</qvs:value>")),
         {},
         true,
         {4},
         {4}},
        {"members added to those held",
         groupRecord("<qvs:user_id> 6</qvs:user_id>", usersArrayTask("")),
         {1},
         true,
         {1, 6},
         {1, 6}},
        {"no members: user array emptied",
         groupRecord("", usersArrayTask("<qvs:value> 3</qvs:value>")),
         {},
         true,
         {},
         {}},
        {"missing task list",
         "<qvs:group_data><qvs:group_id> 4</qvs:group_id><qvs:group_name> g</qvs:group_name>"
         "<qvs:users><qvs:user_id> 8</qvs:user_id></qvs:users></qvs:group_data>",
         {},
         false,
         {8},
         {}},
        {"missing users",
         "<qvs:group_data><qvs:group_id> 4</qvs:group_id><qvs:group_name> g</qvs:group_name>"
         "<qvs:permitted_tasks/></qvs:group_data>",
         {},
         false,
         {},
         {}},
    };
    for (const Case& c : cases) {
        qvtest::ScratchTree tree;
        qvtest::installSecuritySchema(tree);
        ParsedFile file(tree, "security_groups", "all_groups", "qvs:group_data", c.record);
        ASSERT_TRUE(file.parsed()) << c.name << ": " << file.errs().getLastErrorString();
        qv_group g;
        // The load adds to these and doesn't clear them: 1 held and 6 read give 1 and 6, in the
        // members and in the user array.
        for (int m : c.membersBefore) g.addUser(m);
        EXPECT_EQ(loadGroupFromXML(g, file.xml(), file.record()), c.answer) << c.name;
        // ID, name and members are checked after a failed load as well. ID and name are read
        // before a missing list is noticed, and the member 8 stays although the task list is
        // absent.
        EXPECT_EQ(g.getID(), 4) << c.name;
        EXPECT_EQ(g.getName(), "g") << c.name;
        EXPECT_EQ(g.getAllUserIDs(), c.members) << c.name;
        // Task 13 is only looked up after a full load, since a failed one may not have reached the
        // tasks. Both missing lists give the same code, 2055.
        if (c.answer) {
            EXPECT_EQ(g.getPermittedTasks().getTaskFromID(13).getLongParams(), c.usersArray) << c.name;
        } else {
            EXPECT_EQ(file.errs().getLastError(), 2055) << c.name;
        }
    }
}

}  // namespace
