/*
 * Turns pointer positions into values: presses and drags share SetFromPointer, which hands its
 * result to SetValue for limiting and notification.
 */
#include "Platform/UI/Slider.h"

#include "Platform/UI/PointerEvent.h"

#include <algorithm>
#include <cmath>

namespace Platform::UI {

// The bounds may be given in either order, but std::clamp needs them sorted. NaN would pass
// through it and never compare equal, so it becomes the lower bound.
float Slider::Constrain(float v) const {
    float lo = std::min(minValue, maxValue);
    float hi = std::max(minValue, maxValue);
    if (std::isnan(v)) {
        v = lo;
    }
    v = std::clamp(v, lo, hi);
    return wholeNumbers ? std::round(v) : v;
}

void Slider::SetValue(float v) {
    v = Constrain(v);
    // Compared after rounding, so a drag within one whole number raises nothing.
    if (v == value) {
        return;
    }
    value = v;
    onValueChanged.Raise(v);
}

void Slider::SetValueWithoutNotify(float v) {
    value = Constrain(v);
}

float Slider::NormalizedValue() const {
    if (maxValue == minValue) {
        return 0;
    }
    // Reversed ranges work too: 7.5 between 10 and 0 gives 0.25.
    return std::clamp((value - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

float Slider::KnobDiameter() const {
    return std::min(size.y, 64.0f);
}

void Slider::SetFromPointer(const PointerEvent& e) {
    if (!interactable) {
        return;
    }
    Rect r = WorldRect();
    float knob = KnobDiameter() * WorldScale().x;
    float travel = r.width - knob;
    // The knob's centre starts half a knob in: with width 464 and knob 64, a pointer 232 from the
    // left gives (232 - 32) / 400 = 0.5.
    float t = travel > 0 ? (e.position.x - r.x - knob / 2) / travel : 0;
    t = std::clamp(t, 0.0f, 1.0f);
    SetValue(minValue + t * (maxValue - minValue));
}

void Slider::OnPointerDown(const PointerEvent& e) {
    Selectable::OnPointerDown(e);
    SetFromPointer(e);
}

void Slider::OnDrag(const PointerEvent& e) {
    SetFromPointer(e);
}

} // namespace Platform::UI
