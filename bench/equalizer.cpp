// Curve passes that every export runs many times. Smooth, Visualize and DownsampleLogarithmically
// must stay linear in the band count: each size is run at 2048 and 16384 bands over the same
// 10 Hz - 20 kHz range (so a 1/3-octave window also holds 8 times the bands), and the fitted
// complexity is printed. GetConvolution of 65536 taps is measured next to two 131072-point
// transforms (ours, and FFTW's for scale) in the same run; it runs three of them (the inverse and
// forward transform of the minimum-phase step, then the inverse to the impulse) plus a power per
// distinct gain of the curve's bins (all but the flat ends here), a logarithm per distinct
// magnitude (half the bins, the other half being their mirror image) and an exponential, sine
// and cosine per bin for the minimum phase. Without another cache of that size alive it also
// evaluates the 65536 twiddles of the transforms' top level.
//
// Two variants isolate what the filter design's own shortcuts save: the same filter made step by
// step (one indexer lookup and one power per bin, a logarithm per bin, one pass per step, fresh
// work space; the production transforms all the same), and the production call on a new thread
// each time, which finds no work space kept by its thread.
#include "Vorlen/Roomcal/Equalization/EQGenerator.h"
#include "Vorlen/Roomcal/Equalization/Equalizer.h"
#include "Vorlen/Utilities/FFTCache.h"
#include "Vorlen/Utilities/Measurements.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

using namespace Vorlen::Roomcal::Equalization;
using Vorlen::Utilities::Complex;

namespace {

Equalizer MeasuredCurve(int bands) {
    std::mt19937 random(1);
    std::normal_distribution<float> noise(0.0f, 3.0f);
    std::vector<float> gains(static_cast<std::size_t>(bands));
    for (std::size_t i = 0; i < gains.size(); ++i) {
        gains[i] = 6.0f * std::sin(static_cast<float>(i) * 2048.0f / static_cast<float>(bands) / 90.0f) + noise(random);
    }
    return EQGenerator::FromGraph(gains, 10, 20000);
}

void Smooth(benchmark::State& state) {
    const int bands = static_cast<int>(state.range(0));
    Equalizer curve = MeasuredCurve(bands);
    for (auto _ : state) {
        curve.Smooth(1.0 / 3);
        benchmark::DoNotOptimize(curve.Bands().data());
    }
    state.SetComplexityN(bands);
}
BENCHMARK(Smooth)->Arg(2048)->Arg(16384)->Complexity(benchmark::oN);

void Visualize(benchmark::State& state) {
    const int bands = static_cast<int>(state.range(0));
    Equalizer curve = MeasuredCurve(bands);
    for (auto _ : state) {
        std::vector<float> values = curve.Visualize(10, 20000, bands);
        benchmark::DoNotOptimize(values.data());
    }
    state.SetComplexityN(bands);
}
BENCHMARK(Visualize)->Arg(2048)->Arg(16384)->Complexity(benchmark::oN);

void DownsampleLogarithmically(benchmark::State& state) {
    const int bands = static_cast<int>(state.range(0));
    Equalizer curve = MeasuredCurve(bands);
    for (auto _ : state) {
        curve.DownsampleLogarithmically(bands, 10, 20000);
        benchmark::DoNotOptimize(curve.Bands().data());
    }
    state.SetComplexityN(bands);
}
BENCHMARK(DownsampleLogarithmically)->Arg(2048)->Arg(16384)->Complexity(benchmark::oN);

constexpr int taps = 65536;
constexpr int transformLength = 2 * taps;

void GetConvolution65536(benchmark::State& state) {
    Equalizer curve = MeasuredCurve(2048);
    curve.Smooth(1.0 / 6);
    for (auto _ : state) {
        std::vector<float> impulse = EQGenerator::GetConvolution(curve, 48000, taps, 1.0f);
        benchmark::DoNotOptimize(impulse.data());
    }
}
BENCHMARK(GetConvolution65536)->Unit(benchmark::kMillisecond);

// The same while another cache of that size is alive, so the engine's process-wide twiddle
// tables are not rebuilt for every call (they are dropped when the last cache of a level goes).
void GetConvolution65536WarmTables(benchmark::State& state) {
    Vorlen::Utilities::ThreadSafeFFTCache keepTablesAlive(transformLength);
    Equalizer curve = MeasuredCurve(2048);
    curve.Smooth(1.0 / 6);
    for (auto _ : state) {
        std::vector<float> impulse = EQGenerator::GetConvolution(curve, 48000, taps, 1.0f);
        benchmark::DoNotOptimize(impulse.data());
    }
}
BENCHMARK(GetConvolution65536WarmTables)->Unit(benchmark::kMillisecond);

// GetConvolution's steps one pass each, with the production transforms: the spectrum shaped by
// an indexer lookup and a power per bin, the logarithm of every bin, the inverse transform, the
// fold of the cepstrum, the forward transform, the exponential, the inverse transform to the
// impulse. The same bits as GetConvolution (the tests prove the step-by-step form against it).
std::vector<float> StepByStepConvolution(const Equalizer& eq, int sampleRate, int length) {
    namespace Measurements = Vorlen::Utilities::Measurements;
    const std::size_t n = 2 * static_cast<std::size_t>(length);
    std::vector<Complex> x(n, Complex(1.0f, 0.0f));
    const int count = static_cast<int>(n / 2 + 1);
    const double end = sampleRate / 2;
    auto factor = [&](std::size_t i) {
        const double position = static_cast<double>(i) * end / (count - 1);
        return static_cast<float>(std::pow(10.0, static_cast<double>(static_cast<float>(eq[position])) * 0.05));
    };
    x[0] = x[0] * factor(0);
    for (std::size_t i = 1; i <= n / 2; ++i) {
        x[i] = x[i] * factor(i);
        x[n - i] = Complex(x[i].Real, -x[i].Imaginary);
    }
    Vorlen::Utilities::ThreadSafeFFTCache cache(static_cast<int>(n));
    for (auto& v : x) {
        const float r = v.Real;
        v = Complex(std::log(std::fabs(r)), r < 0.0f ? 1.3643763f : 0.0f);
    }
    Measurements::InPlaceIFFT(x, cache);
    for (std::size_t k = 1; k < n / 2; ++k) {
        const Complex a = x[k];
        const Complex b = x[n - k];
        x[k] = Complex(a.Real + b.Real, a.Imaginary - b.Imaginary);
        x[n - k] = Complex();
    }
    x[n / 2].Imaginary = -x[n / 2].Imaginary;
    Measurements::InPlaceFFT(x, cache);
    for (auto& v : x) {
        const float magnitude = std::exp(v.Real);
        v = Complex(magnitude * std::cos(v.Imaginary), magnitude * std::sin(v.Imaginary));
    }
    Measurements::InPlaceIFFT(x, cache);
    std::vector<float> result(static_cast<std::size_t>(length));
    for (std::size_t i = 0; i < result.size(); ++i) {
        result[i] = x[i].Real;
    }
    return result;
}

void GetConvolution65536StepByStep(benchmark::State& state) {
    Vorlen::Utilities::ThreadSafeFFTCache keepTablesAlive(transformLength);
    Equalizer curve = MeasuredCurve(2048);
    curve.Smooth(1.0 / 6);
    if (StepByStepConvolution(curve, 48000, taps) != EQGenerator::GetConvolution(curve, 48000, taps, 1.0f)) {
        state.SkipWithError("the step-by-step filter differs from GetConvolution's");
        return;
    }
    for (auto _ : state) {
        std::vector<float> impulse = StepByStepConvolution(curve, 48000, taps);
        benchmark::DoNotOptimize(impulse.data());
    }
}
BENCHMARK(GetConvolution65536StepByStep)->Unit(benchmark::kMillisecond);

// Warm tables, but every call on a thread of its own: the work space a thread keeps between its
// filters is new each time (about 2 MiB, first touched by this call). Starting and joining a
// thread costs some tens of microseconds of it.
void GetConvolution65536FreshThread(benchmark::State& state) {
    Vorlen::Utilities::ThreadSafeFFTCache keepTablesAlive(transformLength);
    Equalizer curve = MeasuredCurve(2048);
    curve.Smooth(1.0 / 6);
    for (auto _ : state) {
        std::vector<float> impulse;
        std::thread([&] { impulse = EQGenerator::GetConvolution(curve, 48000, taps, 1.0f); }).join();
        benchmark::DoNotOptimize(impulse.data());
    }
}
BENCHMARK(GetConvolution65536FreshThread)->Unit(benchmark::kMillisecond);

// The three forms timed alternately in one loop, so that the ratios compare the same machine
// state (the counters are milliseconds per filter and the ratios to the production call).
void ConvolutionRatios(benchmark::State& state) {
    Vorlen::Utilities::ThreadSafeFFTCache keepTablesAlive(transformLength);
    Equalizer curve = MeasuredCurve(2048);
    curve.Smooth(1.0 / 6);
    using Clock = std::chrono::steady_clock;
    double production = 0.0, stepByStep = 0.0, freshThread = 0.0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(EQGenerator::GetConvolution(curve, 48000, taps, 1.0f).data());
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(StepByStepConvolution(curve, 48000, taps).data());
        auto t2 = Clock::now();
        std::thread([&] { benchmark::DoNotOptimize(EQGenerator::GetConvolution(curve, 48000, taps, 1.0f).data()); })
            .join();
        auto t3 = Clock::now();
        production += std::chrono::duration<double, std::milli>(t1 - t0).count();
        stepByStep += std::chrono::duration<double, std::milli>(t2 - t1).count();
        freshThread += std::chrono::duration<double, std::milli>(t3 - t2).count();
    }
    const double count = static_cast<double>(state.iterations());
    state.counters["production_ms"] = production / count;
    state.counters["step_by_step/production"] = stepByStep / production;
    state.counters["fresh_thread/production"] = freshThread / production;
}
BENCHMARK(ConvolutionRatios)->Unit(benchmark::kMillisecond)->Iterations(40);

// Reference: the forward and the inverse transform of 131072 points that the minimum-phase step
// needs, on a cache made beforehand.
void TwoTransforms131072(benchmark::State& state) {
    Vorlen::Utilities::ThreadSafeFFTCache cache(transformLength);
    std::vector<Complex> data(transformLength, Complex(1.0f, 0.0f));
    for (auto _ : state) {
        Vorlen::Utilities::Measurements::InPlaceFFT(data, cache);
        Vorlen::Utilities::Measurements::InPlaceIFFT(data, cache);
        benchmark::DoNotOptimize(data.data());
    }
}
BENCHMARK(TwoTransforms131072)->Unit(benchmark::kMillisecond);

void TwoTransforms131072FFTW(benchmark::State& state) {
    fftwf_complex* data = fftwf_alloc_complex(transformLength);
    fftwf_plan forward = fftwf_plan_dft_1d(transformLength, data, data, FFTW_FORWARD, FFTW_ESTIMATE);
    fftwf_plan backward = fftwf_plan_dft_1d(transformLength, data, data, FFTW_BACKWARD, FFTW_ESTIMATE);
    for (int i = 0; i < transformLength; ++i) {
        data[i][0] = 1.0f;
        data[i][1] = 0.0f;
    }
    for (auto _ : state) {
        fftwf_execute(forward);
        fftwf_execute(backward);
        benchmark::DoNotOptimize(data);
    }
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(backward);
    fftwf_free(data);
}
BENCHMARK(TwoTransforms131072FFTW)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
