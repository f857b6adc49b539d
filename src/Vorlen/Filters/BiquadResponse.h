#pragma once
// The magnitude response of biquads as a device realises them, evaluated analytically in double
// precision (not measured through a transform of finite length). Two devices exist for an
// exported filter: one that loads its coefficients (the single-precision values the filter holds)
// and one that designs the filter itself from its centre frequency, Q and gain, in double
// precision. They differ most for narrow bass filters at high sample rates: at 96 kHz the stored
// coefficients of a +6 dB bell at 20 Hz peak at +7.2 dB for Q 20, and for Q 5 they lie 1.6 dB
// over the design at 18 Hz.
//
// |c0 + c1 z^-1 + c2 z^-2|^2 on the unit circle is written with s = sin^2(w / 2) as
//   (c0 + c1 + c2)^2 - 4 s (c0 c1 + c1 c2 + 4 c0 c2) + 16 c0 c2 s^2:
// at low frequencies the sum c0 + c1 + c2 is small, and this form keeps its digits where the
// expansion in cos w and cos 2w would cancel them away. The three terms are held as they are:
// summed exactly from stored coefficients, and in closed form for a design.
#include "Vorlen/Filters/BiquadFilter.h"

#include <vector>

namespace Vorlen::Filters {

// The two polynomials of a biquad, b0 + b1 z^-1 + b2 z^-2 over a0 + a1 z^-1 + a2 z^-2, in double,
// each by its three terms.
struct BiquadPolynomials {
    struct Terms {
        double sum = 1;   // c0 + c1 + c2
        double cross = 0; // c0 c1 + c1 c2 + 4 c0 c2
        double outer = 0; // c0 c2
        double PowerAt(double s) const { return sum * sum - 4 * s * cross + 16 * outer * s * s; }
    };
    Terms numerator;
    Terms denominator;

    // The stored single-precision coefficients (a0 = 1).
    static BiquadPolynomials Of(const BiquadCoefficients& coefficients);
    // The peaking filter designed in double precision from its settings: PeakingEQ's design
    // without the rounding to single precision.
    static BiquadPolynomials PeakingDesign(double centerFreq, double q, double gain, int sampleRate);

    // |H|^2 at s = HalfAngleSquare(frequency, sampleRate).
    double PowerAt(double s) const;
};

// sin^2(pi frequency / sampleRate), the variable of BiquadPolynomials::PowerAt.
double HalfAngleSquare(double frequency, int sampleRate);

// 20 log10 |H| at `frequency` Hz of the stored coefficients at `sampleRate`.
double ResponseDecibels(const BiquadCoefficients& coefficients, double frequency, int sampleRate);

// Frequencies from startFreq, each startFreq times 2^(k / pointsPerOctave), while at most endFreq
// (startFreq alone when endFreq is below it). startFreq must be positive and pointsPerOctave at
// least 1 (std::invalid_argument otherwise).
std::vector<double> LogSpacedFrequencies(double startFreq, double endFreq, int pointsPerOctave);

} // namespace Vorlen::Filters
