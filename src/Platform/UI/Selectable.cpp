/*
 * Hover and press are flags kept here by the pointer handlers, while selection lives in the
 * canvas's event system and is asked for there. Outside a canvas nothing is selected and Select
 * does nothing.
 */
#include "Platform/UI/Selectable.h"

#include "Platform/UI/Canvas.h"

namespace Platform::UI {

bool Selectable::IsSelected() const {
    Canvas* canvas = GetCanvas();
    return canvas && canvas->Events().CurrentSelected() == this;
}

void Selectable::Select() {
    if (Canvas* canvas = GetCanvas()) {
        canvas->Events().SetSelected(this);
    }
}

void Selectable::OnPointerEnter(const PointerEvent& e) {
    hovered = true;
    Node::OnPointerEnter(e);
}

void Selectable::OnPointerExit(const PointerEvent& e) {
    hovered = false;
    Node::OnPointerExit(e);
}

void Selectable::OnPointerDown(const PointerEvent& e) {
    pressed = true;
    Node::OnPointerDown(e);
}

void Selectable::OnPointerUp(const PointerEvent& e) {
    pressed = false;
    Node::OnPointerUp(e);
}

// Drops both flags, so a control hidden while pressed does not come back looking pressed.
void Selectable::OnLeaveActiveTree() {
    hovered = false;
    pressed = false;
}

} // namespace Platform::UI
