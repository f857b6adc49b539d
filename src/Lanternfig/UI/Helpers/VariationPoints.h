#pragma once
// The product variant: the stereo-only variant cuts the layout table down to stereo when the
// component is made.
#include "Platform/UI/Behaviour.h"

namespace Lanternfig::UI::Helpers {

enum class MainVersion { Lanternfig = 0, StereoOnly = 1 };

class VariationPoints : public Platform::UI::Behaviour {
public:
    VariationPoints(Platform::UI::Node& node, MainVersion version);
    MainVersion version;
};

} // namespace Lanternfig::UI::Helpers
