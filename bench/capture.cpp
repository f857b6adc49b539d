// The cost of capturing, as a share of the real time the work stands for, on one core:
// - one capture block: the averager's block handler on a 16384-sample block (copy, level, Hann
//   window, 16384-point transform, magnitudes, the running sum, decibel spectrum), against the
//   8192 samples (170.7 ms at 48 kHz) of one hop, since one block comes per hop;
// - one analyser frame: the short spectrum of the newest 4096 samples (ForceRead), the one-second
//   display average and the conversion to a curve, against one frame at the 144 frames per second
//   the application aims for (the drawing of the curve is the screen's and not included).
// The goal is far below 5 % for both, so that no frame is dropped while measuring. Shown as
// "percent_of_real_time".
#include "Lanternfig/MeasuredCurve.h"
#include "Lanternfig/WindowAverager.h"
#include "Vorlen/Input/MultiplatformMicrophone.h"
#include "Vorlen/Utilities/TimeWindowedAverage.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

namespace {

using Vorlen::Input::CaptureBuffer;

constexpr double hopSeconds = 8192.0 / 48000.0;
constexpr double frameSeconds = 1.0 / 144.0;

std::vector<float> Noise(std::size_t n) {
    std::mt19937 generator(1);
    std::normal_distribution<float> value(0.0f, 0.1f);
    std::vector<float> samples(n);
    for (float& s : samples) {
        s = value(generator);
    }
    return samples;
}

// A device whose one-second ring is full of noise and whose position stands still.
class StillMicrophone : public Vorlen::Input::IMicrophone {
public:
    std::vector<std::string> GetDevices() override { return {"Still"}; }
    void GetDeviceCaps(const std::string&, int& low, int& high) override { low = high = 0; }
    std::shared_ptr<CaptureBuffer> StartDevice(const std::string&, bool loop, int lengthSec, int frequency) override {
        ring = std::make_shared<CaptureBuffer>(lengthSec * frequency, frequency, loop);
        ring->Write(Noise(static_cast<std::size_t>(ring->Samples())));
        ring->Skip(20000);
        return ring;
    }
    int GetPosition(const std::string&) override { return ring ? ring->Position() : 0; }
    bool IsRecording(const std::string&) override { return ring != nullptr; }
    void EndDevice(const std::string&) override { ring.reset(); }

private:
    std::shared_ptr<CaptureBuffer> ring;
};

// Times each iteration with the steady clock and reports their mean as a percentage of `seconds`.
class Share {
public:
    explicit Share(double seconds) : seconds(seconds) {}
    void Begin() { start = std::chrono::steady_clock::now(); }
    void End() { total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); }
    benchmark::Counter Percent() const {
        return benchmark::Counter(100.0 * total / seconds, benchmark::Counter::kAvgIterations);
    }

private:
    double seconds;
    double total = 0;
    std::chrono::steady_clock::time_point start;
};

void CaptureBlock(benchmark::State& state) {
    Lanternfig::WindowAverager averager;
    averager.StartAveraging();
    const std::vector<float> block = Noise(16384);
    Share share(hopSeconds);
    for (auto _ : state) {
        share.Begin();
        averager.ProcessBlock(block);
        benchmark::ClobberMemory();
        share.End();
    }
    state.counters["percent_of_real_time"] = share.Percent();
}

void AnalyserFrame(benchmark::State& state) {
    Vorlen::Input::MultiplatformMicrophone::SetOverride(std::make_shared<StillMicrophone>());
    Lanternfig::WindowAverager averager;
    averager.Enable();
    // A steady clock of its own, one frame per iteration, so the window holds 144 frames as it
    // would on screen.
    auto now = std::chrono::steady_clock::time_point{};
    Vorlen::Utilities::TimeWindowedAverage rta(std::chrono::seconds(1), [&] { return now; });
    Lanternfig::GraphWindow window;
    Share share(frameSeconds);
    for (auto _ : state) {
        now += std::chrono::microseconds(6944);
        share.Begin();
        rta.AddFrame(averager.ForceRead());
        Vorlen::Roomcal::Equalization::Equalizer curve =
            Lanternfig::MeasuredCurve::ParseSpectrum(*rta.Average(), averager.sampleRate, 10.0f, nullptr, &window);
        benchmark::DoNotOptimize(curve);
        share.End();
    }
    state.counters["percent_of_real_time"] = share.Percent();
    averager.Disable();
    Vorlen::Input::MultiplatformMicrophone::SetOverride(nullptr);
}

} // namespace

BENCHMARK(CaptureBlock)->Unit(benchmark::kMicrosecond);
BENCHMARK(AnalyserFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
