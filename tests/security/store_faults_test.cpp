// The security store's files (users, groups, options, task list) saved with a
// fault injected under the platform layer at each step of the rewrite: each
// file is its old bytes or its new ones, no temporary stays in the config
// folder, a failed save is reported with the save failure code, and
// interrupted calls or short transfers still write the exact new bytes.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "../core/posix_faults.h"
#include "security_store_fixture.h"

using posix_faults::Call;
using posix_faults::Fault;
using posix_faults::Injected;
using posix_faults::Mode;
using namespace qvtest;

namespace {

// Runs the same five store saves under different faults and judges them by comparing the whole
// config folder, name by name and byte by byte. saves() lists the saves, and each entry builds its
// objects first and hands back the call that rewrites the files. saveUnder() resets the folder,
// prepares, places the fault and makes that call. pristine_ holds the old bytes that SetUp() left,
// and savedCleanly() supplies the new ones where a test needs them.
const int kStoreNotSaved = 4121;
const char kStoreNotSavedText[] = "Failed to save the main security configuration files";

using Folder = std::map<std::string, std::string>;

struct Outcome {
    bool saved = false;
    std::vector<int> codes;
    std::vector<std::string> texts;
};

// The owner comes in by reference, so its errors are read in this body, after the saving call in
// the argument list has finished.
Outcome outcomeOf(bool saved, const quelto_varnhal::qv_errors& owner) {
    return Outcome{saved, errorCodes(owner), errorTexts(owner)};
}

// One kind of store save: `prepare` builds the objects (with no fault in
// place) and answers the call that saves; `files` are the files it rewrites.
struct StoreSave {
    const char* name;
    // The first name must be a file whose bytes the save changes, because savedCleanly() compares
    // that one with pristine_.
    std::vector<std::string> files;
    bool bareSave;  // the call is the save alone, with nothing before it
    // Works in two stages: the outer call builds the objects, the inner one saves. The inner
    // function holds them by shared_ptr, since it runs after the outer call has returned.
    std::function<std::function<Outcome()>()> prepare;
};

class StoreFileFaultTest : public SecurityStoreTest {
protected:
    void SetUp() override {
        SecurityStoreTest::SetUp();
        writeOptions(false);
        writeStore({normalUser(1002, "jsmith", "pw-jsmith"), normalUser(1003, "bsmith", "pw-bsmith")},
                   {groupOf(3, "Staff", {1002, 1003}, {14})});
        // Read last, after the options, users and groups are written, because restore() puts back
        // just what is recorded here.
        pristine_ = config();
    }

    // Two folders compare equal only when names and contents both match, so a leftover temporary
    // shows up as an extra key.
    Folder config() {
        Folder files;
        for (const std::string& name : namesIn(tree().path("config"))) files[name] = tree().read("config/" + name);
        return files;
    }

    // Puts the config folder back as SetUp left it.
    void restore() {
        // Files that pristine_ doesn't know are removed, and then the recorded ones are rewritten,
        // which also brings back a file that a save lost.
        for (const std::string& name : namesIn(tree().path("config"))) {
            if (!pristine_.count(name)) ::unlink(tree().path("config/" + name).c_str());
        }
        for (const auto& file : pristine_) tree().write("config/" + file.first, file.second);
    }

    static std::vector<std::string> namesOf(const Folder& folder) {
        std::vector<std::string> names;
        for (const auto& file : folder) names.push_back(file.first);
        return names;
    }

    // Call this once per test and keep the list. Its registry entry captures one newcomer by
    // value, so a clean save and a later faulted one write the same digest. A list made anew would
    // carry another digest, and the comparison with the clean folder would fail.
    std::vector<StoreSave> saves() {
        // Made once: a password is digested with a fresh salt each time.
        const qv_user newcomer = normalUser(1004, "newcomer", "pw-newcomer");
        return {
            {"a user removed",
             {"user.xml", "group.xml"},
             false,
             [] {
                 auto registry = std::make_shared<qv_security>();
                 return [registry] { return outcomeOf(registry->deleteUser("", "bsmith"), *registry); };
             }},
            {"a group's tasks",
             {"user.xml", "group.xml"},
             false,
             [] {
                 auto registry = std::make_shared<qv_security>();
                 return [registry] {
                     // The look-up and the edit belong to the returned call, so they also run with
                     // the fault in place. That is why this entry is not a bare save.
                     qv_group staff = registry->getGroup("Staff");
                     staff.addPermittedTask(plainTask(20));
                     return outcomeOf(registry->updateGroup("", staff), *registry);
                 };
             }},
            {"the whole registry",
             {"user.xml", "group.xml"},
             true,
             [newcomer] {
                 auto registry = std::make_shared<OpenRegistry>();
                 registry->put(newcomer);
                 registry->put(groupOf(4, "Guests", {1004}, {20}));
                 return [registry] { return outcomeOf(registry->saveToFile(), *registry); };
             }},
            {"the options",
             {"security_options.xml"},
             true,
             [] {
                 auto options = std::make_shared<qv_security_options>();
                 return [options] {
                     options->setSessionTimeout(1800);
                     // Success is read from the error list here: no codes after the setter means
                     // the options were saved.
                     return outcomeOf(errorCodes(*options).empty(), *options);
                 };
             }},
            {"the task list",
             {"security_tasks.xml"},
             true,
             [] {
                 auto tasks = std::make_shared<qv_security_tasks>("../config/security_tasks.xml");
                 // Added while preparing, so that only saveToFile() meets the fault.
                 tasks->addTask(plainTask(50));
                 return [tasks] { return outcomeOf(tasks->saveToFile("../config/security_tasks.xml"), *tasks); };
             }},
        };
    }

    // The folder a save without faults leaves.
    Folder savedCleanly(const StoreSave& save) {
        restore();
        const Outcome outcome = save.prepare()();
        EXPECT_TRUE(outcome.saved) << save.name;
        Folder saved = config();
        // If the save changed nothing, old and new bytes would be the same and the old-or-new
        // checks would prove nothing.
        EXPECT_NE(saved[save.files.front()], pristine_[save.files.front()]) << save.name;
        // The new bytes are already in memory, so the caller gets them while the disk holds the
        // old ones again.
        restore();
        return saved;
    }

    Outcome saveUnder(const StoreSave& save, const Fault& fault) {
        restore();
        const std::function<Outcome()> call = save.prepare();
        // Placed after prepare() and scoped to this function, so that building the objects and the
        // later reads of the folder stay free of the fault.
        const Injected injected(fault);
        return call();
    }

    static bool holds(const Outcome& outcome, int code) {
        for (int c : outcome.codes) {
            if (c == code) return true;
        }
        return false;
    }

    // Code and text must sit at the same index, so the code of one error and the text of another
    // don't add up to a match. The text is searched for, not compared whole, which lets it carry
    // more detail.
    static bool saysNotSaved(const Outcome& outcome) {
        for (size_t i = 0; i < outcome.codes.size() && i < outcome.texts.size(); ++i) {
            if (outcome.codes[i] == kStoreNotSaved && outcome.texts[i].find(kStoreNotSavedText) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    Folder pristine_;
};

}  // namespace

TEST_F(StoreFileFaultTest, AFaultAtAnyStepLeavesEachFileOldOrNewAndNoTemporary) {
    for (const StoreSave& save : saves()) {
        SCOPED_TRACE(save.name);
        const Folder fresh = savedCleanly(save);
        restore();
        const std::function<Outcome()> counted = save.prepare();
        // The steps come from the save itself, so the list of faults follows the code when its
        // calls change.
        const std::vector<Fault> steps = posix_faults::everyStepOf([&] { counted(); }, EIO);
        // Guards against a loop that passes because there was hardly anything to fail.
        ASSERT_GT(steps.size(), 3u);
        int notSaved = 0;
        for (const Fault& fault : steps) {
            const Outcome outcome = saveUnder(save, fault);
            Folder after = config();
            // This has to come before the loop below: operator[] adds an empty entry for a missing
            // file, which would hide the loss from a later name check.
            EXPECT_EQ(namesOf(after), namesOf(pristine_)) << describe(fault);
            bool changed = false;
            for (const auto& file : pristine_) {
                const std::string& now = after[file.first];
                const std::string& renewed = fresh.at(file.first);
                // Judged file by file, since a fault between two rewrites can leave user.xml new
                // and group.xml old.
                EXPECT_TRUE(now == file.second || now == renewed) << describe(fault) << " " << file.first;
                // A step may fail without failing the save, but then every file must hold its new
                // bytes.
                if (outcome.saved) {
                    EXPECT_EQ(now, renewed) << describe(fault) << " " << file.first;
                }
                changed = changed || now != file.second;
            }
            if (outcome.saved) continue;
            // Any code will do at this point, because a fault can also strike before the save
            // begins when the call is not a bare save.
            EXPECT_FALSE(outcome.codes.empty()) << describe(fault);
            // Once a file was replaced the fault came in the save, which says so.
            if (changed) {
                EXPECT_TRUE(saysNotSaved(outcome)) << describe(fault);
            }
            notSaved += holds(outcome, kStoreNotSaved) ? 1 : 0;
        }
        // At least one fault must have reached the save itself, otherwise the loop only saw
        // failures from before it.
        EXPECT_GT(notSaved, 0);
    }
}

TEST_F(StoreFileFaultTest, AFailedWriteOrRenameKeepsTheOldFileAndIsReported) {
    // The 1 selects the first call of its kind, so the save fails before its first file is
    // replaced. The whole folder must then equal pristine_, also for the registry, which rewrites
    // two files.
    const Fault faults[] = {
        {Call::write, 1, ENOSPC}, {Call::write, 1, EFBIG}, {Call::fsync, 1, EIO}, {Call::renameat, 1, EIO}};
    for (const StoreSave& save : saves()) {
        // With nothing running before the save, the first write, fsync or rename is sure to be its
        // own.
        if (!save.bareSave) continue;
        SCOPED_TRACE(save.name);
        for (const Fault& fault : faults) {
            const Outcome outcome = saveUnder(save, fault);
            EXPECT_FALSE(outcome.saved) << describe(fault);
            EXPECT_TRUE(saysNotSaved(outcome)) << describe(fault);
            EXPECT_EQ(config(), pristine_) << describe(fault);
        }
    }
}

TEST_F(StoreFileFaultTest, InterruptedCallsAndShortTransfersWriteTheExactBytes) {
    for (const StoreSave& save : saves()) {
        SCOPED_TRACE(save.name);
        const Folder fresh = savedCleanly(save);
        // Neither mode is a real failure, so the save has to repeat or continue its calls, report
        // success and leave the same folder as a clean save.
        for (const Mode mode : {Mode::interruptEvery, Mode::shortTransfers}) {
            const Outcome outcome = saveUnder(save, Fault{Call::count, 0, 0, mode});
            EXPECT_TRUE(outcome.saved) << static_cast<int>(mode);
            EXPECT_EQ(config(), fresh) << static_cast<int>(mode);
        }
    }
}
