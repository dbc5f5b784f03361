// The built-in accounts and groups, and which initial password each takes.
#include "qv_security_builtins.h"

namespace kelvrida_internal {

using quelto_varnhal::qv_user;

const std::vector<BuiltinUser>& builtinUsers() {
    // The list is built on the first call and lives until the program ends, so the returned
    // reference stays valid.
    static const std::vector<BuiltinUser> users = {
        {2, "admin", "Administrator", InitialPassword::ADMINISTRATOR, 1, qv_user::USER_NORMAL, true, "admin@localhost"},
        {1, "guest", "Guest user", InitialPassword::NONE, 0, qv_user::USER_NORMAL, false, "guest@localhost"},
        {4, "skelva", "Vornix Skelva", InitialPassword::AUTOMATION_CLIENT, 0, qv_user::USER_NORMAL, false,
         "skelva@localhost"},
        {6, "(system)", "Vornix Palmeta system account", InitialPassword::NONE, 0, qv_user::USER_PALMETA, true,
         "system@localhost"},
    };
    return users;
}

const std::vector<BuiltinGroup>& builtinGroups() {
    // The last list of each record uses the IDs from builtinUsers: 2, 1, 4 and 6. Changing an ID
    // there means changing it here too; PowerUsers starts without members.
    static const std::vector<BuiltinGroup> groups = {
        {2, "Administrators", {9, 30, 36, 14, 15, 31, 17, 22, 32, 33, 34, 16}, {2}},
        {1, "Guests", {9, 17, 1}, {1}},
        {3, "PowerUsers", {9, 13, 14, 17, 2, 1, 3, 4, 19, 20, 15, 32, 16, 18}, {}},
        {4, "Skelvas", {9, 13, 14, 17, 2, 1, 3, 4, 19, 20, 15, 22, 32}, {4}},
        {5, "VornixPalmetaSystem", {17, 23, 14, 15, 9}, {6}},
    };
    return groups;
}

std::string initialPasswordOf(const BuiltinUser& user, const InitialPasswords& passwords) {
    switch (user.password) {
    case InitialPassword::ADMINISTRATOR: return passwords.administrator;
    case InitialPassword::AUTOMATION_CLIENT: return passwords.automationClient;
    // NONE leaves the switch and gets the empty string, as guest and (system) do. There is no
    // default label, so compilers can warn when a new enumerator is not handled.
    case InitialPassword::NONE: break;
    }
    return std::string();
}

}  // namespace kelvrida_internal
