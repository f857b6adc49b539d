#pragma once
// Operations on graphs: float arrays that sample a response over a frequency range, either
// linearly (a spectrum straight from the transform) or logarithmically (a display or working curve).
//
// A linear graph of n values over [startFreq, endFreq] has value i at
// startFreq + i * (endFreq - startFreq) / (n - 1). A logarithmic graph has value 0 at startFreq and
// each next value at the previous frequency times step = 10^((log10 endFreq - log10 startFreq) / (n - 1)),
// in double precision by repeated multiplication, so its positions match the curve sampling of the
// equalizer and of the curve generator exactly (the last position may differ from endFreq by rounding).
//
// The single-precision arithmetic below is deliberate: these numbers end up in stored curves and
// exported filters, which must not change with the build.
#include "Vorlen/Utilities/Complex.h"

#include <cmath>
#include <concepts>
#include <cstddef>
#include <functional>
#include <iterator>
#include <ranges>
#include <span>
#include <utility>
#include <vector>

namespace Vorlen::Roomcal::Utilities {

// The callback of the two walkers: the frequency of an element and the element itself.
template <typename T>
using FrequencyFunction = std::function<void(double frequency, T& element)>;

namespace GraphUtils {

namespace Detail {
// Step between neighbouring positions of a logarithmic graph of n values.
inline double LogStep(double startFreq, double endFreq, std::size_t n) {
    return std::pow(10.0, (std::log10(endFreq) - std::log10(startFreq)) / static_cast<double>(n - 1));
}
} // namespace Detail

// Calls action(frequency, element) for every element of a linear graph. The frequency is
// (endFreq - startFreq) / (n - 1) * i + startFreq in double precision, so the last element lands
// exactly on endFreq whenever that product rounds back; a single element sits at startFreq.
template <std::ranges::random_access_range Range, typename Action>
    requires std::invocable<Action&, double, std::ranges::range_reference_t<Range>>
void ForEachLin(Range&& source, double startFreq, double endFreq, Action&& action) {
    auto first = std::ranges::begin(source);
    const std::size_t n = static_cast<std::size_t>(std::ranges::size(source));
    if (n == 1) {
        // (endFreq - startFreq) / 0 * 0 would be NaN: one value belongs to the start of the range.
        action(startFreq, first[0]);
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        double frequency = (endFreq - startFreq) / static_cast<double>(n - 1) * static_cast<double>(i) + startFreq;
        action(frequency, first[static_cast<std::ptrdiff_t>(i)]);
    }
}

// Calls action(frequency, element) for every element of a logarithmic graph.
template <std::ranges::random_access_range Range, typename Action>
    requires std::invocable<Action&, double, std::ranges::range_reference_t<Range>>
void ForEachLog(Range&& source, double startFreq, double endFreq, Action&& action) {
    auto first = std::ranges::begin(source);
    const std::size_t n = static_cast<std::size_t>(std::ranges::size(source));
    if (n == 0) {
        return;
    }
    // With one element the step is never used, so its division by zero does no harm.
    const double step = Detail::LogStep(startFreq, endFreq, n);
    double frequency = startFreq;
    for (std::size_t i = 0; i < n; ++i) {
        action(frequency, first[static_cast<std::ptrdiff_t>(i)]);
        frequency *= step;
    }
}

// Samples a full complex spectrum of N bins onto a logarithmic graph of resultSize values: value i
// is the magnitude of bin (int)(f_i * N / sampleRate), the bin at or below f_i. A position whose
// bin lies outside the response (endFreq at or above sampleRate, a start of 0 or below, a sample
// rate of 0) throws std::out_of_range naming endFreq or startFreq; so does a negative resultSize.
std::vector<float> ConvertToGraph(std::span<const Vorlen::Utilities::Complex> response, double startFreq,
                                  double endFreq, int sampleRate, int resultSize);
// The same for a half spectrum of M magnitudes: value i = response[(int)(f_i * 2M / sampleRate)].
// Positions at or above half the sample rate lie outside it and throw std::out_of_range.
std::vector<float> ConvertToGraph(std::span<const float> response, double startFreq, double endFreq, int sampleRate,
                                  int resultSize);

// Moving average over a window clipped at both ends, in one pass with a single-precision running
// sum. Element c is the mean of source[c - w + 1 .. c + w] (clipped to the array). Requires
// 1 <= windowSize and 2 * windowSize <= source length; otherwise std::invalid_argument.
std::vector<float> SmoothUniform(std::span<const float> source, int windowSize);

// Fractional-octave smoothing of a logarithmic graph: a window of +-octave octaves. An octave of
// 0 returns a copy. A start of 0 measures the range as log2(endFreq) octaves.
std::vector<float> SmoothGraph(std::span<const float> samples, float startFreq, float endFreq, float octave);
// One-third-octave smoothing.
std::vector<float> SmoothGraph(std::span<const float> samples, float startFreq, float endFreq);
// Smoothing whose width changes from startOctave at the first value towards endOctave at the last,
// a linear blend along the index (so along log frequency) that reaches endOctave's result only
// asymptotically: result[i] = a[i] + (1/n) * i * (b[i] - a[i]).
std::vector<float> SmoothGraph(std::span<const float> samples, float startFreq, float endFreq, float startOctave,
                               float endOctave);

// In place: value = max(20 * log10(value), minimum), the logarithm in double precision and the
// product in single precision. Zero becomes the minimum; a negative value or NaN becomes NaN.
void ConvertToDecibels(std::span<float> curve);
void ConvertToDecibels(std::span<float> curve, float minimum);
// In place: value = 10^(value * 0.05).
void ConvertFromDecibels(std::span<float> curve);

// Largest value; an empty graph throws std::invalid_argument.
float Max(std::span<const float> graph);
// (smallest, largest); an empty array throws std::invalid_argument.
std::pair<float, float> GetLimits(std::span<const float> values);
// Subtracts the arithmetic mean (accumulated in double precision) from every value.
void Normalize(std::span<float> graph);

// Pearson correlation of x and y over the whole of x.
double Correlation(std::span<const float> x, std::span<const float> y);
// Pearson correlation over the indices [start, end), with the two means taken over the whole
// arrays, in double precision. Indices outside either array throw std::out_of_range. Without
// variation in the range the result is NaN.
double Correlation(std::span<const float> x, std::span<const float> y, int start, int end);

} // namespace GraphUtils
} // namespace Vorlen::Roomcal::Utilities
