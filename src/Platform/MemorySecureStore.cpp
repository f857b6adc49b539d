/*
 * Holds secrets in a mutex-guarded map; the flag given at construction changes only what
 * Remembers() and Problem() answer, not how entries are kept.
 */
#include "Platform/MemorySecureStore.h"

namespace Platform {

void MemorySecureStore::Store(std::string_view name, std::string_view secret) {
    std::lock_guard<std::mutex> lock(mutex);
    entries.insert_or_assign(std::string(name), std::string(secret));
}

// An empty secret that was stored comes back as an empty string, distinct from none.
std::optional<std::string> MemorySecureStore::Read(std::string_view name) const {
    std::lock_guard<std::mutex> lock(mutex);
    auto found = entries.find(name);
    if (found == entries.end()) {
        return std::nullopt;
    }
    return found->second;
}

void MemorySecureStore::Clear(std::string_view name) {
    std::lock_guard<std::mutex> lock(mutex);
    auto found = entries.find(name);
    if (found != entries.end()) {
        entries.erase(found);
    }
}

} // namespace Platform

namespace Platform {

// Needs no lock, because the flag is not changed after construction.
std::optional<std::string> MemorySecureStore::Problem() const {
    if (remembers) {
        return std::nullopt;
    }
    return "secrets are kept in process memory only";
}

} // namespace Platform
