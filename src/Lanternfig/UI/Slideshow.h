#pragma once
// The one navigator: exactly one screen is current; moving to another is a horizontal slide. The
// incoming screen starts one screen width to the right (to the left when going back) and moves to
// its rest position by an exponential approach at rollSpeed per second; the outgoing screen stays
// glued to its side until the incoming one has arrived. A lag guard keeps a single slow frame from
// making the slide jump. Escape (the phone's back key) goes back, or quits on a screen without
// previousScreen. Screens that record wait for the microphone permission before they slide in.
// Failures of a screen's set-up are contained: the dialog says so and navigation goes on.
//
// The component sits on a node of its own; creating it shows firstSlide in place.
#include "Platform/UI/Behaviour.h"

#include <atomic>
#include <exception>
#include <functional>
#include <string>

namespace Lanternfig::UI {

class ErrorDialog;
class Slide;

class Slideshow : public Platform::UI::Behaviour {
public:
    // A second slideshow replaces the first (which is destroyed with its node).
    Slideshow(Platform::UI::Node& node, Slide& firstSlide, ErrorDialog& error);
    ~Slideshow() override;

    static Slideshow* Instance() { return instance; }
    // The most recent navigation went backwards.
    static bool Backing() { return backing; }

    // Scene settings.
    Slide* firstSlide;
    ErrorDialog* error;
    float rollSpeed = 8;
    // A navigation request carried out on the next frame; may be set from any thread.
    std::atomic<Slide*> slideTo{nullptr};

    void NextSlide(Slide* slide, bool inverseDirection = false);
    void PreviousSlide();
    void Error(const std::string& message);
    void Question(const std::string& message, std::function<void()> continuation);
    // Quits the application (the close button).
    void OnClose();
    void DumpSlideException(std::exception_ptr e);
    // Completion of the microphone permission request.
    void OnAuthorized();

    Slide* CurrentSlide() const { return lastSlide; }
    // One screen width in canvas units, as last taken from the screen size.
    float SlidePos() const { return slidePos; }
    int ConsecutiveLags() const { return consecutiveLags; }
    // The screen still sliding away, if any.
    Platform::UI::Node* SlidingOut() const { return slideOut; }

    void Update() override;

private:
    static Slideshow* instance;
    static bool backing;

    float slidePos = 0;
    int consecutiveLags = 0;
    Platform::UI::Node* slideOut = nullptr;
    Platform::UI::Node* slideIn = nullptr;
    Slide* lastSlide = nullptr;
    float oldWidth = 0;
    float oldHeight = 0;
    float y = 0;
    // The screen a pending permission request belongs to.
    Slide* awaitingPermission = nullptr;
};

} // namespace Lanternfig::UI
