/*
 * Sizes the node tree from the root down: each visit settles the children's stretched sizes, the
 * node's own label or scroll content, and its group's arrangement, before going into the children.
 * A child therefore finds its final width when its own turn comes. Groups need some heights
 * earlier, so PreferredHeight measures labels and fitted panels ahead of their visit. Group
 * placement is written as size and localPosition, from which Node::WorldRect derives the final
 * rectangle.
 */
#include "Platform/UI/LayoutPass.h"

#include "Platform/UI/ITextMetrics.h"
#include "Platform/UI/Panel.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/TextLabel.h"

#include <algorithm>
#include <vector>

namespace Platform::UI {

namespace {

// Both LayOutGroup and PreferredHeight filter with this, so measuring and placing count the same
// children. An ignored child keeps its own position and may stretch instead.
bool InGroup(const Node& child) {
    return child.ActiveSelf() && !child.IsDestroyed() && !child.layoutElement.ignore;
}

const LayoutGroup* GroupOf(const Node& node) {
    if (auto* panel = dynamic_cast<const Panel*>(&node)) {
        if (panel->layout.direction != LayoutDirection::None) {
            return &panel->layout;
        }
    }
    return nullptr;
}

float AlignOffset(Align align, float room) {
    switch (align) {
    case Align::Start: return 0;
    case Align::Center: return room / 2;
    case Align::End: return room;
    }
    return 0;
}

// Places `child` at the rectangle (x, y from the parent's lower-left corner, unscaled) by setting
// its local position for its anchor and pivot.
void Place(Node& child, const Node& parent, float x, float y, float w, float h) {
    // Inverts the unstretched case of Node::WorldRect. For x = 10, w = 40, a parent 200 wide and
    // anchor and pivot at 0.5, localPosition.x is 10 + 20 - 100 = -70.
    child.size = {w, h};
    child.localPosition.x = x + child.pivot.x * w - child.anchor.x * parent.size.x;
    child.localPosition.y = y + child.pivot.y * h - child.anchor.y * parent.size.y;
}

// Works in two passes: first it measures the children along the main axis, then it shares out the
// remaining room and places them. Cross sizes come first because a label's height depends on its
// width.
void LayOutGroup(Panel& panel, const ITextMetrics& metrics) {
    const LayoutGroup& g = panel.layout;
    std::vector<Node*> kids;
    for (const auto& c : panel.Children()) {
        if (InGroup(*c)) {
            kids.push_back(c.get());
        }
    }
    bool vertical = g.direction == LayoutDirection::Vertical;
    float innerCross = vertical ? panel.size.x - g.padding.left - g.padding.right
                                : panel.size.y - g.padding.top - g.padding.bottom;
    innerCross = std::max(0.0f, innerCross);
    std::vector<float> main(kids.size()), cross(kids.size());
    float total = 0, flexible = 0;
    for (std::size_t i = 0; i < kids.size(); ++i) {
        Node& k = *kids[i];
        cross[i] = k.layoutElement.crossSize > 0 ? std::min(k.layoutElement.crossSize, innerCross) : innerCross;
        if (k.layoutElement.flexible > 0) {
            // Flexible children count as zero here, so that the room computed below is what the
            // fixed children, spacing and padding leave over.
            main[i] = 0;
            flexible += k.layoutElement.flexible;
        } else {
            main[i] = vertical ? LayoutPass::PreferredHeight(k, cross[i], metrics)
                               : LayoutPass::PreferredWidth(k, cross[i], metrics);
        }
        total += main[i];
    }
    float spacing = kids.empty() ? 0 : g.spacing * static_cast<float>(kids.size() - 1);
    total += spacing;
    float padMain = vertical ? g.padding.top + g.padding.bottom : g.padding.left + g.padding.right;
    // The panel takes the size of its content before room is computed, so there is practically no
    // room left to share or align in.
    if (g.fitContent) {
        (vertical ? panel.size.y : panel.size.x) = total + padMain;
    }
    float room = (vertical ? panel.size.y : panel.size.x) - padMain - total;
    float lead = 0;
    if (flexible > 0) {
        // In a panel 500 high with 40 of padding, a fixed child of 100 and two gaps of 10, 340 is
        // left; flexible weights 1 and 3 receive 85 and 255. When the fixed children already
        // overflow, flexible ones get 0.
        float share = std::max(0.0f, room);
        for (std::size_t i = 0; i < kids.size(); ++i) {
            if (kids[i]->layoutElement.flexible > 0) {
                main[i] = share * kids[i]->layoutElement.flexible / flexible;
            }
        }
    } else {
        // Alignment matters only without flexible children, which would use up the room.
        // Overflowing content starts at the start edge, since negative room is clamped.
        lead = AlignOffset(g.mainAlign, std::max(0.0f, room));
    }
    if (vertical) {
        // y points up, so the first child goes at the top and the cursor moves down. Its height is
        // subtracted before placing because Place takes the lower-left corner: 500 high, 20 of
        // padding and a child of 100 give y = 380.
        float cursor = panel.size.y - g.padding.top - lead;
        for (std::size_t i = 0; i < kids.size(); ++i) {
            float x = g.padding.left + AlignOffset(g.crossAlign, innerCross - cross[i]);
            cursor -= main[i];
            Place(*kids[i], panel, x, cursor, cross[i], main[i]);
            cursor -= g.spacing;
        }
    } else {
        float cursor = g.padding.left + lead;
        for (std::size_t i = 0; i < kids.size(); ++i) {
            float y = g.padding.bottom + AlignOffset(g.crossAlign, innerCross - cross[i]);
            Place(*kids[i], panel, cursor, y, main[i], cross[i]);
            cursor += main[i] + g.spacing;
        }
    }
}

void Visit(Node& node, const ITextMetrics& metrics) {
    // An inactive subtree keeps its old sizes until a pass finds it active again.
    if (!node.ActiveSelf() || node.IsDestroyed()) {
        return;
    }
    // Stretched children follow this node's size (a layout group sizes its own children).
    const LayoutGroup* group = GroupOf(node);
    for (const auto& c : node.Children()) {
        Node& child = *c;
        // Group members are skipped here because LayOutGroup sets both their sizes; stretching
        // applies to the rest.
        if (group && InGroup(child)) {
            continue;
        }
        if (child.stretch.horizontal) {
            child.size.x = std::max(0.0f, node.size.x - child.stretch.margins.left - child.stretch.margins.right);
            if (child.stretch.maxWidth > 0) {
                child.size.x = std::min(child.size.x, child.stretch.maxWidth);
            }
        }
        if (child.stretch.vertical) {
            child.size.y = std::max(0.0f, node.size.y - child.stretch.margins.top - child.stretch.margins.bottom);
            if (child.stretch.maxHeight > 0) {
                child.size.y = std::min(child.size.y, child.stretch.maxHeight);
            }
        }
    }
    if (auto* view = dynamic_cast<ScrollView*>(&node)) {
        Panel& content = view->Content();
        content.size.x = node.size.x;
        // A vertical content panel that fits its children gets its height from LayOutGroup. Any
        // other content is at least as high as the view and is not shrunk here.
        if (!content.layout.fitContent || content.layout.direction != LayoutDirection::Vertical) {
            content.size.y = std::max(content.size.y, node.size.y);
        }
    }
    if (auto* label = dynamic_cast<TextLabel*>(&node)) {
        // Lines are broken at the width already given by the parent, so this must come after the
        // parent's stretching or group placement.
        float h = label->LayOut(label->size.x);
        if (label->autoHeight) {
            label->size.y = h;
        }
    }
    if (group) {
        // The cast holds because GroupOf returns a group only for a Panel. Placing comes before
        // the visits below, which rely on the children's new sizes.
        LayOutGroup(static_cast<Panel&>(node), metrics);
    }
    for (const auto& c : node.Children()) {
        Visit(*c, metrics);
    }
    if (auto* view = dynamic_cast<ScrollView*>(&node)) {
        // Clamping waits until the children are laid out, as their visits can still change sizes
        // in the view.
        view->ClampOffset();
    }
}

} // namespace

void LayoutPass::Run(Node& root, const ITextMetrics& metrics) {
    Visit(root, metrics);
}

// Recurses through nested fitted panels, so an outer group knows their height before they are
// visited. Measuring a label also lays out its lines at the given width.
float LayoutPass::PreferredHeight(Node& node, float width, const ITextMetrics& metrics) {
    if (auto* label = dynamic_cast<TextLabel*>(&node); label && label->autoHeight) {
        return label->LayOut(width);
    }
    if (auto* panel = dynamic_cast<Panel*>(&node); panel && panel->layout.fitContent) {
        const LayoutGroup& g = panel->layout;
        float inner = std::max(0.0f, width - g.padding.left - g.padding.right);
        float total = 0;
        int n = 0;
        for (const auto& c : panel->Children()) {
            if (!InGroup(*c)) {
                continue;
            }
            // The same cross size rule as in LayOutGroup; a different width here could wrap a
            // label into another number of lines than is placed later.
            float cw = c->layoutElement.crossSize > 0 ? std::min(c->layoutElement.crossSize, inner) : inner;
            if (g.direction == LayoutDirection::Vertical) {
                total += PreferredHeight(*c, cw, metrics);
            } else {
                total = std::max(total, c->size.y);
            }
            ++n;
        }
        // Three children of 30 with spacing 5 and 10 of padding above and below give 90 + 10 + 20
        // = 120.
        if (g.direction == LayoutDirection::Vertical && n > 1) {
            total += g.spacing * static_cast<float>(n - 1);
        }
        return total + g.padding.top + g.padding.bottom;
    }
    return node.size.y;
}

// Takes the current width as it is: children of a horizontal group are not measured by their
// content, so their width must be set beforehand or come from a flexible share.
float LayoutPass::PreferredWidth(Node& node, float, const ITextMetrics&) {
    return node.size.x;
}

} // namespace Platform::UI
