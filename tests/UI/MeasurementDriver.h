#pragma once
// A whole measurement run through the application's scene without a window or a microphone: the
// simulated-room microphone on a clock that moves only with the frames the test steps, so a
// capture takes as many frames as the test chooses and no real time. The measurement test and its
// crash-recovery child (tests/Programs) share it.
//
//     MeasurementDriver run;                     // data folder and preferences set up beforehand
//     run.OpenMeasurement();                     // welcome -> getting started -> measurement
//     run.Capture();                             // Start, frames until the capture is stored
//     run.Click("MeasurementScreen//Continue");
#include "Lanternfig/Consts/PlayerPrefConsts.h"
#include "Lanternfig/UI/ErrorDialog.h"
#include "Lanternfig/UI/MeasurementScreen.h"
#include "Lanternfig/UI/ProgressPanel.h"
#include "Lanternfig/UI/Scene.h"
#include "Lanternfig/UI/Slideshow.h"
#include "Platform/Audio/AudioClock.h"
#include "Platform/Audio/SimulatedRoomMicrophone.h"
#include "Platform/Headless/HeadlessBackend.h"
#include "Platform/Services.h"
#include "Platform/SimulatedCapture.h"
#include "Platform/UI/TextLabel.h"
#include "Vorlen/Input/MultiplatformMicrophone.h"

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace UITest {

// What the measurement screen told the simulated room, passed on to it.
class CaptureLog : public Platform::ISimulatedCapture {
public:
    struct Entry {
        int position;
        bool nearField;
        bool operator==(const Entry&) const = default;
    };
    explicit CaptureLog(std::shared_ptr<Platform::ISimulatedCapture> room) : room(std::move(room)) {}
    void SetCapture(std::span<const Vorlen::Channels::ReferenceChannel> channels, int position,
                    bool nearField) override {
        entries.push_back({position, nearField});
        room->SetCapture(channels, position, nearField);
    }
    void ClearCapture() override {
        ++cleared;
        room->ClearCapture();
    }
    std::vector<Entry> entries;
    int cleared = 0;

private:
    std::shared_ptr<Platform::ISimulatedCapture> room;
};

class MeasurementDriver {
public:
    static constexpr std::uint64_t roomSeed = 5;
    // The frames of a capture: 30 a second, about five to a block of the averager.
    static constexpr float captureFrame = 1.0f / 30;

    // Scene settings whose measurement computes with the embedded service's throwaway account, so
    // that a run needs no sign-in first.
    static Lanternfig::UI::SceneSettings OwnAccount() {
        Lanternfig::UI::SceneSettings settings;
        settings.computeWithOwnAccount = true;
        return settings;
    }

    // The simulated room (seed roomSeed, the simulator's own scatter off: a capture brings its own)
    // as the only microphone, chosen by the preference "mic"; the layout by "layout". The
    // preference store and data folder in force are used.
    explicit MeasurementDriver(const std::string& layout = "Stereo", Lanternfig::UI::SceneSettings settings = OwnAccount()) {
        options.MeasurementNoise = 0;
        microphone = std::make_shared<Platform::Audio::SimulatedRoomMicrophone>(roomSeed, options, clock);
        log = std::make_shared<CaptureLog>(microphone);
        Vorlen::Input::MultiplatformMicrophone::SetOverride(microphone);
        Platform::SimulatedCapture::SetCurrent(log);
        auto prefs = Platform::Services::Preferences();
        prefs->SetString(Lanternfig::Consts::PlayerPrefConsts::layoutName, layout);
        prefs->SetString(Lanternfig::Consts::PlayerPrefConsts::inputDeviceName,
                         Platform::Audio::SimulatedRoomMicrophone::deviceName);
        app = std::make_unique<Platform::Headless::HeadlessBackend>();
        scene = std::make_unique<Lanternfig::UI::Scene>(app->GetRuntime(), std::move(settings));
        app->Step();
    }
    ~MeasurementDriver() {
        scene.reset();
        app.reset();
        Platform::SimulatedCapture::SetCurrent(nullptr);
        Vorlen::Input::MultiplatformMicrophone::SetOverride(nullptr);
    }

    Lanternfig::UI::MeasurementScreen& Screen() const { return *scene->measurementScreen; }
    Lanternfig::UI::Slide* Current() const { return scene->GetSlideshow().CurrentSlide(); }

    // One frame of `dt` seconds, for the screens and the microphone alike.
    void Step(float dt = captureFrame) {
        clock->Advance(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(dt)));
        app->Step(dt);
        // A new loudspeaker or position is made on a worker; the sound waits for it, as a user
        // would wait a moment after moving the microphone.
        microphone->WaitUntilReady();
        // Recovery files are read and written on a worker: a frame later the screen has them.
        Screen().WaitForFiles();
    }
    void Steps(int frames, float dt = captureFrame) {
        for (int i = 0; i < frames; ++i) {
            Step(dt);
        }
    }
    // A click on the node at `path`, handled in the next frame.
    void Click(const std::string& path, float dt = captureFrame) {
        app->Click(path);
        Step(dt);
    }
    // Frames until a slide has come to rest (and the screen has what its workers did).
    void Settle() { Steps(40, 1.0f / 60); }

    bool Shown(const std::string& path) { return app->IsShown(path); }
    std::string Text(const std::string& path) { return app->FindAs<Platform::UI::TextLabel>(path).text; }

    // Welcome -> New Measurement -> getting started -> Continue -> the measurement screen, at rest.
    void OpenMeasurement() {
        Click("WelcomeScreen//NewMeasurement");
        Settle();
        Click("GettingStartedScreen//Continue");
        Settle();
        // The layout (the "layout" preference, chosen already) and the microphone (the simulated
        // room, by "mic") are taken as they are.
        if (Current() == scene->Screen("SelectLayoutScreen")) {
            Click("SelectLayoutScreen//Next");
            Settle();
        }
        if (Current() == scene->Screen("SelectMicrophoneScreen")) {
            Click("SelectMicrophoneScreen//Next");
            Settle();
        }
        if (Current() != scene->measurementScreen) {
            throw std::logic_error("the measurement screen did not open");
        }
    }

    // Start, then frames until the capture has ended (stored, or failed back to Start). The
    // timer's texts on the way, in order without repeats.
    std::vector<std::string> Capture() {
        Click("MeasurementScreen//StartMeasurement");
        return RunCapture();
    }
    std::vector<std::string> RunCapture(int maxFrames = 2000) {
        std::vector<std::string> seen;
        for (int i = 0; i < maxFrames; ++i) {
            const std::string& t = Screen().timer->text;
            if (!t.empty() && (seen.empty() || seen.back() != t)) {
                seen.push_back(t);
            }
            if (!Screen().measuring && Screen().startIn <= 0 && !Screen().FilesPending() && i > 0) {
                return seen;
            }
            Step();
        }
        throw std::logic_error("the capture did not end");
    }

    // Continue after the last capture: frames until the room-curve computation has run its course.
    void ComputeResults() {
        Click("MeasurementScreen//Continue");
        Lanternfig::UI::ProgressPanel& progress = scene->GetProgressPanel();
        if (auto task = progress.Task()) {
            task->Wait();
        }
        Step();
        Step();
    }

    Lanternfig::Simulation::RoomSimulatorOptions options;
    std::shared_ptr<Platform::Audio::ManualAudioClock> clock = std::make_shared<Platform::Audio::ManualAudioClock>();
    std::shared_ptr<Platform::Audio::SimulatedRoomMicrophone> microphone;
    std::shared_ptr<CaptureLog> log;
    std::unique_ptr<Platform::Headless::HeadlessBackend> app;
    std::unique_ptr<Lanternfig::UI::Scene> scene;
};

} // namespace UITest
