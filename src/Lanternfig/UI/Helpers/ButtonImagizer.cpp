/*
 * Changes a button's look by switching optional hover, pressed and unselected nodes and by
 * recolouring or scaling an optional text and image. The normal look is captured by Remember at
 * construction, and the handlers work from those remembered values, not from what is currently on
 * screen.
 */
#include "Lanternfig/UI/Helpers/ButtonImagizer.h"

#include "Lanternfig/UI/Helpers/HapticFeedbackManager.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/TextLabel.h"

namespace Lanternfig::UI::Helpers {

// Any of the five pointers may be null, as each use tests for it, and button is null when the node
// is not a Button.
ButtonImagizer::ButtonImagizer(Platform::UI::Node& node, Platform::UI::TextLabel* text, Platform::UI::Node* hover,
                               Platform::UI::Node* pressed, Platform::UI::Node* unselected, Platform::UI::Node* image)
    : Behaviour(node),
      button(dynamic_cast<Platform::UI::Button*>(&node)),
      text(text),
      hover(hover),
      pressed(pressed),
      unselected(unselected),
      image(image) {
    Remember();
}

// Takes the present look as the normal one, so it has to run while the button is at rest. The
// hover and pressed colours start out equal to the normal ones and make no visible difference
// until they are given other values.
void ButtonImagizer::Remember() {
    unselectedColor = text ? text->color : Platform::UI::Color();
    hoverColor = unselectedColor;
    pressedColor = unselectedColor;
    if (image) {
        imageScale = image->scale;
        imageColor = image->color;
        imageHoverColor = image->color;
    }
}

void ButtonImagizer::Show(Platform::UI::Node* node, bool shown) {
    if (node) {
        node->SetActive(shown);
    }
}

// A button disabled while hovered may get no exit event, so the text and the nodes start afresh
// here.
void ButtonImagizer::OnEnable() {
    if (text) {
        text->color = unselectedColor;
    }
    Show(hover, false);
    Show(pressed, false);
    Show(unselected, true);
}

void ButtonImagizer::OnPointerEnter(const Platform::UI::PointerEvent&) {
    if (text) {
        text->color = hoverColor;
    }
    Show(unselected, false);
    Show(hover, true);
    if (image) {
        image->color = imageHoverColor;
    }
}

void ButtonImagizer::OnPointerExit(const Platform::UI::PointerEvent&) {
    if (text) {
        text->color = unselectedColor;
    }
    Show(hover, false);
    Show(unselected, true);
    if (image) {
        image->color = imageColor;
    }
}

void ButtonImagizer::OnPointerDown(const Platform::UI::PointerEvent&) {
    HapticFeedbackManager::HapticFeedback(GetRuntime());
    if (text) {
        text->color = pressedColor;
    }
    Show(hover, false);
    Show(pressed, true);
    if (image) {
        // Scaled from the remembered size, so two presses in a row still give 0.95 and not 0.9025.
        image->scale = imageScale * 0.95f;
    }
}

void ButtonImagizer::OnPointerUp(const Platform::UI::PointerEvent&) {
    if (text) {
        text->color = unselectedColor;
    }
    Show(pressed, false);
    Show(unselected, true);
    if (image) {
        image->scale = imageScale;
    }
}

} // namespace Lanternfig::UI::Helpers
