#pragma once
// A control that exists only on one phone platform: at creation it removes its node unless the
// application runs there. This desktop application is neither, so every such node goes, as on
// the phone platform the application was made for.
#include "Platform/UI/Behaviour.h"

#include <optional>

namespace Lanternfig::UI::Helpers {

enum class RuntimePlatform { iOS = 0, Windows = 1 };

class PlatformDependent : public Platform::UI::Behaviour {
public:
    PlatformDependent(Platform::UI::Node& node, RuntimePlatform platform);
    RuntimePlatform platform;
    // The platform the application runs on, when it is one of those; none here.
    static std::optional<RuntimePlatform> Current() { return std::nullopt; }
};

} // namespace Lanternfig::UI::Helpers
