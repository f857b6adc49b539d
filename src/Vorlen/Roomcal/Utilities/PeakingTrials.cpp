/*
 * Scores trial filters by how far their response in dB plus a target curve strays from zero. The
 * constructor works out once which transform bins the graph positions read; each evaluation then
 * runs the impulse, takes magnitudes at those bins, converts them to dB and spreads them over the
 * positions in Sum. Without a sampled transform, evaluations go through the analyser instead. The
 * work buffers are members overwritten by each evaluation, so one object serves one evaluation at
 * a time.
 */
#include "Vorlen/Roomcal/Utilities/PeakingTrials.h"

#include "Vorlen/Roomcal/Utilities/GraphUtils.h"

#include <algorithm>
#include <cmath>

namespace Vorlen::Roomcal::Utilities {

using Vorlen::Utilities::Complex;

namespace {

// The target needs at least as many values as the curve. A value of 2 dB against a target of -5
// leaves -3 in changed and adds 3 to the error.
float AddTargetAndSum(std::span<const float> decibels, std::span<const float> target, std::vector<float>& changed) {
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
    // Must come before the analyser's cache is requested below, since the cache is created at the
    // current resolution. It also rejects a resolution that is not a power of two.
    analyzer.SetResolution(resolution);
    if (!SampledTransform::Supports(resolution)) {
        // Leaves sampled null, which is what sends later evaluations down the plain path.
        return;
    }
    // The bins the graph sampling reads, found by sampling a response whose magnitude at bin k is k
    // (exact in single precision for every bin of a supported transform), so they are GraphUtils'
    // own choice, range checks included.
    std::vector<Complex> indices(static_cast<std::size_t>(resolution));
    for (std::size_t k = 0; k < indices.size(); ++k) {
        indices[k] = Complex(static_cast<float>(k));
    }
    const std::vector<float> read = GraphUtils::ConvertToGraph(indices, minFrequency, maxFrequency, sampleRate, points);
    std::vector<int> bins(read.size());
    std::transform(read.begin(), read.end(), bins.begin(), [](float bin) { return static_cast<int>(bin); });
    // Low positions lie close together and often share a bin. If the positions read bins 3, 3 and
    // 5, distinct becomes 3, 5 and positionBin 0, 0, 1.
    std::vector<int> distinct = bins;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    for (int bin : bins) {
        positionBin.push_back(static_cast<int>(std::lower_bound(distinct.begin(), distinct.end(), bin) - distinct.begin()));
    }
    sampled = std::make_unique<SampledTransform>(resolution, distinct, analyzer.Cache());
    // Two sets of buffers let a pair be in flight together; a single evaluation uses the first.
    // Magnitudes demands exactly one output value per distinct bin.
    for (int i = 0; i < 2; ++i) {
        impulse[i].resize(static_cast<std::size_t>(resolution));
        binDecibels[i].resize(distinct.size());
    }
}

PeakingTrials::~PeakingTrials() = default;

float PeakingTrials::EvaluatePlain(const Filters::BiquadFilter& trial, std::span<const float> target,
                                   std::vector<float>& changed) {
    // Processing changes a filter's memory and the trial is const, so a clone is measured.
    auto filter = trial.Clone();
    analyzer.Reset(filter.get());
    std::vector<float> graph =
        GraphUtils::ConvertToGraph(analyzer.FrequencyResponse(), minFrequency, maxFrequency, sampleRate, points);
    // The clone dies on return, so the analyser must not keep its address. The graph is a separate
    // vector and survives the reset.
    analyzer.Reset(nullptr);
    GraphUtils::ConvertToDecibels(graph);
    return AddTargetAndSum(graph, target, changed);
}

float PeakingTrials::Sum(std::span<const float> decibels, std::span<const float> target,
                         std::vector<float>& changed) const {
    changed.resize(positionBin.size());
    float error = 0.0f;
    // Adds in position order, as AddTargetAndSum does, because single-precision sums depend on
    // order. A bin shared by several positions counts once for each of them.
    for (std::size_t i = 0; i < positionBin.size(); ++i) {
        changed[i] = decibels[static_cast<std::size_t>(positionBin[i])] + target[i];
        error += std::abs(changed[i]);
    }
    return error;
}

float PeakingTrials::Evaluate(const Filters::BiquadFilter& trial, std::span<const float> target,
                              std::vector<float>& changed) {
    if (!sampled) {
        return EvaluatePlain(trial, target, changed);
    }
    // A fresh copy of the trial starts from clear memory: its impulse response needs only the
    // coefficients.
    Filters::RunBiquadImpulse(trial.Coefficients(), impulse[0]);
    sampled->Magnitudes(impulse[0], binDecibels[0]);
    GraphUtils::ConvertToDecibels(binDecibels[0]);
    return Sum(binDecibels[0], target, changed);
}

void PeakingTrials::EvaluatePair(const Filters::BiquadFilter& first, const Filters::BiquadFilter& second,
                                 std::span<const float> target, std::vector<float>& changedFirst,
                                 std::vector<float>& changedSecond, float& errorFirst, float& errorSecond) {
    if (!sampled) {
        errorFirst = EvaluatePlain(first, target, changedFirst);
        errorSecond = EvaluatePlain(second, target, changedSecond);
        return;
    }
    Filters::RunBiquadImpulsePair(first.Coefficients(), impulse[0], second.Coefficients(), impulse[1]);
    for (int i = 0; i < 2; ++i) {
        sampled->Magnitudes(impulse[i], binDecibels[i]);
        GraphUtils::ConvertToDecibels(binDecibels[i]);
    }
    // The two changed vectors must be distinct, or the second sum overwrites the first curve.
    errorFirst = Sum(binDecibels[0], target, changedFirst);
    errorSecond = Sum(binDecibels[1], target, changedSecond);
}

} // namespace Vorlen::Roomcal::Utilities
