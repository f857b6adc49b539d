#pragma once
// What a user does to the application, whichever backend draws it: the hands of a scripted
// session. The headless backend queues the input for its next frame; the window backend pushes
// SDL events with the pointer moved there, as a real user's would arrive. Every action ends with
// the frames it needs to be handled, so the caller only waits for what the screens do.
//
//     Platform::Headless::HeadlessUser user(app);       // or Platform::Sdl::WindowUser
//     user.Click("WelcomeScreen//NewMeasurement");
//     user.Frames(40, 1.0f / 60);
#include "Platform/Key.h"

#include <filesystem>
#include <string>

namespace Platform {

class Runtime;

class IUserActions {
public:
    virtual ~IUserActions() = default;

    // The runtime the actions reach (its canvas for finding nodes).
    virtual Runtime& GetRuntime() = 0;
    // `count` frames of `deltaTime` seconds each.
    virtual void Frames(int count, float deltaTime) = 0;
    // A click on the centre of the node at `path` (std::invalid_argument: no such node;
    // std::logic_error: not shown), handled before this returns.
    virtual void Click(const std::string& path) = 0;
    // Brings the node at `path` into view in the scrolling body it lies in (a wheel for the
    // window, an immediate scroll for the headless backend); nothing when it is in view already.
    virtual void ScrollTo(const std::string& path) = 0;
    // Text typed into the selected input field.
    virtual void Type(const std::string& text) = 0;
    // One press and release of `key`.
    virtual void Press(Key key) = 0;
    // The picture of the current frame as a PNG file.
    virtual void Screenshot(const std::filesystem::path& file) = 0;
};

} // namespace Platform
