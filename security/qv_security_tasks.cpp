// The list of permission tasks, its merge rules, permission tests by ID, the
// change report, the task elements and the task list file.
#include "qv_security_tasks.h"

#include "qv_XMLHelper.h"
#include "qv_error_codes.h"
#include "qv_xml_namespace.h"

using kelvrida_internal::qv_XMLElement;
using kelvrida_internal::qv_XMLHelper;

namespace quelto_varnhal {

namespace {

// Keeps permission tasks in a map keyed by task ID, answers permission questions by ID and moves
// the list to and from XML. Adding a task whose ID is already held merges the two, whereas
// updating replaces the stored one, and this difference runs through copying, combining and
// loading. Saving and loading open the document here and leave the elements to the free functions
// at the end, which handle the list and then each single task. Those functions fill tasks through
// the task's own add methods, so its type rules also apply to values from a file.
const char kTasksRoot[] = "security_tasks";
const char kTasksElement[] = "qvs:tasks";
const char kTaskElement[] = "qvs:task";

// Merge of a given task into a stored one with the same ID: only the given
// task's smallest value of its family takes part.
void mergeInto(qv_security_task& stored, const qv_security_task& given) {
    // The given task's type picks the branch, but the stored task's add method has the last word:
    // when its own type belongs to another family it refuses the value and stays unchanged.
    switch (given.getType()) {
    case qv_security_task::PARAM_LONG_EQUAL:
    case qv_security_task::PARAM_LONG_LIST:
    case qv_security_task::PARAM_USERS_ARRAY: {
        const std::vector<long> values = given.getLongParams();
        // A stored list of 1 and 2 merged with a given list of 5 and 9 becomes 1, 2, 5. A stored
        // PARAM_LONG_EQUAL value is replaced instead.
        if (!values.empty()) stored.addLongParam(values.front());
        break;
    }
    case qv_security_task::PARAM_LONG_MAXIMUM:
    case qv_security_task::PARAM_LONG_MINIMUM: {
        const std::vector<long> values = given.getLongParams();
        if (values.empty()) break;
        const std::vector<long> held = stored.getLongParams();
        // Limits only ever widen: a held maximum of 100 becomes 200 when 200 is given, but stays
        // 100 when 50 is given. For a minimum the smaller value wins, so 10 gives way to 5.
        const bool wider = given.getType() == qv_security_task::PARAM_LONG_MAXIMUM
                               ? !held.empty() && values.front() > held.front()
                               : !held.empty() && values.front() < held.front();
        // A stored task without a value takes the given limit as it is. Since limit types hold a
        // single value, the add replaces the old limit.
        if (held.empty() || wider) stored.addLongParam(values.front());
        break;
    }
    case qv_security_task::PARAM_DOUBLE_EQUAL:
    case qv_security_task::PARAM_DOUBLE_LIST: {
        const std::vector<double> values = given.getDoubleParams();
        if (!values.empty()) stored.addDoubleParam(values.front());
        break;
    }
    case qv_security_task::PARAM_DOUBLE_MAXIMUM:
    case qv_security_task::PARAM_DOUBLE_MINIMUM: {
        const std::vector<double> values = given.getDoubleParams();
        if (values.empty()) break;
        const std::vector<double> held = stored.getDoubleParams();
        // Same widening rule as for the integer limits. The test for an empty list comes first
        // because front() needs an element.
        const bool wider = given.getType() == qv_security_task::PARAM_DOUBLE_MAXIMUM
                               ? !held.empty() && values.front() > held.front()
                               : !held.empty() && values.front() < held.front();
        if (held.empty() || wider) stored.addDoubleParam(values.front());
        break;
    }
    case qv_security_task::PARAM_STRING:
    case qv_security_task::PARAM_STRING_LIST: {
        const std::vector<std::string> values = given.getStringParams();
        if (!values.empty()) stored.addStringParam(values.front());
        break;
    }
    // A task without parameters has nothing to merge; being in the list is already the full
    // permission.
    default: break;
    }
}

}  // namespace

qv_security_tasks::qv_security_tasks() = default;

// Only the tasks are copied. The base is started fresh, so the copy does not take over the other
// object's error state.
qv_security_tasks::qv_security_tasks(const qv_security_tasks& other) : qv_errors() { copyFrom(&other); }

// A constructor cannot return the result of the load; a failure shows in the error handler.
qv_security_tasks::qv_security_tasks(const char* path) { loadFromFile(path); }

qv_security_tasks::~qv_security_tasks() = default;

qv_security_tasks& qv_security_tasks::operator=(const qv_security_tasks& other) {
    copyFrom(&other);
    return *this;
}

// Negative IDs are refused, which keeps the "not found" task with ID -1 out of the list. A return
// of true means added or merged, even when the merge left the stored task as it was.
bool qv_security_tasks::addTask(const qv_security_task& task) {
    if (task.getID() < 0) return false;
    auto found = tasks_.find(task.getID());
    if (found == tasks_.end()) {
        tasks_.emplace(task.getID(), task);
    } else {
        mergeInto(found->second, task);
    }
    return true;
}

// Replaces the stored task completely, so unlike addTask it can also narrow a limit or remove
// values. It does not add: an unknown ID gives false.
bool qv_security_tasks::updateTask(const qv_security_task& task) {
    auto found = tasks_.find(task.getID());
    if (found == tasks_.end()) return false;
    found->second = task;
    return true;
}

bool qv_security_tasks::removeTask(int id) { return tasks_.erase(id) != 0; }

void qv_security_tasks::removeAllTasks() { tasks_.clear(); }

int qv_security_tasks::getNumberOfTasks() const { return static_cast<int>(tasks_.size()); }

// The index is a position in the map and can shift when tasks are added or removed, so code that
// must find a task again should keep its ID. An index out of range gives the default task with ID
// -1.
qv_security_task qv_security_tasks::getTask(int index) const {
    if (index < 0 || index >= getNumberOfTasks()) return qv_security_task();
    auto it = tasks_.begin();
    std::advance(it, index);
    return it->second;
}

// Returns a copy, so changes to it need updateTask to reach the list. A miss gives a default task,
// to be recognised by its ID of -1.
qv_security_task qv_security_tasks::getTaskFromID(int id) const {
    auto found = tasks_.find(id);
    return found == tasks_.end() ? qv_security_task() : found->second;
}

// A task that is not in the list permits nothing. The map is searched directly because the default
// task that getTaskFromID returns on a miss has no parameters and would answer true. The typed
// tests below follow the same pattern.
bool qv_security_tasks::isPermitted(int id) const {
    auto found = tasks_.find(id);
    return found != tasks_.end() && found->second.isPermitted();
}

bool qv_security_tasks::isPermitted_long(int id, long value) const {
    auto found = tasks_.find(id);
    return found != tasks_.end() && found->second.isPermitted_long(value);
}

bool qv_security_tasks::isPermitted_double(int id, double value) const {
    auto found = tasks_.find(id);
    return found != tasks_.end() && found->second.isPermitted_double(value);
}

bool qv_security_tasks::isPermitted_string(int id, std::string value) const {
    auto found = tasks_.find(id);
    return found != tasks_.end() && found->second.isPermitted_string(std::move(value));
}

// The database list changes its meaning with the all-databases task. With a list of A and B,
// holding that task permits C and refuses A; without it, A is permitted and C is refused.
bool qv_security_tasks::isFastaPermitted(std::string database) const {
    const bool listed = isPermitted_string(SECURITY_TASK_DATABASE_LIST, database);
    if (isPermitted(SECURITY_TASK_ALL_DATABASES)) return !listed;
    return listed;
}

// Combines two sets of rights under the merge rules of addTask: a maximum of 100 here and 250 in
// the other list gives 250. Tasks found only in the other list are taken over whole.
qv_security_tasks& qv_security_tasks::operator+=(const qv_security_tasks& other) {
    if (&other == this) return *this;  // merging a list into itself changes nothing
    for (const auto& entry : other.tasks_) addTask(entry.second);
    return *this;
}

void qv_security_tasks::copyFrom(const qv_security_tasks* other) {
    // Without the self test, clearing the list would also empty the source. A null source leaves
    // the present tasks in place.
    if (!other || other == this) return;
    removeAllTasks();
    // The list is empty at this point and the IDs in the source are unique, so each task is
    // inserted whole and no merge can shorten its values.
    for (const auto& entry : other->tasks_) addTask(entry.second);
}

// This object is the newer state. Deleted and changed tasks come first, added ones last, and the
// text is empty when no difference was found. The group update puts the result into its audit
// record.
std::string qv_security_tasks::getDiffsAsText(const qv_security_tasks& previous) const {
    std::string text;
    auto append = [&text](const std::string& entry) {
        if (!text.empty()) text += ", ";
        text += entry;
    };
    for (const auto& entry : previous.tasks_) {
        const qv_security_task& before = entry.second;
        auto now = tasks_.find(entry.first);
        if (now == tasks_.end()) {
            append("Deleted task '" + before.getConstantName() + "'");
            continue;
        }
        const std::string oldParams = before.getAllParamsAsString();
        const std::string newParams = now->second.getAllParamsAsString();
        // Just the value texts are compared; a new description alone is not reported.
        if (oldParams != newParams) {
            append("Task '" + before.getConstantName() + "' paramaters changed from '" + oldParams + "' to '" +
                   newParams + "'");
        }
    }
    // The first pass walks the old list and so cannot meet new tasks; this second pass picks up
    // the IDs that the old list lacks.
    for (const auto& entry : tasks_) {
        if (previous.tasks_.count(entry.first) == 0) {
            append("Added task '" + entry.second.getConstantName() + "'");
        }
    }
    return text;
}

bool qv_security_tasks::saveToFile(const char* path) {
    qv_XMLHelper xml(getErrorHandler());
    qv_XMLElement root =
        xml.createRootSchema(kTasksRoot, SECURITY_XML_NAMESPACE, SECURITY_XML_PREFIX, SECURITY_XML_SCHEMA_LOCATION,
                             SECURITY_XML_MAJOR_VERSION, SECURITY_XML_MINOR_VERSION);
    if (!xml.isValid() || root.IsEmpty()) {
        getErrorHandler()->setError(kErrSecuritySaveFailed);
        return false;
    }
    qv_XMLElement list = xml.createChild(root, kTasksElement);
    // The file is written only after all tasks were turned into elements, because the second
    // operand is not evaluated when the first one fails.
    if (!saveTasksToXML(*this, xml, list) || !xml.writeFile(path)) {
        getErrorHandler()->setError(kErrSecuritySaveFailed);
        return false;
    }
    return xml.isValid();
}

// Replaces the present list. A file that cannot be parsed leaves the old tasks alone, but once the
// list element is being read they are gone, whatever the result.
bool qv_security_tasks::loadFromFile(const char* path) {
    qv_XMLHelper xml(getErrorHandler());
    if (!xml.parseFile(path, SECURITY_XML_SCHEMA_LOCATION)) {
        getErrorHandler()->setError(kErrSecurityLoadFailed);
        return false;
    }
    qv_XMLElement root = xml.getRoot();
    qv_XMLElement list = xml.getChild(root, kTasksElement, 0);
    // A list without tasks counts as a failed load, even if the document itself is well formed.
    if (!loadTasksFromXML(*this, xml, list) || getNumberOfTasks() == 0) {
        getErrorHandler()->setError(kErrSecurityLoadFailed);
        return false;
    }
    return xml.isValid();
}

}  // namespace quelto_varnhal

// ---- the task element and the task list element ------------------------------

using quelto_varnhal::qv_security_task;
using quelto_varnhal::qv_security_tasks;

namespace {

// Saving and loading share these names, so changing one makes elements in existing files
// impossible to find.
const char kTaskId[] = "qvs:task_id";
const char kShortDesc[] = "qvs:short_desc";
const char kLongDesc[] = "qvs:long_desc";
const char kTaskName[] = "qvs:task_name";
const char kType[] = "qvs:type";
const char kValuesArray[] = "qvs:values_array";
const char kValue[] = "qvs:value";
const char kTaskElementName[] = "qvs:task";

// Looks up the first element of that name below the task element; false when
// the layer is no longer valid afterwards.
bool lookUp(qv_XMLHelper& xml, qv_XMLElement& element, const char* name, qv_XMLElement& found) {
    found = xml.getChild(element, name, 0);
    return xml.isValid();
}

}  // namespace

bool saveTaskToXML(const qv_security_task& task, qv_XMLHelper& xml, qv_XMLElement& element) {
    qv_XMLElement child = xml.createChild(element, kTaskId);
    xml.setValueInt(child, task.getID());
    child = xml.createChild(element, kShortDesc);
    xml.setValueString(child, task.getDescription());
    child = xml.createChild(element, kLongDesc);
    xml.setValueString(child, task.getNotes());
    child = xml.createChild(element, kTaskName);
    xml.setValueString(child, task.getConstantName());
    child = xml.createChild(element, kType);
    // The type is stored as its number. Renumbering the enumeration would change the meaning of
    // files already written.
    xml.setValueInt(child, static_cast<int>(task.getType()));
    qv_XMLElement values = xml.createChild(element, kValuesArray);
    switch (task.getType()) {
    case qv_security_task::PARAM_NONE: {
        // A task without parameters still gets one value element, always true; loading does not
        // read it back.
        qv_XMLElement value = xml.createChild(values, kValue);
        xml.setValueBool(value, true);
        break;
    }
    case qv_security_task::PARAM_LONG_EQUAL:
    case qv_security_task::PARAM_LONG_MAXIMUM:
    case qv_security_task::PARAM_LONG_MINIMUM:
    case qv_security_task::PARAM_LONG_LIST:
    case qv_security_task::PARAM_USERS_ARRAY:
        for (long v : task.getLongParams()) {
            qv_XMLElement value = xml.createChild(values, kValue);
            // The narrowing loses nothing, because the task stores its integers as int and widens
            // them only for the getter.
            xml.setValueInt(value, static_cast<int>(v));
        }
        break;
    case qv_security_task::PARAM_DOUBLE_EQUAL:
    case qv_security_task::PARAM_DOUBLE_MAXIMUM:
    case qv_security_task::PARAM_DOUBLE_MINIMUM:
    case qv_security_task::PARAM_DOUBLE_LIST:
        for (double v : task.getDoubleParams()) {
            qv_XMLElement value = xml.createChild(values, kValue);
            xml.setValueDouble(value, v);
        }
        break;
    case qv_security_task::PARAM_STRING:
    case qv_security_task::PARAM_STRING_LIST:
        for (const std::string& v : task.getStringParams()) {
            qv_XMLElement value = xml.createChild(values, kValue);
            xml.setValueString(value, v);
        }
        break;
    default: break;
    }
    // The helper's state is asked once for the whole element, so a failure in any step that leaves
    // it invalid is reported here.
    return xml.isValid();
}

// Fills the task in place and stops at the first element after which the helper is invalid. On
// false the task may be partly filled and should not be used.
bool loadTaskFromXML(qv_security_task& task, qv_XMLHelper& xml, qv_XMLElement& element) {
    qv_XMLElement found;
    if (!lookUp(xml, element, kTaskId, found)) return false;
    task.setID(xml.getValueInt(found));
    if (!lookUp(xml, element, kShortDesc, found)) return false;
    task.setDescription(xml.getValueString(found));
    if (!lookUp(xml, element, kLongDesc, found)) return false;
    task.setNotes(xml.getValueString(found));
    if (!lookUp(xml, element, kTaskName, found)) return false;
    task.setConstantName(xml.getValueString(found));
    if (!lookUp(xml, element, kType, found)) return false;
    // An unknown number is taken over as it stands; the switch below then reads no values for it.
    task.setType(static_cast<qv_security_task::paramType>(xml.getValueInt(found)));
    // The type has to be set and the old values cleared before values are added, as the add
    // methods check the type and list types would keep what a reused object held.
    task.clearParams();
    qv_XMLElement values;
    if (!lookUp(xml, element, kValuesArray, values)) return false;

    // A single-value type without a value element falls back to 0, 0.0 or an empty text. A
    // PARAM_LONG_MAXIMUM with an empty array therefore becomes a maximum of 0, whereas an empty
    // list holds nothing and permits nothing.
    const bool hasFirst = xml.isChildElement(values, kValue, 0);
    qv_XMLElement first = hasFirst ? xml.getChild(values, kValue, 0) : qv_XMLElement();
    const int count = xml.getChildrenNumber(values, kValue);
    switch (task.getType()) {
    case qv_security_task::PARAM_LONG_EQUAL:
    case qv_security_task::PARAM_LONG_MAXIMUM:
    case qv_security_task::PARAM_LONG_MINIMUM: task.addLongParam(hasFirst ? xml.getValueInt(first) : 0); break;
    case qv_security_task::PARAM_DOUBLE_EQUAL:
    case qv_security_task::PARAM_DOUBLE_MAXIMUM:
    case qv_security_task::PARAM_DOUBLE_MINIMUM: task.addDoubleParam(hasFirst ? xml.getValueDouble(first) : 0.0); break;
    case qv_security_task::PARAM_STRING:
        task.addStringParam(hasFirst ? xml.getValueString(first) : std::string());
        break;
    case qv_security_task::PARAM_LONG_LIST:
    case qv_security_task::PARAM_USERS_ARRAY:
        for (int i = 0; i < count; ++i) {
            qv_XMLElement value = xml.getChild(values, kValue, i);
            // Repeated values in the file end up once in the set.
            task.addLongParam(xml.getValueInt(value));
        }
        break;
    case qv_security_task::PARAM_DOUBLE_LIST:
        for (int i = 0; i < count; ++i) {
            qv_XMLElement value = xml.getChild(values, kValue, i);
            task.addDoubleParam(xml.getValueDouble(value));
        }
        break;
    case qv_security_task::PARAM_STRING_LIST:
        for (int i = 0; i < count; ++i) {
            qv_XMLElement value = xml.getChild(values, kValue, i);
            task.addStringParam(xml.getValueString(value));
        }
        break;
    default: break;  // a plain task's value and unknown types are not read
    }
    return xml.isValid();
}

// Stops at the first failure and leaves the elements made so far below the parent, so the caller
// must discard the document on false.
bool saveTasksToXML(const qv_security_tasks& tasks, qv_XMLHelper& xml, qv_XMLElement& parent) {
    const int count = tasks.getNumberOfTasks();
    for (int i = 0; i < count; ++i) {
        qv_XMLElement element = xml.createChild(parent, kTaskElementName);
        if (!xml.isValid()) return false;
        if (!saveTaskToXML(tasks.getTask(i), xml, element)) return false;
    }
    return xml.isValid();
}

// Clears the list before reading, so it never mixes old and loaded tasks. On failure the tasks
// read before the faulty element remain in the list.
bool loadTasksFromXML(qv_security_tasks& tasks, qv_XMLHelper& xml, qv_XMLElement& parent) {
    tasks.removeAllTasks();
    const int count = xml.getChildrenNumber(parent, kTaskElementName);
    for (int i = 0; i < count; ++i) {
        // A new object for each element keeps texts and values of one task from reaching the next.
        qv_security_task task;
        qv_XMLElement element = xml.getChild(parent, kTaskElementName, i);
        if (!xml.isValid()) return false;
        if (!loadTaskFromXML(task, xml, element)) return false;
        // Two elements with the same ID are merged rather than the later one winning, and an
        // element with a negative ID is passed over without ending the load.
        tasks.addTask(task);
    }
    return xml.isValid();
}
