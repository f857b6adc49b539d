#pragma once
// Visual and haptic feedback of a button: the text colour and the hover, pressed and unselected
// images follow the pointer, the button's image takes a hover colour and shrinks a little while
// pressed, and a press plays a haptic tick.
#include "Platform/UI/Behaviour.h"
#include "Platform/UI/Geometry.h"

namespace Platform::UI {
class Button;
class TextLabel;
}

namespace Lanternfig::UI::Helpers {

class ButtonImagizer : public Platform::UI::Behaviour {
public:
    // On the button's node; the other parts may be null.
    ButtonImagizer(Platform::UI::Node& node, Platform::UI::TextLabel* text, Platform::UI::Node* hover,
                   Platform::UI::Node* pressed, Platform::UI::Node* unselected, Platform::UI::Node* image);

    Platform::UI::Button* button;
    Platform::UI::TextLabel* text;
    Platform::UI::Node* hover;
    Platform::UI::Color hoverColor;
    Platform::UI::Node* pressed;
    Platform::UI::Color pressedColor;
    Platform::UI::Node* unselected;
    Platform::UI::Node* image;
    Platform::UI::Color imageHoverColor;

    void OnEnable() override;
    void OnPointerEnter(const Platform::UI::PointerEvent&) override;
    void OnPointerExit(const Platform::UI::PointerEvent&) override;
    void OnPointerDown(const Platform::UI::PointerEvent&) override;
    void OnPointerUp(const Platform::UI::PointerEvent&) override;

    Platform::UI::Color UnselectedColor() const { return unselectedColor; }
    // Takes the text's colour and the image's scale and colour again, as at creation (after the
    // button was restyled).
    void Remember();

private:
    static void Show(Platform::UI::Node* node, bool shown);

    Platform::UI::Color unselectedColor;
    Platform::UI::Vec2 imageScale{1, 1};
    Platform::UI::Color imageColor;
};

} // namespace Lanternfig::UI::Helpers
