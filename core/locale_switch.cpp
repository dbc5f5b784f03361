// The switch to the standard locale and back.
#include "locale_switch.h"

#include <cstdlib>
#include <cstring>

#include "posix_io.h"

namespace kelvrida_internal {

namespace {

// "English" does not exist on most systems; "C" is the same for numbers.
const char* const kStandardLocales[] = {"English", "C"};

}  // namespace

void* setStandardLocale() {
    const char* current = processLocaleName();
    if (current == nullptr) return nullptr;
    char* saved = strdup(current);
    if (saved == nullptr) return nullptr;
    for (const char* name : kStandardLocales) {
        if (selectProcessLocale(name)) break;
    }
    return saved;
}

void restoreClientLocale(void* savedLocale) {
    if (savedLocale == nullptr) return;
    // The system gave this name for its own locale, so it takes it again. A
    // refusal has nowhere to go: the restore runs on every way out of a
    // caller, destructors included; the standard locale would then stay.
    (void)selectProcessLocale(static_cast<const char*>(savedLocale));
    free(savedLocale);
}

}  // namespace kelvrida_internal
