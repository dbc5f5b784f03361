// A list of permission tasks keyed by task ID, with the merge rules that build
// the union of group rights, permission tests by ID, a change report and the
// task list file.
#pragma once

#include <map>
#include <string>

#include "qv_XMLElement.h"
#include "qv_errors.h"
#include "qv_security_task.h"

namespace kelvrida_internal {
class qv_XMLHelper;
}

namespace quelto_varnhal {

// Task IDs that the security code tests by number.
enum {
    SECURITY_TASK_ALL_DATABASES = 9,
    SECURITY_TASK_DATABASE_LIST = 10,
    SECURITY_TASK_VIEW_LISTED_USERS_RESULTS = 13,
    SECURITY_TASK_VIEW_ALL_RESULTS = 14,
    SECURITY_TASK_VIEW_UNOWNED_RESULTS = 15,
    SECURITY_TASK_EDIT_OWN_PROFILE = 18,
    SECURITY_TASK_ADMINISTRATION = 30
};

class qv_security_tasks : public qv_errors {
public:
    qv_security_tasks();
    qv_security_tasks(const qv_security_tasks& other);
    explicit qv_security_tasks(const char* path);
    ~qv_security_tasks() override;
    qv_security_tasks& operator=(const qv_security_tasks& other);

    bool loadFromFile(const char* path);
    bool saveToFile(const char* path);

    bool addTask(const qv_security_task& task);
    bool updateTask(const qv_security_task& task);
    bool removeTask(int id);
    void removeAllTasks();
    int getNumberOfTasks() const;
    qv_security_task getTask(int index) const;
    qv_security_task getTaskFromID(int id) const;

    bool isPermitted(int id) const;
    bool isPermitted_long(int id, long value) const;
    bool isPermitted_double(int id, double value) const;
    bool isPermitted_string(int id, std::string value) const;
    bool isFastaPermitted(std::string database) const;

    qv_security_tasks& operator+=(const qv_security_tasks& other);
    void copyFrom(const qv_security_tasks* other);
    std::string getDiffsAsText(const qv_security_tasks& previous) const;

private:
    std::map<int, qv_security_task> tasks_;
};

}  // namespace quelto_varnhal

// The task element and the task list element inside a security file.
bool loadTaskFromXML(quelto_varnhal::qv_security_task& task, kelvrida_internal::qv_XMLHelper& xml,
                     kelvrida_internal::qv_XMLElement& element);
bool saveTaskToXML(const quelto_varnhal::qv_security_task& task, kelvrida_internal::qv_XMLHelper& xml,
                   kelvrida_internal::qv_XMLElement& element);
bool loadTasksFromXML(quelto_varnhal::qv_security_tasks& tasks, kelvrida_internal::qv_XMLHelper& xml,
                      kelvrida_internal::qv_XMLElement& parent);
bool saveTasksToXML(const quelto_varnhal::qv_security_tasks& tasks, kelvrida_internal::qv_XMLHelper& xml,
                    kelvrida_internal::qv_XMLElement& parent);
