#pragma once
// A whole measurement taken through the application's scene the way a user takes it, with the
// simulated room as the microphone: welcome -> New Measurement -> sign-in (the address and password
// typed in; with the embedded service the first sign-in creates the account) -> getting started ->
// the layout (chosen in the list, switched together on the custom-layout screen, or the 128-channel
// layout with its count) -> the microphone screen ("Simulated room" chosen) -> every capture (near
// field and listening position of every loudspeaker) -> results -> the measurement saved under a
// name -> the export -> the share panel.
//
// Everything the session does goes through Platform::IUserActions: clicks by node path, typing,
// keys, scrolling, frames, screenshots. It reads the screens (what is shown, the dialog's text, the
// measurement's cursor) only to know when to go on. Each step is reported as one line; a step that
// does not come about ends the session with SessionFailure, naming the step and what the screen
// showed.
//
// A restart after a crash: when the measurement screen opens with its recovery dialog, the session
// accepts it and takes only the captures still missing.
//
//     Lanternfig::Session::SessionMicrophones microphones;
//     Lanternfig::UI::SceneSettings settings;
//     settings.microphoneInput = microphones.MicrophoneInput();
//     Lanternfig::UI::Scene scene(app.GetRuntime(), settings);
//     Platform::Headless::HeadlessUser user(app);
//     Lanternfig::Session::ScriptedSession session(user, scene, microphones, options);
//     SessionResult result = session.Run([](const SessionStep& step) { std::cout << step.text << std::endl; });
//
// The share panel shows only with the desktop share service in force
// (Platform::Services::SetShareService(std::make_shared<Platform::DesktopShareService>(...))).
// Frame loop only (the thread that steps the backend).
#include "Lanternfig/Session/SessionOptions.h"
#include "Lanternfig/Session/SessionResult.h"
#include "Lanternfig/Session/SessionStep.h"

#include <functional>
#include <string>

namespace Platform {
class IUserActions;
}
namespace Platform::UI {
class Node;
}
namespace Lanternfig::UI {
class Scene;
class Slide;
} // namespace Lanternfig::UI

namespace Lanternfig::Session {

class SessionMicrophones;

class ScriptedSession {
public:
    ScriptedSession(Platform::IUserActions& user, UI::Scene& scene, SessionMicrophones& microphones,
                    SessionOptions options);

    // The whole session. SessionFailure when a step does not come about; std::invalid_argument for
    // options that cannot be carried out (LayoutChoice::Check).
    SessionResult Run(const StepReport& report = {});

private:
    // --- The road ------------------------------------------------------------------------------
    void Welcome();
    void SignIn();
    void GettingStarted();
    void ChooseLayout();
    void BuildCustomLayout();
    void ChooseChannelCount();
    void ChooseMicrophone();
    void Measure();
    void Capture(int number, int total);
    void ComputeResults();
    void SaveMeasurement();
    void Export();
    void Share();

    // --- Hands and eyes ------------------------------------------------------------------------
    // One frame of `seconds` (the audio clock moves with it), and what the workers of the frame
    // started are waited for (the room's sound, the recovery files).
    void Frame(float seconds);
    // Frames until the current screen has come to rest (and nothing waits to slide in).
    void Settle();
    // Frames (with short real pauses) until `done` holds or the patience is used up; false then.
    bool WaitFor(const std::function<bool()>& done);
    // Scrolls the node into view and clicks it.
    void Press(const std::string& path);
    // Opens the drop-down at `path` and clicks the option whose text is `option` (or, when `index`
    // is given, the option at that place); SessionFailure when there is none.
    void Choose(const std::string& path, const std::string& option, int index = -1);
    // Empties the input field at `path` and types `text` into it.
    void Fill(const std::string& path, const std::string& text);
    // Clicks a toggle until it is `on`.
    void SetToggle(const std::string& path, bool on);
    // The node at a path below the canvas ("Overlay/..." below its overlay), or null.
    Platform::UI::Node* Find(const std::string& path) const;
    bool Shown(const std::string& path);
    std::string TextOf(const std::string& path);
    UI::Slide* Current() const;
    // The class name of the screen in front, or empty.
    std::string CurrentName() const;
    // The screen in front must be `className` (after settling); SessionFailure otherwise.
    void Expect(const std::string& className);
    // Fails the step if the message dialog shows (with its text).
    void FailOnDialog(const std::string& problem);
    // What the application shows now, for a failure: the dialog's text, else the current screen.
    std::string WhatIsShown() const;
    [[noreturn]] void Fail(const std::string& problem);

    void Screenshot(const std::string& name);
    void Report(SessionStep::Kind kind, const std::string& text, int capture = 0, int captures = 0);

    Platform::IUserActions& user;
    UI::Scene& scene;
    SessionMicrophones& microphones;
    SessionOptions options;
    StepReport report;
    SessionResult result;
    // The step being taken, for failures.
    std::string step;
    int shots = 0;
};

} // namespace Lanternfig::Session
