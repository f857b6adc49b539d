/*
 * Converts between Q, bandwidth and shelf slope with closed formulas and no stored state. Both
 * slope directions take G from LinearGain, so they stay inverses of each other only while they
 * share it.
 */
#include "Vorlen/Filters/Utilities/QFactor.h"

#include <cmath>

namespace Vorlen::Filters::Utilities::QFactor {

namespace {

// log10(2): the bandwidth is computed as a base-10 logarithm divided by it.
constexpr double Log10Of2 = 0.3010299956639812;

double LinearGain(double gain) {
    return std::pow(10.0, gain * static_cast<double>(0.05f));
}

} // namespace

double FromBandwidth(double octaves) {
    const double width = std::pow(2.0, octaves);
    return std::sqrt(width) / (width - 1.0);
}

double FromBandwidth(double centerFreq, double startFreq, double endFreq) {
    return centerFreq / (endFreq - startFreq);
}

double FromBandwidth(double centerFreq, double freqRange) {
    return centerFreq / freqRange;
}

double ToBandwidth(double q) {
    const double inner = 1.0 / (q * q) + 2.0;
    // Larger root of w^2 - inner * w + 1 = 0 for w = 2^octaves; the roots are reciprocal, and the
    // smaller would give a negative bandwidth. For 1 / q^2 = 0.5, inner is 2.5 and w is 1.25 +
    // 0.75 = 2: one octave.
    const double width = 1.0 / (2.0 * q * q) + 1.0 + std::sqrt(inner * inner / 4.0 - 1.0);
    return std::log10(width) / Log10Of2;
}

double FromSlope(double slope, double gain) {
    const double g = LinearGain(gain);
    return 1.0 / std::sqrt((1.0 / slope - 1.0) * (g + 1.0 / g) + 2.0);
}

double FromSlopeDecibels(double slope, double gain) {
    // The ratio is made positive because a cut has a negative gain: 6 dB at -12 dB gives S = 0.5.
    return FromSlope(std::abs(slope / gain), gain);
}

double ToSlope(double q, double gain) {
    const double g = LinearGain(gain);
    return 1.0 / ((1.0 / (q * q) - 2.0) / (g + 1.0 / g) + 1.0);
}

} // namespace Vorlen::Filters::Utilities::QFactor
