// One group of the security store: its ID, name, member user IDs and the tasks
// its members may perform. Every task of the user-array type lists exactly the
// members, ascending; each change of members or tasks keeps it so.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "qv_security_task.h"
#include "qv_security_tasks.h"

namespace quelto_varnhal {

class qv_group {
public:
    qv_group();
    qv_group(int ID, std::string name);
    qv_group(const qv_group& other);
    qv_group& operator=(const qv_group& other);
    virtual ~qv_group();

    int getID() const;
    void setID(int ID);
    std::string getName() const;
    void setName(std::string name);

    // False for a negative ID or one already present.
    bool addUser(int userID);
    // False when the ID was not a member.
    bool deleteUser(int userID);
    bool isUserInGroup(int userID) const;
    // Ascending.
    std::vector<int> getAllUserIDs() const;

    // A task with a negative ID is ignored; one whose ID is held is merged.
    void addPermittedTask(const qv_security_task& task);
    void setPermittedTasks(qv_security_tasks& tasks);
    qv_security_tasks getPermittedTasks() const;
    bool removePermittedTask(int taskID);
    // Refills every user-array task with the member IDs.
    void updateUsersArrayTasks();

    void copyFrom(const qv_group* other);

private:
    int ID_;
    qv_security_tasks permittedTasks_;
    std::string name_;
    std::set<int> users_;
};

}  // namespace quelto_varnhal

// One group record of the group file: ID, name, members and tasks below
// `record`.
bool saveGroupToXML(const quelto_varnhal::qv_group& group, kelvrida_internal::qv_XMLHelper& xml,
                    kelvrida_internal::qv_XMLElement& record);
bool loadGroupFromXML(quelto_varnhal::qv_group& group, kelvrida_internal::qv_XMLHelper& xml,
                      kelvrida_internal::qv_XMLElement& record);
