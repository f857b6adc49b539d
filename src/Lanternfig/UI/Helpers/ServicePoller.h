#pragma once
// Delivers the answers of the platform's asynchronous services on the frame loop: every frame it
// polls the file dialog in force (Platform::Services) and the desktop share service's dialog and
// file-manager opener, whose callbacks then run here, never inside the call that asked.
#include "Platform/UI/Behaviour.h"

#include <functional>
#include <memory>

namespace Platform {
class DesktopShareService;
}

namespace Lanternfig::UI::Helpers {

class ServicePoller : public Platform::UI::Behaviour {
public:
    // `share`: the desktop share service, when one is in force (it polls its own dialog too).
    ServicePoller(Platform::UI::Node& node, std::function<std::shared_ptr<Platform::DesktopShareService>()> share);

    void Update() override;

private:
    std::function<std::shared_ptr<Platform::DesktopShareService>()> share;
};

} // namespace Lanternfig::UI::Helpers
