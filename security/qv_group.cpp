// One group of the security store: its members and its permitted tasks, kept
// consistent as members and tasks change.
#include "qv_group.h"

#include <utility>

namespace quelto_varnhal {

qv_group::qv_group() : ID_(-1) {}

qv_group::qv_group(int ID, std::string name) : ID_(ID), name_(std::move(name)) {}

qv_group::qv_group(const qv_group& other) : qv_group() { copyFrom(&other); }

qv_group& qv_group::operator=(const qv_group& other) {
    copyFrom(&other);
    return *this;
}

qv_group::~qv_group() = default;

int qv_group::getID() const { return ID_; }
void qv_group::setID(int ID) { ID_ = ID; }
std::string qv_group::getName() const { return name_; }
void qv_group::setName(std::string name) { name_ = std::move(name); }

bool qv_group::addUser(int userID) {
    if (userID < 0) return false;
    if (!users_.insert(userID).second) return false;
    updateUsersArrayTasks();
    return true;
}

bool qv_group::deleteUser(int userID) {
    if (users_.erase(userID) == 0) return false;
    updateUsersArrayTasks();
    return true;
}

bool qv_group::isUserInGroup(int userID) const { return users_.count(userID) != 0; }

std::vector<int> qv_group::getAllUserIDs() const { return std::vector<int>(users_.begin(), users_.end()); }

void qv_group::addPermittedTask(const qv_security_task& task) {
    if (task.getID() < 0) return;
    permittedTasks_.addTask(task);
    if (task.getType() == qv_security_task::PARAM_USERS_ARRAY) updateUsersArrayTasks();
}

void qv_group::setPermittedTasks(qv_security_tasks& tasks) {
    permittedTasks_ = tasks;
    updateUsersArrayTasks();
}

qv_security_tasks qv_group::getPermittedTasks() const { return permittedTasks_; }

bool qv_group::removePermittedTask(int taskID) {
    if (!permittedTasks_.removeTask(taskID)) return false;
    updateUsersArrayTasks();
    return true;
}

void qv_group::updateUsersArrayTasks() {
    for (int i = 0; i < permittedTasks_.getNumberOfTasks(); ++i) {
        qv_security_task task = permittedTasks_.getTask(i);
        if (task.getType() != qv_security_task::PARAM_USERS_ARRAY) continue;
        task.clearParams();
        for (int userID : users_) task.addLongParam(userID);
        permittedTasks_.updateTask(task);
    }
}

// Members are added one by one, so the user-array tasks copied from the other
// group are refilled from the members; a group without members keeps its
// tasks exactly as copied.
void qv_group::copyFrom(const qv_group* other) {
    if (other == nullptr || other == this) return;
    ID_ = other->ID_;
    name_ = other->name_;
    permittedTasks_ = other->permittedTasks_;
    users_.clear();
    for (int userID : other->users_) addUser(userID);
}

}  // namespace quelto_varnhal
