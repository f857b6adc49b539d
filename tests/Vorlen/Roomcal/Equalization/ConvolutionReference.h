#pragma once
// Equalizer::Apply and EQGenerator::GetConvolution written out step by step: one indexer lookup
// and one power per bin, one pass per step, every transform by the literal recursion. The
// optimised code must give exactly these bits; the curves below exercise its shortcuts (runs of
// equal gains, flat ends, mirrored bins) and the paths around them.
#include "Vorlen/Roomcal/Equalization/EQGenerator.h"
#include "Vorlen/Roomcal/Equalization/Equalizer.h"
#include "Vorlen/Utilities/FFTCache.h"
#include "Vorlen/Utilities/TransformReference.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <span>
#include <vector>

namespace TestSupport {

inline void LiteralApply(const Vorlen::Roomcal::Equalization::Equalizer& eq, std::span<Complex> response, int sampleRate) {
    const std::size_t length = response.size();
    if (length == 0) {
        return;
    }
    const int count = static_cast<int>(length / 2 + 1);
    const double end = sampleRate / 2;
    auto factor = [&](std::size_t i) {
        float gain = 0.0f;
        if (!eq.Bands().empty()) {
            const double position = 0.0 + static_cast<double>(i) * (end - 0.0) / (count - 1);
            gain = static_cast<float>(eq[position]);
        }
        return static_cast<float>(std::pow(10.0, static_cast<double>(gain) * 0.05));
    };
    response[0] = response[0] * factor(0);
    for (std::size_t i = 1; i <= length / 2; ++i) {
        response[i] = response[i] * factor(i);
        response[length - i] = Complex(response[i].Real, -response[i].Imaginary);
    }
}

inline std::vector<float> LiteralConvolution(const Vorlen::Roomcal::Equalization::Equalizer& eq, int sampleRate, int length,
                                             float gain, std::optional<std::span<const Complex>> initial) {
    const std::size_t n = 2 * static_cast<std::size_t>(length);
    std::vector<Complex> spectrum(n);
    for (std::size_t i = 0; i < n; ++i) {
        spectrum[i] = Complex(initial ? (*initial)[i].Magnitude() * gain : gain, 0.0f);
    }
    LiteralApply(eq, spectrum, sampleRate);
    Vorlen::Utilities::ThreadSafeFFTCache cache(static_cast<int>(n));
    LiteralMinimumPhaseSpectrum(spectrum, cache);
    LiteralScaledInverse(spectrum, cache);
    std::vector<float> taps(static_cast<std::size_t>(length));
    for (std::size_t i = 0; i < taps.size(); ++i) {
        taps[i] = spectrum[i].Real;
    }
    return taps;
}

inline bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

inline bool SameBits(std::span<const Complex> a, std::span<const Complex> b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Complex)) == 0;
}

// A measured room response: 2048 log-spaced bands from 10 Hz to 20 kHz, a slow ripple plus noise,
// smoothed by 1/6 octave (as the exports do before making filters).
inline Vorlen::Roomcal::Equalization::Equalizer MeasuredCurve(unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0f, 3.0f);
    std::vector<float> gains(2048);
    for (std::size_t i = 0; i < gains.size(); ++i) {
        gains[i] = 6.0f * std::sin(static_cast<float>(i) / 90.0f) + noise(random);
    }
    auto curve = Vorlen::Roomcal::Equalization::EQGenerator::FromGraph(gains, 10, 20000);
    curve.Smooth(1.0 / 6);
    return curve;
}

struct CurveCase {
    const char* name;
    Vorlen::Roomcal::Equalization::Equalizer curve;
};

// Curves with and without runs of equal gains.
inline std::vector<CurveCase> ConvolutionCurves() {
    using Vorlen::Roomcal::Equalization::Band;
    using Vorlen::Roomcal::Equalization::Equalizer;
    return {
        {"measured", MeasuredCurve(1)},
        {"correction with flat ends", Equalizer({{20, 6}, {80, 6}, {300, -4}, {1000, 0}, {4000, 2}, {12000, -3}, {20000, -12}}, true)},
        {"steps with flat runs", Equalizer({{100, 0}, {1000, 0}, {1000.5, -6}, {5000, -6}, {5001, 3.25}}, true)},
        {"single band", Equalizer({{1000, -2.5}}, true)},
        {"no bands", Equalizer()},
        {"extreme gains", Equalizer({{30, -300}, {60, 120}, {90, -45.123456789}, {23000, 0.0001}, {30000, -0.0001}}, true)},
    };
}

} // namespace TestSupport
