#pragma once
// An on/off switch with its label: the label text on the left, the switch on the right of the
// node's rectangle. A click flips it; every change of isOn raises onValueChanged.
#include "Platform/UI/Selectable.h"
#include "Vorlen/Utilities/Event.h"

#include <string>

namespace Platform::UI {

class Toggle : public Selectable {
public:
    explicit Toggle(std::string name, std::string label = {}) : Selectable(std::move(name)), label(std::move(label)) {}
    NodeKind Kind() const override { return NodeKind::Toggle; }

    std::string label;
    Vorlen::Utilities::Event<bool> onValueChanged;

    bool IsOn() const { return isOn; }
    void SetIsOn(bool value);
    void SetIsOnWithoutNotify(bool value) { isOn = value; }

    void OnClick(const PointerEvent& e) override;

private:
    bool isOn = false;
};

} // namespace Platform::UI
