/*
 * Routes Tab and Return to one form at a time through a static pointer, which SetupTabbing claims
 * and the destructor gives up. HandleTabbing does nothing for a form until that form has called
 * SetupTabbing.
 */
#include "Lanternfig/UI/TabNavigableSlide.h"

#include "Lanternfig/Tracer.h"
#include "Lanternfig/UI/ErrorDialog.h"
#include "Lanternfig/UI/Slideshow.h"
#include "Platform/Runtime.h"

#include <algorithm>

namespace Lanternfig::UI {

TabNavigableSlide* TabNavigableSlide::active = nullptr;

TabNavigableSlide::~TabNavigableSlide() {
    // Another form may have taken over since, and its claim must survive this destructor.
    if (active == this) {
        active = nullptr;
    }
}

void TabNavigableSlide::SetupTabbing(std::function<void()> enter, std::vector<Platform::UI::Node*> loop) {
    LANTERNFIG_TRACE();
    active = this;
    onEnter = std::move(enter);
    navigationLoop = std::move(loop);
}

void TabNavigableSlide::HandleTabbing() {
    if (active != this) {
        return;
    }
    Platform::Runtime& runtime = GetRuntime();
    if (runtime.GetKeyDown(Platform::Key::Tab)) {
        Platform::UI::EventSystem& events = runtime.EventSystem();
        // When the focus is outside the loop, Tab changes nothing. With three controls, Tab on the
        // third steps to the end and wraps to the first.
        auto it = std::find(navigationLoop.begin(), navigationLoop.end(), events.CurrentSelected());
        if (it != navigationLoop.end() && !navigationLoop.empty()) {
            ++it;
            if (it == navigationLoop.end()) {
                it = navigationLoop.begin();
            }
            events.SetSelected(*it);
        }
    }
    if (runtime.GetKeyDown(Platform::Key::Return) || runtime.GetKeyDown(Platform::Key::KeypadEnter)) {
        Slideshow* slideshow = Slideshow::Instance();
        if (slideshow && slideshow->error && slideshow->error->IsShowing()) {
            slideshow->error->Hide();
            // Keeps one key press from both closing the message and running the form's action.
            return;
        }
        if (onEnter) {
            onEnter();
        }
    }
}

} // namespace Lanternfig::UI
