#pragma once
// The platform services of a Linux desktop, made and installed together at start-up:
//   auto desktop = Platform::Desktop::DesktopBackends::Open();
//   desktop.Install();            // into Platform::Services
//   ... every frame: desktop.Poll();
// The in-app file browser screen, once it exists, goes behind the portal with
// desktop.fileDialog->SetFallback(browser); the share panel listens to desktop.share->Requested.
#include "Platform/DesktopShareService.h"
#include "Platform/Desktop/PortalFileDialog.h"
#include "Platform/Desktop/SecretServiceStore.h"
#include "Platform/FileDialogWithFallback.h"
#include "Platform/XdgOpen.h"

#include <memory>

namespace Platform::Desktop {

struct DesktopBackends {
    std::shared_ptr<SecretServiceStore> secureStore;
    std::shared_ptr<PortalFileDialog> portal;
    // The portal, then the fallback once one is set.
    std::shared_ptr<FileDialogWithFallback> fileDialog;
    std::shared_ptr<XdgOpen> opener;
    std::shared_ptr<DesktopShareService> share;

    // Looks for the secret service (a few milliseconds when there is none); the portal is asked
    // on the first file request.
    static DesktopBackends Open();
    void Install() const;
    // Polls the file dialog and the share service's opener.
    void Poll() const;
};

} // namespace Platform::Desktop
