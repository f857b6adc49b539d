/*
 * Keeps a chosen index within the options and shows them as a temporary list in the canvas
 * overlay. Open builds a backdrop and a scroll view of buttons there; their click handlers capture
 * this object, so the list must not outlive it. Close destroys both and clears the pointers, which
 * is also what makes IsOpen false.
 */
#include "Platform/UI/Dropdown.h"

#include "Platform/UI/Button.h"
#include "Platform/UI/Canvas.h"
#include "Platform/UI/Panel.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/TextLabel.h"

#include <algorithm>

namespace Platform::UI {

Dropdown::~Dropdown() = default;

void Dropdown::SetValue(int v) {
    // With three options, 7 becomes 2 and -1 becomes 0.
    int clamped = options.empty() ? 0 : std::clamp(v, 0, static_cast<int>(options.size()) - 1);
    if (clamped == value) {
        return;
    }
    // Stored before the event, so handlers that call Value read the new choice.
    value = clamped;
    onValueChanged.Raise(value);
}

void Dropdown::SetValueWithoutNotify(int v) {
    value = options.empty() ? 0 : std::clamp(v, 0, static_cast<int>(options.size()) - 1);
}

std::string Dropdown::CaptionText() const {
    // The options are public and may have shrunk since the value was clamped.
    if (value < 0 || value >= static_cast<int>(options.size())) {
        return {};
    }
    return options[static_cast<std::size_t>(value)];
}

float Dropdown::EffectiveItemHeight() const {
    if (itemHeight > 0) {
        return itemHeight;
    }
    Canvas* canvas = GetCanvas();
    return canvas ? canvas->theme.rowHeight : Theme().rowHeight;
}

void Dropdown::Open() {
    Canvas* canvas = GetCanvas();
    if (!canvas || IsOpen() || options.empty()) {
        return;
    }
    const Theme& theme = canvas->theme;
    Node& overlay = canvas->Overlay();
    Vec2 canvasSize = canvas->size;

    // Clicking anywhere outside the list closes it, and nothing below gets the click.
    Button& backdrop = overlay.Add<Button>("DropdownBlocker");
    backdrop.stretch = {true, true, {}};
    backdrop.size = canvasSize;
    backdrop.onClick.Add([this] { Close(); });
    blocker = &backdrop;

    float item = EffectiveItemHeight();
    int visible = std::min(static_cast<int>(options.size()), std::max(1, maxVisibleItems));
    // Ten options, six visible, items of 40 and a small gap of 8 give 240 + 16, plus 20 for the
    // half item: 276.
    float listHeight = item * static_cast<float>(visible) + 2 * theme.smallGap;
    if (static_cast<int>(options.size()) > visible) {
        // Half an item shows that the list goes on.
        listHeight += item / 2;
    }
    Rect own = WorldRect();
    // Added after the backdrop: raycasts visit children last to first, so the list gets its clicks
    // before the backdrop does.
    ScrollView& view = overlay.Add<ScrollView>("DropdownList");
    view.size = {own.width, listHeight};
    view.color = theme.surfaceRaised;
    view.cornerRadius = theme.smallCornerRadius;
    view.outlineColor = theme.outline;
    view.outlineWidth = theme.outlineWidth;
    // Room between the box and the canvas bottom, which lies at minus half the height. On a canvas
    // 1000 high, a box at y = -300 has 200 below it, too little for a list of 276, so the list
    // goes above, its top held at 500 or lower.
    float below = own.y - (-canvasSize.y / 2);
    float top = below >= listHeight + theme.smallGap ? own.y - theme.smallGap / 2
                                                     : std::min(own.Top() + theme.smallGap / 2 + listHeight, canvasSize.y / 2);
    view.pivot = {0.5f, 1};
    view.SetWorldPosition({own.Center().x, top});
    view.Content().layout.padding = Padding(0, 0, theme.smallGap, theme.smallGap);
    for (std::size_t i = 0; i < options.size(); ++i) {
        Button& option = view.Content().Add<Button>("Item " + std::to_string(i));
        option.size = {own.width, item};
        bool chosen = static_cast<int>(i) == value;
        option.color = chosen ? theme.selection : Color(0, 0, 0, 0);
        TextLabel& text = option.Add<TextLabel>("Label", options[i]);
        text.stretch = {true, true, Padding(theme.gap, theme.gap, 0, 0)};
        text.color = theme.text;
        text.fontSize = fontSize > 0 ? fontSize : theme.bodySize;
        text.wrap = false;
        int index = static_cast<int>(i);
        option.onClick.Add([this, index] {
            // Closing first means that onValueChanged handlers find the list already closed.
            Close();
            SetValue(index);
        });
    }
    list = &view;
    // The chosen option is in view.
    float chosenTop = item * static_cast<float>(value);
    view.Content().size.y = item * static_cast<float>(options.size()) + 2 * theme.smallGap;
    // Aims the chosen row at the middle of the view: row 5 at height 40 starts at 200, and in a
    // list of 276 the offset is 200 - 118 = 82.
    view.SetScrollOffset(chosenTop - (listHeight - item) / 2);
}

void Dropdown::Close() {
    if (list) {
        list->Destroy();
        list = nullptr;
    }
    if (blocker) {
        blocker->Destroy();
        blocker = nullptr;
    }
}

void Dropdown::OnClick(const PointerEvent&) {
    if (interactable) {
        Open();
    }
}

// The list hangs under the overlay, not under this node, so it would stay on screen if it were not
// closed here.
void Dropdown::OnLeaveActiveTree() {
    Selectable::OnLeaveActiveTree();
    Close();
}

} // namespace Platform::UI
