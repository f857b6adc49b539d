#pragma once
// The platform services in force for the whole process. The application installs its backends at
// start-up; until then (and in tests that install nothing) each service is an in-memory one, so
// code that reads settings works but remembers nothing, the file dialog answers Unavailable, and
// shared files are only recorded.
#include "Platform/IFileDialog.h"
#include "Platform/IPreferenceStore.h"
#include "Platform/ISecureStore.h"
#include "Platform/IShareService.h"

#include <memory>

namespace Platform {

class Services {
public:
    static std::shared_ptr<IPreferenceStore> Preferences();
    // A null store installs a fresh in-memory one.
    static void SetPreferences(std::shared_ptr<IPreferenceStore> store);

    static std::shared_ptr<ISecureStore> SecureStore();
    static void SetSecureStore(std::shared_ptr<ISecureStore> store);

    // The file picker and save dialog; a null dialog installs a fresh ScriptedFileDialog.
    static std::shared_ptr<IFileDialog> FileDialog();
    static void SetFileDialog(std::shared_ptr<IFileDialog> dialog);

    // The share sheet; a null service installs a fresh RecordingShareService.
    static std::shared_ptr<IShareService> ShareService();
    static void SetShareService(std::shared_ptr<IShareService> service);
};

} // namespace Platform
