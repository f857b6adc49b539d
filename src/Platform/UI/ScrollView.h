#pragma once
// A scrolling area: its child "Content" (a column that fits its content, pinned to the top and as
// wide as the view) moves up by the scroll offset, and is clipped to the view. Dragging anywhere on
// it (also starting on a button inside) or the wheel scrolls it; a thin bar shows the position.
#include "Platform/UI/Node.h"

namespace Platform::UI {

class Panel;

class ScrollView : public Node {
public:
    explicit ScrollView(std::string name);
    NodeKind Kind() const override { return NodeKind::ScrollView; }

    // The nearest scroll view from `node` up through its parents (`node` itself included), or null.
    static ScrollView* Enclosing(Node* node);

    Panel& Content() const { return *content; }

    // How far the content is scrolled down, canvas units, 0 to MaxScroll().
    float ScrollOffset() const { return offset; }
    void SetScrollOffset(float value);
    void ScrollBy(float delta) { SetScrollOffset(offset + delta); }
    float MaxScroll() const;

    bool IsInteractive() const override { return true; }
    void OnDrag(const PointerEvent& e) override;
    bool OnScroll(const PointerEvent& e) override;

    // Keeps the offset in range after the content changed size (the layout pass calls it).
    void ClampOffset();

private:
    Panel* content;
    float offset = 0;
};

} // namespace Platform::UI
