// Smoothing of the analyser's 2048-point curve, done for every displayed spectrum. The direct
// windowed mean is the reference: the running-sum smoothing should stay far below it.
#include "Vorlen/Roomcal/Utilities/GraphUtils.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace Vorlen::Roomcal::Utilities;

namespace {

// The fixed seed gives each benchmark the same 2048 levels, so their times compare on equal input.
std::vector<float> Curve() {
    std::mt19937 random(1);
    std::uniform_real_distribution<float> level(-100.0f, 0.0f);
    std::vector<float> curve(2048);
    for (float& v : curve) {
        v = level(random);
    }
    return curve;
}

void SmoothGraphTwoWidths(benchmark::State& state) {
    std::vector<float> curve = Curve();
    for (auto _ : state) {
        std::vector<float> smoothed = GraphUtils::SmoothGraph(curve, 10.0f, 20000.0f, 0.33333334f, 0.16666667f);
        benchmark::DoNotOptimize(smoothed.data());
    }
}
BENCHMARK(SmoothGraphTwoWidths);

void SmoothUniformThirdOctave(benchmark::State& state) {
    std::vector<float> curve = Curve();
    for (auto _ : state) {
        // If the points are evenly spaced in log frequency from 10 to 20000 Hz, about 10.97
        // octaves, a third of an octave is about 62 of the 2048.
        std::vector<float> smoothed = GraphUtils::SmoothUniform(curve, 62);
        benchmark::DoNotOptimize(smoothed.data());
    }
}
BENCHMARK(SmoothUniformThirdOctave);

// Reference: every element summed over its own window.
void DirectWindowedMeanThirdOctave(benchmark::State& state) {
    std::vector<float> curve = Curve();
    const int n = static_cast<int>(curve.size());
    const int w = 62;
    for (auto _ : state) {
        // Allocated per iteration because SmoothUniform also returns a new vector each time.
        std::vector<float> smoothed(curve.size());
        for (int c = 0; c < n; ++c) {
            int first = c < w ? 0 : c - w + 1;
            // Below w the window is 0 to c + 61, unclamped, so the curve needs at least 123
            // points; from w on it is c - 61 to c + 62, 124 points, cut at the end.
            int last = c < w ? c + w - 1 : std::min(n - 1, c + w);
            float sum = 0.0f;
            for (int k = first; k <= last; ++k) {
                sum += curve[static_cast<std::size_t>(k)];
            }
            // Dividing by the actual count keeps edge means unbiased: 62 points at c = 0 and at c
            // = 2047.
            smoothed[static_cast<std::size_t>(c)] = sum / static_cast<float>(last - first + 1);
        }
        benchmark::DoNotOptimize(smoothed.data());
    }
}
BENCHMARK(DirectWindowedMeanThirdOctave);

} // namespace

BENCHMARK_MAIN();
