/*
 * Swaps screens in NextSlide and animates them in Update, which share slideIn, slideOut and
 * lastSlide. NextSlide tells the old screen it has left and places the new one to the side; Update
 * then closes the gap step by step and retires slideOut on arrival. PreviousSlide and Escape go
 * through the current screen's OnBack, so a screen can override what going back means. An
 * exception from a screen's OnSlideIn or OnSlideOut during NextSlide ends in DumpSlideException.
 */
#include "Lanternfig/UI/Slideshow.h"

#include "Lanternfig/Language/Locale.h"
#include "Lanternfig/Persistence/ErrorHandling.h"
#include "Lanternfig/Tracer.h"
#include "Lanternfig/UI/ErrorDialog.h"
#include "Lanternfig/UI/Slide.h"
#include "Platform/Runtime.h"

#include <algorithm>
#include <cmath>

namespace Lanternfig::UI {

Slideshow* Slideshow::instance = nullptr;
bool Slideshow::backing = false;

Slideshow::Slideshow(Platform::UI::Node& node, Slide& first, ErrorDialog& errorDialog)
    : Behaviour(node), firstSlide(&first), error(&errorDialog) {
    if (instance) {
        GetRuntime().Log(Platform::LogLevel::Error, "More than 1 Slideshow was created. Removing the previous one.");
        Slideshow* previous = instance;
        instance = nullptr;
        previous->SetEnabled(false);
        previous->GetNode().Destroy();
    }
    // Set before NextSlide, since the first screen's OnSlideIn can run inside this constructor and
    // may ask for Instance().
    instance = this;
    y = firstSlide->GetNode().localPosition.y;
    // slidePos is still 0 here, so the start position is x = 0 and the first screen appears
    // without a slide.
    NextSlide(firstSlide, false);
}

Slideshow::~Slideshow() {
    // A replaced slideshow must not clear the pointer to its successor.
    if (instance == this) {
        instance = nullptr;
    }
}

void Slideshow::NextSlide(Slide* slide, bool inverseDirection) {
    LANTERNFIG_TRACE(inverseDirection);
    if (!slide) {
        return;
    }
    backing = inverseDirection;
    float pos = inverseDirection ? -slidePos : slidePos;
    // A navigation during a slide cuts the older one short: the screen still leaving is hidden and
    // parked aside, at least 4 units away even while slidePos is 0.
    if (slideOut) {
        slideOut->SetActive(false);
        slideOut->localPosition.x = 4 * std::max(slidePos, 1.0f);
        slideOut = nullptr;
    }
    if (lastSlide) {
        // A failing OnSlideOut is reported and does not keep the new screen from opening.
        try {
            lastSlide->OnSlideOut();
        } catch (...) {
            DumpSlideException(std::current_exception());
        }
    }
    Platform::UI::Node* incoming = &slide->GetNode();
    // A screen that slides in over itself has no other screen to push away.
    slideOut = incoming == slideIn ? nullptr : slideIn;
    slideIn = incoming;
    lastSlide = slide;
    slideIn->localPosition = {pos, y};
    try {
        if (slide->usesMicrophone) {
            // Recorded before the request, so an answer given during the call itself is accepted
            // too.
            awaitingPermission = slide;
            GetRuntime().RequestMicrophonePermission([this, slide] {
                // An answer for a screen that was left meanwhile shows nothing.
                if (awaitingPermission == slide && lastSlide == slide) {
                    awaitingPermission = nullptr;
                    OnAuthorized();
                }
            });
        } else {
            awaitingPermission = nullptr;
            slideIn->SetActive(true);
            slide->OnSlideIn();
        }
    } catch (...) {
        DumpSlideException(std::current_exception());
    }
}

void Slideshow::OnAuthorized() {
    LANTERNFIG_TRACE();
    slideIn->SetActive(true);
    lastSlide->OnSlideIn();
    Tracer::LogInfo(std::string("Microphone permission: ") + (GetRuntime().HasMicrophonePermission() ? "True" : "False"));
}

void Slideshow::PreviousSlide() {
    LANTERNFIG_TRACE();
    if (lastSlide) {
        lastSlide->OnBack();
    }
}

void Slideshow::Error(const std::string& message) {
    LANTERNFIG_TRACE(message);
    error->Error(message);
}

void Slideshow::Question(const std::string& message, std::function<void()> continuation) {
    LANTERNFIG_TRACE(message);
    error->Question(message, std::move(continuation));
}

void Slideshow::OnClose() {
    LANTERNFIG_TRACE();
    GetRuntime().Quit();
}

void Slideshow::DumpSlideException(std::exception_ptr e) {
    LANTERNFIG_TRACE();
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        GetRuntime().Log(Platform::LogLevel::Error, std::string("A screen failed to set up: ") + ex.what());
        Tracer::LogException("A screen failed to set up.", ex);
    } catch (...) {
        GetRuntime().Log(Platform::LogLevel::Error, "A screen failed to set up: Unknown exception");
    }
    Error(Language::Locale::Active().SlideInError());
    Persistence::ErrorHandling::DumpException(e);
}

void Slideshow::Update() {
    Platform::Runtime& runtime = GetRuntime();
    // exchange takes and clears the request in one step, so one set by another thread just
    // afterwards stays for the next frame.
    if (Slide* to = slideTo.exchange(nullptr)) {
        NextSlide(to, false);
    }
    float width = static_cast<float>(runtime.ScreenWidth());
    float height = static_cast<float>(runtime.ScreenHeight());
    if (width != oldWidth || height != oldHeight) {
        oldWidth = width;
        oldHeight = height;
        // With a reference height of 1080 and a 1280 by 720 screen this gives 1080 * 1280 / 720 =
        // 1920 units.
        slidePos = runtime.ReferenceResolution().y * width / height;
    }
    float dt = runtime.DeltaTime();
    if (dt > 0.05f) {
        // Frames of 0.12 s add 2 each: four are skipped at 2, 4, 6 and 8, and the fifth reaches 10
        // and moves, so steady slowness does not stall the slide.
        consecutiveLags += static_cast<int>(std::trunc(dt * 20));
        if (consecutiveLags <= 9) {
            return;
        }
    } else {
        consecutiveLags = 0;
    }
    if (!slideIn) {
        return;
    }
    if (slideOut) {
        float x = slideIn->localPosition.x;
        // One width behind the incoming screen: with slidePos 1920, x = 480 puts it at -1440, and
        // x = -480 (going back) at 1440.
        slideOut->localPosition = {x > 0 ? x - slidePos : x + slidePos, y};
        float dx = slideIn->localPosition.x;
        float dy = slideIn->localPosition.y - y;
        if (std::sqrt(dx * dx + dy * dy) < 0.1f) {
            slideOut->SetActive(false);
            slideOut = nullptr;
        }
    }
    // At rollSpeed 8 a frame of 1/60 s covers about 13% of the remaining distance; the clamp stops
    // a long frame from overshooting.
    float t = std::clamp(rollSpeed * dt, 0.0f, 1.0f);
    slideIn->localPosition.x += (0 - slideIn->localPosition.x) * t;
    slideIn->localPosition.y += (y - slideIn->localPosition.y) * t;
    // One press is one step back: the key's press, not its being held, so that a press that lasts
    // a few frames does not walk back through several screens (or quit).
    if (runtime.GetKeyDown(Platform::Key::Escape) && lastSlide) {
        if (lastSlide->previousScreen) {
            lastSlide->OnBack();
        } else {
            runtime.Quit();
        }
    }
}

} // namespace Lanternfig::UI
