#pragma once
// A user at the window: what IUserActions asks for, arriving as SDL events the way a desktop's
// would. A click moves the pointer there (the X server's pointer too, so that SDL's own idea of
// the mouse agrees), presses and releases; the wheel scrolls the body under the pointer; typed text
// comes as text-input events, keys as key events. Every action runs the frames that handle it.
//
//     Platform::Sdl::WindowBackend window(runtime, fonts, options);
//     Platform::Sdl::WindowUser user(window);
//     user.Click("WelcomeScreen//NewMeasurement");
//     user.Frames(90, 1.0f / 60);
#include "Platform/Bitmap.h"
#include "Platform/IUserActions.h"
#include "Platform/UI/Geometry.h"

#include <string>

namespace Platform::UI {
class Node;
}

namespace Platform::Sdl {

class WindowBackend;

class WindowUser : public IUserActions {
public:
    explicit WindowUser(WindowBackend& window);

    Runtime& GetRuntime() override;
    void Frames(int count, float deltaTime) override;
    void Click(const std::string& path) override;
    void ScrollTo(const std::string& path) override;
    void Type(const std::string& text) override;
    void Press(Key key) override;
    void Screenshot(const std::filesystem::path& file) override;

    // The frame time of the frames an action runs to be handled (1/60 s to begin with).
    void SetActionFrameTime(float seconds) { actionFrameTime = seconds; }
    // The window's picture of the current frame.
    Bitmap Picture();
    // The node at `path`; std::invalid_argument naming the path when there is none.
    UI::Node& Find(const std::string& path);

private:
    // A canvas position as window points (SDL's mouse coordinates; fewer than pixels on HiDPI).
    UI::Vec2 WindowPointOf(UI::Vec2 canvasPosition) const;
    void MoveTo(UI::Vec2 canvasPosition);
    void PushButton(bool down, UI::Vec2 point);
    void PushWheel(int notches);

    WindowBackend& window;
    float actionFrameTime = 1.0f / 60;
};

} // namespace Platform::Sdl
