#pragma once
// One haptic tick per item scrolled past in a drop-down's open list. The list is made when the
// drop-down opens, so the component sits on the drop-down and follows its list's content.
#include "Platform/UI/Behaviour.h"

namespace Platform::UI {
class Dropdown;
class ScrollView;
}

namespace Lanternfig::UI::Helpers {

class HapticDropdown : public Platform::UI::Behaviour {
public:
    HapticDropdown(Platform::UI::Node& node, Platform::UI::Dropdown& dropdown) : Behaviour(node), dropdown(&dropdown) {}

    Platform::UI::Dropdown* dropdown;
    // The height of one item (the item prototype's), taken at start.
    float vibratePer = 0;
    int last = 0;

    void Start() override;
    void Update() override;

private:
    Platform::UI::ScrollView* seenList = nullptr;
};

} // namespace Lanternfig::UI::Helpers
