// A scratch security store for the registry and session tests: options
// written through the options object, users and groups written through a
// registry whose protected parts the tests reach.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "error_list.h"
#include "qv_errs.h"
#include "qv_group.h"
#include "qv_security.h"
#include "qv_security_options.h"
#include "qv_security_task.h"
#include "qv_security_tasks.h"
#include "qv_user.h"
#include "scratch_tree.h"
#include "security_test_support.h"

namespace qvtest {

using quelto_varnhal::qv_errs;
using quelto_varnhal::qv_group;
using quelto_varnhal::qv_security;
using quelto_varnhal::qv_security_options;
using quelto_varnhal::qv_security_task;
using quelto_varnhal::qv_security_tasks;
using quelto_varnhal::qv_user;

// The registry with its store reachable, as the administration code sees it.
class OpenRegistry : public qv_security {
public:
    // Gives the registry its own heap copy, so the caller's record may go out of scope. Nothing
    // reaches the disk before saveToFile.
    void put(const qv_user& user) { users_.insert(new qv_user(user)); }
    void put(const qv_group& group) { groups_.insert(new qv_group(group)); }
    // Searches by ID and frees the record put() or a load created. The return must follow the
    // erase, which ends the iterator's validity; an unknown ID changes nothing.
    void drop(int userID) {
        for (auto it = users_.begin(); it != users_.end(); ++it) {
            if ((*it)->getID() == userID) {
                delete *it;
                users_.erase(it);
                return;
            }
        }
    }
    int userCounter() const { return userIDCounter_; }
    int groupCounter() const { return groupIDCounter_; }
    // A true answer means the store lock is held until end() is called.
    bool begin() { return beginAdministration(); }
    void end() { endAdministration(); }
    bool checkAdmin(const std::string& id, int& userID) { return checkAdministrator(id, userID); }
    static bool badName(const std::string& name) { return breaksNameRule(name); }
};

inline qv_user normalUser(int id, const std::string& name, const std::string& password, int type = qv_user::USER_NORMAL,
                          bool enabled = true, long expiry = 0) {
    return qv_user(id, name, password, expiry, "Full " + name, name + "@example.org",
                   static_cast<qv_user::usertype>(type), enabled);
}

inline qv_security_task plainTask(int id) {
    qv_security_task t;
    t.setID(id);
    t.setType(qv_security_task::PARAM_NONE);
    return t;
}

// Members are entered as bare IDs without a look-up, and the tasks carry no values, so having the
// ID is the whole right.
inline qv_group groupOf(int id, const std::string& name, std::vector<int> members, std::vector<int> tasks) {
    qv_group group(id, name);
    for (int m : members) group.addUser(m);
    for (int t : tasks) group.addPermittedTask(plainTask(t));
    return group;
}

// Derived tests write the options and the store first and open their registry afterwards, so that
// it loads what they wrote.
class SecurityStoreTest : public ScratchTreeTest {
protected:
    void SetUp() override {
        ScratchTreeTest::SetUp();
        installSecuritySchema(tree());
        // These variables would otherwise leak in from the calling shell or an earlier test and
        // make a call look like a web request.
        for (const char* name : {"HTTP_COOKIE", "REMOTE_ADDR", "REMOTE_USER", "HTTP_USER_AGENT"}) unsetenv(name);
        qv_security_tasks tasks;
        for (int id : {14, 20, 30, 40}) tasks.addTask(plainTask(id));
        // The path goes up one level because the tests run in a subfolder of the scratch tree. A
        // failure here keeps the test body from running.
        ASSERT_TRUE(tasks.saveToFile("../config/security_tasks.xml")) << tasks.getLastErrorString();
    }

    // Security options: the log in logs/security.log at the given level.
    void writeOptions(bool enabled, int level = qv_errs::MSG_DEBUG, long timeout = 3600) {
        qv_security_options options;
        options.setLogFileName("../logs/security.log");
        options.setLoggingLevel(static_cast<qv_errs::msg_sev>(level));
        options.setSessionTimeout(timeout);
        options.setSecurityEnabled(enabled);
        ASSERT_TRUE(options.isValid()) << options.getLastErrorString();
    }

    // Writes the user and group files holding exactly these records.
    void writeStore(const std::vector<qv_user>& users, const std::vector<qv_group>& groups) {
        OpenRegistry registry;
        // Opening the registry may have loaded an earlier store of the same test, so memory is
        // emptied before the new records go in.
        registry.removeAllUsersFromMemory();
        registry.removeAllGroupsFromMemory();
        for (const auto& u : users) registry.put(u);
        for (const auto& g : groups) registry.put(g);
        // This ends the helper alone; the calling test runs on, so its own checks must not rely on
        // the store.
        ASSERT_TRUE(registry.saveToFile()) << registry.getLastErrorString();
    }

    std::string securityLog() { return tree().read("logs/security.log"); }
};

}  // namespace qvtest
