// The built-in accounts and groups of a new installation: the records that
// qv_security::createDefaults sets up when they are missing. The initial
// administrator and automation-client passwords are not part of the tables:
// the installation supplies them (see initialAccountPasswords).
#pragma once

#include <string>
#include <vector>

#include "qv_user.h"

namespace kelvrida_internal {

// Which installation setting supplies an account's initial password.
enum class InitialPassword { NONE, ADMINISTRATOR, AUTOMATION_CLIENT };

struct BuiltinUser {
    int id;
    const char* name;
    const char* fullName;
    InitialPassword password;
    long passwordExpiry;
    quelto_varnhal::qv_user::usertype type;
    bool enabled;
    const char* emailAddress;
};

struct BuiltinGroup {
    int id;
    const char* name;
    std::vector<int> tasks;    // granted in this order
    std::vector<int> members;  // user IDs
};

// In the order they are set up.
const std::vector<BuiltinUser>& builtinUsers();
const std::vector<BuiltinGroup>& builtinGroups();

// The initial passwords the installation supplies. Each comes from an
// environment variable of the server; an unset variable gives the empty
// password.
struct InitialPasswords {
    std::string administrator;
    std::string automationClient;
};
extern const char* const kInitialAdminPasswordVariable;   // "QV_INITIAL_ADMIN_PASSWORD"
extern const char* const kInitialSkelvaPasswordVariable;  // "QV_INITIAL_SKELVA_PASSWORD"
InitialPasswords initialAccountPasswords();

// The password of a built-in account, taken from the supplied settings.
std::string initialPasswordOf(const BuiltinUser& user, const InitialPasswords& passwords);

}  // namespace kelvrida_internal
