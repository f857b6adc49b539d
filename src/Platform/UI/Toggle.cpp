/*
 * Flips the switch on a click, storing the new state before it tells the listeners.
 */
#include "Platform/UI/Toggle.h"

namespace Platform::UI {

void Toggle::SetIsOn(bool value) {
    if (value == isOn) {
        return;
    }
    isOn = value;
    onValueChanged.Raise(value);
}

void Toggle::OnClick(const PointerEvent&) {
    if (interactable) {
        SetIsOn(!isOn);
    }
}

} // namespace Platform::UI
