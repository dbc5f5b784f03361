// Session files with a fault injected under the platform layer at each step
// of their creation, rewrite and removal: a session file is whole or not
// there, no temporary stays in the session folder, and a failed save or
// removal is reported as such.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

#include "../core/posix_faults.h"
#include "qv_session.h"
#include "security_store_fixture.h"

using posix_faults::Call;
using posix_faults::Fault;
using posix_faults::Injected;
using posix_faults::Mode;
using quelto_varnhal::qv_session;
using namespace qvtest;

namespace {

// Both the rewrite and the creation test compare getLastError() with this code, so a save that
// fails with some other error does not pass as properly reported.
const int kSessionFileNotSaved = 4356;
// The line feed belongs to the tag, so a file that lost just its last byte is not counted as
// whole.
const char kDocumentEnd[] = "</qvs:security_session>\n";

// A session whose parameters the tests set.
class OpenSession : public qv_session {
public:
    explicit OpenSession(const std::string& id) : qv_session(id) {}
    // Changes the parameter in memory only; the file keeps the old value until saveSessionToFile()
    // succeeds.
    void set(const std::string& name, const std::string& value) { parameters_[name] = value; }
};

class SessionFileFaultTest : public SecurityStoreTest {
protected:
    void SetUp() override {
        SecurityStoreTest::SetUp();
        writeOptions(true, qv_errs::MSG_INFO, 900);
        // login() depends on this user: its name and password must match the ones given there.
        writeStore({normalUser(1002, "jsmith", "pw")}, {groupOf(3, "Staff", {1002}, {14})});
    }

    // The session object is gone when the ID is returned, so callers continue from the file alone.
    // EXPECT is used because ASSERT cannot stand in a function that returns a value; callers check
    // for an empty ID instead.
    std::string login() {
        const qv_session session("jsmith", "pw");
        EXPECT_TRUE(session.isValid()) << session.getLastErrorString();
        return session.getID();
    }

    std::vector<std::string> sessionNames() { return namesIn(tree().path("sessions")); }
    void removeSessions() {
        for (const std::string& name : sessionNames()) ::unlink(tree().path("sessions/" + name).c_str());
    }
    std::string sessionFile(const std::string& id) { return tree().read("sessions/" + id); }

    // A whole session document: it ends with the root's closing tag.
    static bool whole(const std::string& text) {
        const std::string end = kDocumentEnd;
        // The size test is strict: the closing tag is 24 bytes long with its line feed, so a text
        // of just those 24 bytes has no content and is not whole.
        return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    }
};

}  // namespace

TEST_F(SessionFileFaultTest, AFailedRewriteLeavesTheOldFileWholeAndIsReported) {
    const std::string id = login();
    ASSERT_FALSE(id.empty());
    // The counting run below stores "changed" in the file, so the untouched text has to be kept
    // first.
    const std::string pristine = sessionFile(id);
    std::vector<Fault> steps;
    {
        // Opened outside the lambda so that the list holds the steps of the save and not those of
        // loading the session.
        OpenSession counted(id);
        counted.set("note", "changed");
        steps = posix_faults::everyStepOf([&] { counted.saveSessionToFile(); }, EIO);
    }
    // With an empty list the loop would pass without testing anything.
    ASSERT_GT(steps.size(), 3u);
    int failures = 0;
    for (const Fault& fault : steps) {
        tree().write("sessions/" + id, pristine);
        OpenSession session(id);
        ASSERT_TRUE(session.isValid()) << session.getLastErrorString();
        // Read after the session is opened, because opening one may store a new access time. A
        // comparison with the pristine text could then fail without any fault in the save.
        const std::string old = sessionFile(id);
        ASSERT_EQ(old.find("changed"), std::string::npos);
        session.set("note", "changed");
        bool saved = false;
        {
            // The braces limit the fault to the save; the file and the folder are read back
            // without it.
            const Injected injected(fault);
            saved = session.saveSessionToFile();
        }
        const std::string after = sessionFile(id);
        // Either text is accepted here, since a step may fail after the new file has already taken
        // the name.
        EXPECT_TRUE(after == old || (whole(after) && after.find("changed") != std::string::npos))
            << describe(fault) << ": " << after;
        // Exactly one name: a leftover temporary fails this as well as a lost session file.
        EXPECT_EQ(sessionNames(), std::vector<std::string>{id}) << describe(fault);
        if (!saved) {
            ++failures;
            EXPECT_EQ(session.getLastError(), kSessionFileNotSaved) << describe(fault);
            // The message must not give away the session ID.
            EXPECT_EQ(session.getLastErrorString().find(id), std::string::npos) << describe(fault);
        } else {
            // A save that claims success in spite of the fault must have stored the new value; the
            // check above would also accept the old file.
            EXPECT_NE(after.find("changed"), std::string::npos) << describe(fault);
        }
    }
    EXPECT_GT(failures, 0);

    // The loop above lets a save survive a fault. These four come before the new file has its
    // name, so here the save must fail and the old text must stay byte for byte.
    for (const Fault& fault : {Fault{Call::write, 1, ENOSPC}, Fault{Call::write, 1, EFBIG}, Fault{Call::fsync, 1, EIO},
                               Fault{Call::renameat, 1, EIO}}) {
        tree().write("sessions/" + id, pristine);
        OpenSession session(id);
        const std::string old = sessionFile(id);
        session.set("note", "changed");
        bool saved = true;
        {
            const Injected injected(fault);
            saved = session.saveSessionToFile();
        }
        EXPECT_FALSE(saved) << describe(fault);
        EXPECT_EQ(session.getLastError(), kSessionFileNotSaved) << describe(fault);
        EXPECT_EQ(sessionFile(id), old) << describe(fault);
        EXPECT_EQ(sessionNames(), std::vector<std::string>{id}) << describe(fault);
    }
}

TEST_F(SessionFileFaultTest, AFailedCreationLeavesNoFileOrAWholeOne) {
    // The counting run is a real login and leaves a session file behind, which the first removal
    // in the loop clears.
    const std::vector<Fault> steps = posix_faults::everyStepOf([] { const qv_session s("jsmith", "pw"); }, EIO);
    ASSERT_GT(steps.size(), 5u);
    int notSaved = 0;
    for (const Fault& fault : steps) {
        // Done before the fault is installed, so the names found later come from this login alone.
        removeSessions();
        bool valid = false;
        int error = 0;
        std::string id;
        {
            const Injected injected(fault);
            const qv_session session("jsmith", "pw");
            valid = session.isValid();
            error = session.getLastError();
            id = session.getID();
        }
        const std::vector<std::string> names = sessionNames();
        EXPECT_LE(names.size(), 1u) << describe(fault);
        for (const std::string& name : names) EXPECT_TRUE(whole(sessionFile(name))) << describe(fault);
        // A failure after the file was linked under its name (closing its
        // descriptor) may leave that whole file without a session to use it.
        if (valid) {
            EXPECT_EQ(names, std::vector<std::string>{id}) << describe(fault);
        }
        // A fault in an earlier step may refuse the login with another error, so only logins that
        // failed on the session file count.
        notSaved += !valid && error == kSessionFileNotSaved ? 1 : 0;
    }
    EXPECT_GT(notSaved, 0);

    // The new file's name cannot be made: no file, and the failure said.
    for (const Fault& fault : {Fault{Call::linkat, 1, EIO}, Fault{Call::linkat, 1, ENOSPC}}) {
        removeSessions();
        const Injected injected(fault);
        const qv_session session("jsmith", "pw");
        EXPECT_FALSE(session.isValid()) << describe(fault);
        EXPECT_EQ(session.getLastError(), kSessionFileNotSaved) << describe(fault);
        EXPECT_TRUE(sessionNames().empty()) << describe(fault);
    }
}

TEST_F(SessionFileFaultTest, AFailedRemovalIsReportedAndKeepsTheFile) {
    const std::string id = login();
    ASSERT_FALSE(id.empty());
    {
        qv_session session(id);
        ASSERT_TRUE(session.isValid());
        const std::string kept = sessionFile(id);
        // Only the first unlinkat fails, and the file is compared while the fault is still
        // installed.
        const Injected injected(Mode::failNth, Call::unlinkat, 1, EIO);
        EXPECT_FALSE(session.destroy());
        EXPECT_EQ(sessionFile(id), kept);
    }
    {
        // Another process removed it first: the session is gone all the same.
        qv_session session(id);
        ASSERT_TRUE(session.isValid());
        // The error is only injected and the file really stays, which is why the next block can
        // open the same session again.
        const Injected injected(Mode::failNth, Call::unlinkat, 1, ENOENT);
        EXPECT_TRUE(session.destroy());
    }
    {
        qv_session session(id);
        ASSERT_TRUE(session.isValid());
        // The removal must succeed although its calls are interrupted; the empty folder checked at
        // the end shows that the file really went.
        const Injected injected(Mode::interruptEvery);
        EXPECT_TRUE(session.destroy());
    }
    EXPECT_TRUE(sessionNames().empty());
}
