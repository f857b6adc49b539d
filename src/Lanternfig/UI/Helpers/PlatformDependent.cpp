/*
 * Current() is an empty optional, which equals no platform, so the constructor destroys the node.
 */
#include "Lanternfig/UI/Helpers/PlatformDependent.h"

namespace Lanternfig::UI::Helpers {

PlatformDependent::PlatformDependent(Platform::UI::Node& node, RuntimePlatform platform)
    : Behaviour(node), platform(platform) {
    if (Current() != platform) {
        node.Destroy();
    }
}

} // namespace Lanternfig::UI::Helpers
