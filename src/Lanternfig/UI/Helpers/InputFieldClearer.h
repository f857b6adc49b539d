#pragma once
// Empties a text field (bound to a clear button).
#include "Platform/UI/Behaviour.h"
#include "Platform/UI/InputField.h"

namespace Lanternfig::UI::Helpers {

class InputFieldClearer : public Platform::UI::Behaviour {
public:
    InputFieldClearer(Platform::UI::Node& node, Platform::UI::InputField& target) : Behaviour(node), target(&target) {}
    Platform::UI::InputField* target;
    void Clear() { target->SetText(""); }
};

} // namespace Lanternfig::UI::Helpers
