#pragma once
// The headless backend: the same runtime and UI tree with no window, for tests and screenshots.
// Tests step frames with the frame times they choose, click, type and press keys by node path,
// and render the current frame offscreen through the same drawing code as the window.
//
// Input is queued like a user's: a click goes to whatever is drawn on top at the node's centre (a
// dialog over a button takes it), and is handled in the next Step().
//
//     Platform::Headless::HeadlessBackend app({.width = 540, .height = 960});
//     Lanternfig::UI::Scene scene(app.GetRuntime());
//     app.Step();
//     app.Click("WelcomeScreen//Settings");
//     app.Step(0.1f);
//     app.Screenshot("settings.png");
#include "Platform/Bitmap.h"
#include "Platform/Key.h"
#include "Platform/Runtime.h"
#include "Platform/UI/Geometry.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Platform::Sdl {
class FontLibrary;
class OffscreenRenderer;
}

namespace Platform::Headless {

class HeadlessBackend {
public:
    struct Options {
        int width = 540;
        int height = 960;
        // Empty: FontLibrary::DefaultFolder().
        std::filesystem::path fontFolder;
        std::string version = LANTERNFIG_VERSION;
        // Keep the log in Log() only (tests); otherwise it also goes to standard error.
        bool quietLog = true;
    };

    HeadlessBackend();
    explicit HeadlessBackend(Options options);
    ~HeadlessBackend();
    HeadlessBackend(const HeadlessBackend&) = delete;
    HeadlessBackend& operator=(const HeadlessBackend&) = delete;

    Runtime& GetRuntime() { return *runtime; }
    UI::Canvas& Canvas() { return runtime->Canvas(); }

    // One frame of `deltaTime` seconds (the frame rate target of the application by default).
    void Step(float deltaTime = 1.0f / 144.0f);
    void Steps(int frames, float deltaTime = 1.0f / 144.0f);
    // Frames of `deltaTime` until `seconds` have passed.
    void RunFor(double seconds, float deltaTime = 1.0f / 144.0f);

    // The node at a path below the canvas ("WelcomeScreen/Buttons/Settings", "WelcomeScreen//Settings");
    // std::invalid_argument naming the path when there is none.
    UI::Node& Find(std::string_view path);
    template <typename T>
    T& FindAs(std::string_view path) {
        auto* node = dynamic_cast<T*>(&Find(path));
        if (!node) {
            throw std::invalid_argument(std::string(path) + " is not of the kind asked for");
        }
        return *node;
    }
    bool IsShown(std::string_view path);

    // Pointer input at the centre of a node (std::logic_error when it is not shown) or at a point.
    void Click(std::string_view path);
    void ClickAt(UI::Vec2 position);
    void PointerDown(std::string_view path);
    void PointerUp(std::string_view path);
    void MovePointer(UI::Vec2 position);
    // Press at the node's centre, move by `by` (canvas units) in `steps` moves, release.
    void Drag(std::string_view path, UI::Vec2 by, int steps = 4);
    void Scroll(std::string_view path, float amount);
    // Text typed into the selected input field.
    void Type(std::string text);
    // A key pressed and released within the next frame (GetKeyDown is true in it).
    void Press(Key key);
    void Hold(Key key);
    void Release(Key key);

    void Resize(int width, int height);

    // The current frame (as laid out by the last Step) drawn offscreen.
    Bitmap Render();
    // The drawing alone, without reading the picture back (for measuring a frame).
    void Draw();
    // Render() written as a PNG.
    void Screenshot(const std::filesystem::path& path);

    const std::vector<std::pair<LogLevel, std::string>>& Log() const { return log; }
    // The error lines of the log (exceptions of handlers land here).
    std::vector<std::string> Errors() const;

private:
    class Capture;
    UI::Vec2 CenterOf(std::string_view path);
    Sdl::OffscreenRenderer& Offscreen();

    Options options;
    std::shared_ptr<const Sdl::FontLibrary> fonts;
    std::unique_ptr<Runtime> runtime;
    std::unique_ptr<Sdl::OffscreenRenderer> offscreen;
    std::unique_ptr<Capture> capture;
    std::vector<std::pair<LogLevel, std::string>> log;
};

} // namespace Platform::Headless
