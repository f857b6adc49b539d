#pragma once
// The desktop backend: an SDL2 window (resizable, HiDPI-aware, a portrait phone-like size to begin
// with) drawn by the tree renderer, SDL's events turned into the runtime's input (Escape is the
// back key, the window's close button quits), and frames paced to the runtime's target rate by
// sleeping, never by spinning.
#include "Platform/Sdl/FontLibrary.h"

#include <functional>
#include <memory>
#include <string>

struct SDL_Window;
struct SDL_Renderer;

namespace Platform {
class Runtime;
}

namespace Platform::Sdl {

class TreeRenderer;

class WindowBackend {
public:
    struct Options {
        std::string title = "Lanternfig";
        // 0 x 0: a portrait 9:16 window that fits the screen (540 x 960 where there is room).
        int width = 0;
        int height = 0;
    };

    // Opens the window and installs the font metrics and the screen capture on `runtime`.
    // BackendUnavailable (one sentence) when there is no display, no renderer or no font.
    WindowBackend(Runtime& runtime, std::shared_ptr<const FontLibrary> fonts, Options options);
    ~WindowBackend();
    WindowBackend(const WindowBackend&) = delete;
    WindowBackend& operator=(const WindowBackend&) = delete;

    // Runs frames until the runtime quits. `afterFrame` runs after each drawn frame (tests).
    void Run(const std::function<void()>& afterFrame = {});
    // One frame of `deltaTime` seconds: events, the runtime's frame, drawing, presenting.
    void Step(float deltaTime);

    SDL_Window* Window() const { return window; }
    Runtime& GetRuntime() const { return runtime; }

private:
    class Capture;
    void PumpEvents();
    void SyncScreenSize();

    Runtime& runtime;
    std::shared_ptr<const FontLibrary> fonts;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<TreeRenderer> tree;
    std::unique_ptr<Capture> capture;
    bool sdlStarted = false;
};

} // namespace Platform::Sdl
