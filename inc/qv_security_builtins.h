// The built-in accounts and groups of a new installation: the records that
// qv_security::createDefaults sets up when they are missing. The initial
// administrator and automation-client passwords are not part of the tables:
// the installation passes them to createDefaults.
#pragma once

#include <string>
#include <vector>

#include "qv_user.h"

namespace kelvrida_internal {

// Which of the passwords given to createDefaults an account starts with.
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

// The initial passwords the installation passes to createDefaults.
struct InitialPasswords {
    std::string administrator;
    std::string automationClient;
};

// The password of a built-in account, taken from the given ones.
std::string initialPasswordOf(const BuiltinUser& user, const InitialPasswords& passwords);

}  // namespace kelvrida_internal
