#pragma once
// A form screen: Tab moves the keyboard focus along a loop of controls, Return (or keypad Enter)
// closes the message dialog when it is open and otherwise runs the form's action. Only the form
// that set up its tabbing last reacts.
#include "Lanternfig/UI/Slide.h"

#include <functional>
#include <vector>

namespace Lanternfig::UI {

class TabNavigableSlide : public Slide {
public:
    explicit TabNavigableSlide(Platform::UI::Node& node) : Slide(node) {}
    ~TabNavigableSlide() override;

    // The form screen that most recently set up tabbing.
    static TabNavigableSlide* Active() { return active; }

    std::function<void()> onEnter;
    std::vector<Platform::UI::Node*> navigationLoop;

    // Makes this screen the active one; form screens call it from OnSlideIn.
    void SetupTabbing(std::function<void()> enter, std::vector<Platform::UI::Node*> loop);
    // Form screens call it every frame.
    void HandleTabbing();

private:
    static TabNavigableSlide* active;
};

} // namespace Lanternfig::UI
