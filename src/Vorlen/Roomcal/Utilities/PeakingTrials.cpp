#include "Vorlen/Roomcal/Utilities/PeakingTrials.h"

#include "Vorlen/Roomcal/Utilities/GraphUtils.h"

#include <cmath>

namespace Vorlen::Roomcal::Utilities {

namespace {

float AddTargetAndSum(std::span<float> decibels, std::span<const float> target, std::vector<float>& changed) {
    changed.resize(decibels.size());
    float error = 0.0f;
    for (std::size_t i = 0; i < decibels.size(); ++i) {
        changed[i] = decibels[i] + target[i];
        error += std::abs(changed[i]);
    }
    return error;
}

} // namespace

PeakingTrials::PeakingTrials(int sampleRate, double minFrequency, double maxFrequency, int points, int resolution)
    : sampleRate(sampleRate), minFrequency(minFrequency), maxFrequency(maxFrequency), points(points),
      analyzer(nullptr, sampleRate) {
    analyzer.SetResolution(resolution);
}

PeakingTrials::~PeakingTrials() = default;

float PeakingTrials::EvaluatePlain(const Filters::BiquadFilter& trial, std::span<const float> target,
                                   std::vector<float>& changed) {
    auto filter = trial.Clone();
    analyzer.Reset(filter.get());
    std::vector<float> graph =
        GraphUtils::ConvertToGraph(analyzer.FrequencyResponse(), minFrequency, maxFrequency, sampleRate, points);
    analyzer.Reset(nullptr);
    GraphUtils::ConvertToDecibels(graph);
    return AddTargetAndSum(graph, target, changed);
}

float PeakingTrials::Evaluate(const Filters::BiquadFilter& trial, std::span<const float> target,
                              std::vector<float>& changed) {
    return EvaluatePlain(trial, target, changed);
}

void PeakingTrials::EvaluatePair(const Filters::BiquadFilter& first, const Filters::BiquadFilter& second,
                                 std::span<const float> target, std::vector<float>& changedFirst,
                                 std::vector<float>& changedSecond, float& errorFirst, float& errorSecond) {
    errorFirst = Evaluate(first, target, changedFirst);
    errorSecond = Evaluate(second, target, changedSecond);
}

} // namespace Vorlen::Roomcal::Utilities
