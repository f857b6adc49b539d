/*
 * Turns pointer, wheel and key input into calls on nodes, using raycasts and four remembered
 * nodes: selected, hovered, pressed and dragging. PointerDown picks the pressed node, PointerMove
 * sends it drags or hands the gesture to a scroll view, and PointerUp decides whether it was a
 * click. Text and editing keys go to the selected input field. Exceptions from the handlers called
 * here are reported to the canvas, so input handling goes on. Forget must run before a remembered
 * node is freed.
 */
#include "Platform/UI/EventSystem.h"

#include "Platform/UI/Canvas.h"
#include "Platform/UI/InputField.h"
#include "Platform/UI/Node.h"
#include "Platform/UI/PointerEvent.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/Selectable.h"
#include "Platform/UI/Slider.h"

namespace Platform::UI {

void EventSystem::SetSelected(Node* node) {
    if (node == selected) {
        return;
    }
    Node* previous = selected;
    // Changed before EndEdit runs, so a handler that asks for the selection sees the new one.
    selected = node;
    if (auto* field = dynamic_cast<InputField*>(previous)) {
        try {
            field->EndEdit();
        } catch (...) {
            canvas.ReportException("onEndEdit");
        }
    }
}

// Depth first, children from last to first and before their parent, so the hit is the node drawn
// on top. A scroll view narrows the clip for its descendants, which cannot be hit where they are
// scrolled out of view.
Node* EventSystem::RaycastIn(Node& node, Vec2 position, bool clipped, const Rect& clip) const {
    if (!node.ActiveSelf() || node.IsDestroyed()) {
        return nullptr;
    }
    Rect r = node.WorldRect();
    bool isView = node.Kind() == NodeKind::ScrollView;
    Rect childClip = clip;
    bool childClipped = clipped;
    if (isView) {
        childClip = clipped ? clip.Intersect(r) : r;
        childClipped = true;
    }
    const auto& kids = node.Children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        // Raycast has already searched the overlay, ahead of the rest of the tree.
        if (it->get() == &canvas.Overlay()) {
            continue;
        }
        if (Node* hit = RaycastIn(**it, position, childClipped, childClip)) {
            return hit;
        }
    }
    if (node.raycastTarget && r.Contains(position) && (!clipped || clip.Contains(position))) {
        return &node;
    }
    return nullptr;
}

Node* EventSystem::Raycast(Vec2 position) const {
    if (Node* hit = RaycastIn(canvas.Overlay(), position, false, {})) {
        return hit;
    }
    return RaycastIn(canvas, position, false, {});
}

void EventSystem::UpdateHover(Vec2 position) {
    Node* hit = Raycast(position);
    // A non-interactive node on top leaves nothing hovered; the nodes beneath it are not tried.
    if (hit && !hit->IsInteractive()) {
        hit = nullptr;
    }
    if (hit == hovered) {
        return;
    }
    PointerEvent e{position, pressPosition, {}, 0};
    Node* old = hovered;
    hovered = hit;
    if (old) {
        try {
            old->OnPointerExit(e);
        } catch (...) {
            canvas.ReportException("a pointer handler");
        }
    }
    if (hit) {
        try {
            hit->OnPointerEnter(e);
        } catch (...) {
            canvas.ReportException("a pointer handler");
        }
    }
}

void EventSystem::PointerMove(Vec2 position) {
    Vec2 delta = position - lastPosition;
    lastPosition = position;
    UpdateHover(position);
    // At most one of the two is set: a scroll view that takes over the gesture replaces the
    // pressed node.
    if (!pressed && !dragging) {
        return;
    }
    PointerEvent e{position, pressPosition, delta, 0};
    try {
        if (dragging) {
            dragging->OnDrag(e);
            return;
        }
        // Measured from the press, not from the last move, so slow drags count: with a threshold
        // of 10, steps of 3 cross it on the fourth. The flag then holds until the next press.
        if ((position - pressPosition).Length() >= dragThreshold) {
            dragStarted = true;
        }
        // A press on a control inside a scroll view becomes a scroll once it moves far enough;
        // sliders keep their own drags.
        if (dragStarted && !dynamic_cast<Slider*>(pressed)) {
            ScrollView* view = ScrollView::Enclosing(pressed);
            if (view && view != pressed) {
                Node* old = pressed;
                // With pressed cleared, the release cannot click the control; it gets its
                // OnPointerUp here instead.
                pressed = nullptr;
                dragging = view;
                old->OnPointerUp(e);
                // The first drag carries the whole distance since the press, so the content
                // catches up with the pointer.
                view->OnDrag({position, pressPosition, position - pressPosition, 0});
                return;
            }
        }
        pressed->OnDrag(e);
    } catch (...) {
        canvas.ReportException("a drag handler");
    }
}

void EventSystem::PointerDown(Vec2 position) {
    lastPosition = position;
    pressPosition = position;
    dragStarted = false;
    dragging = nullptr;
    UpdateHover(position);
    Node* hit = Raycast(position);
    if (hit && !hit->IsInteractive()) {
        // A backdrop or a disabled control: it takes the press, nothing happens.
        pressed = nullptr;
        SetSelected(nullptr);
        return;
    }
    pressed = hit;
    // Pressing empty space or a node that is not selectable clears the selection, which ends a
    // running edit.
    SetSelected(dynamic_cast<Selectable*>(hit) ? hit : nullptr);
    if (hit) {
        try {
            hit->OnPointerDown({position, position, {}, 0});
        } catch (...) {
            canvas.ReportException("a pointer handler");
        }
    }
}

void EventSystem::PointerUp(Vec2 position) {
    lastPosition = position;
    dragging = nullptr;
    Node* target = pressed;
    // Cleared before the handlers run, so the press is over whatever they do.
    pressed = nullptr;
    if (target) {
        PointerEvent e{position, pressPosition, {}, 0};
        try {
            target->OnPointerUp(e);
            Node* hit = Raycast(position);
            // A click needs the release to land on the pressed node or a descendant. The state is
            // checked after OnPointerUp, which may have disabled or hidden the node.
            if (hit && target->Contains(*hit) && target->IsInteractive() && target->ActiveInHierarchy()) {
                target->OnClick(e);
            }
        } catch (...) {
            canvas.ReportException("a click handler");
        }
    }
    // The click may have changed what lies under the pointer.
    UpdateHover(position);
}

void EventSystem::Scroll(Vec2 position, float amount) {
    PointerEvent e{position, position, {}, amount};
    // Offers the wheel to the hit node and then to its ancestors until one returns true; an
    // exception also ends the walk.
    for (Node* n = Raycast(position); n; n = n->Parent()) {
        try {
            if (n->OnScroll(e)) {
                return;
            }
        } catch (...) {
            canvas.ReportException("a scroll handler");
            return;
        }
    }
}

void EventSystem::TextInput(std::string_view text) {
    // Text is dropped unless an input field is selected.
    if (auto* field = dynamic_cast<InputField*>(selected)) {
        try {
            field->Insert(text);
        } catch (...) {
            canvas.ReportException("onValueChanged");
        }
    }
}

void EventSystem::EditKey(Key key) {
    auto* field = dynamic_cast<InputField*>(selected);
    if (!field) {
        return;
    }
    try {
        switch (key) {
        case Key::Backspace: field->Backspace(); break;
        case Key::Delete: field->DeleteForward(); break;
        case Key::Left: field->MoveCaret(-1); break;
        case Key::Right: field->MoveCaret(1); break;
        case Key::Home: field->MoveCaretToStart(); break;
        case Key::End: field->MoveCaretToEnd(); break;
        default: break;
        }
    } catch (...) {
        canvas.ReportException("onValueChanged");
    }
}

// Drops references into the subtree without calling EndEdit or OnPointerExit. Canvas calls it
// again after the deactivation handlers, since those may have set a reference anew.
void EventSystem::Forget(const Node& node) {
    if (selected && node.Contains(*selected)) {
        selected = nullptr;
    }
    if (hovered && node.Contains(*hovered)) {
        hovered = nullptr;
    }
    if (pressed && node.Contains(*pressed)) {
        pressed = nullptr;
    }
    if (dragging && node.Contains(*dragging)) {
        dragging = nullptr;
    }
}

} // namespace Platform::UI
