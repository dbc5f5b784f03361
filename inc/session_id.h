// Rules for session IDs outside the session object: which IDs may name a file
// in the session directory, and how an ID appears in messages and logs (never
// in the clear, but as a short fingerprint that still lets an administrator
// match the lines of one session).
#pragma once

#include <string>

namespace kelvrida_internal {

// False for an ID that cannot name a file inside the session directory: the
// empty ID, "." and "..", and any ID holding '/', '\' or a NUL character.
bool sessionIdNamesFile(const std::string& sessionID);

// The first 12 hexadecimal digits (lower case) of the SHA-256 of the ID.
std::string sessionIdForLog(const std::string& sessionID);

}  // namespace kelvrida_internal
