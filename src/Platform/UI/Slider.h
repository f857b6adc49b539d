#pragma once
// A horizontal slider from minValue to maxValue. Pressing or dragging on it moves the value to the
// pointer; every change raises onValueChanged. With wholeNumbers the value is rounded.
#include "Platform/UI/Selectable.h"
#include "Vorlen/Utilities/Event.h"

namespace Platform::UI {

class Slider : public Selectable {
public:
    explicit Slider(std::string name) : Selectable(std::move(name)) {}
    NodeKind Kind() const override { return NodeKind::Slider; }

    float minValue = 0;
    float maxValue = 1;
    bool wholeNumbers = false;
    Vorlen::Utilities::Event<float> onValueChanged;

    float Value() const { return value; }
    // Clamped (and rounded for whole numbers); raises onValueChanged when the value changes.
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    // The value as a fraction of the range, 0 to 1.
    float NormalizedValue() const;
    // The travel of the knob's centre in canvas units: the rectangle less the knob.
    float KnobDiameter() const;

    void OnPointerDown(const PointerEvent& e) override;
    void OnDrag(const PointerEvent& e) override;

private:
    float Constrain(float v) const;
    void SetFromPointer(const PointerEvent& e);
    float value = 0;
};

} // namespace Platform::UI
