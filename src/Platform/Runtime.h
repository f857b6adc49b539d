#pragma once
// What the engine runtime gives the application, on both backends: the frame loop and its time,
// the screen and canvas sizes, the keys, the UI tree with its event system, background tasks, a
// run queue into the frame loop, haptics (a no-op on a desktop: ticks are only counted), the
// microphone permission, screen capture and the platform log.
//
// A backend owns one runtime and drives it: each frame it queues the user's input (in canvas
// units), calls Frame(deltaTime), and draws the canvas. Within Frame, in this order: the time
// advances, posted work runs, microphone-permission answers arrive, queued input is handled (key
// states, pointer and text events with their handlers), every component updates, destroyed nodes
// go, and the layout pass runs.
#include "Platform/IScreenCapture.h"
#include "Platform/Key.h"
#include "Platform/TaskPool.h"
#include "Platform/UI/Canvas.h"
#include "Platform/UI/Geometry.h"
#include "Platform/UI/ITextMetrics.h"

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Platform {

enum class LogLevel { Info, Warning, Error };

class Runtime {
public:
    using LogSink = std::function<void(LogLevel level, std::string_view message)>;

    // `version` is the application version string; the log goes to standard error until a sink is
    // set.
    explicit Runtime(std::string version, int screenWidth = 540, int screenHeight = 960);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // --- Frame loop and time ------------------------------------------------------------------
    // Seconds the last frame took, and since the start (sum of the frame times).
    float DeltaTime() const { return deltaTime; }
    double Time() const { return time; }
    std::int64_t FrameCount() const { return frameCount; }
    // The frame rate the backend aims for; it waits (never spins) for the rest of a frame.
    int TargetFrameRate() const { return targetFrameRate; }
    void SetTargetFrameRate(int framesPerSecond);
    void Quit() { quitRequested = true; }
    bool QuitRequested() const { return quitRequested; }
    const std::string& Version() const { return version; }

    // --- Platform log -------------------------------------------------------------------------
    void Log(LogLevel level, std::string_view message) const;
    void SetLogSink(LogSink sink) { logSink = std::move(sink); }
    // Where exceptions of handlers and components go (after the log); the application dumps them.
    void SetExceptionHandler(std::function<void(std::exception_ptr)> handler) { exceptionHandler = std::move(handler); }
    void ReportException(std::exception_ptr e, std::string_view where);

    // --- Screen and canvas --------------------------------------------------------------------
    int ScreenWidth() const { return screenWidth; }
    int ScreenHeight() const { return screenHeight; }
    void SetScreenSize(int width, int height);
    // The canvas scaler: the canvas is the reference height tall and the screen's aspect wide.
    UI::Vec2 ReferenceResolution() const { return referenceResolution; }
    void SetReferenceResolution(UI::Vec2 resolution);
    // Pixels per canvas unit.
    float ScaleFactor() const;
    UI::Vec2 CanvasSize() const;
    // A pixel position (x right, y down from the top-left corner) in canvas coordinates, and back.
    UI::Vec2 ScreenToCanvas(float x, float y) const;
    UI::Vec2 CanvasToScreen(UI::Vec2 position) const;

    // --- UI -----------------------------------------------------------------------------------
    UI::Canvas& Canvas() { return *canvas; }
    const UI::Canvas& Canvas() const { return *canvas; }
    UI::EventSystem& EventSystem() { return canvas->Events(); }
    const UI::ITextMetrics& TextMetrics() const { return *textMetrics; }
    void SetTextMetrics(std::shared_ptr<const UI::ITextMetrics> metrics);
    // Runs the layout pass now (the frame does it at its end; input handling needs it before the
    // first frame).
    void Layout();

    // --- Keys ---------------------------------------------------------------------------------
    // Held now, and went down during this frame.
    bool GetKey(Key key) const { return held[static_cast<int>(key)]; }
    bool GetKeyDown(Key key) const { return pressedThisFrame[static_cast<int>(key)]; }

    // --- Services -----------------------------------------------------------------------------
    TaskPool& Tasks() { return *tasks; }
    // Runs `work` on the frame loop at the start of the next frame; safe from any thread.
    void Post(std::function<void()> work);
    // A short virtual-key tick; a desktop has no vibration, so it is only counted.
    void HapticTick() { ++hapticTicks; }
    int HapticTicks() const { return hapticTicks; }

    // Microphone permission. A request is answered on a later frame (the answer and the delay in
    // frames are settings of the backend: a desktop grants after one frame); the completion runs on
    // the frame loop whatever the answer.
    bool HasMicrophonePermission() const { return microphonePermission; }
    void RequestMicrophonePermission(std::function<void()> completion);
    void SetMicrophonePermissionAnswer(bool grant) { permissionAnswer = grant; }
    void SetMicrophonePermissionDelay(int frames) { permissionDelay = frames < 1 ? 1 : frames; }
    bool MicrophonePermissionPending() const { return !permissionRequests.empty(); }

    // The desktop's clipboard: the text goes to the backend's sink (the window puts it on the
    // system clipboard); the last text copied is also kept here (tests read it).
    void CopyText(std::string text);
    const std::string& CopiedText() const { return copiedText; }
    void SetClipboardSink(std::function<void(const std::string&)> sink) { clipboardSink = std::move(sink); }

    // The whole screen as drawn now; std::logic_error when the backend installed no capture.
    Bitmap CaptureScreen();
    void SetScreenCapture(IScreenCapture* capture) { screenCapture = capture; }

    // --- Input, queued by the backend; handled in the next Frame ------------------------------
    void QueuePointerMove(UI::Vec2 position);
    void QueuePointerDown(UI::Vec2 position);
    void QueuePointerUp(UI::Vec2 position);
    void QueueScroll(UI::Vec2 position, float amount);
    void QueueKeyDown(Key key, bool repeat = false);
    void QueueKeyUp(Key key);
    void QueueText(std::string text);
    // The pointer position last queued (the backend's idea of where the mouse is).
    UI::Vec2 PointerPosition() const { return pointerPosition; }

    // --- The frame ----------------------------------------------------------------------------
    void Frame(float deltaTime);

private:
    struct PointerInput {
        enum class Type { Move, Down, Up, Scroll } type;
        UI::Vec2 position;
        float amount = 0;
    };
    struct KeyInput {
        Key key;
        bool down;
        bool repeat;
    };
    struct TextInput {
        std::string text;
    };
    using Input = std::variant<PointerInput, KeyInput, TextInput>;

    void HandleInput();
    void AnswerPermissions();

    std::string version;
    float deltaTime = 0;
    double time = 0;
    std::int64_t frameCount = 0;
    int targetFrameRate = 60;
    bool quitRequested = false;
    LogSink logSink;
    std::function<void(std::exception_ptr)> exceptionHandler;

    int screenWidth;
    int screenHeight;
    UI::Vec2 referenceResolution{1080, 1920};
    std::shared_ptr<const UI::ITextMetrics> textMetrics;

    std::array<bool, KeyCount> held{};
    std::array<bool, KeyCount> pressedThisFrame{};

    std::vector<Input> input;
    UI::Vec2 pointerPosition;

    std::mutex postMutex;
    std::vector<std::function<void()>> posted;
    int hapticTicks = 0;

    bool microphonePermission = false;
    bool permissionAnswer = true;
    int permissionDelay = 1;
    struct PermissionRequest {
        std::int64_t dueFrame;
        std::function<void()> completion;
    };
    std::vector<PermissionRequest> permissionRequests;

    std::string copiedText;
    std::function<void(const std::string&)> clipboardSink;

    IScreenCapture* screenCapture = nullptr;
    // Declared last of the UI parts and first destroyed: components may use the services above
    // while they are torn down; the pool goes after them.
    std::unique_ptr<TaskPool> tasks;
    std::unique_ptr<UI::Canvas> canvas;
};

} // namespace Platform
