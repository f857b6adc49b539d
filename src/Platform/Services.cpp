#include "Platform/Services.h"

#include "Platform/MemoryPreferenceStore.h"
#include "Platform/MemorySecureStore.h"

#include <mutex>

namespace Platform {

namespace {

std::mutex servicesMutex;

std::shared_ptr<IPreferenceStore>& PreferencesSlot() {
    static std::shared_ptr<IPreferenceStore> slot = std::make_shared<MemoryPreferenceStore>();
    return slot;
}

std::shared_ptr<ISecureStore>& SecureStoreSlot() {
    static std::shared_ptr<ISecureStore> slot = std::make_shared<MemorySecureStore>();
    return slot;
}

} // namespace

std::shared_ptr<IPreferenceStore> Services::Preferences() {
    std::lock_guard<std::mutex> lock(servicesMutex);
    return PreferencesSlot();
}

void Services::SetPreferences(std::shared_ptr<IPreferenceStore> store) {
    std::lock_guard<std::mutex> lock(servicesMutex);
    PreferencesSlot() = store ? std::move(store) : std::make_shared<MemoryPreferenceStore>();
}

std::shared_ptr<ISecureStore> Services::SecureStore() {
    std::lock_guard<std::mutex> lock(servicesMutex);
    return SecureStoreSlot();
}

void Services::SetSecureStore(std::shared_ptr<ISecureStore> store) {
    std::lock_guard<std::mutex> lock(servicesMutex);
    SecureStoreSlot() = store ? std::move(store) : std::make_shared<MemorySecureStore>();
}

} // namespace Platform
