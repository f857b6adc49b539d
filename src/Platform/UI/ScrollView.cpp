/*
 * The view clips a content panel and scrolls it by moving it up. Drags, the wheel and the layout
 * pass all end in SetScrollOffset, which keeps the offset in range.
 */
#include "Platform/UI/ScrollView.h"

#include "Platform/UI/Panel.h"
#include "Platform/UI/PointerEvent.h"

#include <algorithm>

namespace Platform::UI {

ScrollView* ScrollView::Enclosing(Node* node) {
    for (Node* n = node; n; n = n->Parent()) {
        if (auto* view = dynamic_cast<ScrollView*>(n)) {
            return view;
        }
    }
    return nullptr;
}

ScrollView::ScrollView(std::string name) : Node(std::move(name)) {
    raycastTarget = true;
    content = &Add<Panel>("Content");
    // Anchor and pivot both sit at the top centre, so offset 0 lines up the top edges.
    content->anchor = {0.5f, 1};
    content->pivot = {0.5f, 1};
    content->layout.direction = LayoutDirection::Vertical;
    content->layout.fitContent = true;
}

float ScrollView::MaxScroll() const {
    // Content 1500 high in a view of 1000 scrolls from 0 to 500; shorter content gives 0.
    return std::max(0.0f, content->size.y - size.y);
}

void ScrollView::SetScrollOffset(float value) {
    offset = std::clamp(value, 0.0f, MaxScroll());
    content->localPosition.y = offset;
}

void ScrollView::ClampOffset() {
    SetScrollOffset(offset);
}

void ScrollView::OnDrag(const PointerEvent& e) {
    Vec2 s = WorldScale();
    // The delta is in canvas units as drawn: at world scale 2, a drag of 10 scrolls by 5.
    ScrollBy(s.y != 0 ? e.delta.y / s.y : 0);
}

bool ScrollView::OnScroll(const PointerEvent& e) {
    if (MaxScroll() <= 0) {
        return false;
    }
    ScrollBy(-e.scroll);
    return true;
}

} // namespace Platform::UI
