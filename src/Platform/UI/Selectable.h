#pragma once
// What buttons, toggles, drop-downs, sliders and input fields share: an interactable flag (a
// control that is not interactable is drawn dimmed and ignores the pointer, but still blocks it),
// the hover and press state the drawing code shows, and keyboard selection (the event system's
// current selection, which Tab cycles through on form screens).
#include "Platform/UI/Node.h"

namespace Platform::UI {

class Selectable : public Node {
public:
    explicit Selectable(std::string name) : Node(std::move(name)) { raycastTarget = true; }

    bool interactable = true;

    bool IsHovered() const { return hovered; }
    bool IsPressed() const { return pressed; }
    // Whether the event system has this control selected.
    bool IsSelected() const;
    // Makes it the event system's current selection.
    void Select();

    bool IsInteractive() const override { return interactable; }
    void OnPointerEnter(const PointerEvent& e) override;
    void OnPointerExit(const PointerEvent& e) override;
    void OnPointerDown(const PointerEvent& e) override;
    void OnPointerUp(const PointerEvent& e) override;

protected:
    void OnLeaveActiveTree() override;

private:
    bool hovered = false;
    bool pressed = false;
};

} // namespace Platform::UI
