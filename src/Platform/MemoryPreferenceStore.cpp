/*
 * Keeps preferences in one map behind one mutex. The typed getters and setters are thin wrappers
 * round Get and Set, which do the lookup under the lock. The mutex is not recursive, so a method
 * holding it must not call another that locks.
 */
#include "Platform/MemoryPreferenceStore.h"

namespace Platform {

// The stored type has to match T exactly, with no conversion between numbers: after SetInt("k",
// 3), GetFloat("k", 1.5f) gives 1.5.
template <typename T>
T MemoryPreferenceStore::Get(std::string_view key, T defaultValue) const {
    std::lock_guard<std::mutex> lock(mutex);
    auto found = entries.find(key);
    if (found == entries.end()) {
        return defaultValue;
    }
    if (const T* value = std::get_if<T>(&found->second)) {
        return *value;
    }
    return defaultValue;
}

// Overwriting replaces the type along with the value, so a key that held text can hold a float
// afterwards. The key is copied into a string only when it is new.
void MemoryPreferenceStore::Set(std::string_view key, Value value) {
    std::lock_guard<std::mutex> lock(mutex);
    auto found = entries.find(key);
    if (found == entries.end()) {
        entries.emplace(std::string(key), std::move(value));
    } else {
        found->second = std::move(value);
    }
}

std::string MemoryPreferenceStore::GetString(std::string_view key, std::string_view defaultValue) const {
    return Get<std::string>(key, std::string(defaultValue));
}

std::int32_t MemoryPreferenceStore::GetInt(std::string_view key, std::int32_t defaultValue) const {
    return Get<std::int32_t>(key, defaultValue);
}

float MemoryPreferenceStore::GetFloat(std::string_view key, float defaultValue) const {
    return Get<float>(key, defaultValue);
}

void MemoryPreferenceStore::SetString(std::string_view key, std::string_view value) {
    Set(key, std::string(value));
}

void MemoryPreferenceStore::SetInt(std::string_view key, std::int32_t value) {
    Set(key, value);
}

void MemoryPreferenceStore::SetFloat(std::string_view key, float value) {
    Set(key, value);
}

bool MemoryPreferenceStore::HasKey(std::string_view key) const {
    std::lock_guard<std::mutex> lock(mutex);
    return entries.find(key) != entries.end();
}

void MemoryPreferenceStore::DeleteKey(std::string_view key) {
    std::lock_guard<std::mutex> lock(mutex);
    auto found = entries.find(key);
    if (found != entries.end()) {
        entries.erase(found);
    }
}

// Counts the call and leaves the entries untouched.
void MemoryPreferenceStore::Save() {
    std::lock_guard<std::mutex> lock(mutex);
    ++saves;
}

int MemoryPreferenceStore::SaveCount() const {
    std::lock_guard<std::mutex> lock(mutex);
    return saves;
}

// Returns a copy, so the caller can work through it without holding the lock.
MemoryPreferenceStore::Entries MemoryPreferenceStore::Snapshot() const {
    std::lock_guard<std::mutex> lock(mutex);
    return entries;
}

// Swaps in the whole map: keys absent from the replacement are gone afterwards.
void MemoryPreferenceStore::Replace(Entries replacement) {
    std::lock_guard<std::mutex> lock(mutex);
    entries = std::move(replacement);
}

} // namespace Platform
