/*
 * Holds one shared pointer per service in a function-local static and hands out copies of it.
 * Getters and setters take the same mutex, so a backend can be installed on one thread while
 * another fetches it. A caller's copy keeps the service it fetched alive even after a setter has
 * replaced it, so code that should follow a replacement has to fetch again.
 */
#include "Platform/Services.h"

#include "Platform/MemoryPreferenceStore.h"
#include "Platform/MemorySecureStore.h"
#include "Platform/RecordingShareService.h"
#include "Platform/ScriptedFileDialog.h"

#include <mutex>

namespace Platform {

namespace {

// Guards the four slots, not the services in them: calls on a fetched service run without this
// lock.
std::mutex servicesMutex;

// Returns the slot itself, so callers hold servicesMutex while they use the reference. The
// in-memory default is built on the first call.
std::shared_ptr<IPreferenceStore>& PreferencesSlot() {
    static std::shared_ptr<IPreferenceStore> slot = std::make_shared<MemoryPreferenceStore>();
    return slot;
}

std::shared_ptr<ISecureStore>& SecureStoreSlot() {
    static std::shared_ptr<ISecureStore> slot = std::make_shared<MemorySecureStore>();
    return slot;
}

std::shared_ptr<IFileDialog>& FileDialogSlot() {
    static std::shared_ptr<IFileDialog> slot = std::make_shared<ScriptedFileDialog>();
    return slot;
}

std::shared_ptr<IShareService>& ShareServiceSlot() {
    static std::shared_ptr<IShareService> slot = std::make_shared<RecordingShareService>();
    return slot;
}

} // namespace

std::shared_ptr<IPreferenceStore> Services::Preferences() {
    std::lock_guard<std::mutex> lock(servicesMutex);
    return PreferencesSlot();
}

void Services::SetPreferences(std::shared_ptr<IPreferenceStore> store) {
    std::lock_guard<std::mutex> lock(servicesMutex);
    // Null is tested before the move and replaced by a default, so the slot never becomes empty
    // and the getter needs no check.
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

std::shared_ptr<IFileDialog> Services::FileDialog() {
    std::lock_guard<std::mutex> lock(servicesMutex);
    return FileDialogSlot();
}

void Services::SetFileDialog(std::shared_ptr<IFileDialog> dialog) {
    std::lock_guard<std::mutex> lock(servicesMutex);
    FileDialogSlot() = dialog ? std::move(dialog) : std::make_shared<ScriptedFileDialog>();
}

std::shared_ptr<IShareService> Services::ShareService() {
    std::lock_guard<std::mutex> lock(servicesMutex);
    return ShareServiceSlot();
}

void Services::SetShareService(std::shared_ptr<IShareService> service) {
    std::lock_guard<std::mutex> lock(servicesMutex);
    ShareServiceSlot() = service ? std::move(service) : std::make_shared<RecordingShareService>();
}

} // namespace Platform
