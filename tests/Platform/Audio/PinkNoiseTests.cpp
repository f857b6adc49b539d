// Periodic pink noise: the same power in every octave, exactly the asked RMS level, a real loop
// (Hermitian spectrum), and the same loop for the same seed.
#include "Platform/Audio/PinkNoise.h"
#include "Vorlen/Utilities/FFTCache.h"
#include "Vorlen/Utilities/Measurements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

using Platform::Audio::PinkNoise;
using Vorlen::Utilities::Complex;

TEST(PinkNoise, HasTheSamePowerInEveryOctaveAndTheAskedLevel) {
    const int length = 1 << 18;
    const int rate = 48000;
    const std::vector<float> loop = PinkNoise::Generate(length, rate, 3, -20.0);
    ASSERT_EQ(loop.size(), static_cast<std::size_t>(length));
    double power = 0;
    for (float s : loop) {
        power += static_cast<double>(s) * s;
    }
    EXPECT_NEAR(10 * std::log10(power / length), -20.0, 1e-4);

    // Power per octave from the loop's own transform (the library's transform, not the generator's).
    std::vector<Complex> spectrum = Vorlen::Utilities::Measurements::FFT(std::span<const float>(loop));
    auto octave = [&](double low) {
        double sum = 0;
        for (int j = 1; j < length / 2; ++j) {
            const double f = static_cast<double>(j) * rate / length;
            if (f >= low && f < 2 * low) {
                sum += spectrum[static_cast<std::size_t>(j)].SqrMagnitude();
            }
        }
        return 10 * std::log10(sum);
    };
    const double reference = octave(1000);
    for (double low : {20.0, 40.0, 80.0, 160.0, 320.0, 2000.0, 4000.0, 8000.0}) {
        EXPECT_NEAR(octave(low), reference, 0.05) << low << " Hz";
    }
    // Below 10 Hz the high-pass at 5 Hz takes the infrasound away.
    EXPECT_LT(octave(1.25), reference - 20);
}

TEST(PinkNoise, TheSpectrumIsHermitianAndTheSeedChoosesThePhases) {
    const std::vector<Complex> a = PinkNoise::Spectrum(1024, 48000, 1);
    const std::vector<Complex> b = PinkNoise::Spectrum(1024, 48000, 1);
    const std::vector<Complex> c = PinkNoise::Spectrum(1024, 48000, 2);
    EXPECT_TRUE(a[0].IsZero());
    EXPECT_TRUE(a[512].IsZero());
    bool differs = false;
    for (int j = 1; j < 512; ++j) {
        EXPECT_EQ(a[static_cast<std::size_t>(j)].Real, a[static_cast<std::size_t>(1024 - j)].Real);
        EXPECT_EQ(a[static_cast<std::size_t>(j)].Imaginary, -a[static_cast<std::size_t>(1024 - j)].Imaginary);
        EXPECT_EQ(a[static_cast<std::size_t>(j)].Real, b[static_cast<std::size_t>(j)].Real);
        EXPECT_NEAR(a[static_cast<std::size_t>(j)].Magnitude(), c[static_cast<std::size_t>(j)].Magnitude(), 1e-6);
        differs = differs || a[static_cast<std::size_t>(j)].Real != c[static_cast<std::size_t>(j)].Real;
    }
    EXPECT_TRUE(differs);
    EXPECT_THROW(PinkNoise::Spectrum(1000, 48000, 1), std::invalid_argument);
    EXPECT_THROW(PinkNoise::Spectrum(2, 48000, 1), std::invalid_argument);
    EXPECT_THROW(PinkNoise::Spectrum(1024, 0, 1), std::invalid_argument);
}

} // namespace
