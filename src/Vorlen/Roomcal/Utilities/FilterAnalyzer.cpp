/*
 * Computes a filter's measurements lazily, each getter pulling the one before it: gain from
 * spectrum, spectrum from frequency response, response from the filtered impulse. An empty vector
 * or a NaN gain marks a result as not yet computed, and Forget restores that state. The returned
 * references point at these members, so a later Reset, SetResolution or Dispose empties what they
 * show.
 */
#include "Vorlen/Roomcal/Utilities/FilterAnalyzer.h"

#include "Vorlen/Errors.h"
#include "Vorlen/Utilities/Measurements.h"
#include "Vorlen/Utilities/NumberText.h"

#include <algorithm>
#include <stdexcept>

namespace Vorlen::Roomcal::Utilities {

using Vorlen::Utilities::Complex;
using Vorlen::Utilities::NumberText::Compose;

FilterAnalyzer::FilterAnalyzer(Filters::Filter* filter, int sampleRate) : sampleRate(sampleRate), filter(filter) {}

void FilterAnalyzer::Reset(Filters::Filter* value) {
    filter = value;
    Forget();
}

void FilterAnalyzer::Reset(Filters::Filter* value, int rate) {
    sampleRate = rate;
    Reset(value);
}

void FilterAnalyzer::SetResolution(int value) {
    // A power of two shares no bit with its predecessor: 8 & 7 is 0, but 6 & 5 is 4. Zero would
    // pass that test, hence the separate lower bound.
    if (value < 1 || (value & (value - 1)) != 0) {
        throw std::invalid_argument(Compose("value: the resolution must be a power of two, was {0}.", value));
    }
    if (value != resolution) {
        cache.reset();
    }
    resolution = value;
    Forget();
    impulseReference.clear();
}

const std::vector<float>& FilterAnalyzer::ImpulseReference() {
    if (impulseReference.empty()) {
        impulseReference.assign(static_cast<std::size_t>(resolution), 0.0f);
        impulseReference[0] = 1.0f;
    }
    return impulseReference;
}

Vorlen::Utilities::FFTCache& FilterAnalyzer::Cache() {
    if (!cache) {
        cache = std::make_unique<Vorlen::Utilities::ThreadSafeFFTCache>(resolution);
    }
    return *cache;
}

const std::vector<float>& FilterAnalyzer::Impulse() {
    if (impulse.empty()) {
        if (filter == nullptr) {
            throw InvalidOperationError("The filter analyser has no filter to measure.");
        }
        // Filters a copy in place, so the unit impulse stays intact for the next filter.
        impulse = ImpulseReference();
        filter->Process(impulse);
    }
    return impulse;
}

const std::vector<Complex>& FilterAnalyzer::FrequencyResponse() {
    if (frequencyResponse.empty()) {
        const std::vector<float>& samples = Impulse();
        frequencyResponse = Vorlen::Utilities::Measurements::FFT(samples, Cache());
    }
    return frequencyResponse;
}

const std::vector<float>& FilterAnalyzer::Spectrum() {
    if (spectrum.empty()) {
        spectrum = Vorlen::Utilities::Measurements::GetSpectrum(FrequencyResponse());
    }
    return spectrum;
}

float FilterAnalyzer::Gain() {
    if (std::isnan(gain)) {
        const std::vector<float>& magnitudes = Spectrum();
        // At a resolution of 1 the half spectrum has no values, and the gain is then 0.
        gain = magnitudes.empty() ? 0.0f : *std::max_element(magnitudes.begin(), magnitudes.end());
    }
    return gain;
}

// There is no floor here: a gain of 0 gives minus infinity, a gain of 2 about 6.02.
float FilterAnalyzer::GainDecibels() {
    return 20.0f * static_cast<float>(std::log10(static_cast<double>(Gain())));
}

void FilterAnalyzer::Dispose() {
    cache.reset();
    Forget();
}

void FilterAnalyzer::Forget() {
    gain = std::nanf("");
    frequencyResponse.clear();
    spectrum.clear();
    impulse.clear();
}

} // namespace Vorlen::Roomcal::Utilities
