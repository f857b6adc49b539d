#pragma once
// Sets the frame loop's target rate to 144 frames per second when it is made.
#include "Platform/Runtime.h"
#include "Platform/UI/Behaviour.h"

namespace Lanternfig::UI::Helpers {

class PortraitHack : public Platform::UI::Behaviour {
public:
    static constexpr int targetFrameRate = 144;
    explicit PortraitHack(Platform::UI::Node& node) : Behaviour(node) { node.GetRuntime().SetTargetFrameRate(targetFrameRate); }
};

} // namespace Lanternfig::UI::Helpers
