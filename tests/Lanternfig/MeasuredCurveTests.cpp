// The spectrum-to-curve conversion: where the curve lies, the pink tilt, the calibration, and how
// the analyser's graph window follows the curve.
#include "Lanternfig/MeasuredCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

using Lanternfig::GraphWindow;
using Lanternfig::MeasuredCurve;
using Vorlen::Roomcal::Equalization::Band;
using Vorlen::Roomcal::Equalization::Equalizer;

// A decibel spectrum of 8192 values at 48 kHz: value(frequency of the element).
template <typename F>
std::vector<float> Spectrum(F value) {
    std::vector<float> spectrum(8192);
    for (std::size_t i = 0; i < spectrum.size(); ++i) {
        spectrum[i] = static_cast<float>(value(static_cast<double>(i) * 24000.0 / 8191.0));
    }
    return spectrum;
}

TEST(MeasuredCurve, TheCurveSpansTheStartFrequencyToJustBelow20kHz) {
    Equalizer curve = MeasuredCurve::ParseSpectrum(Spectrum([](double) { return -20.0; }), 48000, 10.0f, nullptr);
    ASSERT_FALSE(curve.Bands().empty());
    EXPECT_LE(curve.Bands().size(), 2048u);
    EXPECT_GE(curve.Bands().size(), 2040u);
    EXPECT_NEAR(curve.StartFrequency(), 10.0, 1e-9);
    EXPECT_LT(curve.EndFrequency(), 20000.0);
    EXPECT_GT(curve.EndFrequency(), 19900.0);
}

TEST(MeasuredCurve, AFlatSpectrumRisesThreeDecibelsPerOctave) {
    Equalizer curve = MeasuredCurve::ParseSpectrum(Spectrum([](double) { return -20.0; }), 48000, 10.0f, nullptr);
    // Away from the ends, where the smoothing bends the line a little.
    for (double f : {20.0, 50.0, 100.0, 1000.0, 5000.0, 10000.0}) {
        EXPECT_NEAR(curve[f], -20.0 + 3.0 * std::log2(f / 10.0), 0.05) << f << " Hz";
    }
    // At the very start the one-sided smoothing window sees only the rising side.
    EXPECT_NEAR(curve[10.0], -20.0, 1.0);
}

TEST(MeasuredCurve, ACalibrationIsSubtracted) {
    const std::vector<float> spectrum = Spectrum([](double f) { return 10.0 * std::sin(f / 300.0); });
    Equalizer plain = MeasuredCurve::ParseSpectrum(spectrum, 48000, 10.0f, nullptr);
    Equalizer oneDb(std::vector<Band>{{1.0, 1.0}, {30000.0, 1.0}}, true);
    Equalizer calibrated = MeasuredCurve::ParseSpectrum(spectrum, 48000, 10.0f, &oneDb);
    ASSERT_EQ(plain.Bands().size(), calibrated.Bands().size());
    for (std::size_t i = 0; i < plain.Bands().size(); ++i) {
        EXPECT_EQ(calibrated.Bands()[i].Frequency, plain.Bands()[i].Frequency);
        EXPECT_NEAR(calibrated.Bands()[i].Gain, plain.Bands()[i].Gain - 1.0, 1e-12);
    }
}

TEST(MeasuredCurve, TheGraphWindowJumpsUpAndFollowsDownOnlyBelowItsMiddle) {
    struct Case {
        double level; // of the curve after the tilt
        float peakAfter;
    };
    // peak 0, range 50: a curve at -30 moves the window to -5, one at -20 leaves it, one at +7
    // lifts it to +7.
    const Case cases[] = {{-30.0, -5.0f}, {-20.0, 0.0f}, {7.0, 7.0f}};
    for (const Case& c : cases) {
        // Falling 3 dB per octave, so that the tilted curve is flat at `level`.
        std::vector<float> spectrum =
            Spectrum([&](double f) { return c.level - 3.0 * std::log2(std::max(f, 10.0) / 10.0); });
        GraphWindow window;
        Equalizer curve = MeasuredCurve::ParseSpectrum(spectrum, 48000, 10.0f, nullptr, &window);
        EXPECT_NEAR(curve.PeakGain(), c.level, 0.2);
        EXPECT_NEAR(window.peak, c.peakAfter, 0.2) << c.level;
        EXPECT_EQ(window.dynamicRange, 50.0f);
    }
}

TEST(MeasuredCurve, RefusesTooShortASpectrumOrNoRate) {
    EXPECT_THROW(MeasuredCurve::ParseSpectrum(std::vector<float>{1.0f}, 48000, 10.0f, nullptr),
                 std::invalid_argument);
    EXPECT_THROW(MeasuredCurve::ParseSpectrum(std::vector<float>(16, 0.0f), 0, 10.0f, nullptr),
                 std::invalid_argument);
}

} // namespace
