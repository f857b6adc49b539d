/*
 * Owns a runtime without a window and drives it by hand. The pointer, key and text methods put
 * events into the runtime's queue, and Step runs the frame that follows. Methods that aim at a
 * node by path go through CenterOf, which lays out the tree and turns the path into a point. Draw,
 * Render, Screenshot and the runtime's own screen capture share one offscreen renderer, which uses
 * the same fonts as the runtime's text metrics.
 */
#include "Platform/Headless/HeadlessBackend.h"

#include "Platform/PngFile.h"
#include "Platform/Sdl/FontLibrary.h"
#include "Platform/Sdl/OffscreenRenderer.h"

#include <iostream>
#include <stdexcept>

namespace Platform::Headless {

// Components may capture the screen before a test rendered anything: the offscreen renderer is
// made on first use.
class HeadlessBackend::Capture : public IScreenCapture {
public:
    explicit Capture(HeadlessBackend& backend) : backend(backend) {}
    Bitmap CaptureScreen() override { return backend.Render(); }

private:
    HeadlessBackend& backend;
};

HeadlessBackend::HeadlessBackend() : HeadlessBackend(Options()) {}

HeadlessBackend::HeadlessBackend(Options opts) : options(std::move(opts)) {
    fonts = std::make_shared<Sdl::FontLibrary>(options.fontFolder.empty() ? Sdl::FontLibrary::DefaultFolder()
                                                                          : options.fontFolder);
    runtime = std::make_unique<Runtime>(options.version, options.width, options.height);
    // The metrics, log sink and capture are all installed before the first Layout below, which
    // therefore measures text with these fonts and gives nodes a place before any Step.
    runtime->SetTextMetrics(fonts);
    bool quiet = options.quietLog;
    runtime->SetLogSink([this, quiet](LogLevel level, std::string_view message) {
        // The message arrives as a view, so the log stores its own copy.
        log.emplace_back(level, std::string(message));
        if (!quiet) {
            std::cerr << "lanternfig: " << message << "\n";
        }
    });
    capture = std::make_unique<Capture>(*this);
    runtime->SetScreenCapture(capture.get());
    runtime->Layout();
}

// Left to themselves, the members would go in reverse order of declaration, log and capture before
// the runtime. The runtime holds a bare pointer to capture and a sink that appends to log, so it
// is taken down here while both still exist. The offscreen renderer goes first because it was
// built on the runtime.
HeadlessBackend::~HeadlessBackend() {
    if (runtime) {
        runtime->SetScreenCapture(nullptr);
    }
    offscreen.reset();
    runtime.reset();
}

void HeadlessBackend::Step(float deltaTime) {
    runtime->Frame(deltaTime);
}

void HeadlessBackend::Steps(int frames, float deltaTime) {
    for (int i = 0; i < frames; ++i) {
        Step(deltaTime);
    }
}

void HeadlessBackend::RunFor(double seconds, float deltaTime) {
    // Stopping half a frame early absorbs rounding in the summed clock. For 1 second in frames of
    // 0.25 the limit is 0.875: the clock is at 0.75 after three frames, so a fourth runs and ends
    // the loop, even if the sum lands a hair below 1.
    double end = runtime->Time() + seconds - deltaTime / 2;
    while (runtime->Time() < end) {
        Step(deltaTime);
    }
}

UI::Node& HeadlessBackend::Find(std::string_view path) {
    // The prefix is 8 characters long and selects the overlay's tree: "Overlay/Dialog/Ok" looks
    // for "Dialog/Ok" there.
    UI::Node* node = path.starts_with("Overlay/") ? runtime->Canvas().Overlay().Find(path.substr(8))
                                                  : runtime->Canvas().Find(path);
    if (!node) {
        throw std::invalid_argument("there is no node " + std::string(path));
    }
    return *node;
}

// Uses the same lookup as Find, but a missing node gives false instead of an exception, so it can
// ask about a screen that does not exist yet.
bool HeadlessBackend::IsShown(std::string_view path) {
    UI::Node* node = path.starts_with("Overlay/") ? runtime->Canvas().Overlay().Find(path.substr(8))
                                                  : runtime->Canvas().Find(path);
    return node && node->ActiveInHierarchy();
}

UI::Vec2 HeadlessBackend::CenterOf(std::string_view path) {
    // Nodes may have changed since the last frame, so positions are brought up to date first. The
    // check below concerns active state alone: a node scrolled out of its area still yields a
    // point.
    runtime->Layout();
    UI::Node& node = Find(path);
    if (!node.ActiveInHierarchy()) {
        throw std::logic_error(std::string(path) + " is not shown");
    }
    return node.WorldRect().Center();
}

void HeadlessBackend::Click(std::string_view path) {
    ClickAt(CenterOf(path));
}

void HeadlessBackend::ClickAt(UI::Vec2 position) {
    runtime->QueuePointerMove(position);
    runtime->QueuePointerDown(position);
    runtime->QueuePointerUp(position);
}

void HeadlessBackend::PointerDown(std::string_view path) {
    UI::Vec2 p = CenterOf(path);
    runtime->QueuePointerMove(p);
    runtime->QueuePointerDown(p);
}

void HeadlessBackend::PointerUp(std::string_view path) {
    // The centre is worked out anew: a node that moved since PointerDown gets the release at its
    // new place, and one hidden meanwhile throws.
    runtime->QueuePointerUp(CenterOf(path));
}

void HeadlessBackend::MovePointer(UI::Vec2 position) {
    runtime->QueuePointerMove(position);
}

void HeadlessBackend::Drag(std::string_view path, UI::Vec2 by, int steps) {
    UI::Vec2 start = CenterOf(path);
    runtime->QueuePointerMove(start);
    runtime->QueuePointerDown(start);
    // A count of zero or less would queue no move between press and release. With 4 steps and a
    // distance of 100, the moves land at 25, 50, 75 and 100.
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i) {
        runtime->QueuePointerMove(start + by * (static_cast<float>(i) / static_cast<float>(steps)));
    }
    runtime->QueuePointerUp(start + by);
}

void HeadlessBackend::Scroll(std::string_view path, float amount) {
    runtime->QueueScroll(CenterOf(path), amount);
}

void HeadlessBackend::Type(std::string text) {
    runtime->QueueText(std::move(text));
}

void HeadlessBackend::Press(Key key) {
    runtime->QueueKeyDown(key);
    runtime->QueueKeyUp(key);
}

void HeadlessBackend::Hold(Key key) {
    // No key-up is queued here, so the caller has to pair this with Release.
    runtime->QueueKeyDown(key);
}

void HeadlessBackend::Release(Key key) {
    runtime->QueueKeyUp(key);
}

void HeadlessBackend::Resize(int width, int height) {
    runtime->SetScreenSize(width, height);
}

Sdl::OffscreenRenderer& HeadlessBackend::Offscreen() {
    if (!offscreen) {
        offscreen = std::make_unique<Sdl::OffscreenRenderer>(*runtime, fonts);
    }
    return *offscreen;
}

void HeadlessBackend::Draw() {
    Offscreen().Draw();
}

Bitmap HeadlessBackend::Render() {
    return Offscreen().Render();
}

void HeadlessBackend::Screenshot(const std::filesystem::path& path) {
    PngFile::Write(Render(), path);
}

std::vector<std::string> HeadlessBackend::Errors() const {
    // Collected afresh from the whole log, which is not cleared here, so an early error stays in
    // the list for the rest of the session.
    std::vector<std::string> errors;
    for (const auto& [level, message] : log) {
        if (level == LogLevel::Error) {
            errors.push_back(message);
        }
    }
    return errors;
}

} // namespace Platform::Headless
