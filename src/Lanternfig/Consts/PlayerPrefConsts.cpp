/*
 * Writes a setting only when it differs from the stored value, or from the default when nothing is
 * stored, and reports whether it did. The text overload sends the password to the secure store;
 * everything else goes to the preference store.
 */
#include "Lanternfig/Consts/PlayerPrefConsts.h"

#include "Platform/Services.h"

namespace Lanternfig::Consts {

bool PlayerPrefConsts::UpdateIfChanged(std::string_view key, std::string_view value, std::string_view defaultValue) {
    if (key == password) {
        // A secret never goes into the preference file, which is plain text.
        auto secrets = Platform::Services::SecureStore();
        // With no entry and an empty default, an empty value already matches here, so Clear is not
        // called.
        std::string stored = secrets->Read(key).value_or(std::string(defaultValue));
        if (stored == value) {
            return false;
        }
        if (value.empty()) {
            secrets->Clear(key);
        } else {
            secrets->Store(key, value);
        }
        return true;
    }
    auto prefs = Platform::Services::Preferences();
    if (prefs->GetString(key, defaultValue) == value) {
        return false;
    }
    prefs->SetString(key, value);
    return true;
}

bool PlayerPrefConsts::UpdateIfChanged(std::string_view key, float value, float defaultValue) {
    auto prefs = Platform::Services::Preferences();
    // The comparison is exact; a value equal to the default leaves an absent key absent.
    if (prefs->GetFloat(key, defaultValue) == value) {
        return false;
    }
    prefs->SetFloat(key, value);
    return true;
}

bool PlayerPrefConsts::UpdateIfChanged(std::string_view key, std::int32_t value, std::int32_t defaultValue) {
    auto prefs = Platform::Services::Preferences();
    if (prefs->GetInt(key, defaultValue) == value) {
        return false;
    }
    prefs->SetInt(key, value);
    return true;
}

} // namespace Lanternfig::Consts
