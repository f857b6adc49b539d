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
#include "Vorlen/Roomcal/Equalization/EQGenerator.h"
#include "Vorlen/Roomcal/Equalization/Equalizer.h"
#include "Vorlen/Utilities/FFTCache.h"
#include "Vorlen/Utilities/Measurements.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <random>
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
