// The parameter store of a session and its session file in "../sessions/".
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <cmath>
#include <clocale>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "case_names.h"
#include "error_list.h"
#include "qv_XMLHelper.h"
#include "qv_errs.h"
#include "qv_session.h"
#include "qv_xml_namespace.h"
#include "scratch_tree.h"
#include "security_test_support.h"
#include "session_id.h"
#include "time_limits.h"

using kelvrida_internal::qv_XMLElement;
using kelvrida_internal::qv_XMLHelper;
using quelto_varnhal::qv_errs;
using quelto_varnhal::qv_security_task;
using quelto_varnhal::qv_security_tasks;
using quelto_varnhal::qv_session;

namespace {

using qvtest::kSlowdown;

// A session with a chosen ID and flags; the lookup and login that normally
// set them are not needed to exercise the store and the file.
class TestSession : public qv_session {
public:
    // Sets the inherited members directly. With autoSave on, a store also writes the session file;
    // with persistent off, stores are refused with code 4362. IDs are taken unchecked, so tests
    // can pass empty or path-like ones.
    explicit TestSession(const std::string& id, bool autoSave = true, bool persistent = true) {
        ID_ = id;
        autoSave_ = autoSave;
        persistent_ = persistent;
    }
    // Returns a reference to the live map, so a test can compare the whole store, including the
    // permitted tasks marker that a load puts there.
    const std::map<std::string, std::string>& params() const { return parameters_; }
    const qv_security_tasks& tasks() const { return permittedTasks_; }
    void setTasks(const qv_security_tasks& tasks) { permittedTasks_ = tasks; }
    void setAutoSave(bool on) { autoSave_ = on; }
};

// Names come in readdir order, which is unspecified, so a comparison with more than one expected
// name would need sorting first. A directory that can't be opened gives the same empty result as
// an empty one.
std::vector<std::string> sessionFiles(const qvtest::ScratchTree& tree) {
    std::vector<std::string> names;
    DIR* dir = opendir(tree.path("sessions").c_str());
    if (dir == nullptr) return names;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // Just the two directory links are dropped. A leftover temporary file is still listed,
        // even if its name begins with a dot.
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    return names;
}

// Looks at the first child with this tag. Callers that care whether the element exists check that
// separately with isChildElement.
std::string childText(qv_XMLHelper& xml, qv_XMLElement& parent, const char* tag) {
    qv_XMLElement child = xml.getChild(parent, tag, 0);
    return xml.getValueString(child);
}

// Gives the most recent code alone. Where a lower layer records its own code first, such as 2049
// before 4378, tests look for that one with holdsErrorCode or firstErrorText.
int lastCode(const qv_session& s) { return s.getLastError(); }

// ------------------------------------------------------------ typed store

TEST(SessionParamsTest, TypedStoresWriteFixedTextForms) {
    // A comma-decimal locale must not leak into the stored texts.
    const char* german = std::setlocale(LC_ALL, "de_DE.UTF-8");
    // setlocale returns null when the locale is not installed. The cases then run in the unchanged
    // locale, and failure messages leave out the "(de_DE)" suffix to show it.
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        bool (*store)(TestSession&);
        const char* text;
    };
    // Doubles are stored with six decimals and a point: -1234.25 becomes "-1234.250000", where
    // German number formatting would give "-1234,250000". Strings keep their outer spaces.
    const Case cases[] = {
        {"int", [](TestSession& s) { return s.saveIntParam("p", -7); }, "-7"},
        {"int max", [](TestSession& s) { return s.saveIntParam("p", INT_MAX); }, "2147483647"},
        {"long", [](TestSession& s) { return s.saveLongParam("p", 1234567890123L); }, "1234567890123"},
        {"time", [](TestSession& s) { return s.saveTimeParam("p", -5); }, "-5"},
        {"time big", [](TestSession& s) { return s.saveTimeParam("p", 1700000000L); }, "1700000000"},
        {"double", [](TestSession& s) { return s.saveDoubleParam("p", 0.5); }, "0.500000"},
        {"double neg", [](TestSession& s) { return s.saveDoubleParam("p", -1234.25); }, "-1234.250000"},
        {"bool true", [](TestSession& s) { return s.saveBoolParam("p", true); }, "true"},
        {"bool false", [](TestSession& s) { return s.saveBoolParam("p", false); }, "false"},
        {"string", [](TestSession& s) { return s.saveStringParam("p", " a, b "); }, " a, b "},
    };
    for (const Case& c : cases) {
        // With autoSave off the store stays in memory, so this test needs no scratch tree or
        // session directory.
        TestSession s("typed", /*autoSave=*/false);
        EXPECT_TRUE(c.store(s)) << c.name;
        EXPECT_EQ(s.getStringParam("p"), c.text) << c.name << (german ? " (de_DE)" : "");
    }
    // The locale belongs to the whole process, so it must be put back for later tests. The loop
    // uses EXPECT and not ASSERT, so a failing case can't return before this line.
    std::setlocale(LC_ALL, "C");
}

TEST(SessionParamsTest, TypedGettersReadTexts) {
    struct Case {
        const char* text;  // null: parameter not held
        bool held;
        int asInt;
        long asLong;
        double asDouble;
        bool asBool;
    };
    // Numbers are read from the leading part of the text: "12abc" gives 12, and "0.75" gives 0 as
    // an integer but 0.75 as a double. A bool is true for the exact text "true" alone, so "TRUE",
    // "1" and "true " are false.
    const Case cases[] = {
        {nullptr, false, 0, 0, 0.0, false},
        {"12abc", true, 12, 12, 12.0, false},
        {"abc", true, 0, 0, 0.0, false},
        {"", true, 0, 0, 0.0, false},
        {"  -3", true, -3, -3, -3.0, false},
        {"0.75", true, 0, 0, 0.75, false},
        {"true", true, 0, 0, 0.0, true},
        {"TRUE", true, 0, 0, 0.0, false},
        {"1", true, 1, 1, 1.0, false},
        {"true ", true, 0, 0, 0.0, false},
        // Out of range: saturated, never undefined.
        {"99999999999", true, INT_MAX, 99999999999L, 99999999999.0, false},
        {"-99999999999", true, INT_MIN, -99999999999L, -99999999999.0, false},
        {"99999999999999999999999", true, INT_MAX, LONG_MAX, 1e23, false},
    };
    for (const Case& c : cases) {
        TestSession s("getters", false);
        // A null text skips the store, which keeps "not held" apart from the case that holds an
        // empty string.
        if (c.text) s.saveStringParam("p", c.text);
        const std::string label = c.text ? c.text : "(absent)";
        // The start values differ from what an absent parameter yields (0, 0, 0.0 and false), so
        // the checks below prove that the getters overwrite the variable even when they return
        // false.
        int i = 99;
        long l = 99;
        double d = 99.0;
        bool b = true;
        EXPECT_EQ(s.getIntParam("p", i), c.held) << label;
        EXPECT_EQ(s.getLongParam("p", l), c.held) << label;
        EXPECT_EQ(s.getDoubleParam("p", d), c.held) << label;
        EXPECT_EQ(s.getBoolParam("p", b), c.held) << label;
        EXPECT_EQ(i, c.asInt) << label;
        EXPECT_EQ(l, c.asLong) << label;
        // Compares within a few units in the last place, which leaves room for rounding in values
        // such as 1e23.
        EXPECT_DOUBLE_EQ(d, c.asDouble) << label;
        EXPECT_EQ(b, c.asBool) << label;
        // The one-argument forms return the value itself, so a caller can't tell an absent
        // parameter from one that reads as 0.
        EXPECT_EQ(s.getIntParam("p"), c.asInt) << label;
        EXPECT_EQ(s.getLongParam("p"), c.asLong) << label;
        EXPECT_DOUBLE_EQ(s.getDoubleParam("p"), c.asDouble) << label;
        // An absent parameter must replace "old" with an empty string, not leave it in place.
        std::string text = "old";
        EXPECT_EQ(s.getStringParam("p", text), c.held) << label;
        EXPECT_EQ(text, c.text ? c.text : "") << label;
    }
}

TEST(SessionParamsTest, TimeGetterKeepsTheVariableWhenNoNumberBegins) {
    struct Case {
        const char* text;  // null: not held
        bool answer;
        long value;  // the variable starts at 77
    };
    // Two kinds of false answer are told apart: an absent parameter sets the variable to 0, while
    // a held text without a usable number leaves it at 77. A number too large for a long counts as
    // unusable here, whereas getLongParam saturates.
    const Case cases[] = {
        {nullptr, false, 0},
        {"", false, 77},
        {"abc", false, 77},
        {"-5", true, -5},
        {" 1700000000x", true, 1700000000L},
        {"99999999999999999999999", false, 77},
    };
    for (const Case& c : cases) {
        TestSession s("time", false);
        if (c.text) s.saveStringParam("t", c.text);
        long value = 77;
        const std::string label = c.text ? c.text : "(absent)";
        EXPECT_EQ(s.getTimeParam("t", value), c.answer) << label;
        EXPECT_EQ(value, c.value) << label;
        // Without a variable to keep, the short form returns 0 for both kinds of false answer.
        EXPECT_EQ(s.getTimeParam("t"), c.answer ? c.value : 0) << label;
    }
}

TEST(SessionParamsTest, ClearParamChangesMemoryOnly) {
    qvtest::ScratchTree tree;
    qvtest::installSecuritySchema(tree);
    TestSession s("clear1");
    ASSERT_TRUE(s.saveStringParam("a", "1"));
    ASSERT_TRUE(s.saveStringParam("b", "2"));
    // Taken after both stores, so this text holds a and b and shows whether clearParam touches the
    // file.
    const std::string before = tree.read("sessions/clear1");
    EXPECT_TRUE(s.clearParam("a"));
    // The second call finds nothing left to remove and reports that with false.
    EXPECT_FALSE(s.clearParam("a"));
    EXPECT_EQ(s.getStringParam("a"), "");
    EXPECT_EQ(tree.read("sessions/clear1"), before);
    // A store writes the session's current parameters anew, so this is the moment when the earlier
    // removal of a reaches the file.
    ASSERT_TRUE(s.saveStringParam("c", "3"));
    const std::string after = tree.read("sessions/clear1");
    // The search text includes the space between the tag and the name, the same form the
    // hand-written documents below use, as in "<qvs:userID> 7".
    EXPECT_EQ(after.find("<qvs:paramName> a"), std::string::npos) << after;
}

// ------------------------------------------------------------ refusals

TEST(SessionParamsTest, StoresWithoutAutoSaveOrPersistence) {
    qvtest::ScratchTree tree;
    qvtest::installSecuritySchema(tree);

    TestSession memoryOnly("memonly", /*autoSave=*/false);
    EXPECT_TRUE(memoryOnly.saveIntParam("n", 4));
    EXPECT_EQ(memoryOnly.getIntParam("n"), 4);
    // With autoSave off, saving reports success although it writes nothing. Tests that want a file
    // must switch autoSave on before they call it.
    EXPECT_TRUE(memoryOnly.saveSessionToFile());
    EXPECT_FALSE(tree.exists("sessions/memonly"));
    EXPECT_TRUE(memoryOnly.isValid());

    struct Store {
        const char* name;
        bool (*store)(TestSession&);
    };
    const Store stores[] = {
        {"string", [](TestSession& s) { return s.saveStringParam("p", "x"); }},
        {"int", [](TestSession& s) { return s.saveIntParam("p", 1); }},
        {"long", [](TestSession& s) { return s.saveLongParam("p", 1); }},
        {"time", [](TestSession& s) { return s.saveTimeParam("p", 1); }},
        {"double", [](TestSession& s) { return s.saveDoubleParam("p", 1.0); }},
        {"bool", [](TestSession& s) { return s.saveBoolParam("p", true); }},
    };
    for (const Store& st : stores) {
        // A fresh session for each kind of store, so the code checked below can't be left over
        // from the store before.
        TestSession guest("guestlike", true, /*persistent=*/false);
        EXPECT_FALSE(st.store(guest)) << st.name;
        EXPECT_EQ(lastCode(guest), 4362) << st.name;
        std::string value;
        // The refusal comes before memory is changed: the value isn't held either.
        EXPECT_FALSE(guest.getStringParam("p", value)) << st.name;
    }
    EXPECT_TRUE(sessionFiles(tree).empty());
}

TEST(SessionParamsTest, FailedSaveMakesTheSessionRefuseFurtherStores) {
    qvtest::ScratchTree tree;
    qvtest::installSecuritySchema(tree);
    // Without the directory the save below has nowhere to write. rmdir succeeds only on an empty
    // directory, so the assertion also shows that no session file exists yet.
    ASSERT_EQ(rmdir(tree.path("sessions").c_str()), 0);

    TestSession s("lost");
    EXPECT_FALSE(s.saveStringParam("a", "1"));
    EXPECT_TRUE(qvtest::holdsErrorCode(s, 4356));
    // The failed write leaves the session itself invalid, and the steps after this depend on that
    // state.
    EXPECT_FALSE(s.isValid());

    // With the directory back, a write could succeed again. The refusals that follow therefore
    // come from the session's state and not from the disk, and they carry 4361 instead of 4356.
    ASSERT_EQ(mkdir(tree.path("sessions").c_str(), 0755), 0);
    EXPECT_FALSE(s.saveStringParam("b", "2"));
    EXPECT_EQ(lastCode(s), 4361);
    // The refused store leaves memory unchanged as well.
    EXPECT_EQ(s.getStringParam("b"), "");
    EXPECT_FALSE(s.saveSessionToFile());
    EXPECT_FALSE(tree.exists("sessions/lost"));
}

TEST(SessionParamsTest, IdsThatNameNoFileTouchNoFile) {
    qvtest::ScratchTree tree;
    qvtest::installSecuritySchema(tree);
    // A file that a path-like ID would reach if it were used as a path.
    tree.write("config/victim", "keep");
    // The explicit length 7 keeps the null character and "def" in the ID. Without it the string
    // would end at "abc", which is an ordinary ID. The check for "sessions/abc" at the end catches
    // a path cut off at the null.
    const std::string ids[] = {
        "", ".", "..", "../config/victim", "a/b", "a\\b", std::string("abc\0def", 7), "/tmp/x",
    };
    for (const std::string& id : ids) {
        TestSession saver(id);
        EXPECT_FALSE(saver.saveStringParam("p", "v")) << id;
        EXPECT_EQ(lastCode(saver), 4356) << id;
        // The error text must not repeat the ID. Searching for an empty string succeeds at
        // position 0, so the empty ID is replaced by a character that isn't expected in the text.
        // For the ID "." the check means that the text contains no full stop at all.
        EXPECT_EQ(saver.getLastErrorString().find(id.empty() ? std::string("\x01") : id), std::string::npos);

        // Loading uses its own session, because the failed store has already left an error in the
        // other one.
        TestSession loader(id);
        EXPECT_FALSE(loader.loadSessionFromFile()) << id;
        EXPECT_EQ(lastCode(loader), 4378) << id;
    }
    EXPECT_TRUE(sessionFiles(tree).empty());
    EXPECT_EQ(tree.read("config/victim"), "keep");
    EXPECT_FALSE(tree.exists("sessions/abc"));
}

TEST(SessionParamsTest, LogsShowAFingerprintInsteadOfTheSessionId) {
    struct Case {
        const char* name;
        void (*prepare)(qvtest::ScratchTree& tree, const std::string& id);
        bool save;  // else load
        int sessionCode;
    };
    const Case cases[] = {
        {"load of a missing file", [](qvtest::ScratchTree&, const std::string&) {}, false, 4378},
        {"load of a malformed file",
         [](qvtest::ScratchTree& tree, const std::string& id) {
             // The root tag is never closed, so the file exists and can be opened but does not
             // parse.
             tree.write("sessions/" + id, "<qvs:security_session");
         },
         false, 4378},
        {"save into a missing directory",
         [](qvtest::ScratchTree& tree, const std::string&) { ASSERT_EQ(rmdir(tree.path("sessions").c_str()), 0); },
         true, 4356},
    };
    const std::string id = "carol_8172635";
    // Computed with the function the library provides for this, so the test does not depend on
    // what the fingerprint looks like.
    const std::string shown = kelvrida_internal::sessionIdForLog(id);
    for (const Case& c : cases) {
        qvtest::ScratchTree tree;
        qvtest::installSecuritySchema(tree);
        // An ASSERT inside prepare returns from the lambda and not from this test. If the rmdir
        // failed, the case would go on and the checks below would report it too.
        c.prepare(tree, id);
        TestSession s(id);
        // Logging is set up before the failing call, since the log is read afterwards for entries
        // made during it.
        s.getErrorHandler()->setLoggingFile(tree.path("logs/security.log"), qv_errs::MSG_DEBUG);
        EXPECT_FALSE(c.save ? s.saveStringParam("p", "v") : s.loadSessionFromFile()) << c.name;
        EXPECT_EQ(lastCode(s), c.sessionCode) << c.name;
        // The access layer's own entry is kept, naming the file by fingerprint.
        const qv_errs* errs = s.getErrorHandler();
        // Reading entry 1 needs at least two entries: the file access error 2049 and the session's
        // own code, which lastCode has just found at the end.
        ASSERT_GE(errs->getNumberOfErrors(), 2) << c.name;
        EXPECT_EQ(errs->getErrorNumber(1), 2049) << c.name;
        EXPECT_NE(errs->getErrorString(1).find("sessions/" + shown), std::string::npos)
            << c.name << ": " << errs->getErrorString(1);
        const std::string log = tree.read("logs/security.log");
        EXPECT_NE(log.find(shown), std::string::npos) << c.name << "\n" << log;
        // The raw ID must be absent from the log and, in the next check, from the error texts kept
        // in memory, which a caller could print elsewhere.
        EXPECT_EQ(log.find(id), std::string::npos) << c.name << "\n" << log;
        for (const std::string& text : qvtest::errorTexts(*errs)) EXPECT_EQ(text.find(id), std::string::npos) << c.name;
    }
}

// ------------------------------------------------------------ the file

qv_security_tasks sampleTasks() {
    // Two tasks of different shape: 30 has a name and description and no parameters, 10 has a list
    // of two strings. They are added with the higher ID first, and the round trip test looks them
    // up by ID.
    qv_security_tasks tasks;
    qv_security_task admin;
    admin.setID(30);
    admin.setConstantName("SECURITY_TASK_ADMINISTRATION");
    admin.setDescription("Administration");
    tasks.addTask(admin);
    qv_security_task dbs;
    dbs.setID(10);
    dbs.setType(qv_security_task::PARAM_STRING_LIST);
    dbs.addStringParam("SwissProt");
    dbs.addStringParam("NCBI nr");
    tasks.addTask(dbs);
    return tasks;
}

TEST(SessionFileTest, WritesNamedElementsCustomParametersAndTasks) {
    qvtest::ScratchTree tree;
    qvtest::installSecuritySchema(tree);
    TestSession s("layout_1");
    // The stores below collect in memory, so the file is written once, by the explicit save.
    s.setAutoSave(false);
    ASSERT_TRUE(s.saveIntParam(SZ_USER_ID, 7));
    ASSERT_TRUE(s.saveStringParam("zeta", ""));
    ASSERT_TRUE(s.saveStringParam("b", "second"));
    ASSERT_TRUE(s.saveStringParam("a", "first"));
    ASSERT_TRUE(s.saveStringParam(SZ_USER_NAME, ""));        // empty: left out
    ASSERT_TRUE(s.saveStringParam(SZ_PERMITTED_TASKS, ""));  // never written
    // Must be on again before the save, which would otherwise return true without writing a file.
    s.setAutoSave(true);
    ASSERT_TRUE(s.saveSessionToFile());
    ASSERT_TRUE(tree.exists("sessions/layout_1"));

    qv_errs errs;
    qv_XMLHelper xml(&errs);
    ASSERT_TRUE(xml.parseFile(tree.path("sessions/layout_1").c_str(), quelto_varnhal::SECURITY_XML_SCHEMA_LOCATION))
        << errs.getLastErrorString();
    qv_XMLElement root = xml.getRoot();
    EXPECT_EQ(xml.getName(root), "qvs:security_session");
    qv_XMLElement data = xml.getChild(root, "qvs:session_data", 0);
    EXPECT_EQ(childText(xml, data, "qvs:userID"), "7");
    EXPECT_FALSE(xml.isChildElement(data, "qvs:userName", 0));
    qv_XMLElement custom = xml.getChild(data, "qvs:custom_parameters", 0);
    // Six parameters were stored and three arrive here: the user ID has its own element, the empty
    // user name is left out, and the tasks marker isn't written. The empty zeta stays, because a
    // custom parameter is written even without a value. The loop below relies on this count.
    ASSERT_EQ(xml.getChildrenNumber(custom, "qvs:param"), 3);
    // Stored as zeta, b, a but written in name order, which is the order of the session's
    // std::map.
    const char* order[][2] = {{"a", "first"}, {"b", "second"}, {"zeta", ""}};
    for (int i = 0; i < 3; ++i) {
        qv_XMLElement param = xml.getChild(custom, "qvs:param", i);
        EXPECT_EQ(childText(xml, param, "qvs:paramName"), order[i][0]);
        EXPECT_EQ(childText(xml, param, "qvs:paramValue"), order[i][1]);
    }
    qv_XMLElement tasks = xml.getChild(data, "qvs:permitted_tasks", 0);
    // The session was given no tasks, so the element has no task children.
    EXPECT_EQ(xml.getChildrenNumber(tasks, "qvs:task"), 0);
    EXPECT_TRUE(errs.isValid());
    // The marker is never written.
    EXPECT_EQ(tree.read("sessions/layout_1").find("_PermittedTasks"), std::string::npos);
}

TEST(SessionFileTest, SaveAndLoadRoundTrip) {
    qvtest::ScratchTree tree;
    qvtest::installSecuritySchema(tree);
    // The values cover what XML handling could alter: leading, trailing and double spaces, a tab,
    // markup characters, quotes, and non-ASCII text in a value as well as in a name. The empty
    // zeta must come back too, since it is a custom parameter.
    const std::map<std::string, std::string> stored = {
        {SZ_USER_ID, "7"},
        {SZ_USER_NAME, "ann  o'hara"},
        {SZ_FULL_USER_NAME, " Ann <O'Hara> & \"Müller\" "},
        {SZ_EMAIL_ADDRESS, "ann@example.org"},
        {SZ_SECURITY_ENABLED, "true"},
        {SZ_LAST_ACCESSED, "1700000000"},
        {SZ_TIMEOUT, "3600"},
        {SZ_USER_TYPE, "1"},
        {SZ_IP_ADDRESS, "192.0.2.7"},
        {SZ_VERIFY_IP_ADDRESS, "false"},
        {"zeta", ""},
        {"page", "a\tb  c, d"},
        {"Üni", "wert"},
    };
    TestSession writer("ann_123456");
    writer.setTasks(sampleTasks());
    writer.setAutoSave(false);
    for (const auto& p : stored) ASSERT_TRUE(writer.saveStringParam(p.first, p.second));
    writer.setAutoSave(true);
    // Storing a value that is already held still writes the file, and with it the parameters
    // collected while autoSave was off.
    ASSERT_TRUE(writer.saveStringParam(SZ_USER_ID, "7")) << writer.getLastErrorString();

    TestSession reader("ann_123456");
    // Both sessions have the same ID and so share one file. This store replaces the writer's
    // content with the reader's single parameter, which is why the writer must save once more
    // before the load.
    ASSERT_TRUE(reader.saveStringParam("kept", "before"));  // autoSave: writes the file
    // Rewrite the file from the writer again, then load over the reader.
    ASSERT_TRUE(writer.saveSessionToFile());
    reader.setAutoSave(false);
    ASSERT_TRUE(reader.loadSessionFromFile()) << reader.getLastErrorString();

    std::map<std::string, std::string> expected = stored;
    // The load itself adds this key with an empty value, although the file does not contain it.
    expected[SZ_PERMITTED_TASKS] = "";
    expected["kept"] = "before";  // the load does not empty the parameters first
    EXPECT_EQ(reader.params(), expected);
    EXPECT_EQ(reader.tasks().getNumberOfTasks(), 2);
    EXPECT_TRUE(reader.tasks().isPermitted(30));
    EXPECT_TRUE(reader.tasks().isPermitted_string(10, "NCBI nr"));
    EXPECT_TRUE(reader.tasks().isPermitted_string(10, "SwissProt"));
    EXPECT_EQ(reader.tasks().getTaskFromID(30).getConstantName(), "SECURITY_TASK_ADMINISTRATION");
}

// A page may keep thousands of parameters in its session; every request loads
// them all, so the load must stay linear in their number.
TEST(SessionFileTest, ThousandsOfCustomParametersLoadQuickly) {
    qvtest::ScratchTree tree;
    qvtest::installSecuritySchema(tree);
    const int kCount = 4000;
    TestSession writer("many_params");
    writer.setAutoSave(false);
    std::map<std::string, std::string> expected;
    for (int i = 0; i < kCount; ++i) {
        const std::string name = "p" + std::to_string(i);
        // Name and value get different numbers, so p3 holds v21. A value attached to the wrong
        // name would show up in the comparison.
        const std::string value = "v" + std::to_string(i * 7);
        // With autoSave off these stores stay in memory. Otherwise the file would be rewritten
        // 4000 times, with more content each time.
        ASSERT_TRUE(writer.saveStringParam(name, value));
        expected[name] = value;
    }
    writer.setAutoSave(true);
    ASSERT_TRUE(writer.saveSessionToFile()) << writer.getLastErrorString();
    expected[SZ_PERMITTED_TASKS] = "";

    TestSession reader("many_params", false);
    // Processor time, so that other work on the machine does not count.
    const std::clock_t start = std::clock();
    ASSERT_TRUE(reader.loadSessionFromFile()) << reader.getLastErrorString();
    const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    EXPECT_EQ(reader.params(), expected);
    // Quadratic work took seconds here; linear work takes a small fraction of
    // one.
    EXPECT_LT(seconds, 1.0 * kSlowdown);
    // Puts the measured time into the test report, so a slow drift can be seen before the limit is
    // reached.
    RecordProperty("load_seconds", std::to_string(seconds));
}

// A session file that declares entities inside entities (a few hundred bytes
// standing for 10^9 copies of a word) is refused at its document type
// declaration, before anything is expanded.
TEST(SessionFileTest, NestedEntitiesAreRefusedAtOnce) {
    qvtest::ScratchTree tree;
    qvtest::installSecuritySchema(tree);
    std::string entities = "<!ENTITY e0 \"laugh\">";
    // Each level names the one below it ten times: e1 stands for 10 words, e2 for 100, and e9,
    // which the user name refers to, for 10^9.
    for (int i = 1; i <= 9; ++i) {
        entities += "<!ENTITY e" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) entities += "&e" + std::to_string(i - 1) + ";";
        entities += "\">";
    }
    const std::string session =
        qvtest::securityDocument("security_session",
                                 "<qvs:session_data><qvs:userName> &e9;</qvs:userName><qvs:custom_parameters/>"
                                 "<qvs:permitted_tasks/></qvs:session_data>");
    // A document type declaration has to stand after the XML declaration and before the root
    // element, so the finished document is split at the root tag.
    const size_t rootAt = session.find("<qvs:security_session");
    // Stops here if the tag isn't found, because substr with npos as its start would throw.
    ASSERT_NE(rootAt, std::string::npos);
    tree.write("sessions/bomb", session.substr(0, rootAt) + "<!DOCTYPE qvs:security_session [" + entities + "]>\n" +
                                    session.substr(rootAt));

    TestSession s("bomb", false);
    const std::clock_t start = std::clock();
    EXPECT_FALSE(s.loadSessionFromFile());
    EXPECT_LT(static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC, 0.5 * kSlowdown);
    EXPECT_TRUE(qvtest::holdsErrorCode(s, 2049));
    EXPECT_EQ(lastCode(s), 4378);
    // Not even the empty tasks marker is set, so the load stopped before it took anything over
    // from the file.
    EXPECT_TRUE(s.params().empty());
}

TEST(SessionFileTest, EmptyNamedParameterComesBackAbsent) {
    qvtest::ScratchTree tree;
    qvtest::installSecuritySchema(tree);
    TestSession writer("empty_named");
    // A named parameter with an empty value is held in memory but gets no element in the file, so
    // a new session can't tell it from one that was never set. The empty custom parameter zeta in
    // the tests above does survive.
    ASSERT_TRUE(writer.saveStringParam(SZ_EMAIL_ADDRESS, ""));
    TestSession reader("empty_named");
    ASSERT_TRUE(reader.loadSessionFromFile());
    std::string value;
    EXPECT_FALSE(reader.getStringParam(SZ_EMAIL_ADDRESS, value));
    // The marker shows that the load did fill the session and that just the empty address is
    // absent.
    EXPECT_TRUE(reader.getStringParam(SZ_PERMITTED_TASKS, value));
}

TEST(SessionFileTest, RewriteKeepsModeAndLeavesNoTemporaryFile) {
    qvtest::ScratchTree tree;
    qvtest::installSecuritySchema(tree);
    TestSession s("mode_1");
    ASSERT_TRUE(s.saveStringParam("a", "1"));
    // Sets a mode by hand between two stores. The second store has to carry it over, even if it
    // replaces the file instead of writing into it.
    ASSERT_EQ(chmod(tree.path("sessions/mode_1").c_str(), 0640), 0);
    ASSERT_TRUE(s.saveStringParam("a", "2"));
    struct stat st;
    ASSERT_EQ(stat(tree.path("sessions/mode_1").c_str(), &st), 0);
    // The mask removes the file type bits from st_mode and keeps the permission bits together with
    // setuid, setgid and sticky.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(sessionFiles(tree), std::vector<std::string>{"mode_1"});
}

// ------------------------------------------------------------ size limit

struct SizedFile {
    const char* name;
    off_t size;  // a valid session document padded with white space to this size
    bool loads;
};

// GoogleTest finds this overload through the type's namespace, so it must stay in the same one.
// Without it a failure would print the raw bytes of the struct.
void PrintTo(const SizedFile& c, std::ostream* os) { *os << c.name; }

class SessionFileSizeTest : public ::testing::TestWithParam<SizedFile> {};

// Any session this system writes is far below the limit; a larger file is
// refused before the parser sees it, on the size of the opened file, so a
// planted one costs neither memory nor time.
TEST_P(SessionFileSizeTest, FilesAboveTheLimitAreRefusedUnread) {
    const SizedFile& c = GetParam();
    qvtest::ScratchTree tree;
    qvtest::installSecuritySchema(tree);
    TestSession writer("sized");
    ASSERT_TRUE(writer.saveStringParam("page", "kept")) << writer.getLastErrorString();
    // Starts from a file the session wrote itself, so the size is the one thing that differs
    // between the cases.
    std::string document = tree.read("sessions/sized");
    // The resize must lengthen the document. A target below the current size would cut off its end
    // and make it malformed.
    ASSERT_LT(static_cast<off_t>(document.size()), c.size);
    // XML allows white space after the root element, so the padded document stays well-formed and
    // can still load at exactly the limit.
    document.resize(static_cast<size_t>(c.size), '\n');
    tree.write("sessions/sized", document);

    TestSession reader("sized", false);
    const std::clock_t start = std::clock();
    EXPECT_EQ(reader.loadSessionFromFile(), c.loads) << reader.getLastErrorString();
    if (c.loads) {
        EXPECT_EQ(reader.getStringParam("page"), "kept");
        return;
    }
    EXPECT_LT(static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC, 0.25 * kSlowdown);
    EXPECT_EQ(lastCode(reader), 4378);
    // The last error is the session's 4378. The reason for the refusal is in the earlier 2049
    // entry.
    const std::string refusal = qvtest::firstErrorText(reader, 2049);
    EXPECT_NE(refusal.find("is larger than 1048576 bytes"), std::string::npos) << refusal;
    // The file is named by the ID's fingerprint, as every failure is.
    EXPECT_EQ(refusal.find("/sized"), std::string::npos) << refusal;
    EXPECT_TRUE(reader.params().empty());
}

// The first two sizes lie on both sides of the limit, which itself is still accepted. In the
// third, off_t(2) makes the shift work in the file size type and gives 2097152 bytes, twice the
// 1048576 named in the refusal text.
INSTANTIATE_TEST_SUITE_P(Cases, SessionFileSizeTest,
                         ::testing::Values(SizedFile{"AtTheLimit", kelvrida_internal::kSessionFileSizeLimit, true},
                                           SizedFile{"OneByteOver", kelvrida_internal::kSessionFileSizeLimit + 1,
                                                     false},
                                           SizedFile{"TwoMebibytes", off_t(2) << 20, false}),
                         qvtest::CaseName());

// Custom parameters of a few hundred kilobytes stay well within the limit.
TEST(SessionFileTest, LargeCustomParametersStillLoad) {
    qvtest::ScratchTree tree;
    qvtest::installSecuritySchema(tree);
    // 300 * 1024 is 307200 bytes, under a third of the 1048576 byte limit even with the
    // surrounding elements.
    const std::string big(300 * 1024, 'q');
    TestSession writer("large_params");
    ASSERT_TRUE(writer.saveStringParam("report", big)) << writer.getLastErrorString();
    TestSession reader("large_params", false);
    ASSERT_TRUE(reader.loadSessionFromFile()) << reader.getLastErrorString();
    EXPECT_EQ(reader.getStringParam("report"), big);
}

// The session directory itself may be a link an administrator set up; a
// session file that is a link is not followed, whatever it points to.
TEST(SessionFileTest, ReadsFollowTheDirectoryButNoLinkInsideIt) {
    qvtest::ScratchTree tree;
    qvtest::installSecuritySchema(tree);
    const std::string elsewhere = tree.path("data/real_sessions");
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    // symlink fails if the name already exists, so the real directory has to go before the link
    // can take its place.
    ASSERT_EQ(rmdir(tree.path("sessions").c_str()), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), tree.path("sessions").c_str()), 0);

    // Saving works through the linked directory as well; the file ends up in data/real_sessions.
    TestSession writer("real");
    ASSERT_TRUE(writer.saveStringParam("page", "kept")) << writer.getLastErrorString();
    TestSession reader("real", false);
    ASSERT_TRUE(reader.loadSessionFromFile()) << reader.getLastErrorString();
    EXPECT_EQ(reader.getStringParam("page"), "kept");

    // The link points to the session file that has just loaded without trouble. Its content can't
    // be the reason for the refusal, so the link must be.
    ASSERT_EQ(symlink((elsewhere + "/real").c_str(), (elsewhere + "/planted").c_str()), 0);
    TestSession linked("planted", false);
    EXPECT_FALSE(linked.loadSessionFromFile());
    EXPECT_EQ(lastCode(linked), 4378);
    EXPECT_TRUE(linked.params().empty());
}

struct BrokenFile {
    const char* name;
    const char* body;  // below the root element; null: the whole file
    bool loads;
    // Codes listed here must be present, but further ones don't fail the case. An empty list
    // checks no codes.
    std::vector<int> codes;                     // recorded, in any order
    // Compared exactly, unlike the codes, so an extra parameter fails the case.
    std::map<std::string, std::string> params;  // what the session then holds
};

void PrintTo(const BrokenFile& c, std::ostream* os) { *os << c.name; }

class SessionFileLoadTest : public ::testing::TestWithParam<BrokenFile> {};

TEST_P(SessionFileLoadTest, ReportsWhatTheFileLacks) {
    const BrokenFile& c = GetParam();
    qvtest::ScratchTree tree;
    qvtest::installSecuritySchema(tree);
    // A null body writes an unclosed root tag, while an empty body writes a complete root element
    // with nothing in it. The first fails in the parser with 2049, the second over the absent
    // session data with 2055.
    tree.write("sessions/broken",
               c.body ? qvtest::securityDocument("security_session", c.body) : std::string("<qvs:security_session"));
    TestSession s("broken", false);
    // autoSave is off, so this store can't overwrite the prepared file. It stays in memory and
    // shows that a load, failed or not, keeps what was there.
    ASSERT_TRUE(s.saveStringParam("before", "x"));
    EXPECT_EQ(s.loadSessionFromFile(), c.loads);
    for (int code : c.codes) EXPECT_TRUE(qvtest::holdsErrorCode(s, code)) << code;
    // A failed load isn't rolled back. Without the custom parameters element it returns false, yet
    // the user ID 7 and the tasks marker are already in the session.
    EXPECT_EQ(s.params(), c.params);
}

INSTANTIATE_TEST_SUITE_P(Cases, SessionFileLoadTest,
                         ::testing::Values(BrokenFile{"malformed", nullptr, false, {2049, 4378}, {{"before", "x"}}},
                                           BrokenFile{"no custom parameters",
                                                      "<qvs:session_data><qvs:userID> 7</qvs:userID>"
                                                      "<qvs:permitted_tasks/></qvs:session_data>",
                                                      false,
                                                      {2055},
                                                      {{"before", "x"}, {"_UserID", "7"}, {"_PermittedTasks", ""}}},
                                           BrokenFile{"no session data", "", false, {2055}, {{"before", "x"}}},
                                           BrokenFile{
                                               "named elements only where present",
                                               "<qvs:session_data><qvs:timeout> 60</qvs:timeout>"
                                               "<qvs:custom_parameters/><qvs:permitted_tasks/></qvs:session_data>",
                                               true,
                                               {},
                                               {{"before", "x"}, {"_Timeout", "60"}, {"_PermittedTasks", ""}}}),
                         qvtest::CaseName());

}  // namespace

// The integer getters at the edges: int and long saturate, the time getter
// takes a long as a stream extracts it (beyond a long is no number); none
// reads a real or hexadecimal form past its leading digits.
TEST(SessionParamsTest, IntegerGettersAtTheEdges) {
    struct Case {
        const char* text;
        int asInt;
        long asLong;
        // Tells a time that was read as 0 from one that wasn't read. "0x10" is read as 0, because
        // the digit before the x counts, while ".5" has no leading digit and leaves the variable
        // at 77.
        bool timeRead;  // else the variable keeps 77
        // Not used when timeRead is false.
        long asTime;
    };
    // The large values sit on both sides of the limits. 2147483648 is one above INT_MAX, so the
    // int saturates while long and time hold it. 9223372036854775808 is one above LONG_MAX, so the
    // long saturates and the time getter refuses. These rows need a 64-bit long.
    const Case cases[] = {
        {"+5", 5, 5, true, 5},
        {"\t\n 7 ", 7, 7, true, 7},
        {"1e3", 1, 1, true, 1},
        {".5", 0, 0, false, 0},
        {"- 5", 0, 0, false, 0},
        {"   ", 0, 0, false, 0},
        {"0x10", 0, 0, true, 0},
        {"2147483648", INT_MAX, 2147483648L, true, 2147483648L},
        {"-2147483649", INT_MIN, -2147483649L, true, -2147483649L},
        {"9223372036854775807", INT_MAX, LONG_MAX, true, LONG_MAX},
        {"-9223372036854775808", INT_MIN, LONG_MIN, true, LONG_MIN},
        {"9223372036854775808", INT_MAX, LONG_MAX, false, 0},
        {"-9223372036854775809", INT_MIN, LONG_MIN, false, 0},
    };
    for (const Case& c : cases) {
        // The quotes make texts of blanks, tabs and line breaks visible in a failure message.
        SCOPED_TRACE(std::string("'") + c.text + "'");
        TestSession s("edges", false);
        s.saveStringParam("p", c.text);
        EXPECT_EQ(s.getIntParam("p"), c.asInt);
        EXPECT_EQ(s.getLongParam("p"), c.asLong);
        long time = 77;
        EXPECT_EQ(s.getTimeParam("p", time), c.timeRead);
        EXPECT_EQ(time, c.timeRead ? c.asTime : 77);
    }
}

// The real getter reads as the C library's atof does in the C locale,
// infinities and hexadecimal reals included.
TEST(SessionParamsTest, RealGetterKeepsTheCLibraryForm) {
    struct Case {
        const char* text;
        double value;
    };
    // "0x10" is 16 here but 0 for the integer getters, and "1e3" is 1000 here but 1 there. 1e999
    // is too large for a double and becomes infinity.
    const Case cases[] = {
        {".5", 0.5}, {" 1e3x", 1000.0}, {"0x10", 16.0}, {"-infinity", -HUGE_VAL}, {"1e999", HUGE_VAL}, {"", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        TestSession s("reals", false);
        s.saveStringParam("p", c.text);
        // Compares exactly, which works because the expected values are infinities or exact in
        // binary. EXPECT_DOUBLE_EQ would also accept the largest finite double in place of
        // infinity.
        EXPECT_EQ(s.getDoubleParam("p"), c.value);
    }
}
