// Group administration of the security registry, and the set-up of the
// built-in accounts and groups of a new installation.
#include <string>
#include <vector>

#include "qv_error_codes.h"
#include "qv_errs.h"
#include "qv_group.h"
#include "qv_security.h"
#include "qv_security_builtins.h"
#include "qv_security_task.h"
#include "qv_security_tasks.h"
#include "qv_session.h"
#include "qv_user.h"
#include "registry_removal.h"
#include "session_id.h"

namespace quelto_varnhal {

namespace {

// Group 2 always holds the administrator and the administration right;
// groups up to 6 are built in and cannot be deleted.
constexpr int kAdministratorsGroupID = 2;
// createDefaults resets this user's password when the account already exists, and updateGroup
// refuses any change to group 2 that leaves this user out.
constexpr int kAdministratorUserID = 2;
constexpr int kLastReservedGroupID = 6;

std::string sessionTextForLog(const std::string& sessionID) { return kelvrida_internal::sessionIdForLog(sessionID); }

}  // namespace

// Scans the set and returns the registry's own object, not a copy, so a change made through the
// pointer changes the registry. The object stays owned by groups_ and callers must not delete it;
// null means that no group has this ID.
qv_group* qv_security::_storedGroupWithID(int id) const {
    for (qv_group* group : groups_) {
        if (group->getID() == id) return group;
    }
    return nullptr;
}

// Keeps the order of the IDs and gives an empty text for an empty list. updateGroup uses it to put
// names instead of numbers into its audit record.
std::string qv_security::_userNamesOf(const std::vector<int>& ids) const {
    std::string names;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) names += ", ";
        names += getUserFromID(ids[i]).getName();
    }
    return names;
}

// The work is a lambda run by _administratorChange; it returns true once the group is stored and
// false for a refusal. An ID of -1 asks for the next number, while any other ID is taken as given
// and must be free.
bool qv_security::addNewGroup(std::string sessionID, int id, std::string name) {
    return _administratorChange(sessionID, [&](const AdministrationContext& admin) {
        if (id == -1) {
            // Counts up before use: with the counter at 10, a request with -1 gets ID 11. This
            // happens before the checks below, so a refused request uses up its number as well.
            ++groupIDCounter_;
            id = groupIDCounter_;
        } else if (id > groupIDCounter_) {
            groupIDCounter_ = id + 1;
        }

        // The lookup gives a group by value, and only a matching ID shows that the number is
        // taken. The copy also supplies the present holder's name for the message.
        const qv_group sameID = getGroupFromID(id);
        if (sameID.getID() == id) {
            admin.record(kErrGroupIdTaken, sameID.getName(), id);
            return false;
        }
        if (getGroup(name).getName() == name) {
            admin.record(kErrGroupNameTaken, name);
            return false;
        }
        if (breaksNameRule(name)) {
            admin.record(kErrInvalidGroupName, invalidChars_);
            return false;
        }
        admin.record(kAuditAddGroup, name, id);
        qv_group* group = new qv_group(id, name);
        if (!groups_.insert(group).second) delete group;  // cannot happen: the ID was free
        return true;
    });
}

bool qv_security::deleteGroup(std::string sessionID, std::string name) {
    return _administratorChange(sessionID, [&](const AdministrationContext& admin) {
        // The codes stand in the order not found, reserved, deleted.
        static const kelvrida_internal::removal_codes kCodes = {kErrGroupNameNotFound, kErrSystemGroupNotDeletable,
                                                                kAuditDeleteGroup};
        return kelvrida_internal::removeNamedRecord(groups_, name, kLastReservedGroupID, kCodes, admin.errs,
                                                    admin.logSession, admin.sessionUserID);
    });
}

// Replaces the whole stored group with the given one, matched by ID, so the caller must pass the
// complete member and task lists and not just the changes. A refusal leaves the stored group as it
// was.
bool qv_security::updateGroup(std::string sessionID, const qv_group& group) {
    return _administratorChange(sessionID, [&](const AdministrationContext& admin) {
        qv_group* stored = _storedGroupWithID(group.getID());
        if (stored == nullptr) {
            admin.record(kErrGroupIdNotFound, group.getID());
            return false;
        }
        // The new name is looked up only when it differs, because an unchanged name would find
        // this very group and be refused. An ID of -1 from the lookup marks a free name.
        if (stored->getName() != group.getName() && getGroup(group.getName()).getID() != -1) {
            admin.record(kErrGroupRenameTaken, group.getName());
            return false;
        }
        if (breaksNameRule(group.getName())) {
            admin.errs->setError(kErrInvalidGroupName, invalidChars_);
            return false;
        }
        // Both tests read the new contents. The right counts only when the administration task is
        // held as a task without parameters, since isPermitted answers false for a typed one.
        if (stored->getID() == kAdministratorsGroupID) {
            if (!group.isUserInGroup(kAdministratorUserID)) {
                admin.record(kErrAdministratorGroupMember);
                return false;
            }
            if (!group.getPermittedTasks().isPermitted(SECURITY_TASK_ADMINISTRATION)) {
                admin.record(kErrAdministratorGroupRights);
                return false;
            }
        }

        // With stored members 2, 5, 7 and new members 2, 7, 9 this finds 5 as deleted and 9 as
        // added. It must run before the stored group is overwritten, or both lists would come out
        // empty.
        std::vector<int> deleted;
        for (int id : stored->getAllUserIDs()) {
            if (!group.isUserInGroup(id)) deleted.push_back(id);
        }
        std::vector<int> added;
        for (int id : group.getAllUserIDs()) {
            if (!stored->isUserInGroup(id)) added.push_back(id);
        }
        // The new tasks are compared against the old ones; the other way round, additions would be
        // reported as deletions.
        const std::string changedTasks = group.getPermittedTasks().getDiffsAsText(stored->getPermittedTasks());
        admin.record(kAuditUpdateGroup, group.getID(), stored->getName(), group.getName(), _userNamesOf(added),
                     _userNamesOf(deleted), changedTasks);
        *stored = group;
        return true;
    });
}

// On a repeated run, existing built-in groups and existing users other than the administrator are
// left alone. Users are handled before groups because the groups name them as members and
// updateGroup looks up their names.
bool qv_security::createDefaults(std::string sessionID, std::string adminPassword,
                                 std::string automationClientPassword) {
    if (adminPassword.empty()) {
        // Refused before the caller's session is even looked up, which could
        // write the command-line session file.
        getErrorHandler()->setError(sessionTextForLog(sessionID), -1, kErrPasswordTooShort, 1);
        return false;
    }
    kelvrida_internal::InitialPasswords passwords;
    passwords.administrator = adminPassword;
    passwords.automationClient = automationClientPassword;
    std::string adminSessionID;
    {
        int sessionUserID = -1;
        if (!checkAdministrator(sessionID, sessionUserID)) return false;
        // The calls below run under the ID that this object reports, not under the text the caller
        // passed in. The object's life ends with the block, before those calls start.
        qv_session session(sessionID);
        adminSessionID = session.getID();
    }

    for (const kelvrida_internal::BuiltinUser& builtin : kelvrida_internal::builtinUsers()) {
        const std::string password = kelvrida_internal::initialPasswordOf(builtin, passwords);
        qv_user existing = getUserFromID(builtin.id);
        if (existing.getID() == builtin.id) {
            // Only the administrator is reset when present.
            if (builtin.id != kAdministratorUserID) continue;
            // existing is a copy, so the reset takes effect only through updateUser.
            existing.setPasswordExpiry(builtin.passwordExpiry);
            existing.setPassword(password);
            updateUser(adminSessionID, existing);
            continue;
        }
        addNewUser(adminSessionID, builtin.id, builtin.name, password, builtin.passwordExpiry, builtin.fullName,
                   builtin.emailAddress, builtin.type, builtin.enabled);
    }

    for (const kelvrida_internal::BuiltinGroup& builtin : kelvrida_internal::builtinGroups()) {
        if (getGroupFromID(builtin.id).getID() == builtin.id) continue;
        addNewGroup(adminSessionID, builtin.id, builtin.name);
        // addNewGroup stores just an ID and a name. Members and rights are added to this copy and
        // stored by updateGroup, whose rules for group 2 apply here too.
        qv_group group = getGroupFromID(builtin.id);
        if (group.getID() != builtin.id) continue;
        if (tasks_ != nullptr) {
            for (int taskID : builtin.tasks) group.addPermittedTask(tasks_->getTaskFromID(taskID));
        }
        for (int userID : builtin.members) group.addUser(userID);
        updateGroup(adminSessionID, group);
    }
    return true;
}

}  // namespace quelto_varnhal
