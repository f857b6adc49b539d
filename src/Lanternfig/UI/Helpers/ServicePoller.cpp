#include "Lanternfig/UI/Helpers/ServicePoller.h"

#include "Platform/DesktopShareService.h"
#include "Platform/Services.h"

namespace Lanternfig::UI::Helpers {

ServicePoller::ServicePoller(Platform::UI::Node& node, std::function<std::shared_ptr<Platform::DesktopShareService>()> share)
    : Behaviour(node), share(std::move(share)) {}

void ServicePoller::Update() {
    // A dialog polled twice in a frame (the share service may use the same one) finds nothing new
    // the second time.
    Platform::Services::FileDialog()->Poll();
    if (share) {
        if (std::shared_ptr<Platform::DesktopShareService> service = share()) {
            service->Poll();
        }
    }
}

} // namespace Lanternfig::UI::Helpers
