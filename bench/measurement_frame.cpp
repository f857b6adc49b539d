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
//
// And the analyser left running: ten minutes of audio at 144 frames a second (86400 frames, one
// drawn offscreen every 5 s), opened from the welcome screen, with the execution trace off (0) and
// switched on by the version's hidden presses (1). The figures are its counters, not its time: the
// heap bytes in use after a 30-second warm-up and after the ten minutes, their difference, and what
// the resident set and the trace file grew by meanwhile. The goal is no growth
// (tests/UI/AnalyzerEnduranceTests.cpp checks it at 30 frames a second).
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
#include "Lanternfig/Tracer.h"
#include "Support/ProcessMemory.h"
#include "Vorlen/Input/MultiplatformMicrophone.h"

#include <benchmark/benchmark.h>

#include <algorithm>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <optional>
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

void AnalyserTenMinutes(benchmark::State& state) {
    constexpr int warmUpFrames = 30 * 144;
    constexpr int frames = 600 * 144;
    constexpr int drawEvery = 5 * 144;
    const bool trace = state.range(0) != 0;
    std::size_t heapWarm = 0;
    std::size_t heapEnd = 0;
    std::size_t residentWarm = 0;
    std::size_t residentEnd = 0;
    std::uintmax_t traceWarm = 0;
    std::uintmax_t traceEnd = 0;
    auto traceSize = [] {
        std::optional<std::filesystem::path> file = Lanternfig::Tracer::CurrentFile();
        return file ? std::filesystem::file_size(*file) : std::uintmax_t{0};
    };
    for (auto _ : state) {
        Setting setting;
        if (trace) {
            for (int i = 0; i < 8; ++i) {
                setting.app->Click("WelcomeScreen//VersionButton");
                setting.Frame();
            }
            if (!Lanternfig::Tracer::IsTracing()) {
                state.SkipWithError("the version's presses did not switch the trace on");
                return;
            }
            setting.app->Click("ErrorDialog/Box/OK/OKButton");
            setting.Frame();
        }
        setting.app->Click("WelcomeScreen//Analyzer");
        bool ready = false;
        for (int i = 0; i < frames; ++i) {
            setting.Frame();
            if (i % drawEvery == 0) {
                setting.app->Draw();
            }
            if (!ready && i < warmUpFrames) {
                // The room's sound is made on a worker once capture has started.
                ready = setting.microphone->WaitUntilReady();
            }
            if (i == warmUpFrames) {
                heapWarm = TestSupport::HeapInUse();
                residentWarm = TestSupport::ResidentBytes();
                traceWarm = traceSize();
            }
        }
        if (setting.scene->GetSlideshow().CurrentSlide() != setting.scene->rtaScreen) {
            state.SkipWithError("the analyser did not open");
            return;
        }
        heapEnd = TestSupport::HeapInUse();
        residentEnd = TestSupport::ResidentBytes();
        traceEnd = traceSize();
    }
    auto difference = [](auto late, auto early) {
        return static_cast<double>(late) - static_cast<double>(early);
    };
    state.counters["heap_after_warm_up"] = static_cast<double>(heapWarm);
    state.counters["heap_after_10_min"] = static_cast<double>(heapEnd);
    state.counters["heap_growth_bytes"] = difference(heapEnd, heapWarm);
    state.counters["resident_growth_bytes"] = difference(residentEnd, residentWarm);
    state.counters["trace_growth_bytes"] = difference(traceEnd, traceWarm);
}

} // namespace

BENCHMARK(AnalyserTenMinutes)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(AnalyserFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(MeasurementFrame)->Unit(benchmark::kMicrosecond)->MinTime(10);
BENCHMARK_MAIN();
