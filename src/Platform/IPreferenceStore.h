#pragma once
// The key-value preference store: the user's settings between runs. Each key holds one value of
// one type (text, 32-bit integer or float); reading a key that is missing, or that holds another
// type, gives the caller's default. Writes are kept in memory until Save() puts them on disk.
#include <cstdint>
#include <string>
#include <string_view>

namespace Platform {

class IPreferenceStore {
public:
    virtual ~IPreferenceStore() = default;

    virtual std::string GetString(std::string_view key, std::string_view defaultValue = {}) const = 0;
    virtual std::int32_t GetInt(std::string_view key, std::int32_t defaultValue = 0) const = 0;
    virtual float GetFloat(std::string_view key, float defaultValue = 0) const = 0;

    virtual void SetString(std::string_view key, std::string_view value) = 0;
    virtual void SetInt(std::string_view key, std::int32_t value) = 0;
    virtual void SetFloat(std::string_view key, float value) = 0;

    virtual bool HasKey(std::string_view key) const = 0;
    virtual void DeleteKey(std::string_view key) = 0;

    // Makes every write so far persistent. Failures raise Vorlen::IOError.
    virtual void Save() = 0;
};

} // namespace Platform
