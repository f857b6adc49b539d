#pragma once
// Measures a filter the way a listener's equipment would see it: a unit impulse of `resolution`
// samples is run through the filter's own processing and transformed. The response, its
// magnitudes and the peak gain are computed once per filter and cached until the filter changes.
//
// The analyser does not own the filter; the caller keeps it alive while the analyser refers to
// it. Running the impulse changes the filter's memory, as processing always does. Each analyser has
// its own transform scratch, so analysers on different threads may work at the same time; one
// analyser serves one thread.
#include "Vorlen/Filters/Filter.h"
#include "Vorlen/Utilities/Complex.h"
#include "Vorlen/Utilities/FFTCache.h"

#include <cmath>
#include <memory>
#include <vector>

namespace Vorlen::Roomcal::Utilities {

class FilterAnalyzer {
public:
    static constexpr int DefaultResolution = 65536;

    // filter may be null until a Reset names one.
    FilterAnalyzer(Filters::Filter* filter, int sampleRate);

    // Sets the filter under test and forgets the cached results; the transform cache and the unit
    // impulse stay.
    void Reset(Filters::Filter* filter);
    void Reset(Filters::Filter* filter, int sampleRate);

    Filters::Filter* Filter() const { return filter; }
    int SampleRate() const { return sampleRate; }

    int Resolution() const { return resolution; }
    // A power of two from 1 on (std::invalid_argument otherwise). A new value releases the
    // transform cache; any assignment forgets every cached result and the unit impulse.
    void SetResolution(int value);

    // The transform of the filtered impulse, `resolution` bins. With no filter set it throws
    // Vorlen::InvalidOperationError.
    const std::vector<Vorlen::Utilities::Complex>& FrequencyResponse();
    // The magnitudes of the first half of the response (resolution / 2 values).
    const std::vector<float>& Spectrum();
    // The filtered impulse.
    const std::vector<float>& Impulse();
    // The largest magnitude of the spectrum, and 20 log10 of it (the logarithm in double
    // precision, the product in single).
    float Gain();
    float GainDecibels();

    // The unit impulse of `resolution` samples (1 at index 0), created on first use.
    const std::vector<float>& ImpulseReference();
    // The transform cache of size `resolution`, created on first use.
    Vorlen::Utilities::FFTCache& Cache();

    // Releases the transform cache and the cached results; the next use creates them again.
    void Dispose();

private:
    void Forget();

    int resolution = DefaultResolution;
    float gain = std::nanf("");
    std::unique_ptr<Vorlen::Utilities::FFTCache> cache;
    std::vector<float> impulseReference;
    std::vector<Vorlen::Utilities::Complex> frequencyResponse;
    std::vector<float> spectrum;
    std::vector<float> impulse;
    int sampleRate;
    Filters::Filter* filter;
};

} // namespace Vorlen::Roomcal::Utilities
