#pragma once
// The base of every screen: a component on the screen's root node (named after the screen class,
// "WelcomeScreen"), which the Slideshow slides in and out. A screen builds its own nodes in its
// constructor; the scene wires its references (previousScreen, usesMicrophone, the screens it
// opens) after all screens exist.
#include "Platform/UI/Behaviour.h"

#include <string>

namespace Lanternfig::UI {

class Slide : public Platform::UI::Behaviour {
public:
    explicit Slide(Platform::UI::Node& node) : Behaviour(node) {}

    // The screen needs the microphone permission before it is shown.
    bool usesMicrophone = false;
    // Where going back leads; none quits the application.
    Slide* previousScreen = nullptr;

    // Going back: slides backwards to previousScreen.
    virtual void OnBack();
    // The screen became the current one.
    virtual void OnSlideIn() = 0;
    // Another screen replaced it.
    virtual void OnSlideOut() = 0;

    // Demonstration data for a screenshot of the screen as first entered (where the screen needs
    // data to show anything). Called before the screen slides in; the default has none.
    virtual void PrepareDemonstration() {}

    // The screen's class name, which is also the name of its root node.
    const std::string& ScreenName() const { return GetNode().Name(); }
};

} // namespace Lanternfig::UI
