/*
 * Runs the application's frame: Frame() drains the queues filled since the last one, updates the
 * components and lays out the canvas. Posted work, permission requests and input each wait in
 * their own list until their step. Only posted work is guarded by a mutex; the other queues belong
 * to the thread that runs the frame loop. Screen size and reference resolution together determine
 * the canvas size and the conversions between pixels and canvas units.
 */
#include "Platform/Runtime.h"

#include "Platform/UI/LayoutPass.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>

namespace Platform {

// Sizes are clamped to at least 1 because CanvasSize() divides by the height. The canvas size is
// set in the body, once the values it is derived from exist.
Runtime::Runtime(std::string version, int screenWidth, int screenHeight)
    : version(std::move(version)),
      screenWidth(std::max(1, screenWidth)),
      screenHeight(std::max(1, screenHeight)),
      textMetrics(std::make_shared<UI::ApproximateTextMetrics>()),
      tasks(std::make_unique<TaskPool>()),
      canvas(std::make_unique<UI::Canvas>(*this)) {
    canvas->size = CanvasSize();
}

Runtime::~Runtime() {
    // The UI goes first, while the pool and the log still work for components that use them.
    canvas.reset();
    tasks.reset();
}

void Runtime::SetTargetFrameRate(int framesPerSecond) {
    targetFrameRate = framesPerSecond;
}

// An installed sink replaces standard error; a message does not go to both.
void Runtime::Log(LogLevel level, std::string_view message) const {
    if (logSink) {
        logSink(level, message);
        return;
    }
    const char* label = level == LogLevel::Error ? "error" : level == LogLevel::Warning ? "warning" : "info";
    std::cerr << "lanternfig: " << label << ": " << message << "\n";
}

// Rethrows the exception to get at its message, then logs before calling the handler, so the log
// entry exists whatever the handler does.
void Runtime::ReportException(std::exception_ptr e, std::string_view where) {
    std::string message;
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        message = ex.what();
    } catch (...) {
        message = "Unknown exception";
    }
    Log(LogLevel::Error, "An exception in " + std::string(where) + ": " + message);
    if (exceptionHandler) {
        exceptionHandler(e);
    }
}

void Runtime::SetScreenSize(int width, int height) {
    screenWidth = std::max(1, width);
    screenHeight = std::max(1, height);
    canvas->size = CanvasSize();
}

void Runtime::SetReferenceResolution(UI::Vec2 resolution) {
    // Written as a negated comparison so that NaN is rejected along with zero and negative values.
    if (!(resolution.x > 0) || !(resolution.y > 0)) {
        throw std::invalid_argument("resolution");
    }
    referenceResolution = resolution;
    canvas->size = CanvasSize();
}

float Runtime::ScaleFactor() const {
    return static_cast<float>(screenHeight) / referenceResolution.y;
}

// The height is always the reference height and only the width follows the screen. With the
// reference 1080 x 1920, a 540 x 960 screen gives 1080 x 1920, while a 960 x 960 screen gives 1920
// x 1920.
UI::Vec2 Runtime::CanvasSize() const {
    return {referenceResolution.y * static_cast<float>(screenWidth) / static_cast<float>(screenHeight),
            referenceResolution.y};
}

// Canvas coordinates have their origin in the centre and y pointing up, so y is flipped. On a 540
// x 960 screen with the default reference the factor is 0.5: pixel (0, 0) becomes (-540, 960) and
// pixel (270, 480) becomes (0, 0).
UI::Vec2 Runtime::ScreenToCanvas(float x, float y) const {
    float k = ScaleFactor();
    UI::Vec2 size = CanvasSize();
    return {x / k - size.x / 2, size.y / 2 - y / k};
}

UI::Vec2 Runtime::CanvasToScreen(UI::Vec2 position) const {
    float k = ScaleFactor();
    UI::Vec2 size = CanvasSize();
    return {(position.x + size.x / 2) * k, (size.y / 2 - position.y) * k};
}

// Null restores the approximate metrics, so the pointer that Layout() and TextMetrics()
// dereference is never null.
void Runtime::SetTextMetrics(std::shared_ptr<const UI::ITextMetrics> metrics) {
    textMetrics = metrics ? std::move(metrics) : std::make_shared<UI::ApproximateTextMetrics>();
}

void Runtime::Layout() {
    canvas->size = CanvasSize();
    UI::LayoutPass::Run(*canvas, *textMetrics);
}

void Runtime::Post(std::function<void()> work) {
    std::lock_guard<std::mutex> lock(postMutex);
    posted.push_back(std::move(work));
}

// The due frame is counted from the current one: with a delay of 1, a request made in frame 10 is
// answered in frame 11.
void Runtime::RequestMicrophonePermission(std::function<void()> completion) {
    permissionRequests.push_back({frameCount + permissionDelay, std::move(completion)});
}

Bitmap Runtime::CaptureScreen() {
    if (!screenCapture) {
        throw std::logic_error("this backend cannot capture the screen");
    }
    return screenCapture->CaptureScreen();
}

void Runtime::QueuePointerMove(UI::Vec2 position) {
    pointerPosition = position;
    input.emplace_back(PointerInput{PointerInput::Type::Move, position});
}
void Runtime::QueuePointerDown(UI::Vec2 position) {
    pointerPosition = position;
    input.emplace_back(PointerInput{PointerInput::Type::Down, position});
}
void Runtime::QueuePointerUp(UI::Vec2 position) {
    pointerPosition = position;
    input.emplace_back(PointerInput{PointerInput::Type::Up, position});
}
// Unlike the other pointer events, a scroll leaves PointerPosition() as it was.
void Runtime::QueueScroll(UI::Vec2 position, float amount) {
    input.emplace_back(PointerInput{PointerInput::Type::Scroll, position, amount});
}
void Runtime::QueueKeyDown(Key key, bool repeat) {
    input.emplace_back(KeyInput{key, true, repeat});
}
void Runtime::QueueKeyUp(Key key) {
    input.emplace_back(KeyInput{key, false, false});
}
void Runtime::QueueText(std::string text) {
    input.emplace_back(TextInput{std::move(text)});
}

void Runtime::AnswerPermissions() {
    // Due requests are moved out before any completion runs, since a completion may request
    // permission again and so change the list being walked.
    std::vector<PermissionRequest> due;
    for (auto it = permissionRequests.begin(); it != permissionRequests.end();) {
        if (it->dueFrame <= frameCount) {
            due.push_back(std::move(*it));
            it = permissionRequests.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& request : due) {
        // Set before the completion, which can then read the answer from
        // HasMicrophonePermission().
        microphonePermission = permissionAnswer;
        if (request.completion) {
            try {
                request.completion();
            } catch (...) {
                ReportException(std::current_exception(), "the microphone permission completion");
            }
        }
    }
}

void Runtime::HandleInput() {
    // Input that a handler queues lands in the emptied list and is handled in the next frame.
    std::vector<Input> events;
    events.swap(input);
    bool laidOut = false;
    for (auto& event : events) {
        if (auto* key = std::get_if<KeyInput>(&event)) {
            int k = static_cast<int>(key->key);
            if (key->down) {
                // Only the first press counts as going down: repeats, and a second down without a
                // release, are left out. A key pressed and released within one frame still reports
                // GetKeyDown() although GetKey() is false.
                if (!key->repeat && !held[k]) {
                    pressedThisFrame[k] = true;
                }
                held[k] = true;
                // Called for repeats too, so a held Backspace keeps editing.
                EventSystem().EditKey(key->key);
            } else {
                held[k] = false;
            }
        } else if (auto* text = std::get_if<TextInput>(&event)) {
            EventSystem().TextInput(text->text);
        } else if (auto* pointer = std::get_if<PointerInput>(&event)) {
            // The pointer hits the tree as it would be drawn now (also when it changed between
            // frames, as tests and posted work do).
            if (!laidOut) {
                Layout();
                laidOut = true;
            }
            switch (pointer->type) {
            case PointerInput::Type::Move: EventSystem().PointerMove(pointer->position); break;
            case PointerInput::Type::Down: EventSystem().PointerDown(pointer->position); break;
            case PointerInput::Type::Up: EventSystem().PointerUp(pointer->position); break;
            case PointerInput::Type::Scroll: EventSystem().Scroll(pointer->position, pointer->amount); break;
            }
        }
    }
}

void Runtime::Frame(float frameTime) {
    ++frameCount;
    deltaTime = frameTime;
    time += frameTime;
    // Cleared here rather than at the end, so a press stays visible until the next frame starts.
    pressedThisFrame.fill(false);
    canvas->size = CanvasSize();

    // Swapped out under the lock and run without it: work may call Post() without deadlocking, and
    // what it posts waits for the next frame. Each item has its own try block, so one failure does
    // not stop the rest.
    std::vector<std::function<void()>> work;
    {
        std::lock_guard<std::mutex> lock(postMutex);
        work.swap(posted);
    }
    for (auto& w : work) {
        try {
            w();
        } catch (...) {
            ReportException(std::current_exception(), "posted work");
        }
    }
    AnswerPermissions();
    HandleInput();
    // Components update after input, so they see this frame's keys. Destroyed nodes go before the
    // layout, which then covers only the nodes that remain.
    canvas->UpdateComponents();
    canvas->RemoveDestroyed();
    Layout();
}

} // namespace Platform
