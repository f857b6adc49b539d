/*
 * Builds noise in the frequency domain and turns it into a loop with an inverse FFT. Generate
 * chains the steps: Spectrum sets magnitudes from Shape and random phases, Loop transforms them,
 * and a final gain sets the level. Spectrum and Loop can also be called separately, to filter the
 * bins in between.
 */
#include "Platform/Audio/PinkNoise.h"

#include "Lanternfig/Simulation/RandomStream.h"
#include "Vorlen/Utilities/FFTCache.h"
#include "Vorlen/Utilities/Measurements.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace Platform::Audio {

using Vorlen::Utilities::Complex;

double PinkNoise::Shape(double frequency) {
    // Written as a negation so that NaN gives 0 too.
    if (!(frequency > 0)) {
        return 0;
    }
    // 4th-order Butterworth high-pass: |H|^2 = x^8 / (1 + x^8).
    const double x = frequency / lowCut;
    // At the 5 Hz corner x is 1, so the high-pass factor is sqrt(1/2), about 0.707.
    const double x8 = std::pow(x, 8.0);
    return std::sqrt(1.0 / frequency) * std::sqrt(x8 / (1.0 + x8));
}

std::vector<Complex> PinkNoise::Spectrum(int length, int sampleRate, std::uint64_t seed) {
    if (length < 4 || (length & (length - 1)) != 0) {
        throw std::invalid_argument("length: a pink-noise loop is a power of two of at least 4 samples long.");
    }
    if (sampleRate <= 0) {
        throw std::invalid_argument("sampleRate: pink noise needs a positive sample rate.");
    }
    Lanternfig::Simulation::RandomStream random(seed);
    std::vector<Complex> spectrum(static_cast<std::size_t>(length));
    const double binWidth = static_cast<double>(sampleRate) / length;
    // Bins 0 and length / 2 are left at zero. For length 8, j runs over 1 to 3 and the mirrored
    // bins are 7 to 5. One phase is drawn per bin in rising order, so changing this order changes
    // the loop a seed gives.
    for (int j = 1; j < length / 2; ++j) {
        const double magnitude = Shape(j * binWidth);
        const double phase = 2 * std::numbers::pi * random.Uniform();
        const Complex value(static_cast<float>(magnitude * std::cos(phase)), static_cast<float>(magnitude * std::sin(phase)));
        spectrum[static_cast<std::size_t>(j)] = value;
        spectrum[static_cast<std::size_t>(length - j)] = Complex(value.Real, -value.Imaginary);
    }
    return spectrum;
}

std::vector<float> PinkNoise::Loop(std::vector<Complex>& spectrum) {
    // Its own scratch: the loops are made on worker threads.
    Vorlen::Utilities::ThreadSafeFFTCache cache(static_cast<int>(spectrum.size()));
    Vorlen::Utilities::Measurements::InPlaceIFFT(spectrum, cache);
    std::vector<float> loop(spectrum.size());
    Vorlen::Utilities::Measurements::GetRealPart(spectrum, loop);
    return loop;
}

std::vector<float> PinkNoise::Generate(int length, int sampleRate, std::uint64_t seed, double rmsDbfs) {
    std::vector<Complex> spectrum = Spectrum(length, sampleRate, seed);
    std::vector<float> loop = Loop(spectrum);
    double power = 0;
    for (float s : loop) {
        power += static_cast<double>(s) * s;
    }
    const double rms = std::sqrt(power / static_cast<double>(loop.size()));
    // For -20 dB the target RMS is 0.1, so a loop measuring 0.05 is scaled by 2. A silent loop
    // stays silent instead of dividing by zero.
    const double scale = rms > 0 ? std::pow(10.0, rmsDbfs / 20.0) / rms : 0.0;
    for (float& s : loop) {
        s = static_cast<float>(s * scale);
    }
    return loop;
}

} // namespace Platform::Audio
