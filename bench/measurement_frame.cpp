// The frame loop's work while the analyser and the measurement screens show, without drawing (the
// drawing of such a screen is ui_frame's): one frame of the runtime at 144 frames a second, the
// screen's own step included, as a share of the 6.9 ms the frame stands for.
// - Analyser: the short spectrum of the newest 4096 samples (ForceRead), the one-second display
//   average, the conversion to a curve (ParseSpectrum) and the curve's update, plus the frame's
//   other components and layout.
// - Measurement: the same while a capture runs on the simulated room, with the averager's block
//   handler (one 16384-sample block per hop of 8192 samples, about every 24th frame) and the
//   settling curve, and every 26 blocks the capture's end: its curve stored in its recovery file and
//   the next capture started (Redo). Averaged over the frames, as the frame loop feels it.
// The goal is far below 100 % (a frame is never dropped while measuring); the capture benchmark
// (capture.cpp) gives the block and the analyser's conversion alone.
#include "Lanternfig/Persistence/DataDirectory.h"
#include "Lanternfig/UI/MeasurementScreen.h"
#include "Lanternfig/UI/RTAScreen.h"
#include "Lanternfig/UI/Scene.h"
#include "Lanternfig/UI/Slideshow.h"
#include "Platform/Audio/AudioClock.h"
#include "Platform/Audio/SimulatedRoomMicrophone.h"
#include "Platform/Headless/HeadlessBackend.h"
#include "Platform/MemoryPreferenceStore.h"
#include "Platform/Services.h"
#include "Platform/SimulatedCapture.h"
#include "Vorlen/Input/MultiplatformMicrophone.h"

#include <benchmark/benchmark.h>

#include <algorithm>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

namespace {

constexpr float frameSeconds = 1.0f / 144;

// Times each iteration with the steady clock and reports their mean as a percentage of a frame.
// The longest frame too: the one with a block, a stored capture and the next capture's start is
// what could drop a frame (on a shared machine it also catches the scheduler's pauses).
class Share {
public:
    void Begin() { start = std::chrono::steady_clock::now(); }
    void End() {
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        total += took;
        longest = std::max(longest, took);
    }
    benchmark::Counter Percent() const {
        return benchmark::Counter(100.0 * total / frameSeconds, benchmark::Counter::kAvgIterations);
    }
    double LongestPercent() const { return 100.0 * longest / frameSeconds; }

private:
    double total = 0;
    double longest = 0;
    std::chrono::steady_clock::time_point start;
};

// The application's scene on the simulated room, its clock moving with the frames, in a data
// folder of its own.
class Setting {
public:
    Setting() {
        std::string pattern = (std::filesystem::temp_directory_path() / "lanternfig-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            throw std::runtime_error("cannot create a temporary folder");
        }
        folder = pattern;
        Lanternfig::Persistence::DataDirectory::SetOverride(folder);
        auto prefs = std::make_shared<Platform::MemoryPreferenceStore>();
        prefs->SetString("layout", "Stereo");
        prefs->SetString("mic", Platform::Audio::SimulatedRoomMicrophone::deviceName);
        Platform::Services::SetPreferences(prefs);
        microphone = std::make_shared<Platform::Audio::SimulatedRoomMicrophone>(
            Lanternfig::Simulation::RoomSimulator::DefaultSeed, Lanternfig::Simulation::RoomSimulatorOptions{}, clock);
        Vorlen::Input::MultiplatformMicrophone::SetOverride(microphone);
        Platform::SimulatedCapture::SetCurrent(microphone);
        app = std::make_unique<Platform::Headless::HeadlessBackend>();
        scene = std::make_unique<Lanternfig::UI::Scene>(app->GetRuntime());
        Frame();
    }
    ~Setting() {
        scene.reset();
        app.reset();
        Platform::SimulatedCapture::SetCurrent(nullptr);
        Vorlen::Input::MultiplatformMicrophone::SetOverride(nullptr);
        Platform::Services::SetPreferences(nullptr);
        Lanternfig::Persistence::DataDirectory::SetOverride(std::nullopt);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    void Frame() {
        clock->Advance(std::chrono::nanoseconds(static_cast<long long>(frameSeconds * 1e9)));
        app->Step(frameSeconds);
    }
    void Show(Lanternfig::UI::Slide& screen) {
        scene->GetSlideshow().NextSlide(&screen);
        for (int i = 0; i < 300; ++i) {
            Frame();
        }
        microphone->WaitUntilReady();
    }

    std::filesystem::path folder;
    std::shared_ptr<Platform::Audio::ManualAudioClock> clock = std::make_shared<Platform::Audio::ManualAudioClock>();
    std::shared_ptr<Platform::Audio::SimulatedRoomMicrophone> microphone;
    std::unique_ptr<Platform::Headless::HeadlessBackend> app;
    std::unique_ptr<Lanternfig::UI::Scene> scene;
};

void AnalyserFrame(benchmark::State& state) {
    Setting setting;
    setting.Show(*setting.scene->rtaScreen);
    Share share;
    for (auto _ : state) {
        share.Begin();
        setting.Frame();
        share.End();
    }
    state.counters["percent_of_real_time"] = share.Percent();
    state.counters["longest_frame_percent"] = share.LongestPercent();
}

void MeasurementFrame(benchmark::State& state) {
    Setting setting;
    Lanternfig::UI::MeasurementScreen& screen = *setting.scene->measurementScreen;
    setting.Show(screen);
    screen.OnStartMeasurement();
    Share share;
    long long captures = 0;
    for (auto _ : state) {
        share.Begin();
        setting.Frame();
        if (!screen.measuring && screen.afterChannelPanel->ActiveSelf()) {
            // A capture ended and was stored: take it again.
            screen.OnRetry();
            ++captures;
        }
        share.End();
    }
    state.counters["percent_of_real_time"] = share.Percent();
    state.counters["longest_frame_percent"] = share.LongestPercent();
    state.counters["captures"] = static_cast<double>(captures);
}

} // namespace

BENCHMARK(AnalyserFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(MeasurementFrame)->Unit(benchmark::kMicrosecond)->MinTime(10);
BENCHMARK_MAIN();
