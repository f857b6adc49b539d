#pragma once
// A drop-down list: the box shows the chosen option and a chevron. A click opens the list of
// options in the canvas overlay, below the drop-down (above it when there is no room), with a
// backdrop that closes it; choosing an item sets the value (onValueChanged when it changes) and
// closes the list. The open list is ordinary nodes:
//     Overlay/DropdownBlocker, Overlay/DropdownList (a scroll view), .../Content/Item 0, Item 1, ...
#include "Platform/UI/Selectable.h"
#include "Vorlen/Utilities/Event.h"

#include <string>
#include <vector>

namespace Platform::UI {

class ScrollView;

class Dropdown : public Selectable {
public:
    explicit Dropdown(std::string name) : Selectable(std::move(name)) {}
    ~Dropdown() override;
    NodeKind Kind() const override { return NodeKind::Dropdown; }

    std::vector<std::string> options;
    Vorlen::Utilities::Event<int> onValueChanged;
    // Height of one item of the open list, canvas units; 0 uses the theme's row height.
    float itemHeight = 0;
    // Items shown at once before the list scrolls.
    int maxVisibleItems = 6;

    int Value() const { return value; }
    // Clamped to the options; raises onValueChanged when it changes.
    void SetValue(int v);
    void SetValueWithoutNotify(int v);
    // The text of the chosen option (empty without options).
    std::string CaptionText() const;

    bool IsOpen() const { return list != nullptr; }
    void Open();
    void Close();
    // The open list's scroll view, or null while closed.
    ScrollView* List() const { return list; }
    float EffectiveItemHeight() const;

    void OnClick(const PointerEvent& e) override;

protected:
    void OnLeaveActiveTree() override;

private:
    int value = 0;
    ScrollView* list = nullptr;
    Node* blocker = nullptr;
};

} // namespace Platform::UI
