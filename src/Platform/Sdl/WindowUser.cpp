/*
 * Plays the part of a person at the window: it finds nodes by path, turns their canvas positions
 * into window points and pushes SDL events for mouse, wheel, keys and text. The events go through
 * SDL's queue, so WindowBackend::Step handles them with the same code as real input. The actions
 * run the frames themselves and return once those are done, so a caller can look at the result
 * directly. PushButton and PushWheel only queue an event, which takes effect with the next frame.
 */
#include "Platform/Sdl/WindowUser.h"

#include "Platform/PngFile.h"
#include "Platform/Runtime.h"
#include "Platform/Sdl/WindowBackend.h"
#include "Platform/UI/Node.h"
#include "Platform/UI/ScrollView.h"

#include <SDL.h>

#include <algorithm>
#include <stdexcept>

namespace Platform::Sdl {

namespace {

// The reverse of KeyOf in the window backend; a key added there needs a case here too, or Press
// throws for it.
SDL_Keycode KeycodeOf(Key key) {
    switch (key) {
    case Key::Escape: return SDLK_ESCAPE;
    case Key::Tab: return SDLK_TAB;
    case Key::Return: return SDLK_RETURN;
    case Key::KeypadEnter: return SDLK_KP_ENTER;
    case Key::Backspace: return SDLK_BACKSPACE;
    case Key::Delete: return SDLK_DELETE;
    case Key::Left: return SDLK_LEFT;
    case Key::Right: return SDLK_RIGHT;
    case Key::Home: return SDLK_HOME;
    case Key::End: return SDLK_END;
    case Key::Up: return SDLK_UP;
    case Key::Down: return SDLK_DOWN;
    case Key::PageUp: return SDLK_PAGEUP;
    case Key::PageDown: return SDLK_PAGEDOWN;
    }
    throw std::invalid_argument("a key the window does not know");
}

// Inside the view from top to bottom; a node taller than the view is in view when it covers the
// view's middle.
bool InView(const UI::Rect& node, const UI::Rect& view) {
    if (node.height > view.height) {
        float middle = view.y + view.height / 2;
        return node.y <= middle && node.y + node.height >= middle;
    }
    // Touching an edge still counts as inside. A view from 0 to 100 holds a node from 60 to 100,
    // but not one from 61 to 101.
    return node.y >= view.y && node.y + node.height <= view.y + view.height;
}

// The longest start of `text` that fits a text-input event and ends between UTF-8 characters.
std::size_t ChunkLength(std::string_view text) {
    // One byte of the event's buffer is kept for the terminating zero that Type writes.
    constexpr std::size_t room = SDL_TEXTINPUTEVENT_TEXT_SIZE - 1;
    if (text.size() <= room) {
        return text.size();
    }
    std::size_t length = room;
    // Steps back while the first byte left out is a continuation byte. If a three-byte character
    // fills bytes 29 to 31 and the room is 31, the length falls to 29 and the whole character goes
    // into the next chunk. Zero comes out only when no character start is found after the first
    // byte.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
        --length;
    }
    return length;
}

} // namespace

WindowUser::WindowUser(WindowBackend& window) : window(window) {}

Runtime& WindowUser::GetRuntime() {
    return window.GetRuntime();
}

void WindowUser::Frames(int count, float deltaTime) {
    for (int i = 0; i < count; ++i) {
        window.Step(deltaTime);
    }
}

UI::Node& WindowUser::Find(const std::string& path) {
    UI::Node* node = GetRuntime().Canvas().Find(path);
    if (!node) {
        throw std::invalid_argument("there is no node " + path);
    }
    return *node;
}

void WindowUser::Click(const std::string& path) {
    GetRuntime().Layout();
    UI::Node& node = Find(path);
    if (!node.ActiveInHierarchy()) {
        throw std::logic_error(path + " is not shown");
    }
    // The centre is taken once, before any frame runs, and the node is not touched afterwards, so
    // press and release hit the same point even if the node moves.
    UI::Vec2 centre = node.WorldRect().Center();
    MoveTo(centre);
    UI::Vec2 point = WindowPointOf(centre);
    PushButton(true, point);
    // A frame between press and release lets the runtime see the button held before it is let go.
    Frames(1, actionFrameTime);
    PushButton(false, point);
    Frames(2, actionFrameTime);
}

void WindowUser::ScrollTo(const std::string& path) {
    GetRuntime().Layout();
    UI::Node& node = Find(path);
    if (!node.ActiveInHierarchy()) {
        throw std::logic_error(path + " is not shown");
    }
    // The search starts at the parent, so a scroll view given as the target is itself scrolled
    // within an outer one. Without an enclosing view there is nothing to scroll and the call
    // returns.
    UI::ScrollView* view = UI::ScrollView::Enclosing(node.Parent());
    if (!view) {
        return;
    }
    // Each notch moves the body by a list row; a long body takes a few dozen.
    for (int i = 0; i < 200; ++i) {
        UI::Rect v = view->WorldRect();
        UI::Rect n = node.WorldRect();
        if (InView(n, v)) {
            return;
        }
        // Canvas y grows upwards here: with the view starting at 100 and the node at 40, the node
        // lies below and the wheel turns by -1. Being at the end of the range in the needed
        // direction ends the search with the error below.
        bool below = n.y < v.y;
        if ((below && view->ScrollOffset() >= view->MaxScroll()) || (!below && view->ScrollOffset() <= 0)) {
            break;
        }
        // The wheel acts at the pointer's position, so the pointer has to be over the view first.
        // Both rectangles are read again on each round because the frames move the body.
        MoveTo(v.Center());
        PushWheel(below ? -1 : 1);
        Frames(2, actionFrameTime);
    }
    throw std::logic_error(path + " cannot be scrolled into view");
}

void WindowUser::Type(const std::string& text) {
    std::string_view rest = text;
    while (!rest.empty()) {
        std::size_t length = ChunkLength(rest);
        // A chunk of zero bytes would never shorten `rest`, and the loop would not end.
        if (length == 0) {
            throw std::invalid_argument("the text to type is not UTF-8");
        }
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = SDL_GetWindowID(window.Window());
        rest.substr(0, length).copy(e.text.text, length);
        e.text.text[length] = '\0';
        SDL_PushEvent(&e);
        rest.remove_prefix(length);
    }
    Frames(2, actionFrameTime);
}

void WindowUser::Press(Key key) {
    // Both events are queued before a frame runs, so the key goes down and up within one batch. No
    // modifiers are set.
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
        SDL_Event e{};
        e.type = type;
        e.key.windowID = SDL_GetWindowID(window.Window());
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = KeycodeOf(key);
        e.key.keysym.scancode = SDL_GetScancodeFromKey(e.key.keysym.sym);
        SDL_PushEvent(&e);
    }
    Frames(2, actionFrameTime);
}

Bitmap WindowUser::Picture() {
    return GetRuntime().CaptureScreen();
}

void WindowUser::Screenshot(const std::filesystem::path& file) {
    PngFile::Write(Picture(), file);
}

UI::Vec2 WindowUser::WindowPointOf(UI::Vec2 canvasPosition) const {
    // Undoes the backend's scaling: with 1080 pixels over 540 points, pixel 200 becomes point 100.
    UI::Vec2 pixel = window.GetRuntime().CanvasToScreen(canvasPosition);
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window.Window(), &ww, &wh);
    int pw = window.GetRuntime().ScreenWidth(), ph = window.GetRuntime().ScreenHeight();
    float sx = pw > 0 ? static_cast<float>(ww) / static_cast<float>(pw) : 1;
    float sy = ph > 0 ? static_cast<float>(wh) / static_cast<float>(ph) : 1;
    return {pixel.x * sx, pixel.y * sy};
}

void WindowUser::MoveTo(UI::Vec2 canvasPosition) {
    UI::Vec2 point = WindowPointOf(canvasPosition);
    int x = static_cast<int>(point.x), y = static_cast<int>(point.y);
    // Warping moves the real cursor; the motion event is pushed as well, so the runtime's move
    // does not depend on the warp reporting one.
    SDL_WarpMouseInWindow(window.Window(), x, y);
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(window.Window());
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
    Frames(1, actionFrameTime);
}

void WindowUser::PushButton(bool down, UI::Vec2 point) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = SDL_GetWindowID(window.Window());
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    // Cut to whole points just as in MoveTo, so the button acts exactly where the pointer was put.
    e.button.x = static_cast<int>(point.x);
    e.button.y = static_cast<int>(point.y);
    SDL_PushEvent(&e);
}

void WindowUser::PushWheel(int notches) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = SDL_GetWindowID(window.Window());
    e.wheel.y = notches;
    // PumpEvents reads the precise value, not `y`; without this line the notch would scroll by
    // nothing.
    e.wheel.preciseY = static_cast<float>(notches);
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&e);
}

} // namespace Platform::Sdl
