#pragma once
// Evaluates trial filters for the peaking-EQ search: a trial's response to a unit impulse is
// transformed, its magnitudes sampled at `points` log-spaced positions from minFrequency to
// maxFrequency, converted to dB (floored at -100) and added to the target; the error is the sum of
// the absolute values, in single precision and in index order.
//
// Evaluate gives exactly the bits of EvaluatePlain, the literal computation through the analyser,
// Measurements and GraphUtils, but spends far less on it: the impulse response is run with the
// filter's periodic zero tail copied, only the transform bins that the sampling reads are computed,
// and each distinct bin is converted to dB once. EvaluatePair runs two impulse responses in lock
// step, whose dependency chains the processor overlaps. Resolutions too small for the sampled
// transform take the plain path.
#include "Vorlen/Filters/BiquadFilter.h"
#include "Vorlen/Roomcal/Utilities/FilterAnalyzer.h"
#include "Vorlen/Roomcal/Utilities/SampledTransform.h"

#include <memory>
#include <span>
#include <vector>

namespace Vorlen::Roomcal::Utilities {

class PeakingTrials {
public:
    PeakingTrials(int sampleRate, double minFrequency, double maxFrequency, int points,
                  int resolution = FilterAnalyzer::DefaultResolution);
    ~PeakingTrials();
    PeakingTrials(const PeakingTrials&) = delete;
    PeakingTrials& operator=(const PeakingTrials&) = delete;

    int SampleRate() const { return sampleRate; }
    FilterAnalyzer& Analyzer() { return analyzer; }

    // One trial of a fresh copy of `trial` (its memory does not matter) against `target`
    // (`points` values): fills changed and returns the error.
    float Evaluate(const Filters::BiquadFilter& trial, std::span<const float> target, std::vector<float>& changed);
    // Two independent trials against the same target, computed together.
    void EvaluatePair(const Filters::BiquadFilter& first, const Filters::BiquadFilter& second,
                      std::span<const float> target, std::vector<float>& changedFirst,
                      std::vector<float>& changedSecond, float& errorFirst, float& errorSecond);
    // The literal computation, the reference of the two above.
    float EvaluatePlain(const Filters::BiquadFilter& trial, std::span<const float> target, std::vector<float>& changed);

private:
    // changed = the dB of each position's bin + target, and the sum of its magnitudes.
    float Sum(std::span<const float> decibels, std::span<const float> target, std::vector<float>& changed) const;

    int sampleRate;
    double minFrequency;
    double maxFrequency;
    int points;
    FilterAnalyzer analyzer;
    // The fast path, where the resolution allows it: the distinct transform bins the positions
    // read, and for each position its bin's index among them.
    std::unique_ptr<SampledTransform> sampled;
    std::vector<int> positionBin;
    std::vector<float> impulse[2];
    std::vector<float> binDecibels[2];
};

} // namespace Vorlen::Roomcal::Utilities
