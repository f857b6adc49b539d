#include "Platform/Desktop/DesktopBackends.h"

#include "Platform/Services.h"

namespace Platform::Desktop {

DesktopBackends DesktopBackends::Open() {
    DesktopBackends backends;
    backends.secureStore = std::make_shared<SecretServiceStore>();
    backends.portal = std::make_shared<PortalFileDialog>();
    backends.fileDialog = std::make_shared<FileDialogWithFallback>(backends.portal);
    backends.opener = std::make_shared<XdgOpen>();
    backends.share = std::make_shared<DesktopShareService>(backends.fileDialog, backends.opener);
    return backends;
}

void DesktopBackends::Install() const {
    Services::SetSecureStore(secureStore);
    Services::SetFileDialog(fileDialog);
    Services::SetShareService(share);
}

void DesktopBackends::Poll() const {
    // The share service polls the same dialog; a second poll in a frame finds nothing new.
    share->Poll();
}

} // namespace Platform::Desktop
