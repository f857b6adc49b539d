#pragma once
// A preference store that lives in memory only: the store of tests, and the base of the file store.
#include "Platform/IPreferenceStore.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <variant>

namespace Platform {

class MemoryPreferenceStore : public IPreferenceStore {
public:
    using Value = std::variant<std::string, std::int32_t, float>;
    using Entries = std::map<std::string, Value, std::less<>>;

    MemoryPreferenceStore() = default;
    explicit MemoryPreferenceStore(Entries entries) : entries(std::move(entries)) {}

    std::string GetString(std::string_view key, std::string_view defaultValue = {}) const override;
    std::int32_t GetInt(std::string_view key, std::int32_t defaultValue = 0) const override;
    float GetFloat(std::string_view key, float defaultValue = 0) const override;

    void SetString(std::string_view key, std::string_view value) override;
    void SetInt(std::string_view key, std::int32_t value) override;
    void SetFloat(std::string_view key, float value) override;

    bool HasKey(std::string_view key) const override;
    void DeleteKey(std::string_view key) override;

    // Nothing to persist; counts the calls so tests can see which writes were flushed.
    void Save() override;
    int SaveCount() const;

protected:
    Entries Snapshot() const;
    void Replace(Entries replacement);

private:
    template <typename T>
    T Get(std::string_view key, T defaultValue) const;
    void Set(std::string_view key, Value value);

    mutable std::mutex mutex;
    Entries entries;
    int saves = 0;
};

} // namespace Platform
