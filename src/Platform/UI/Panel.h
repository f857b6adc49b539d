#pragma once
// A plain box that groups other nodes; with a layout group it places its children in a column or
// a row, so screens get consistent spacing without computing positions.
//
// Vertical group: the active children that do not ignore layout go from top to bottom, `spacing`
// apart, inside the padding; each spans the inner width (or its layoutElement.crossSize, placed by
// crossAlign). A child's height is its size.y, or the height of its wrapped text for a text label
// with autoHeight, or its content for a panel that fits its content. Children with a flexible
// share split what is left; without any, mainAlign places the column. Horizontal groups are the same
// turned by a quarter. With fitContent the panel's own height (width) follows its children.
#include "Platform/UI/Node.h"

namespace Platform::UI {

enum class LayoutDirection { None, Vertical, Horizontal };
enum class Align { Start, Center, End };

struct LayoutGroup {
    LayoutDirection direction = LayoutDirection::None;
    float spacing = 0;
    Padding padding;
    Align crossAlign = Align::Center;
    Align mainAlign = Align::Start;
    bool fitContent = false;
};

class Panel : public Node {
public:
    explicit Panel(std::string name) : Node(std::move(name)) {}
    NodeKind Kind() const override { return NodeKind::Panel; }

    LayoutGroup layout;

    // A column (or row) with this spacing and padding.
    Panel& Column(float spacing, Padding padding = {}) {
        layout.direction = LayoutDirection::Vertical;
        layout.spacing = spacing;
        layout.padding = padding;
        return *this;
    }
    Panel& Row(float spacing, Padding padding = {}) {
        layout.direction = LayoutDirection::Horizontal;
        layout.spacing = spacing;
        layout.padding = padding;
        return *this;
    }
};

} // namespace Platform::UI
