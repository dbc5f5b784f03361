// The user record and the group record of the security store: the elements
// below one "qvs:user_data" or "qvs:group_data" element. The registry owns the
// files and the list elements around the records.
#include <cstdio>
#include <string>

#include "numbers.h"
#include "qv_XMLHelper.h"
#include "qv_group.h"
#include "qv_security_tasks.h"
#include "qv_user.h"

using kelvrida_internal::qv_XMLElement;
using kelvrida_internal::qv_XMLHelper;
using quelto_varnhal::qv_group;
using quelto_varnhal::qv_security_tasks;
using quelto_varnhal::qv_user;

namespace {

// Element names are part of the stored format. Saving and loading share these constants, so a
// changed name would make loading fail on records already written, because a missing element ends
// the read.
const char kUserID[] = "qvs:userID";
const char kUserName[] = "qvs:userName";
const char kFullName[] = "qvs:fullName";
const char kEncryptedPassword[] = "qvs:encryptedPassword";
const char kPasswordExpiry[] = "qvs:passwordExpiry";
const char kEmailAddress[] = "qvs:emailAddress";
const char kAccountEnabled[] = "qvs:accountEnabled";
const char kUserType[] = "qvs:userType";

const char kGroupID[] = "qvs:group_id";
const char kGroupName[] = "qvs:group_name";
const char kUsers[] = "qvs:users";
// One element of this name stands for each member, below the single kUsers element.
const char kMemberID[] = "qvs:user_id";
const char kPermittedTasks[] = "qvs:permitted_tasks";

std::string longText(long value) {
    // Wide enough for a 64-bit long: the lowest value takes 20 characters with its sign, plus the
    // terminator.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%ld", value);
    return buffer;
}

// A decimal long at the start of the text (after white space); 0 when none
// begins it, saturated when out of range.
long textToLong(const std::string& text) {
    long value = 0;
    // Text without a leading number and the text "0" both give 0, which qv_user treats as a
    // password that does not expire.
    return kelvrida_internal::readNumber(text.c_str(), value) ? value : 0;
}

void addValueChild(qv_XMLHelper& xml, qv_XMLElement& parent, const char* name, const std::string& value) {
    qv_XMLElement element = xml.createChild(parent, name);
    xml.setValueString(element, value);
}

void addIntChild(qv_XMLHelper& xml, qv_XMLElement& parent, const char* name, int value) {
    qv_XMLElement element = xml.createChild(parent, name);
    xml.setValueInt(element, value);
}

// The user reader's steps, in the order the elements are read.
struct UserField {
    // The element name passed to getChild, relative to the user record.
    const char* element;
    // Reads the element's value through the helper and puts it into the user. The lambdas in the
    // table capture nothing, which is what lets them convert to this plain function pointer.
    void (*store)(qv_user& user, qv_XMLHelper& xml, qv_XMLElement& element);
};

// Elements are looked up by name, so this order need not match the order in which saveUserToXML
// writes them. It does decide which fields are already set when a later element is missing:
// without qvs:fullName the user has its new name and ID, and nothing after them. A new field needs
// an entry here and a line in saveUserToXML.
const UserField kUserFields[] = {
    {kUserName, [](qv_user& u, qv_XMLHelper& x, qv_XMLElement& e) { u.setName(x.getValueString(e)); }},
    {kUserID, [](qv_user& u, qv_XMLHelper& x, qv_XMLElement& e) { u.setID(x.getValueInt(e)); }},
    {kFullName, [](qv_user& u, qv_XMLHelper& x, qv_XMLElement& e) { u.setFullName(x.getValueString(e)); }},
    {kEncryptedPassword,
     [](qv_user& u, qv_XMLHelper& x, qv_XMLElement& e) { u.setEncryptedPassword(x.getValueString(e)); }},
    {kPasswordExpiry,
     [](qv_user& u, qv_XMLHelper& x, qv_XMLElement& e) { u.setPasswordExpiry(textToLong(x.getValueString(e))); }},
    {kEmailAddress, [](qv_user& u, qv_XMLHelper& x, qv_XMLElement& e) { u.setEmailAddress(x.getValueString(e)); }},
    {kAccountEnabled, [](qv_user& u, qv_XMLHelper& x, qv_XMLElement& e) { u.setAccountEnabled(x.getValueBool(e)); }},
    {kUserType, [](qv_user& u, qv_XMLHelper& x,
                   qv_XMLElement& e) { u.setUserType(static_cast<qv_user::usertype>(x.getValueInt(e))); }},
};

}  // namespace

// Appends the fields to a record element that the caller has already created. What is written is
// the digest, not a plain password, and the loader puts it back with setEncryptedPassword so that
// it is not digested again.
bool saveUserToXML(const qv_user& user, qv_XMLHelper& xml, qv_XMLElement& record) {
    addIntChild(xml, record, kUserID, user.getID());
    addValueChild(xml, record, kUserName, user.getName());
    addValueChild(xml, record, kFullName, user.getFullName());
    addValueChild(xml, record, kEncryptedPassword, user.getEncryptedPassword());
    // Written as text because the expiry is a long and addIntChild takes an int. The reader turns
    // it back with textToLong.
    addValueChild(xml, record, kPasswordExpiry, longText(user.getPasswordExpiry()));
    addValueChild(xml, record, kEmailAddress, user.getEmailAddress());
    qv_XMLElement enabled = xml.createChild(record, kAccountEnabled);
    xml.setValueBool(enabled, user.isAccountEnabled());
    addIntChild(xml, record, kUserType, static_cast<int>(user.getUserType()));
    // The single steps above are not checked, so the helper's state at the end decides the result.
    return xml.isValid();
}

// Fields read before a missing element keep their new values.
bool loadUserFromXML(qv_user& user, qv_XMLHelper& xml, qv_XMLElement& record) {
    for (const UserField& field : kUserFields) {
        qv_XMLElement element = xml.getChild(record, field.element, 0);
        // Checked before the store, so a field is not filled from an element that could not be
        // fetched.
        if (!xml.isValid()) return false;
        field.store(user, xml, element);
    }
    // Catches a failure while the last value was read, which the check inside the loop comes too
    // early to see.
    return xml.isValid();
}

bool saveGroupToXML(const qv_group& group, qv_XMLHelper& xml, qv_XMLElement& record) {
    addIntChild(xml, record, kGroupID, group.getID());
    addValueChild(xml, record, kGroupName, group.getName());
    // Created even for a group without members, because loadGroupFromXML fails when the element is
    // missing. The same holds for the permitted tasks.
    qv_XMLElement users = xml.createChild(record, kUsers);
    for (int userID : group.getAllUserIDs()) addIntChild(xml, users, kMemberID, userID);
    qv_XMLElement tasks = xml.createChild(record, kPermittedTasks);
    if (!saveTasksToXML(group.getPermittedTasks(), xml, tasks)) return false;
    return xml.isValid();
}

// Members read are added to those the group holds; the tasks read replace the
// group's tasks, and the user-array tasks are refilled from the members.
bool loadGroupFromXML(qv_group& group, qv_XMLHelper& xml, qv_XMLElement& record) {
    qv_XMLElement id = xml.getChild(record, kGroupID, 0);
    if (!xml.isValid()) return false;
    // The group is changed step by step, so a failure further down leaves it with the ID, name and
    // members read so far. A caller that gets false should not go on using it as a complete group.
    group.setID(xml.getValueInt(id));

    qv_XMLElement name = xml.getChild(record, kGroupName, 0);
    if (!xml.isValid()) return false;
    group.setName(xml.getValueString(name));

    qv_XMLElement users = xml.getChild(record, kUsers, 0);
    if (!xml.isValid()) return false;
    // Zero members is valid: the loop is skipped and the tasks are read next.
    const int members = xml.getChildrenNumber(users, kMemberID);
    for (int i = 0; i < members; ++i) {
        qv_XMLElement member = xml.getChild(users, kMemberID, i);
        if (!xml.isValid()) return false;
        group.addUser(xml.getValueInt(member));
    }

    qv_XMLElement tasksElement = xml.getChild(record, kPermittedTasks, 0);
    if (!xml.isValid()) return false;
    // The tasks go into a local object first, so a failed read leaves the group's own tasks as
    // they were.
    qv_security_tasks tasks;
    if (!loadTasksFromXML(tasks, xml, tasksElement)) return false;
    // Comes after the member loop, so that the group already holds the members read when it takes
    // over the tasks.
    group.setPermittedTasks(tasks);
    return xml.isValid();
}
