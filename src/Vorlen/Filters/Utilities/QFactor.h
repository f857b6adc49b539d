#pragma once
// Conversions between the Q of a second-order filter, its bandwidth in octaves or Hz, and the
// shelf slope S of a shelving filter. G is the linear gain 10^(gain * 0.05), the factor 0.05 taken
// in single precision.
namespace Vorlen::Filters::Utilities::QFactor {

// 1 / sqrt(2): the Q of a maximally flat second-order response and the default Q of every filter.
inline constexpr double reference = 0.7071067811865475;

// The Q of a band N octaves wide: sqrt(2^N) / (2^N - 1).
double FromBandwidth(double octaves);
// centerFreq / (endFreq - startFreq).
double FromBandwidth(double centerFreq, double startFreq, double endFreq);
// centerFreq / freqRange.
double FromBandwidth(double centerFreq, double freqRange);
// The bandwidth in octaves of a Q, the inverse of FromBandwidth(octaves).
double ToBandwidth(double q);
// The Q of a shelf of slope S and the given gain: 1 / sqrt((1/S - 1) (G + 1/G) + 2).
double FromSlope(double slope, double gain);
// The same with the slope given in dB: S = |slope / gain|.
double FromSlopeDecibels(double slope, double gain);
// The shelf slope S of a Q and gain: 1 / ((1/q^2 - 2) / (G + 1/G) + 1), the inverse of FromSlope.
double ToSlope(double q, double gain);

} // namespace Vorlen::Filters::Utilities::QFactor
