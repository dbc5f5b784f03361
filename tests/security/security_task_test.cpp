// Permission tasks: adding values by type, parameter texts, permission tests,
// merging, database rights, the change report, the task elements and the
// task list file.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "error_list.h"
#include "qv_XMLHelper.h"
#include "qv_errs.h"
#include "qv_security_task.h"
#include "qv_security_tasks.h"
#include "qv_xml_namespace.h"
#include "scratch_tree.h"
#include "security_test_support.h"

using kelvrida_internal::qv_XMLElement;
using kelvrida_internal::qv_XMLHelper;
using quelto_varnhal::qv_errs;
using quelto_varnhal::qv_security_task;
using quelto_varnhal::qv_security_tasks;
using T = qv_security_task;

namespace {

// Checks permission tasks at three levels: a single task with its typed values, a list that merges
// tasks by ID, and the XML file that holds such a list. Most tests run a table of cases, build
// tasks with makeTask, and compare the parameter text or the value sets. The type of a task
// decides which values it accepts, how text is split and which permission question it can answer,
// so it has to be set before the values. The file tests work in a scratch tree with the schema
// installed and also check which content and which error codes a failed load or save leaves
// behind.
T makeTask(int id, T::paramType type, const std::string& params = "", const std::string& name = "") {
    T task;
    task.setID(id);
    task.setType(type);
    // Without a name the ID supplies one, so task 4 is called "TASK_4". The merge and change tests
    // give names of their own, to see which of two tasks a name came from.
    task.setConstantName(name.empty() ? "TASK_" + std::to_string(id) : name);
    task.setDescription("short " + std::to_string(id));
    task.setNotes("long " + std::to_string(id));
    // Empty text means that no values are set, which the tests on tasks without a value depend on.
    if (!params.empty()) task.setParams(params);
    return task;
}

}  // namespace

// The ID -1 doubles as the sign of "no such task" in the list look-ups. Permission does not depend
// on the ID: a task of plain type answers true even without one.
TEST(SecurityTask, DefaultTaskIsPlainWithoutID) {
    T task;
    EXPECT_EQ(task.getID(), -1);
    EXPECT_EQ(task.getType(), T::PARAM_NONE);
    EXPECT_TRUE(task.isPermitted());
    EXPECT_EQ(task.getAllParamsAsString(), "");
}

// Each type accepts values of one family at most, and the users array counts as an integer type.
// Type 12 lies outside the known ones and must refuse all three families.
TEST(SecurityTask, AddRulesFollowTheType) {
    struct Case {
        T::paramType type;
        bool longOk, doubleOk, stringOk;
    } cases[] = {
        {T::PARAM_NONE, false, false, false},
        {T::PARAM_LONG_EQUAL, true, false, false},
        {T::PARAM_LONG_MAXIMUM, true, false, false},
        {T::PARAM_LONG_MINIMUM, true, false, false},
        {T::PARAM_LONG_LIST, true, false, false},
        {T::PARAM_DOUBLE_EQUAL, false, true, false},
        {T::PARAM_DOUBLE_MAXIMUM, false, true, false},
        {T::PARAM_DOUBLE_MINIMUM, false, true, false},
        {T::PARAM_DOUBLE_LIST, false, true, false},
        {T::PARAM_STRING, false, false, true},
        {T::PARAM_STRING_LIST, false, false, true},
        {T::PARAM_USERS_ARRAY, true, false, false},
        {static_cast<T::paramType>(12), false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        T task = makeTask(1, c.type);
        EXPECT_EQ(task.addLongParam(5), c.longOk);
        EXPECT_EQ(task.addDoubleParam(1.5), c.doubleOk);
        EXPECT_EQ(task.addStringParam("x"), c.stringOk);
        // The sizes are checked as well, since a refused value must not be stored on the quiet.
        EXPECT_EQ(task.getLongParams().size(), c.longOk ? 1u : 0u);
        EXPECT_EQ(task.getDoubleParams().size(), c.doubleOk ? 1u : 0u);
        EXPECT_EQ(task.getStringParams().size(), c.stringOk ? 1u : 0u);
    }
}

TEST(SecurityTask, SingleTypesReplaceListTypesAccumulate) {
    // A single-valued type takes the newest value without comparing: 8 replaces 10 even in a
    // maximum. Keeping the larger one is the business of merging in the task list.
    T max = makeTask(1, T::PARAM_LONG_MAXIMUM, "10");
    EXPECT_TRUE(max.addLongParam(8));
    EXPECT_EQ(max.getLongParams(), std::vector<long>{8});

    // Values are kept sorted and once each, so 5, 5 and -1 give {-1, 5}. Adding a value already
    // present still reports success.
    T list = makeTask(2, T::PARAM_LONG_LIST);
    EXPECT_TRUE(list.addLongParam(5));
    EXPECT_TRUE(list.addLongParam(5));
    EXPECT_TRUE(list.addLongParam(-1));
    EXPECT_EQ(list.getLongParams(), (std::vector<long>{-1, 5}));

    T str = makeTask(3, T::PARAM_STRING, "a");
    EXPECT_TRUE(str.addStringParam("b"));
    EXPECT_EQ(str.getStringParams(), std::vector<std::string>{"b"});

    // A NaN would break the ordered set and permits nothing: refused.
    T reals = makeTask(4, T::PARAM_DOUBLE_LIST, "1.5");
    EXPECT_FALSE(reals.addDoubleParam(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(reals.getDoubleParams(), std::vector<double>{1.5});
}

TEST(SecurityTask, ParameterTextInAndOut) {
    // Integer lists split at commas and blanks and skip empty pieces, so "12, 7,,3" gives 3, 7,
    // 12. A string list splits there too but not at a tab: "b,a\tc a" has the three pieces "b",
    // "a\tc" and "a". The single string type takes its text whole, commas and blanks included.
    struct Case {
        T::paramType type;
        const char* in;
        const char* out;
    } cases[] = {
        {T::PARAM_LONG_LIST, "12, 7,,3", "3, 7, 12"},
        {T::PARAM_LONG_LIST, " ,, ", ""},
        {T::PARAM_LONG_EQUAL, "x42", "0"},
        {T::PARAM_LONG_EQUAL, "  -17abc", "-17"},
        {T::PARAM_LONG_MAXIMUM, "99999999999", "2147483647"},
        {T::PARAM_DOUBLE_EQUAL, "2.5e1xyz", "25"},
        {T::PARAM_DOUBLE_LIST, "0.1 3 1234567.8", "0.1, 3, 1.23457e+06"},
        {T::PARAM_STRING, "a b, c", "a b, c"},
        {T::PARAM_STRING_LIST, "b,a\tc a", "a, a\tc, b"},
        {T::PARAM_STRING_LIST, ",", ""},
        {T::PARAM_NONE, "1,2", ""},
        {T::PARAM_USERS_ARRAY, "1,2", ""},
        {static_cast<T::paramType>(40), "1,2", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.in) + " type " + std::to_string(static_cast<int>(c.type)));
        T task = makeTask(1, c.type, c.in);
        // The output is made from the sorted sets and not from the input. Reals show six
        // significant digits, so 1234567.8 appears as 1.23457e+06 and the text is not a lossless
        // copy of the value.
        EXPECT_EQ(task.getAllParamsAsString(), c.out);
    }
}

TEST(SecurityTask, ParameterTextOrderAndEmptyFirstString) {
    // Changing the type leaves the earlier values in place, so one task can hold all three
    // families. The text lists integers, then reals, then strings, whatever the present type is.
    T mixed = makeTask(1, T::PARAM_LONG_LIST, "2,1");
    mixed.setType(T::PARAM_DOUBLE_LIST);
    mixed.addDoubleParam(0.5);
    mixed.setType(T::PARAM_STRING_LIST);
    mixed.addStringParam("z");
    EXPECT_EQ(mixed.getAllParamsAsString(), "1, 2, 0.5, z");

    // An empty string at the front adds neither text nor a separator, so the sets {"", "b"} and
    // {"b"} both read "b".
    T strings = makeTask(2, T::PARAM_STRING_LIST);
    strings.addStringParam("");
    strings.addStringParam("b");
    EXPECT_EQ(strings.getAllParamsAsString(), "b");

    // setParams empties every set, whatever the type.
    mixed.setType(T::PARAM_NONE);
    // The plain type takes no value from the text, so all that is left of the call is the
    // clearing.
    mixed.setParams("anything");
    EXPECT_TRUE(mixed.getLongParams().empty());
    EXPECT_TRUE(mixed.getDoubleParams().empty());
    EXPECT_TRUE(mixed.getStringParams().empty());
}

TEST(SecurityTask, PermissionTests) {
    // The expected answer without a value is true for the plain type alone. A question from the
    // wrong family is refused even if the number would fit: an integer task with 10 refuses 10 as
    // a real and "10" as a string. Maximum and minimum include their limit, and reals are compared
    // exactly, so 0.5000001 does not equal 0.5. An empty column asks nothing.
    struct Case {
        T::paramType type;
        const char* params;
        bool plain;
        std::vector<std::pair<long, bool>> longs;
        std::vector<std::pair<double, bool>> doubles;
        std::vector<std::pair<std::string, bool>> strings;
    } cases[] = {
        {T::PARAM_NONE, "", true, {{0, false}}, {{0, false}}, {{"", false}}},
        {T::PARAM_LONG_EQUAL, "10", false, {{10, true}, {9, false}}, {{10, false}}, {{"10", false}}},
        {T::PARAM_LONG_MAXIMUM, "10", false, {{10, true}, {-3, true}, {11, false}}, {{1, false}}, {}},
        {T::PARAM_LONG_MINIMUM, "10", false, {{10, true}, {9, false}, {1000, true}}, {}, {}},
        {T::PARAM_LONG_LIST, "1,5", false, {{5, true}, {3, false}}, {{5, false}}, {}},
        {T::PARAM_USERS_ARRAY, "", false, {{0, false}}, {{0, false}}, {}},
        {T::PARAM_DOUBLE_EQUAL, "0.5", false, {{0, false}}, {{0.5, true}, {0.5000001, false}}, {}},
        {T::PARAM_DOUBLE_MAXIMUM, "0.5", false, {}, {{0.5, true}, {-1, true}, {0.6, false}}, {}},
        {T::PARAM_DOUBLE_MINIMUM, "0.5", false, {}, {{0.5, true}, {0.4, false}}, {}},
        {T::PARAM_DOUBLE_LIST, "1 2", false, {{1, false}}, {{2, true}, {1.5, false}}, {}},
        {T::PARAM_STRING, "Db", false, {}, {}, {{"Db", true}, {"db", false}}},
        {T::PARAM_STRING_LIST, "a,b", false, {{0, false}}, {{0, false}}, {{"b", true}, {"c", false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        T task = makeTask(1, c.type, c.params);
        EXPECT_EQ(task.isPermitted(), c.plain);
        for (const auto& l : c.longs) EXPECT_EQ(task.isPermitted_long(l.first), l.second) << l.first;
        for (const auto& d : c.doubles) EXPECT_EQ(task.isPermitted_double(d.first), d.second) << d.first;
        for (const auto& s : c.strings) EXPECT_EQ(task.isPermitted_string(s.first), s.second) << s.first;
    }

    // Single-valued types without a value refuse everything.
    T empty = makeTask(2, T::PARAM_LONG_MAXIMUM);
    EXPECT_FALSE(empty.isPermitted_long(-1000));
    // A list retyped as a maximum tests against its smallest value.
    T retyped = makeTask(3, T::PARAM_LONG_LIST, "4,9");
    retyped.setType(T::PARAM_LONG_MAXIMUM);
    // Retyping keeps both values, and the maximum test then uses the first of the ordered set: 4
    // passes and 5 fails, although 9 is stored too.
    EXPECT_EQ(retyped.getLongParams(), (std::vector<long>{4, 9}));
    EXPECT_TRUE(retyped.isPermitted_long(4));
    EXPECT_FALSE(retyped.isPermitted_long(5));
    // Users array members.
    T users = makeTask(4, T::PARAM_USERS_ARRAY);
    users.addLongParam(7);
    EXPECT_TRUE(users.isPermitted_long(7));
    // The low 32 bits of 7 + 2^32 are 7, so a comparison narrowed to an int would wrongly let this
    // user in. The shift relies on a 64-bit long.
    EXPECT_FALSE(users.isPermitted_long(7L + (1L << 32)));
    EXPECT_FALSE(users.isPermitted_double(7));
    // Unknown types permit nothing.
    T unknown = makeTask(5, static_cast<T::paramType>(12));
    EXPECT_FALSE(unknown.isPermitted());
    EXPECT_FALSE(unknown.isPermitted_long(0));
}

// Goes through the list by position and by ID. Neither an index outside the list nor an unknown ID
// is an error: both give a default task with ID -1, and permission questions on an absent task
// answer false.
TEST(SecurityTasks, ListBasicsAndAbsentTasks) {
    qv_security_tasks list;
    EXPECT_TRUE(list.addTask(makeTask(30, T::PARAM_NONE)));
    EXPECT_TRUE(list.addTask(makeTask(9, T::PARAM_NONE)));
    EXPECT_FALSE(list.addTask(makeTask(-1, T::PARAM_NONE)));
    EXPECT_EQ(list.getNumberOfTasks(), 2);
    // Positions follow the ID and not the order of adding: 30 went in first, but 9 stands at index
    // 0.
    EXPECT_EQ(list.getTask(0).getID(), 9);
    EXPECT_EQ(list.getTask(1).getID(), 30);
    EXPECT_EQ(list.getTask(2).getID(), -1);
    EXPECT_EQ(list.getTask(-1).getID(), -1);
    EXPECT_EQ(list.getTaskFromID(31).getID(), -1);
    EXPECT_TRUE(list.isPermitted(30));
    EXPECT_FALSE(list.isPermitted(31));
    EXPECT_FALSE(list.isPermitted_long(31, 0));
    EXPECT_FALSE(list.isPermitted_double(31, 0));
    EXPECT_FALSE(list.isPermitted_string(31, ""));

    T changed = makeTask(9, T::PARAM_LONG_LIST, "1,2", "CHANGED");
    // Updating replaces the stored task with its name, type and values, where adding the same ID
    // would merge. It does not insert: the unknown ID 8 is refused below.
    EXPECT_TRUE(list.updateTask(changed));
    EXPECT_EQ(list.getTaskFromID(9).getConstantName(), "CHANGED");
    EXPECT_EQ(list.getTaskFromID(9).getLongParams(), (std::vector<long>{1, 2}));
    EXPECT_FALSE(list.updateTask(makeTask(8, T::PARAM_NONE)));
    EXPECT_TRUE(list.removeTask(9));
    EXPECT_FALSE(list.removeTask(9));
    list.removeAllTasks();
    EXPECT_EQ(list.getNumberOfTasks(), 0);
    // None of the refusals and misses above may leave an entry, since an entry could make the list
    // invalid and block loading and saving.
    EXPECT_EQ(list.getErrorHandler()->getNumberOfErrors(), 0);
}

TEST(SecurityTasks, MergeRules) {
    // Adding a task whose ID is already stored merges it under the stored type. The wider right
    // wins: the larger maximum and the smaller minimum. Only the smallest given value is taken
    // over, so 5 with {7, 9} becomes 5, 7 and the 9 is lost. For strings that is byte order, in
    // which "B" comes before "z".
    struct Case {
        const char* what;
        T::paramType storedType;
        const char* stored;
        T::paramType givenType;
        const char* given;
        const char* result;
    } cases[] = {
        {"list takes given smallest", T::PARAM_LONG_LIST, "5", T::PARAM_LONG_LIST, "7,9", "5, 7"},
        {"larger maximum wins", T::PARAM_LONG_MAXIMUM, "10", T::PARAM_LONG_MAXIMUM, "20", "20"},
        {"smaller maximum loses", T::PARAM_LONG_MAXIMUM, "20", T::PARAM_LONG_MAXIMUM, "10", "20"},
        {"smaller minimum wins", T::PARAM_LONG_MINIMUM, "10", T::PARAM_LONG_MINIMUM, "3", "3"},
        {"larger minimum loses", T::PARAM_LONG_MINIMUM, "3", T::PARAM_LONG_MINIMUM, "10", "3"},
        {"maximum into empty", T::PARAM_LONG_MAXIMUM, "", T::PARAM_LONG_MAXIMUM, "4", "4"},
        {"equal takes given", T::PARAM_LONG_EQUAL, "1", T::PARAM_LONG_EQUAL, "2", "2"},
        {"plain changes nothing", T::PARAM_LONG_LIST, "1", T::PARAM_NONE, "", "1"},
        {"stored type refuses", T::PARAM_STRING, "a", T::PARAM_LONG_LIST, "1", "a"},
        {"real maximum", T::PARAM_DOUBLE_MAXIMUM, "1.5", T::PARAM_DOUBLE_MAXIMUM, "2.5", "2.5"},
        {"real minimum", T::PARAM_DOUBLE_MINIMUM, "1.5", T::PARAM_DOUBLE_MINIMUM, "2.5", "1.5"},
        {"strings first in byte order", T::PARAM_STRING_LIST, "m", T::PARAM_STRING_LIST, "z,B", "B, m"},
        {"given users into stored list", T::PARAM_USERS_ARRAY, "", T::PARAM_LONG_LIST, "8", "8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qv_security_tasks list;
        ASSERT_TRUE(list.addTask(makeTask(4, c.storedType, c.stored, "STORED")));
        T given = makeTask(4, c.givenType, c.given, "GIVEN");
        // The answer is true even where nothing could be taken over, as with an integer offered to
        // a string task, so the result does not tell whether the values changed.
        EXPECT_TRUE(list.addTask(given));
        const T merged = list.getTaskFromID(4);
        EXPECT_EQ(merged.getAllParamsAsString(), c.result);
        // Name and type come from the task stored first; the given one contributes at most a
        // value.
        EXPECT_EQ(merged.getType(), c.storedType);
        EXPECT_EQ(merged.getConstantName(), "STORED");
    }
}

TEST(SecurityTasks, UnionOfListsAndCopies) {
    qv_security_tasks a;
    a.addTask(makeTask(2, T::PARAM_LONG_MAXIMUM, "10"));
    a.addTask(makeTask(5, T::PARAM_NONE));
    qv_security_tasks b;
    b.addTask(makeTask(2, T::PARAM_LONG_MAXIMUM, "50"));
    b.addTask(makeTask(7, T::PARAM_STRING, "x"));
    // Joining two lists follows the same merge rules: task 2 is in both and rises from 10 to 50, 5
    // stays, and 7 is new, which makes three tasks.
    a += b;
    EXPECT_EQ(a.getNumberOfTasks(), 3);
    EXPECT_EQ(a.getTaskFromID(2).getAllParamsAsString(), "50");
    EXPECT_EQ(a.getTaskFromID(7).getAllParamsAsString(), "x");

    a.getErrorHandler()->setError(4108);
    // The copy takes over the tasks but not the error list, so it starts without the 4108 just set
    // in the original.
    qv_security_tasks copy(a);
    EXPECT_EQ(copy.getNumberOfTasks(), 3);
    EXPECT_EQ(copy.getErrorHandler()->getNumberOfErrors(), 0);
    qv_security_tasks assigned;
    assigned.getErrorHandler()->setError(4121);
    // Assignment works the same way from the other side: the target gets the tasks and keeps its
    // own earlier entry 4121.
    assigned = a;
    EXPECT_EQ(assigned.getNumberOfTasks(), 3);
    EXPECT_EQ(assigned.getLastError(), 4121);

    // Copying or merging a list onto itself keeps its content.
    qv_security_tasks& self = a;
    // Source and target are one object here. Clearing the target before reading the source would
    // empty the list, and the comparison with the copy made earlier would show it.
    a = self;
    a.copyFrom(&a);
    a += self;
    EXPECT_EQ(a.getNumberOfTasks(), 3);
    EXPECT_EQ(a.getTaskFromID(2).getAllParamsAsString(), "50");
    EXPECT_EQ(a.getDiffsAsText(copy), "");
}

// The meaning of the list in task 10 depends on task 9. With a plain task 9 the list names the
// exceptions, so A is refused and B allowed; without it the list names what is allowed, and the
// answers are reversed.
TEST(SecurityTasks, DatabaseRights) {
    const T all = makeTask(9, T::PARAM_NONE);
    const T listA = makeTask(10, T::PARAM_STRING_LIST, "A");
    // A task 9 of a value type does not count as the right to everything, so the list goes back to
    // naming what is allowed. A task 10 holding integers has no usable names and is passed over.
    struct Case {
        const char* what;
        std::vector<T> tasks;
        bool a, b;
    } cases[] = {
        {"all but the listed", {all, listA}, false, true},
        {"only the listed", {listA}, true, false},
        {"all", {all}, true, true},
        {"none", {}, false, false},
        {"task 9 with a value type lists allowed ones", {makeTask(9, T::PARAM_LONG_EQUAL, "1"), listA}, true, false},
        {"task 10 outside the string family", {all, makeTask(10, T::PARAM_LONG_LIST, "1")}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qv_security_tasks list;
        for (const T& t : c.tasks) list.addTask(t);
        EXPECT_EQ(list.isFastaPermitted("A"), c.a);
        EXPECT_EQ(list.isFastaPermitted("B"), c.b);
    }
}

// The new list is asked and the old one is handed in, so a task found just in the argument counts
// as deleted. Swapping them would swap "Deleted" and "Added" and turn the change text around.
TEST(SecurityTasks, ChangeReport) {
    qv_security_tasks previous;
    previous.addTask(makeTask(9, T::PARAM_NONE, "", "SECURITY_TASK_ALL_DATABASES"));
    previous.addTask(makeTask(10, T::PARAM_STRING_LIST, "a,b", "SECURITY_TASK_DATABASE_LIST"));
    previous.addTask(makeTask(11, T::PARAM_LONG_MAXIMUM, "3", "SAME"));
    qv_security_tasks current;
    current.addTask(makeTask(10, T::PARAM_STRING_LIST, "b", "SECURITY_TASK_DATABASE_LIST"));
    // Task 11 changes its type and its name while its parameter text stays "3". It is missing from
    // the expected report, so a change is recognised by the parameter text.
    current.addTask(makeTask(11, T::PARAM_LONG_MINIMUM, "3", "RENAMED"));
    current.addTask(makeTask(30, T::PARAM_NONE, "", "SECURITY_TASK_ADMINISTRATION"));
    EXPECT_EQ(current.getDiffsAsText(previous),
              "Deleted task 'SECURITY_TASK_ALL_DATABASES', "
              "Task 'SECURITY_TASK_DATABASE_LIST' paramaters changed from 'a, b' to 'b', "
              "Added task 'SECURITY_TASK_ADMINISTRATION'");
    EXPECT_EQ(current.getDiffsAsText(current), "");
}

// ---- task elements and the task list file ------------------------------------

class SecurityTaskFile : public qvtest::ScratchTreeTest {
protected:
    // No task list is written here; the tests supply the content they need, and some need the file
    // to be absent.
    void SetUp() override {
        qvtest::ScratchTreeTest::SetUp();
        qvtest::installSecuritySchema(tree());
    }

    // ID and type are passed as text and the values as ready-made elements, so a test can leave
    // values out or repeat them. Dropping the long description gives an element the reader has to
    // reject.
    static std::string taskXml(const std::string& id, const std::string& type, const std::string& values,
                               bool withLongDesc = true) {
        return "<qvs:task><qvs:task_id> " + id + "</qvs:task_id><qvs:short_desc> s</qvs:short_desc>" +
               (withLongDesc ? "<qvs:long_desc> l</qvs:long_desc>" : "") + "<qvs:task_name> N" + id +
               "</qvs:task_name><qvs:type> " + type + "</qvs:type><qvs:values_array>" + values +
               "</qvs:values_array></qvs:task>";
    }
    static std::string value(const std::string& v) { return "<qvs:value> " + v + "</qvs:value>"; }

    void writeTasks(const std::string& tasks) {
        tree().write("config/security_tasks.xml",
                     qvtest::securityDocument("security_tasks", "<qvs:tasks>" + tasks + "</qvs:tasks>"));
    }
};

// Saves one task of each type, with values chosen at the edges, then loads the file and compares
// field by field. ID 0 is included because it is valid, unlike negative IDs.
TEST_F(SecurityTaskFile, EveryTypeRoundTripsThroughTheFile) {
    qv_security_tasks list;
    T plain = makeTask(0, T::PARAM_NONE, "", "PLAIN");
    // The file puts one blank before each value, so the reader may remove exactly that one: the
    // blanks at the front, in the middle and at the end belong to the text. The notes add a line
    // break and characters that need escaping in XML.
    plain.setDescription("  spaced  short ");
    plain.setNotes("line one\nline two & <three>");
    list.addTask(plain);
    // This value and the next one are the two ends of a 32-bit integer, the range in which
    // parameter text is held.
    list.addTask(makeTask(1, T::PARAM_LONG_EQUAL, "-2147483648"));
    list.addTask(makeTask(2, T::PARAM_LONG_MAXIMUM, "2147483647"));
    list.addTask(makeTask(3, T::PARAM_LONG_MINIMUM, "0"));
    list.addTask(makeTask(4, T::PARAM_LONG_LIST, "3,1,2"));
    list.addTask(makeTask(5, T::PARAM_DOUBLE_EQUAL, "0.25"));
    list.addTask(makeTask(6, T::PARAM_DOUBLE_MAXIMUM, "-1.5"));
    list.addTask(makeTask(7, T::PARAM_DOUBLE_MINIMUM, "1234.5"));
    list.addTask(makeTask(8, T::PARAM_DOUBLE_LIST, "0.5 1.75"));
    T str = makeTask(9, T::PARAM_STRING);
    str.addStringParam(" lead  and, comma ");
    list.addTask(str);
    T strs = makeTask(10, T::PARAM_STRING_LIST);
    // The values are added one at a time because setParams would split them at blanks. An empty
    // string, a leading blank, a double blank and letters outside ASCII must all come back
    // unchanged.
    for (const char* s : {"", " a", "b  c", "Grüße"}) strs.addStringParam(s);
    list.addTask(strs);
    T users = makeTask(11, T::PARAM_USERS_ARRAY);
    users.addLongParam(2);
    users.addLongParam(1001);
    list.addTask(users);
    // An unknown type survives saving and loading, but must still permit nothing afterwards.
    list.addTask(makeTask(12, static_cast<T::paramType>(12)));
    ASSERT_TRUE(list.saveToFile("../config/security_tasks.xml")) << list.getLastErrorString();

    const std::string text = tree().read("config/security_tasks.xml");
    // A plain task has no parameter, yet its element carries the single value "true".
    EXPECT_NE(text.find("<qvs:value> true</qvs:value>"), std::string::npos) << text;
    // Reals are written with six decimals. The numbers above fit that form exactly, which is why
    // the sets can be compared for equality after loading.
    EXPECT_NE(text.find("<qvs:value> 0.250000</qvs:value>"), std::string::npos) << text;

    qv_security_tasks loaded("../config/security_tasks.xml");
    ASSERT_TRUE(loaded.isValid()) << loaded.getLastErrorString();
    ASSERT_EQ(loaded.getNumberOfTasks(), list.getNumberOfTasks());
    // Comparing by position works because both lists are ordered by ID.
    for (int i = 0; i < list.getNumberOfTasks(); ++i) {
        const T want = list.getTask(i);
        const T got = loaded.getTask(i);
        SCOPED_TRACE(want.getID());
        EXPECT_EQ(got.getID(), want.getID());
        EXPECT_EQ(got.getType(), want.getType());
        EXPECT_EQ(got.getDescription(), want.getDescription());
        EXPECT_EQ(got.getNotes(), want.getNotes());
        EXPECT_EQ(got.getConstantName(), want.getConstantName());
        EXPECT_EQ(got.getLongParams(), want.getLongParams());
        EXPECT_EQ(got.getDoubleParams(), want.getDoubleParams());
        EXPECT_EQ(got.getStringParams(), want.getStringParams());
    }
    EXPECT_FALSE(loaded.getTaskFromID(12).isPermitted());
    EXPECT_EQ(loaded.getDiffsAsText(list), "");
}

TEST_F(SecurityTaskFile, ElementReadingRules) {
    // The two elements with ID 3 are merged like tasks added by hand: {1, 2} is stored first, and
    // of {3, 4} only the smallest value joins, which gives {1, 2, 3}.
    writeTasks(taskXml("3", "4", value("1") + value("2")) +  // same ID twice: merged
               taskXml("3", "4", value("3") + value("4")) + taskXml("-5", "0", value("true")) +  // negative: dropped
               taskXml("1", "1", "") +                                                           // no value: 0
               taskXml("2", "9", "") +            // no value: empty string
               taskXml("6", "6", value("0.1")));  // real at double precision
    qv_security_tasks list("../config/security_tasks.xml");
    ASSERT_TRUE(list.isValid()) << list.getLastErrorString();
    // Six elements leave four tasks: the second 3 is merged and -5 is dropped.
    EXPECT_EQ(list.getNumberOfTasks(), 4);
    EXPECT_EQ(list.getTaskFromID(3).getLongParams(), (std::vector<long>{1, 2, 3}));
    EXPECT_EQ(list.getTaskFromID(-5).getID(), -1);
    EXPECT_EQ(list.getTaskFromID(1).getLongParams(), std::vector<long>{0});
    EXPECT_EQ(list.getTaskFromID(2).getStringParams(), std::vector<std::string>{""});
    // The exact comparison would fail if the text passed through a float, which holds about
    // 0.1000000015.
    EXPECT_EQ(list.getTaskFromID(6).getDoubleParams(), std::vector<double>{0.1});
    EXPECT_EQ(list.getTaskFromID(3).getConstantName(), "N3");
    // Neither the merged duplicate nor the dropped negative ID counts as an error, and the list
    // stays valid.
    EXPECT_EQ(list.getErrorHandler()->getNumberOfErrors(), 0);
}

TEST_F(SecurityTaskFile, MissingLongDescriptionStopsTheLoad) {
    // The first element is complete and the second is not, so the test can tell a load that stops
    // at the fault from one that discards what it has read.
    writeTasks(taskXml("1", "0", "") + taskXml("2", "0", "", false));
    qv_security_tasks list;
    EXPECT_FALSE(list.loadFromFile("../config/security_tasks.xml"));
    // The list holds the cause first, 2055 for the missing element, and ends with 4108 for the
    // load as a whole. Callers that look at the last error alone see just the general code.
    EXPECT_TRUE(qvtest::holdsErrorCode(list, 2055));
    EXPECT_EQ(list.getLastError(), 4108);
    EXPECT_FALSE(list.isValid());
    // The task read before the failure stays.
    EXPECT_EQ(list.getNumberOfTasks(), 1);

    // The element reader leaves the fields read before the failure set.
    qv_errs errs;
    qv_XMLHelper xml(&errs);
    // The qvs prefix has to be declared for the text to parse. Its address here is not the one the
    // store files use, and the element is still found by its prefixed name.
    const std::string doc = "<r xmlns:qvs=\"urn:any\">" + taskXml("2", "0", "", false) + "</r>";
    ASSERT_TRUE(xml.parseBuffer("t", doc.data(), static_cast<int>(doc.size())));
    qv_XMLElement root = xml.getRoot();
    qv_XMLElement element = xml.getChild(root, "qvs:task", 0);
    T task;
    // ID and short description come before the missing element and are filled in; the notes keep
    // their default. A caller must therefore not use the task after a false answer.
    EXPECT_FALSE(loadTaskFromXML(task, xml, element));
    EXPECT_EQ(task.getID(), 2);
    EXPECT_EQ(task.getDescription(), "s");
    EXPECT_EQ(task.getNotes(), "");
    EXPECT_EQ(errs.getLastErrorString(), "Cannot find qvs:long_desc element");
}

TEST_F(SecurityTaskFile, LoadFailuresKeepOrReplaceTheContent) {
    // An empty text still writes a file, one with an empty task element, while a null pointer
    // removes the file. That empty file can be read, so it replaces the old content although the
    // load reports failure. In the other two cases the reading itself fails and the old content
    // stays. A code of 0 means that no further entry is asked for.
    struct Case {
        const char* what;
        const char* content;  // null: no file
        bool keepsContent;
        int extraCode;
    } cases[] = {
        {"no task", "", false, 0},
        {"invalid type value", "<qvs:task><qvs:task_id> x</qvs:task_id></qvs:task>", true, 2049},
        {"no file", nullptr, true, 2049},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.content) {
            writeTasks(c.content);
        } else {
            ::unlink(tree().path("config/security_tasks.xml").c_str());
        }
        qv_security_tasks list;
        // Task 4 is in memory before the load and appears in none of the files, so the count
        // afterwards shows whether the old content survived.
        list.addTask(makeTask(4, T::PARAM_NONE));
        EXPECT_FALSE(list.loadFromFile("../config/security_tasks.xml"));
        EXPECT_EQ(list.getLastError(), 4108);
        EXPECT_EQ(list.getNumberOfTasks(), c.keepsContent ? 1 : 0);
        if (c.extraCode) {
            EXPECT_TRUE(qvtest::holdsErrorCode(list, c.extraCode));
        }
    }
}

TEST_F(SecurityTaskFile, InvalidListRefusesToLoadAndSave) {
    writeTasks(taskXml("1", "0", ""));
    qv_security_tasks list;
    // One earlier error makes the list invalid. Although the file is sound, the load must then
    // leave task 4 in place and not read task 1.
    list.getErrorHandler()->setError(2049, "earlier");
    list.addTask(makeTask(4, T::PARAM_NONE));
    EXPECT_FALSE(list.loadFromFile("../config/security_tasks.xml"));
    EXPECT_EQ(list.getNumberOfTasks(), 1);
    EXPECT_EQ(list.getTask(0).getID(), 4);
    // A refused save must not even create the file, since an empty or partial one could later be
    // taken for a task list.
    EXPECT_FALSE(list.saveToFile("../config/other.xml"));
    EXPECT_EQ(list.getLastError(), 4121);
    EXPECT_FALSE(tree().exists("config/other.xml"));
}

// Saving does not create missing folders. The cause is entered as 2049, followed by 4121 for the
// save as a whole.
TEST_F(SecurityTaskFile, SaveIntoMissingFolderFails) {
    qv_security_tasks list;
    list.addTask(makeTask(1, T::PARAM_NONE));
    EXPECT_FALSE(list.saveToFile("../missing/security_tasks.xml"));
    EXPECT_TRUE(qvtest::holdsErrorCode(list, 2049));
    EXPECT_EQ(list.getLastError(), 4121);
}

TEST_F(SecurityTaskFile, RealsDoNotFollowTheCallersLocale) {
    // The German locale writes a decimal comma. A number routine that followed it would stop at
    // the point and read "0.5" as 0, or write "0,500000" into the file. Machines without this
    // locale skip the test.
    if (!setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "locale de_DE.UTF-8 not installed";
    qv_security_tasks list;
    // The parameter text is read under the changed locale too, so parsing is covered along with
    // writing, loading and the text output.
    list.addTask(makeTask(6, T::PARAM_DOUBLE_LIST, "0.5 2.25"));
    ASSERT_TRUE(list.saveToFile("../config/security_tasks.xml")) << list.getLastErrorString();
    const std::string text = tree().read("config/security_tasks.xml");
    EXPECT_NE(text.find("<qvs:value> 0.500000</qvs:value>"), std::string::npos) << text;
    EXPECT_NE(text.find("<qvs:value> 2.250000</qvs:value>"), std::string::npos) << text;
    qv_security_tasks loaded("../config/security_tasks.xml");
    EXPECT_EQ(loaded.getTaskFromID(6).getDoubleParams(), (std::vector<double>{0.5, 2.25}));
    EXPECT_EQ(loaded.getTaskFromID(6).getAllParamsAsString(), "0.5, 2.25");
    // The locale belongs to the whole process, so it is set back for the tests that run after this
    // one.
    setlocale(LC_ALL, "C");
}

// Integer parameter text at the edges: a sign and leading digits are read,
// anything after them ignored, no digits give 0, and values beyond an int
// are held at its nearest limit.
TEST(SecurityTask, IntegerParameterTextAtTheEdges) {
    // Integers are read in base 10 up to the first character that does not fit: "1e3" gives 1 and
    // "0x10" gives 0. A blank after the sign leaves no digits, so "- 5" is 0 and not -5. The
    // values with 23 digits exceed even a 64-bit long and must still end at the limit of an int.
    // In the last case five pieces give four values, because ".5" and "-0" both become 0.
    struct Case {
        T::paramType type;
        const char* in;
        const char* out;
    } cases[] = {
        {T::PARAM_LONG_EQUAL, "+5", "5"},
        {T::PARAM_LONG_EQUAL, "1e3", "1"},
        {T::PARAM_LONG_EQUAL, ".5", "0"},
        {T::PARAM_LONG_EQUAL, "- 5", "0"},
        {T::PARAM_LONG_EQUAL, "\t7", "7"},
        {T::PARAM_LONG_EQUAL, "0x10", "0"},
        {T::PARAM_LONG_MINIMUM, "-2147483649", "-2147483648"},
        {T::PARAM_LONG_MINIMUM, "-99999999999999999999999", "-2147483648"},
        {T::PARAM_LONG_MAXIMUM, "99999999999999999999999", "2147483647"},
        {T::PARAM_LONG_LIST, "1e3,.5 -0 +4 2147483648", "0, 1, 4, 2147483647"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.in) + " type " + std::to_string(static_cast<int>(c.type)));
        T task = makeTask(1, c.type, c.in);
        EXPECT_EQ(task.getAllParamsAsString(), c.out);
    }
}

// Real parameter text takes the C library's whole form of a real: infinities,
// hexadecimal reals and values beyond a double (infinite) are numbers; a NaN
// is refused like any NaN value.
TEST(SecurityTask, RealParameterTextKeepsTheCLibraryForm) {
    // The exponent belongs to the number here, so "1e3x" is 1000 where the integer types read 1.
    // "0x1p3" means 1 * 2^3 = 8. "e3" has no digits before the exponent and becomes 0, while "nan"
    // is refused and leaves the task without a value, hence the empty text.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {".5", "0.5"}, {"1e3x", "1000"}, {"0x1p3", "8"}, {"-inf", "-inf"}, {"1e999", "inf"}, {"nan", ""}, {"e3", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        T task = makeTask(1, T::PARAM_DOUBLE_EQUAL, c.in);
        EXPECT_EQ(task.getAllParamsAsString(), c.out);
    }
}
