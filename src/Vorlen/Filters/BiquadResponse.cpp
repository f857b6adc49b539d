#include "Vorlen/Filters/BiquadResponse.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace Vorlen::Filters {

namespace {

// The terms of c0 + c1 z^-1 + c2 z^-2. Single-precision values of one magnitude sum exactly in
// double, so the small sum of a bass filter keeps all its digits.
BiquadPolynomials::Terms TermsOf(double c0, double c1, double c2) {
    return {c0 + c1 + c2, c0 * c1 + c1 * c2 + 4 * c0 * c2, c0 * c2};
}

// The terms of the peaking design's (1 + k) - 2 cos(w0) z^-1 + (1 - k) z^-2, with
// 2 - 2 cos(w0) = 4 sin^2(w0 / 2) written out so that nothing cancels at low frequencies.
BiquadPolynomials::Terms PeakingTerms(double halfSine, double k) {
    const double halfSquare = halfSine * halfSine;
    return {4 * halfSquare, 8 * halfSquare - 4 * k * k, 1 - k * k};
}

} // namespace

BiquadPolynomials BiquadPolynomials::Of(const BiquadCoefficients& c) {
    return {TermsOf(c.b0, c.b1, c.b2), TermsOf(1.0, c.a1, c.a2)};
}

BiquadPolynomials BiquadPolynomials::PeakingDesign(double centerFreq, double q, double gain, int sampleRate) {
    const double a = std::pow(10.0, gain / 40);
    const double w0 = 2 * std::numbers::pi * centerFreq / sampleRate;
    const double alpha = std::sin(w0) / (2 * q);
    const double halfSine = std::sin(w0 / 2);
    // b = (1 + alpha a, -2 cos w0, 1 - alpha a), a = (1 + alpha / a, -2 cos w0, 1 - alpha / a); the
    // common factor 1 / a0 cancels in the ratio of the powers.
    return {PeakingTerms(halfSine, alpha * a), PeakingTerms(halfSine, alpha / a)};
}

double BiquadPolynomials::PowerAt(double s) const {
    return numerator.PowerAt(s) / denominator.PowerAt(s);
}

double HalfAngleSquare(double frequency, int sampleRate) {
    const double half = std::sin(std::numbers::pi * frequency / sampleRate);
    return half * half;
}

double ResponseDecibels(const BiquadCoefficients& coefficients, double frequency, int sampleRate) {
    return 10 * std::log10(BiquadPolynomials::Of(coefficients).PowerAt(HalfAngleSquare(frequency, sampleRate)));
}

std::vector<double> LogSpacedFrequencies(double startFreq, double endFreq, int pointsPerOctave) {
    if (!(startFreq > 0) || pointsPerOctave < 1) {
        throw std::invalid_argument("startFreq must be positive and pointsPerOctave at least 1.");
    }
    std::vector<double> frequencies{startFreq};
    // Each position from the start and its index, so that rounding does not accumulate.
    for (int k = 1;; ++k) {
        const double f = startFreq * std::exp2(static_cast<double>(k) / pointsPerOctave);
        if (f > endFreq) {
            break;
        }
        frequencies.push_back(f);
    }
    return frequencies;
}

} // namespace Vorlen::Filters
