#pragma once
// Keeps the summed response of a fitted list of peaking filters within a boost limit.
//
// The free and the fixed-grid fits (PeakingEqualizer) minimise the summed absolute deviation from
// their target; nothing in them bounds the sum of the filters. Where the correction is held at its
// boost cap over a stretch (a loudspeaker's roll-off, a room dip) the free fit realises the flat
// top with overlapping bells whose sum ripples above it, and the fixed-grid sets stack
// neighbouring bands the same way: the exported set then boosts by more than the correction
// allows.
//
// The limiter evaluates the filters as the target realises them (analytically, at their own
// sample rate: from their coefficients where the export carries coefficients, from a
// double-precision design of their settings where it carries centre frequency, Q and gain; see
// Filters/BiquadResponse.h) at PointsPerOctave log-spaced frequencies over the band it watches.
// While the sum exceeds the limit by more than Tolerance it lowers the boost of the filter that
// contributes most at the highest point, by that filter's share of the excess, to a multiple of
// the gain precision towards 0 dB (at least one step). A list within the limit is left exactly as
// it was.
#include "Vorlen/Filters/BiquadResponse.h"
#include "Vorlen/Filters/PeakingEQ.h"

#include <span>
#include <vector>

namespace Vorlen::Roomcal::Equalization {

class BoostLimiter {
public:
    // How the exported filters are realised.
    enum class Realisation {
        Coefficients, // the device loads the filters' single-precision coefficients
        Design,       // the device designs each filter from its settings
    };

    // dB the summed response may exceed the limit by at a checked frequency.
    static constexpr double Tolerance = 0.01;
    // Density of the checked frequencies. Half-way between two of them (2^(1/1536) apart) the
    // response of a +6 dB bell of Q 50, the narrowest that the searches of the built-in targets
    // produce, lies 0.0033 dB under its peak (Q 20 at +20 dB: 0.0035 dB), so a peak that falls
    // between checked frequencies exceeds what they show by no more than that.
    static constexpr int PointsPerOctave = 1536;

    // Watches startFreq .. endFreq (Hz); frequencies from the filters' half sample rate on are not
    // checked.
    BoostLimiter(double startFreq, double endFreq, Realisation realisation);

    // Lowers gains in place so that the summed response stays within limit + Tolerance dB at
    // every checked frequency, never below max(0, minGain) and always to multiples of
    // gainPrecision (which must be positive: std::invalid_argument). The filters share one sample
    // rate. Returns the number of gain changes; stops early when no boosting filter is left to
    // lower.
    int Apply(std::vector<Filters::PeakingEQ>& filters, double limit, double gainPrecision, double minGain = 0) const;

    // The largest summed response at the checked frequencies, dB; 0 for no filters.
    double Peak(std::span<const Filters::PeakingEQ> filters) const;

    // The filter's polynomials as realised.
    static Filters::BiquadPolynomials Realised(const Filters::PeakingEQ& filter, Realisation realisation);

private:
    // HalfAngleSquare of each checked frequency at the sample rate.
    std::vector<double> CheckedPoints(int sampleRate) const;
    // |H|^2 of the realised filter at each point.
    std::vector<double> Powers(const Filters::PeakingEQ& filter, const std::vector<double>& points) const;

    double startFreq;
    double endFreq;
    Realisation realisation;
};

} // namespace Vorlen::Roomcal::Equalization
