#pragma once
// The base of every sample-processing filter: it changes samples in place and keeps whatever
// memory it needs between calls.
#include <span>

namespace Vorlen::Filters {

class Filter {
public:
    virtual ~Filter() = default;

    // Filters every sample of a one-channel signal.
    virtual void Process(std::span<float> samples) { Process(samples, 0, 1); }
    // Filters every channels-th sample from index channel on, leaving the other channels of an
    // interleaved signal untouched.
    virtual void Process(std::span<float> samples, int channel, int channels) = 0;

protected:
    Filter() = default;
    Filter(const Filter&) = default;
    Filter& operator=(const Filter&) = default;
};

} // namespace Vorlen::Filters
