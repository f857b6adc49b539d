#include "Vorlen/Roomcal/Utilities/GraphUtils.h"

#include "Vorlen/Utilities/NumberText.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace Vorlen::Roomcal::Utilities::GraphUtils {

using Vorlen::Utilities::Complex;
using Vorlen::Utilities::NumberText::Compose;

namespace {

// Walks the logarithmic positions and hands each one's bin to read(bin). binsPerSampleRate is N
// for a full spectrum and 2M for a half spectrum of M values; available is the number of values
// that exist. The index is checked before it is used, because a range that reaches the sample rate
// (or half of it for a half spectrum), or rounding of the last position, would read past the end.
template <typename Read>
std::vector<float> SampleLogarithmically(double startFreq, double endFreq, int sampleRate, int resultSize,
                                         double binsPerSampleRate, std::size_t available, Read read) {
    if (resultSize < 0) {
        throw std::out_of_range(Compose("resultSize must not be negative, was {0}.", resultSize));
    }
    std::vector<float> result(static_cast<std::size_t>(resultSize));
    ForEachLog(result, startFreq, endFreq, [&](double frequency, float& value) {
        double position = frequency * binsPerSampleRate / static_cast<double>(sampleRate);
        // Also rejects NaN (a start of 0 or below) and infinities (a sample rate of 0).
        if (!(position >= 0.0 && position < static_cast<double>(available))) {
            throw std::out_of_range(Compose(
                "The frequency {0} Hz lies outside the response of {1} values at {2} Hz; check startFreq and endFreq.",
                frequency, static_cast<std::int64_t>(available), sampleRate));
        }
        value = read(static_cast<std::size_t>(static_cast<int>(position)));
    });
    return result;
}

float ToDecibels(float value, float minimum) {
    float decibels = 20.0f * static_cast<float>(std::log10(static_cast<double>(value)));
    // NaN (from a negative value) stays NaN rather than turning into the minimum.
    return decibels < minimum ? minimum : decibels;
}

} // namespace

std::vector<float> ConvertToGraph(std::span<const Complex> response, double startFreq, double endFreq, int sampleRate,
                                  int resultSize) {
    return SampleLogarithmically(startFreq, endFreq, sampleRate, resultSize, static_cast<double>(response.size()),
                                 response.size(), [&](std::size_t bin) { return response[bin].Magnitude(); });
}

std::vector<float> ConvertToGraph(std::span<const float> response, double startFreq, double endFreq, int sampleRate,
                                  int resultSize) {
    return SampleLogarithmically(startFreq, endFreq, sampleRate, resultSize,
                                 2.0 * static_cast<double>(response.size()), response.size(),
                                 [&](std::size_t bin) { return response[bin]; });
}

std::vector<float> SmoothUniform(std::span<const float> source, int windowSize) {
    const std::size_t n = source.size();
    if (windowSize < 1 || 2 * static_cast<std::size_t>(windowSize) > n) {
        throw std::invalid_argument(Compose(
            "windowSize must be at least 1 and at most half the array length ({0} values), was {1}.",
            static_cast<std::int64_t>(n), windowSize));
    }
    const std::size_t w = static_cast<std::size_t>(windowSize);
    std::vector<float> result(n);
    float sum = 0.0f;
    for (std::size_t i = 0; i < w; ++i) {
        sum += source[i];
    }
    // Rising edge: the window [0, c + w - 1] grows by one value per element.
    for (std::size_t c = 0; c < w; ++c) {
        result[c] = sum / static_cast<float>(w + c);
        sum += source[w + c];
    }
    // Full window [c - w + 1, c + w].
    const float full = static_cast<float>(2 * w);
    for (std::size_t c = w; c < n - w; ++c) {
        sum += source[c + w];
        sum -= source[c - w];
        result[c] = sum / full;
    }
    // Falling edge: the window [c - w + 1, n - 1] shrinks by one value per element.
    std::size_t divisor = 2 * w - 1;
    for (std::size_t c = n - w; c < n; ++c) {
        sum -= source[c - w];
        result[c] = sum / static_cast<float>(divisor);
        --divisor;
    }
    return result;
}

std::vector<float> SmoothGraph(std::span<const float> samples, float startFreq, float endFreq, float octave) {
    if (octave == 0.0f) {
        return {samples.begin(), samples.end()};
    }
    double octaves = startFreq == 0.0f
                         ? std::log2(static_cast<double>(endFreq))
                         : std::log2(static_cast<double>(endFreq)) - std::log2(static_cast<double>(startFreq));
    // The count times the width is a single-precision product, the division by the range a double one.
    float spread = static_cast<float>(samples.size()) * octave;
    double window = static_cast<double>(spread) / octaves;
    // Truncating a NaN or a value beyond int would be undefined; such a window is too wide anyway.
    if (!(window > -static_cast<double>(samples.size()) - 1.0 && window < static_cast<double>(samples.size()) + 1.0)) {
        throw std::invalid_argument(
            Compose("octave {0} over {1}..{2} Hz gives no usable window for {3} values.", octave, startFreq, endFreq,
                    static_cast<std::int64_t>(samples.size())));
    }
    return SmoothUniform(samples, static_cast<int>(window));
}

std::vector<float> SmoothGraph(std::span<const float> samples, float startFreq, float endFreq) {
    return SmoothGraph(samples, startFreq, endFreq, 0.33333334f);
}

std::vector<float> SmoothGraph(std::span<const float> samples, float startFreq, float endFreq, float startOctave,
                               float endOctave) {
    std::vector<float> result = SmoothGraph(samples, startFreq, endFreq, startOctave);
    std::vector<float> b = SmoothGraph(samples, startFreq, endFreq, endOctave);
    const float perIndex = 1.0f / static_cast<float>(result.size());
    for (std::size_t i = 0; i < result.size(); ++i) {
        result[i] = result[i] + perIndex * static_cast<float>(i) * (b[i] - result[i]);
    }
    return result;
}

void ConvertToDecibels(std::span<float> curve) { ConvertToDecibels(curve, -100.0f); }

void ConvertToDecibels(std::span<float> curve, float minimum) {
    for (float& value : curve) {
        value = ToDecibels(value, minimum);
    }
}

void ConvertFromDecibels(std::span<float> curve) {
    for (float& value : curve) {
        value = static_cast<float>(std::pow(10.0, static_cast<double>(value) * 0.05));
    }
}

float Max(std::span<const float> graph) {
    if (graph.empty()) {
        throw std::invalid_argument("graph must not be empty.");
    }
    float max = graph[0];
    for (float value : graph) {
        if (value > max) {
            max = value;
        }
    }
    return max;
}

std::pair<float, float> GetLimits(std::span<const float> values) {
    if (values.empty()) {
        throw std::invalid_argument("values must not be empty.");
    }
    float min = values[0];
    float max = values[0];
    for (float value : values) {
        if (value < min) {
            min = value;
        }
        if (value > max) {
            max = value;
        }
    }
    return {min, max};
}

void Normalize(std::span<float> graph) {
    if (graph.empty()) {
        return;
    }
    double sum = 0.0;
    for (float value : graph) {
        sum += value;
    }
    const float mean = static_cast<float>(sum / static_cast<double>(graph.size()));
    for (float& value : graph) {
        value -= mean;
    }
}

double Correlation(std::span<const float> x, std::span<const float> y) {
    return Correlation(x, y, 0, static_cast<int>(x.size()));
}

double Correlation(std::span<const float> x, std::span<const float> y, int start, int end) {
    if (start < 0 || start > end) {
        throw std::out_of_range(Compose("start must lie in [0, end], was {0} with end {1}.", start, end));
    }
    if (static_cast<std::size_t>(end) > x.size() || static_cast<std::size_t>(end) > y.size()) {
        throw std::out_of_range(Compose("end {0} lies beyond x ({1} values) or y ({2} values).", end,
                                        static_cast<std::int64_t>(x.size()), static_cast<std::int64_t>(y.size())));
    }
    double meanX = 0.0;
    for (float value : x) {
        meanX += value;
    }
    meanX /= static_cast<double>(x.size());
    double meanY = 0.0;
    for (float value : y) {
        meanY += value;
    }
    meanY /= static_cast<double>(y.size());
    double products = 0.0;
    double squaresX = 0.0;
    double squaresY = 0.0;
    for (int k = start; k < end; ++k) {
        double dx = x[static_cast<std::size_t>(k)] - meanX;
        double dy = y[static_cast<std::size_t>(k)] - meanY;
        products += dx * dy;
        squaresX += dx * dx;
        squaresY += dy * dy;
    }
    return products / std::sqrt(squaresX * squaresY);
}

} // namespace Vorlen::Roomcal::Utilities::GraphUtils
