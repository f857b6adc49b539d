#pragma once
// Periodic pink noise: a loop of a power-of-two length whose spectrum has the same power in every
// octave (amplitude falling as 1/sqrt(f)) at every bin, with random phases, so the loop repeats
// without a seam and every stretch of it is noise of exactly that shape. Below 10 Hz a 4th-order
// high-pass at 5 Hz keeps loudspeakers and microphones out of infrasound; DC and the bin at half
// the rate are empty. The phases come from a seeded stream, so a seed always gives the same loop.
#include "Vorlen/Utilities/Complex.h"

#include <cstdint>
#include <vector>

namespace Platform::Audio {

class PinkNoise {
public:
    // The corner of the high-pass, Hz.
    static constexpr double lowCut = 5;

    // The amplitude of the noise at `frequency` (Hz) relative to 1 Hz: sqrt(1 / f) times the
    // high-pass; 0 at and below 0 Hz.
    static double Shape(double frequency);

    // The loop's spectrum, Hermitian (so its inverse transform is real): bin j at j * sampleRate /
    // length Hz has the magnitude Shape(f) and a random phase. `length` is a power of two of at
    // least 4; std::invalid_argument otherwise, or for a rate that is not positive.
    static std::vector<Vorlen::Utilities::Complex> Spectrum(int length, int sampleRate, std::uint64_t seed);

    // The loop itself, scaled to an RMS of `rmsDbfs` dB full scale.
    static std::vector<float> Generate(int length, int sampleRate, std::uint64_t seed, double rmsDbfs);

    // The real loop of a spectrum made by Spectrum (and perhaps filtered), by the scaled inverse
    // transform. `spectrum` is used as work space.
    static std::vector<float> Loop(std::vector<Vorlen::Utilities::Complex>& spectrum);
};

} // namespace Platform::Audio
