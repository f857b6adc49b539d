/*
 * Opens an SDL window, gives the runtime what it needs from it (text metrics, screen capture,
 * clipboard, screen size) and then drives the runtime frame by frame. Each step empties SDL's
 * event queue into the runtime's input queue, matches the runtime's screen size to the renderer's
 * output, runs the runtime's frame, draws the tree and presents it. Input passes through two
 * scalings on its way: window points to pixels here, then pixels to canvas units in the runtime.
 * The constructor throws BackendUnavailable when a stage fails, and the destructor takes the hooks
 * back before it tears down what they use.
 */
#include "Platform/Sdl/WindowBackend.h"

#include "Platform/Runtime.h"
#include "Platform/Sdl/TreeRenderer.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

namespace Platform::Sdl {

namespace {

// Keys without a case give nullopt, which PumpEvents uses to go on to its Ctrl+V test. Letters and
// digits are left out because their characters arrive as SDL_TEXTINPUT. The back key of a device
// shares Escape.
std::optional<Key> KeyOf(SDL_Keycode code) {
    switch (code) {
    case SDLK_ESCAPE:
    case SDLK_AC_BACK: return Key::Escape;
    case SDLK_TAB: return Key::Tab;
    case SDLK_RETURN: return Key::Return;
    case SDLK_KP_ENTER: return Key::KeypadEnter;
    case SDLK_BACKSPACE: return Key::Backspace;
    case SDLK_DELETE: return Key::Delete;
    case SDLK_LEFT: return Key::Left;
    case SDLK_RIGHT: return Key::Right;
    case SDLK_HOME: return Key::Home;
    case SDLK_END: return Key::End;
    case SDLK_UP: return Key::Up;
    case SDLK_DOWN: return Key::Down;
    case SDLK_PAGEUP: return Key::PageUp;
    case SDLK_PAGEDOWN: return Key::PageDown;
    default: return std::nullopt;
    }
}

// A variable that is set but empty counts as not set. One of the three is enough, so a driver
// asked for by name passes even without a display.
bool DisplayConfigured() {
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    return set("SDL_VIDEODRIVER") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

} // namespace

// Registered with the runtime as a plain pointer while the backend owns it, so the destructor has
// to withdraw it before deleting it. The picture is drawn anew from the tree's present state and
// never presented.
class WindowBackend::Capture : public IScreenCapture {
public:
    explicit Capture(WindowBackend& backend) : backend(backend) {}
    Bitmap CaptureScreen() override {
        // The next frame draws over the back buffer anyway: draw the tree there and read it.
        backend.tree->Draw(backend.runtime);
        return backend.tree->ReadPixels(backend.runtime.ScreenWidth(), backend.runtime.ScreenHeight());
    }

private:
    WindowBackend& backend;
};

WindowBackend::WindowBackend(Runtime& runtime, std::shared_ptr<const FontLibrary> fonts, Options options)
    : runtime(runtime), fonts(std::move(fonts)) {
    if (!DisplayConfigured()) {
        throw BackendUnavailable("no display is available (neither DISPLAY nor WAYLAND_DISPLAY is set)");
    }
    // Together with SDL_WINDOW_ALLOW_HIGHDPI below this lets the renderer have more pixels than
    // the window has points, which is why PumpEvents scales mouse positions.
    SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        throw BackendUnavailable(std::string("no display is available (") + SDL_GetError() + ")");
    }
    sdlStarted = true;
    // A DISPLAY that does not answer makes SDL fall back to a driver without a screen (offscreen,
    // the console's): a window nobody sees and a program that never ends. Unless a driver is asked
    // for by name, only a desktop's counts as a display.
    if (const char* driver = SDL_GetCurrentVideoDriver();
        !std::getenv("SDL_VIDEODRIVER") &&
        (!driver || (std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0))) {
        // The destructor does not run for a constructor that throws, so this failure path and the
        // two below undo by hand what was started before them.
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        sdlStarted = false;
        throw BackendUnavailable(
            "no display is available (the display named by DISPLAY or WAYLAND_DISPLAY does not answer)");
    }
    int width = options.width, height = options.height;
    // One missing side replaces both. A usable height of 1080 keeps 960 and gives 540 x 960; a
    // usable height of 768 gives 704 and a width of 396. The lower bound of 480 gives a width of
    // 270, which is also the minimum width set below.
    if (width <= 0 || height <= 0) {
        height = 960;
        SDL_Rect usable;
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 0) {
            height = std::min(height, usable.h - 64);
        }
        height = std::max(height, 480);
        width = height * 9 / 16;
    }
    window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                              SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        // Copied before the clean-up, whose own SDL calls may change the error text.
        std::string error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        sdlStarted = false;
        throw BackendUnavailable("the window could not be opened (" + error + ")");
    }
    SDL_SetWindowMinimumSize(window, 270, 320);
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    // Without acceleration the software renderer still gives a working window; only when both fail
    // is the backend unavailable.
    if (!renderer) {
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!renderer) {
        std::string error = SDL_GetError();
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        sdlStarted = false;
        throw BackendUnavailable("no renderer is available for the window (" + error + ")");
    }
    // The member is meant here: the parameter of the same name was moved from in the initialiser
    // list and is empty by now.
    tree = std::make_unique<TreeRenderer>(renderer, this->fonts);
    capture = std::make_unique<Capture>(*this);
    runtime.SetTextMetrics(this->fonts);
    runtime.SetScreenCapture(capture.get());
    runtime.SetClipboardSink([](const std::string& text) { SDL_SetClipboardText(text.c_str()); });
    // Gives the runtime its real size before the first frame, so code that runs between
    // construction and the first Step already sees it.
    SyncScreenSize();
    SDL_StartTextInput();
}

WindowBackend::~WindowBackend() {
    // The order matters: first the runtime lets go of the capture, then the capture goes, then the
    // tree, which draws with the renderer, then the renderer, its window and last SDL itself.
    runtime.SetScreenCapture(nullptr);
    runtime.SetClipboardSink(nullptr);
    capture.reset();
    tree.reset();
    if (renderer) {
        SDL_DestroyRenderer(renderer);
    }
    if (window) {
        SDL_DestroyWindow(window);
    }
    if (sdlStarted) {
        SDL_StopTextInput();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
}

void WindowBackend::SyncScreenSize() {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    // A size of zero is passed over, so the runtime keeps its last usable size, and it hears of a
    // size only when it differs from the one it has.
    if (w > 0 && h > 0 && (w != runtime.ScreenWidth() || h != runtime.ScreenHeight())) {
        runtime.SetScreenSize(w, h);
    }
}

void WindowBackend::PumpEvents() {
    // Mouse positions come in window points; HiDPI screens have more pixels than points.
    int ww = 1, wh = 1, pw = 1, ph = 1;
    // Measured once for the whole batch of events. With a window 540 points wide and an output of
    // 1080 pixels, sx is 2, so a mouse at x 100 becomes pixel 200 before ScreenToCanvas converts
    // it. The starting values of 1 leave positions unscaled.
    SDL_GetWindowSize(window, &ww, &wh);
    SDL_GetRendererOutputSize(renderer, &pw, &ph);
    float sx = ww > 0 ? static_cast<float>(pw) / static_cast<float>(ww) : 1;
    float sy = wh > 0 ? static_cast<float>(ph) / static_cast<float>(wh) : 1;
    auto canvasAt = [&](float x, float y) { return runtime.ScreenToCanvas(x * sx, y * sy); };
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT: runtime.Quit(); break;
        case SDL_MOUSEMOTION: runtime.QueuePointerMove(canvasAt(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y))); break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT) {
                runtime.QueuePointerDown(canvasAt(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT) {
                runtime.QueuePointerUp(canvasAt(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
            }
            break;
        case SDL_MOUSEWHEEL: {
            // One notch scrolls about a list row.
            float notches = e.wheel.preciseY;
            // A flipped wheel reports the opposite sign, so it is turned back before scaling. The
            // precise value keeps parts of a notch: half a notch scrolls by 60.
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                notches = -notches;
            }
            runtime.QueueScroll(runtime.PointerPosition(), notches * 120);
            break;
        }
        case SDL_KEYDOWN:
            // Named keys win over the paste test. Pasted text enters through the same QueueText as
            // typed text, and the string SDL hands out has to be released with SDL_free.
            if (auto key = KeyOf(e.key.keysym.sym)) {
                runtime.QueueKeyDown(*key, e.key.repeat != 0);
            } else if (e.key.keysym.sym == SDLK_v && (e.key.keysym.mod & KMOD_CTRL) && SDL_HasClipboardText()) {
                char* text = SDL_GetClipboardText();
                if (text) {
                    runtime.QueueText(text);
                    SDL_free(text);
                }
            }
            break;
        case SDL_KEYUP:
            if (auto key = KeyOf(e.key.keysym.sym)) {
                runtime.QueueKeyUp(*key);
            }
            break;
        case SDL_TEXTINPUT: runtime.QueueText(e.text.text); break;
        default: break;
        }
    }
}

void WindowBackend::Step(float deltaTime) {
    PumpEvents();
    // Comes after the events, so a resize just received is taken in, and before the frame and the
    // drawing, because TreeRenderer::Draw needs the screen size to equal the target's pixel size.
    SyncScreenSize();
    runtime.Frame(deltaTime);
    tree->Draw(runtime);
    SDL_RenderPresent(renderer);
}

void WindowBackend::Run(const std::function<void()>& afterFrame) {
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    // The first frame has no predecessor to measure, so it gets the nominal length, 1/60 s at a
    // rate of 60. The lower bound of 1 avoids dividing by zero.
    float deltaTime = 1.0f / static_cast<float>(std::max(1, runtime.TargetFrameRate()));
    while (!runtime.QuitRequested()) {
        auto start = Clock::now();
        Step(deltaTime);
        if (afterFrame) {
            afterFrame();
        }
        // Hidden or minimised: nothing to draw for, so wait for the window to come back.
        Uint32 flags = SDL_GetWindowFlags(window);
        // Passing no event pointer leaves the event that ends the wait in the queue, where the
        // next PumpEvents finds it. The wait ends after 100 ms at the latest, so frames go on
        // slowly.
        if (flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) {
            SDL_WaitEventTimeout(nullptr, 100);
        }
        int rate = runtime.TargetFrameRate();
        if (rate > 0) {
            auto budget = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
            // The budget counts from the frame's start: at a rate of 50 it is 20 ms, so a step of
            // 5 ms leaves 15 ms of sleep. A frame that overran does not sleep, and a rate of zero
            // or less sets no limit.
            std::this_thread::sleep_until(start + budget);
        }
        auto now = Clock::now();
        // A frame is never longer than a second to the application (a suspended process, a debugger).
        deltaTime = std::min(1.0f, std::chrono::duration<float>(now - last).count());
        // Measuring from one loop end to the next puts the sleep and `afterFrame` into the next
        // delta, so no time is lost between frames.
        last = now;
    }
}

} // namespace Platform::Sdl
