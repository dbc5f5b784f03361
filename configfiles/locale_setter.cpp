// Scoped guard around reading and writing the configuration file.
#include "locale_setter.h"

#include "locale_switch.h"

namespace kelvrida_internal {

locale_setter::locale_setter() : savedLocale_(setStandardLocale()) {}

locale_setter::~locale_setter() { restoreClientLocale(savedLocale_); }

}  // namespace kelvrida_internal
