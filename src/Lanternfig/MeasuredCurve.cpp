/*
 * Turns evenly spaced spectrum values into bands, then tilts, resamples, smooths, limits and
 * calibrates them in that order. The graph window is updated last, from the finished curve, and
 * does not alter it.
 */
#include "Lanternfig/MeasuredCurve.h"

#include "Vorlen/Roomcal/Equalization/EQGenerator.h"
#include "Vorlen/Roomcal/Utilities/GraphUtils.h"

#include <stdexcept>
#include <vector>

namespace Lanternfig {

using Vorlen::Roomcal::Equalization::Band;
using Vorlen::Roomcal::Equalization::Equalizer;
namespace EQGenerator = Vorlen::Roomcal::Equalization::EQGenerator;
namespace GraphUtils = Vorlen::Roomcal::Utilities::GraphUtils;

namespace {

// +3 dB per octave: pink noise, whose power falls by 3 dB per octave, then reads flat.
constexpr double pinkTilt = 3;
// One-third octave of smoothing at the low end, one-sixth at the high end (single precision).
constexpr float lowSmoothing = 1.0f / 3.0f;
constexpr float highSmoothing = 1.0f / 6.0f;

} // namespace

Equalizer MeasuredCurve::ParseSpectrum(std::span<const float> spectrum, int sampleRate, float startFrequency,
                                            const Equalizer* calibration, GraphWindow* window) {
    // Two values are the least that span a range: with one, `last` below would be 0 and the
    // frequency a division by zero.
    if (spectrum.size() < 2) {
        throw std::invalid_argument("spectrum: a spectrum to convert has at least two values.");
    }
    if (sampleRate <= 0) {
        throw std::invalid_argument("sampleRate: the sample rate of a spectrum is positive.");
    }
    const double start = startFrequency;
    const double last = static_cast<double>(spectrum.size() - 1);
    const double nyquist = sampleRate / 2.0;
    std::vector<Band> bands;
    bands.reserve(spectrum.size());
    for (std::size_t i = 0; i < spectrum.size(); ++i) {
        // Five values at 48000 Hz land on 0, 6000, 12000, 18000 and 24000 Hz.
        bands.emplace_back(static_cast<double>(i) * nyquist / last, spectrum[i]);
    }
    Equalizer raw(std::move(bands), true);
    raw.AddSlope(pinkTilt, start, endFrequency);
    std::vector<float> samples = raw.Visualize(start, endFrequency, curvePoints);
    samples =
        GraphUtils::SmoothGraph(samples, startFrequency, static_cast<float>(endFrequency), lowSmoothing, highSmoothing);
    Equalizer curve = EQGenerator::FromGraph(samples, start, endFrequency);
    curve.Limit(start, endFrequency);
    // Applied after smoothing, so the detail of the calibration curve is not smoothed away.
    if (calibration) {
        curve.Calibrate(*calibration);
    }
    // With peak 0 and range 50, a curve peaking at 6 dB moves the window to 6. One at -10 leaves
    // it alone, being above the middle at -25, which keeps the graph steady. One at -40 gives -40
    // + 25 = -15, putting the curve's peak at the middle.
    if (window) {
        const double peakGain = curve.PeakGain();
        if (peakGain > window->peak) {
            window->peak = static_cast<float>(peakGain);
        } else if (peakGain < window->peak - window->dynamicRange / 2) {
            window->peak = static_cast<float>(peakGain + window->dynamicRange / 2);
        }
    }
    return curve;
}

} // namespace Lanternfig
