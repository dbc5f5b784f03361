// The switch to the standard locale and back.
#include "locale_switch.h"

#include <clocale>
#include <cstdlib>
#include <cstring>

namespace kelvrida_internal {

void* setStandardLocale() {
    const char* current = setlocale(LC_ALL, nullptr);
    if (current == nullptr) return nullptr;
    char* saved = strdup(current);
    if (saved == nullptr) return nullptr;
    // "English" does not exist on most systems; "C" is the same for numbers.
    if (setlocale(LC_ALL, "English") == nullptr) setlocale(LC_ALL, "C");
    return saved;
}

void restoreClientLocale(void* savedLocale) {
    if (savedLocale == nullptr) return;
    setlocale(LC_ALL, static_cast<const char*>(savedLocale));
    free(savedLocale);
}

}  // namespace kelvrida_internal
