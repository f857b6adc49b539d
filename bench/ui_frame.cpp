// One frame of the application drawn by the software renderer (the offscreen renderer shares the
// window's drawing code): the runtime's frame (components, layout) and the drawing, at the phone
// size 1080 x 1920. Each case is reported against an empty frame (clear only) measured in the same
// iterations, and as an absolute time; the goal is a frame well inside the 6.9 ms of 144 frames a
// second on one core.
#include "Lanternfig/Persistence/DataDirectory.h"
#include "Lanternfig/UI/Helpers/Curve.h"
#include "Lanternfig/UI/Helpers/ScreenLayout.h"
#include "Lanternfig/UI/Helpers/Widgets.h"
#include "Lanternfig/UI/Scene.h"
#include "Lanternfig/UI/Slide.h"
#include "Lanternfig/UI/Slideshow.h"
#include "Platform/Headless/HeadlessBackend.h"
#include "Vorlen/Roomcal/Equalization/Equalizer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>

namespace {

using Clock = std::chrono::steady_clock;
using Vorlen::Roomcal::Equalization::Band;
using Vorlen::Roomcal::Equalization::Equalizer;

Platform::Headless::HeadlessBackend::Options PhoneSize() {
    Platform::Headless::HeadlessBackend::Options options;
    options.width = 1080;
    options.height = 1920;
    return options;
}

Equalizer Response(double phase) {
    std::vector<Band> bands;
    for (int i = 0; i < 2048; ++i) {
        double f = 10 * std::pow(2000.0, i / 2047.0);
        bands.emplace_back(f, 6 * std::sin(std::log(f) * 3 + phase) - 0.002 * i);
    }
    return Equalizer(std::move(bands), true);
}

// A screen like the analyser's: the common frame with a two-curve plot of 512 points.
class PlotScreen : public Lanternfig::UI::Slide {
public:
    explicit PlotScreen(Platform::UI::Node& node) : Slide(node) {
        using namespace Lanternfig::UI::Helpers;
        auto page = ScreenLayout::Build(node, "Real-Time Analyzer", false);
        auto& card = page.body->Add<Platform::UI::Panel>("Graph");
        card.size = {0, 900};
        card.color = Widgets::ThemeOf(node).surface;
        auto& plot = card.Add<Platform::UI::Image>("Plot");
        plot.stretch = {true, true, Platform::UI::Padding(120, 32, 32, 32)};
        plot.color = Platform::UI::Color(0, 0, 0, 0);
        std::vector<Platform::UI::TextLabel*> markers;
        for (int i = 0; i < 6; ++i) {
            markers.push_back(&Widgets::Label(card, "Marker " + std::to_string(i), "", TextStyle::Caption));
        }
        curve = &card.AddComponent<Curve>(plot, markers);
        curve->curves = 2;
        curve->displayedPoints = 512;
        Widgets::PrimaryButton(*page.footer, "Stop", "Stop Measuring");
    }
    void OnSlideIn() override {
        curve->Draw(0, Response(0));
        curve->Draw(1, Response(1));
    }
    void OnSlideOut() override {}
    Lanternfig::UI::Helpers::Curve* curve;
};

double Seconds(const std::function<void()>& f) {
    auto start = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Times `frame` against an empty frame of its own runtime, iteration by iteration.
void Measure(benchmark::State& state, Platform::Headless::HeadlessBackend& app, const std::function<void()>& perFrame) {
    Platform::Headless::HeadlessBackend empty(PhoneSize());
    empty.Step();
    empty.Draw();
    app.Draw();
    double emptyTotal = 0, frameTotal = 0;
    for (auto _ : state) {
        emptyTotal += Seconds([&] {
            empty.Step(1.0f / 144);
            empty.Draw();
        });
        double t = Seconds([&] {
            perFrame();
            app.Step(1.0f / 144);
            app.Draw();
        });
        frameTotal += t;
        state.SetIterationTime(t);
    }
    double n = static_cast<double>(state.iterations());
    state.counters["frame_ms"] = frameTotal / n * 1e3;
    state.counters["empty_ms"] = emptyTotal / n * 1e3;
    state.counters["ratio_to_empty"] = frameTotal / emptyTotal;
    state.counters["share_of_144fps"] = frameTotal / n / (1.0 / 144);
}

void BM_WelcomeScreenFrame(benchmark::State& state) {
    Platform::Headless::HeadlessBackend app(PhoneSize());
    Lanternfig::UI::Scene scene(app.GetRuntime());
    app.Steps(3);
    Measure(state, app, [] {});
}

void BM_TwoCurvePlotFrame(benchmark::State& state) {
    Platform::Headless::HeadlessBackend app(PhoneSize());
    Lanternfig::UI::Scene scene(app.GetRuntime());
    auto& screen = app.Canvas().Add<Platform::UI::Node>("PlotScreen").AddComponent<PlotScreen>();
    screen.GetNode().SetAsLastSibling();
    app.Step();
    scene.ShowForScreenshot(screen);
    app.Steps(3);
    // A live analyser redraws one curve every frame.
    Equalizer live = Response(2);
    Measure(state, app, [&] { screen.curve->JustUpdate(0, live); });
}

} // namespace

BENCHMARK(BM_WelcomeScreenFrame)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoCurvePlotFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Nothing of this computer's settings or data folder is read or written.
    Lanternfig::Persistence::DataDirectory::SetOverride(std::filesystem::temp_directory_path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
