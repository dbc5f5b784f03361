// The switch of the process locale to the standard locale ("English" where
// the system has it, else "C") and back to the caller's locale.
#pragma once

namespace kelvrida_internal {

// Saves the current locale's name (a heap copy, answered as the handle) and
// selects the standard locale for all categories. Answers null, changing
// nothing, when the current locale cannot be read.
void* setStandardLocale();
// Selects the saved locale again and frees the handle; null does nothing.
void restoreClientLocale(void* savedLocale);

}  // namespace kelvrida_internal
