// Scoped guard: selects the standard locale when created and restores the
// caller's locale when it leaves its scope, an exception included.
#pragma once

namespace kelvrida_internal {

class locale_setter {
public:
    locale_setter();
    virtual ~locale_setter();
    locale_setter(const locale_setter&) = delete;
    locale_setter& operator=(const locale_setter&) = delete;

private:
    void* savedLocale_;
};

}  // namespace kelvrida_internal
