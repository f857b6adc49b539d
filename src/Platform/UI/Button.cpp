/*
 * Finds the label and routes pointer clicks through Press, so both ways of pressing obey
 * interactable.
 */
#include "Platform/UI/Button.h"

#include "Platform/UI/TextLabel.h"

namespace Platform::UI {

TextLabel* Button::Label() const {
    // Also null when that child is of another type.
    return dynamic_cast<TextLabel*>(Child("Label"));
}

void Button::Press() {
    if (interactable) {
        onClick.Raise();
    }
}

void Button::OnClick(const PointerEvent&) {
    Press();
}

} // namespace Platform::UI
