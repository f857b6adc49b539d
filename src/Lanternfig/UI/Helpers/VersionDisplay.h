#pragma once
// Shows "v" and the application's version in its label when it starts.
#include "Platform/UI/Behaviour.h"

namespace Platform::UI {
class TextLabel;
}

namespace Lanternfig::UI::Helpers {

class VersionDisplay : public Platform::UI::Behaviour {
public:
    VersionDisplay(Platform::UI::Node& node, Platform::UI::TextLabel& label) : Behaviour(node), label(&label) {}
    Platform::UI::TextLabel* label;
    void Start() override;
};

} // namespace Lanternfig::UI::Helpers
