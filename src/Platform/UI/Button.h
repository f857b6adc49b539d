#pragma once
// A button: its box is drawn in the node's colour (with the corner radius and outline), its text is
// a child label (named "Label" by the widget helpers). A press and release on it raise onClick.
#include "Platform/UI/Selectable.h"
#include "Vorlen/Utilities/Event.h"

namespace Platform::UI {

class TextLabel;

class Button : public Selectable {
public:
    explicit Button(std::string name) : Selectable(std::move(name)) {}
    NodeKind Kind() const override { return NodeKind::Button; }

    Vorlen::Utilities::Event<> onClick;

    // The child label named "Label", or null.
    TextLabel* Label() const;
    // Raises onClick as a click would (keyboard activation, tests).
    void Press();

    void OnClick(const PointerEvent& e) override;
};

} // namespace Platform::UI
