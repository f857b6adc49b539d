#pragma once
// Pointer and keyboard routing for one canvas: hit-testing, hover, press, click and drag, the
// current selection (keyboard focus), and text input for the selected input field. The runtime
// feeds it the backend's input at the start of a frame; handlers run there, on the frame loop.
#include "Platform/Key.h"
#include "Platform/UI/Geometry.h"

#include <string_view>

namespace Platform::UI {

class Canvas;
class Node;
class ScrollView;

class EventSystem {
public:
    explicit EventSystem(Canvas& canvas) : canvas(canvas) {}

    // The selected control (focus), or null.
    Node* CurrentSelected() const { return selected; }
    // Selects `node` (null clears); an input field that loses the selection ends its edit.
    void SetSelected(Node* node);

    Node* Hovered() const { return hovered; }
    Node* Pressed() const { return pressed; }
    // The topmost node at `position` that takes the pointer (active, a raycast target, inside the
    // clipping of its scroll views); the overlay lies above everything else. Null for none.
    Node* Raycast(Vec2 position) const;

    void PointerMove(Vec2 position);
    void PointerDown(Vec2 position);
    void PointerUp(Vec2 position);
    void Scroll(Vec2 position, float amount);
    void TextInput(std::string_view text);
    // Editing keys (Backspace, Delete, arrows, Home, End) for the selected input field.
    void EditKey(Key key);

    // Drops every reference into the subtree of `node` (it left the active tree or is removed).
    void Forget(const Node& node);

    // How far a press may move before it becomes a drag of the scroll view around it.
    static constexpr float dragThreshold = 24;

private:
    void UpdateHover(Vec2 position);
    Node* RaycastIn(Node& node, Vec2 position, bool clipped, const Rect& clip) const;

    Canvas& canvas;
    Node* selected = nullptr;
    Node* hovered = nullptr;
    Node* pressed = nullptr;
    // The scroll view a press turned into a drag of.
    ScrollView* dragging = nullptr;
    Vec2 pressPosition;
    Vec2 lastPosition;
    bool dragStarted = false;
};

} // namespace Platform::UI
