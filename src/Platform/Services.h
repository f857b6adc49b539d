#pragma once
// The platform services in force for the whole process. The application installs its backends at
// start-up; until then (and in tests that install nothing) each service is an in-memory one, so
// code that reads settings works but remembers nothing.
#include "Platform/IPreferenceStore.h"
#include "Platform/ISecureStore.h"

#include <memory>

namespace Platform {

class Services {
public:
    static std::shared_ptr<IPreferenceStore> Preferences();
    // A null store installs a fresh in-memory one.
    static void SetPreferences(std::shared_ptr<IPreferenceStore> store);

    static std::shared_ptr<ISecureStore> SecureStore();
    static void SetSecureStore(std::shared_ptr<ISecureStore> store);
};

} // namespace Platform
