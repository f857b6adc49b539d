/*
 * Turns a gain curve into peaking filters by trying candidates and keeping whichever leaves the
 * least of the curve over. Both public fits sample the source into a target, start the trial
 * evaluator, and then search band by band. Each successful search overwrites the target with its
 * remainder, so later bands fit what earlier ones left, and band order affects the result. The
 * free fit picks the largest deviation and searches Q at a fixed gain, while the grid fit searches
 * gain at a fixed Q. The evaluator and sample rate are members set by BeginFit, which must run
 * before any search.
 */
#include "Vorlen/Roomcal/Equalization/PeakingEqualizer.h"

#include "Vorlen/Filters/Utilities/QFactor.h"
#include "Vorlen/Roomcal/Utilities/PeakingTrials.h"
#include "Vorlen/Utilities/NumberText.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Vorlen::Roomcal::Equalization {

using Filters::PeakingEQ;
using Vorlen::Utilities::NumberText::Compose;
namespace QFactor = Filters::Utilities::QFactor;

namespace {

// Gives the error of leaving the target as it is, which a first trial has to beat. It sums in
// single precision like the trial errors it is compared with.
float SumOfMagnitudes(std::span<const float> values) {
    float sum = 0.0f;
    for (float v : values) {
        sum += std::abs(v);
    }
    return sum;
}

// Rounds to a multiple of precision, halves to the even multiple (the default rounding mode).
double RoundToMultiple(double value, double precision) {
    return std::nearbyint(value / precision) * precision;
}

// Runs before the count is cast to an unsigned size, where a negative value would become a huge
// allocation. Zero passes and yields an empty list.
void CheckBandCount(int bands) {
    if (bands < 0) {
        throw std::out_of_range(Compose("bands must not be negative, was {0}.", bands));
    }
}

// Ends a fit's use of the trial evaluator however the fit leaves.
struct FitScope {
    // A reference to the owning member, so the reset empties the equalizer's own pointer, also
    // when an exception leaves the fit.
    std::unique_ptr<Utilities::PeakingTrials>& trials;
    ~FitScope() { trials.reset(); }
};

} // namespace

PeakingEqualizer::PeakingEqualizer(Equalizer source) : source(std::move(source)) {}

// Written by hand because the unique_ptr member cannot be copied. A new setting must be added both
// here and in the assignment below, or copies silently lose it.
PeakingEqualizer::PeakingEqualizer(const PeakingEqualizer& other)
    : MaxFrequency(other.MaxFrequency), MinFrequency(other.MinFrequency), MaxGain(other.MaxGain),
      MinGain(other.MinGain), GainPrecision(other.GainPrecision), StartQ(other.StartQ), Iterations(other.Iterations),
      FreqOverrides(other.FreqOverrides), source(other.source) {}

PeakingEqualizer& PeakingEqualizer::operator=(const PeakingEqualizer& other) {
    if (this != &other) {
        MaxFrequency = other.MaxFrequency;
        MinFrequency = other.MinFrequency;
        MaxGain = other.MaxGain;
        MinGain = other.MinGain;
        GainPrecision = other.GainPrecision;
        StartQ = other.StartQ;
        Iterations = other.Iterations;
        FreqOverrides = other.FreqOverrides;
        source = other.source;
    }
    return *this;
}

// Defined here, where PeakingTrials is a complete type, because the unique_ptr has to delete it
// and the header only forward-declares it.
PeakingEqualizer::~PeakingEqualizer() = default;

void PeakingEqualizer::CheckGainRange() const {
    // std::clamp is undefined when the upper bound lies below the lower one, so this check
    // precedes it. Equal limits are allowed.
    if (MaxGain < MinGain) {
        throw std::invalid_argument(
            Compose("MaxGain ({0} dB) must not be below MinGain ({1} dB).", MaxGain, MinGain));
    }
}

double PeakingEqualizer::SnapGain(double gain) const {
    CheckGainRange();
    return RoundToMultiple(std::clamp(gain, MinGain, MaxGain), GainPrecision);
}

std::vector<PeakingEQ> PeakingEqualizer::Cleanup(std::vector<PeakingEQ> results) {
    if (results.size() >= 2) {
        const PeakingEQ& last = results.back();
        for (std::size_t i = 0; i + 1 < results.size(); ++i) {
            const PeakingEQ& earlier = results[i];
            if (earlier.CenterFreq() == last.CenterFreq() && earlier.Gain() == last.Gain() && earlier.Q() == last.Q()) {
                // Cuts from the earlier twin to the end, so A B C B becomes A. The erase also ends
                // the life of both references, hence the immediate break.
                results.erase(results.begin() + static_cast<std::ptrdiff_t>(i), results.end());
                break;
            }
        }
    }
    return results;
}

// For example, 1234 Hz has unit 100 and gives 1200, while 125 Hz has unit 10 and gives 120, since
// 12.5 goes to the even 12.
double PeakingEqualizer::RoundFrequency(double frequency) {
    // The unit of the second significant digit. It is an integer (1, 10, 100, ...) from 10 Hz on,
    // where callers place their grids; kept as a double so that a band below 10 Hz is rounded to
    // its two digits too instead of dividing by a unit truncated to 0.
    const double unit = std::pow(10.0, std::floor(std::log10(frequency)) - 1.0);
    return unit * std::nearbyint(frequency / unit);
}

void PeakingEqualizer::BeginFit(int sampleRate) {
    fitSampleRate = sampleRate;
    analyzer = std::make_unique<Utilities::PeakingTrials>(sampleRate, MinFrequency, MaxFrequency, Points);
}

float PeakingEqualizer::BruteForceStep(const Filters::BiquadFilter& trial, std::span<const float> target,
                                       std::vector<float>& changedTarget) {
    // The running fit's evaluator is reused only at the same sample rate; otherwise a temporary
    // one is built from the current frequency limits.
    if (analyzer && analyzer->SampleRate() == trial.SampleRate()) {
        return analyzer->Evaluate(trial, target, changedTarget);
    }
    Utilities::PeakingTrials trials(trial.SampleRate(), MinFrequency, MaxFrequency, Points);
    return trials.Evaluate(trial, target, changedTarget);
}

std::vector<PeakingEQ> PeakingEqualizer::GetPeakingEQ(int sampleRate, int bands) {
    CheckBandCount(bands);
    // Must come before the position arithmetic, because StartFrequency throws on an empty curve.
    if (source.Bands().empty()) {
        return std::vector<PeakingEQ>(static_cast<std::size_t>(bands),
                                      PeakingEQ(sampleRate, MinFrequency, QFactor::reference, 0.0));
    }
    logMinFreq = std::log10(MinFrequency);
    logMaxFreq = std::log10(MaxFrequency);
    std::vector<float> target = source.Visualize(MinFrequency, MaxFrequency, Points);
    // Positions per decade of frequency. With the default range of 20 to 16000 Hz this is about
    // 352.7, so a curve starting at 200 Hz starts the search at position 352.
    const double c = Points / (logMaxFreq - logMinFreq);
    int startPos = static_cast<int>((std::log10(source.StartFrequency()) - logMinFreq) * c);
    int stopPos = static_cast<int>((std::log10(source.EndFrequency()) - logMinFreq) * c);
    // A curve that starts above the fitted range would start the search past the last position.
    startPos = std::clamp(startPos, 0, Points - 1);
    if (stopPos >= Points) {
        stopPos = Points - 1;
    }

    BeginFit(sampleRate);
    FitScope scope{analyzer};
    std::vector<PeakingEQ> results;
    results.reserve(static_cast<std::size_t>(bands));
    for (int band = 0; band < bands; ++band) {
        auto filter = BruteForceBand(target, startPos, stopPos);
        // A failed search leaves the target unchanged, so another attempt would pick the same
        // position and fail again; the list ends short instead.
        if (!filter) {
            return results;
        }
        results.push_back(std::move(*filter));
    }
    return Cleanup(std::move(results));
}

std::unique_ptr<PeakingEQ> PeakingEqualizer::BruteForceBand(std::vector<float>& target, int startPos, int stopPos) {
    int p = startPos;
    // Cuts and boosts compete by magnitude, and on a tie the lowest position wins. stopPos itself
    // is not compared, and when it is not above startPos the result is startPos.
    for (int i = startPos; i < stopPos; ++i) {
        if (std::abs(target[static_cast<std::size_t>(i)]) > std::abs(target[static_cast<std::size_t>(p)])) {
            p = i;
        }
    }
    const double freq = std::pow(10.0, logMinFreq + (logMaxFreq - logMinFreq) * p / Points);
    return BruteForceQ(target, freq, target[static_cast<std::size_t>(p)], false);
}

std::unique_ptr<PeakingEQ> PeakingEqualizer::BruteForceQ(std::vector<float>& target, double freq, double gain,
                                                         bool alwaysValid) {
    // The gain is snapped before the search, so the trials measure the gain that is returned. With
    // the default limits a deviation of 25 dB is tried as 20 dB.
    const double g = SnapGain(gain);
    const std::vector<float> original = target;
    float best = SumOfMagnitudes(original);
    if (Iterations <= 0) {
        return alwaysValid ? std::make_unique<PeakingEQ>(fitSampleRate, freq, StartQ, g) : nullptr;
    }
    double q = StartQ;
    double step = StartQ;
    bool found = alwaysValid;
    std::vector<float> lower, upper, remaining;
    bool improved = false;
    for (int i = 0; i < Iterations; ++i) {
        // Halving before use keeps Q strictly between 0 and twice StartQ. With StartQ 10 the first
        // trials are 5 and 15, then 2.5 either side of the winner.
        step /= 2.0;
        const PeakingEQ lowerTrial(fitSampleRate, freq, q - step, -g);
        const PeakingEQ upperTrial(fitSampleRate, freq, q + step, -g);
        float lowerError = 0.0f, upperError = 0.0f;
        // Both trials start from the untouched original, since they are alternatives for one band
        // and must not add up.
        analyzer->EvaluatePair(lowerTrial, upperTrial, original, lower, upper, lowerError, upperError);
        double candidate = q;
        if (lowerError < best) {
            candidate = q - step;
            best = lowerError;
            remaining.swap(lower);
            improved = found = true;
        }
        // best may already hold the lower trial's error, so the upper one wins only by beating
        // that too. If neither improves, q stays and the next, smaller step probes closer around
        // it.
        if (upperError < best) {
            candidate = q + step;
            best = upperError;
            remaining.swap(upper);
            improved = found = true;
        }
        q = candidate;
    }
    if (!found) {
        return nullptr;
    }
    // With alwaysValid a filter is returned even when no trial helped; remaining is then empty and
    // must not replace the target.
    if (improved) {
        target = std::move(remaining);
    }
    return std::make_unique<PeakingEQ>(fitSampleRate, freq, q, g);
}

std::vector<PeakingEQ> PeakingEqualizer::GetPeakingEQ(int sampleRate, double firstBand, double bandsPerOctave,
                                                      int bands, bool roundFrequencies) {
    CheckBandCount(bands);
    std::vector<float> target = source.Visualize(MinFrequency, MaxFrequency, Points);
    const double q = QFactor::FromBandwidth(1.0 / bandsPerOctave);
    BeginFit(sampleRate);
    FitScope scope{analyzer};
    std::vector<PeakingEQ> results;
    results.reserve(static_cast<std::size_t>(bands));
    for (int i = 0; i < bands; ++i) {
        double f = std::pow(2.0, i / bandsPerOctave) * firstBand;
        if (roundFrequencies) {
            f = RoundFrequency(f);
        }
        // Compared after rounding, so with rounding on a pair must name the rounded value: a 31.25
        // Hz band is matched by 31. The first match ends the scan, even when its second value is
        // 0.
        for (const auto& [from, to] : FreqOverrides) {
            if (from == f) {
                if (to != 0.0) {
                    f = to;
                }
                break;
            }
        }
        results.push_back(BruteForceGain(target, f, q));
    }
    return Cleanup(std::move(results));
}

PeakingEQ PeakingEqualizer::BruteForceGain(std::vector<float>& target, double freq, double q) {
    CheckGainRange();
    const std::vector<float> original = target;
    float best = SumOfMagnitudes(original);
    // Starts mid-range and halves towards the best gain. The defaults give -40 dB with first
    // trials at -10 and -70, and eight rounds end with a step of about 0.23 dB.
    double g = (MinGain + MaxGain) / 2.0;
    double step = (MaxGain - MinGain) / 2.0;
    std::vector<float> upper, lower, remaining;
    bool improved = false;
    for (int i = 0; i < Iterations; ++i) {
        step /= 2.0;
        const PeakingEQ upperTrial(fitSampleRate, freq, q, -(g + step));
        const PeakingEQ lowerTrial(fitSampleRate, freq, q, -(g - step));
        float upperError = 0.0f, lowerError = 0.0f;
        analyzer->EvaluatePair(upperTrial, lowerTrial, original, upper, lower, upperError, lowerError);
        double candidate = g;
        if (upperError < best) {
            candidate = g + step;
            best = upperError;
            remaining.swap(upper);
            improved = true;
        }
        if (lowerError < best) {
            candidate = g - step;
            best = lowerError;
            remaining.swap(lower);
            improved = true;
        }
        g = candidate;
    }
    // Also reached when Iterations is 0. SnapGain still applies, so a gain range that excludes 0
    // yields its nearest limit, rounded.
    if (!improved) {
        // No trial beat leaving the band alone: the band stays neutral rather than taking the
        // untried middle of the gain range.
        return PeakingEQ(fitSampleRate, freq, q, SnapGain(0.0));
    }
    target = std::move(remaining);
    return PeakingEQ(fitSampleRate, freq, q, SnapGain(g));
}

} // namespace Vorlen::Roomcal::Equalization
