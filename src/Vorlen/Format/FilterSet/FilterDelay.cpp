/*
 * Shifts samples within a fixed-length buffer and converts delays between sample rates.
 */
#include "Vorlen/Format/FilterSet/FilterDelay.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Vorlen::Format::FilterSet {

void DelayInPlace(std::span<float> samples, std::int64_t delaySamples) {
    const auto length = static_cast<std::int64_t>(samples.size());
    // Handles shifts that leave no sample behind, so the iterator arithmetic below stays inside
    // the buffer. An empty buffer also ends here.
    if (delaySamples >= length || -delaySamples >= length) {
        std::fill(samples.begin(), samples.end(), 0.0f);
        return;
    }
    if (delaySamples > 0) {
        const auto shift = static_cast<std::ptrdiff_t>(delaySamples);
        // The ranges overlap, so the copy runs from the back: 1 2 3 4 delayed by 1 becomes 0 1 2
        // 3.
        std::copy_backward(samples.begin(), samples.end() - shift, samples.end());
        std::fill(samples.begin(), samples.begin() + shift, 0.0f);
    } else if (delaySamples < 0) {
        const auto shift = static_cast<std::ptrdiff_t>(-delaySamples);
        std::copy(samples.begin() + shift, samples.end(), samples.begin());
        std::fill(samples.end() - shift, samples.end(), 0.0f);
    }
}

std::int64_t DelayAtRate(std::int64_t delaySamples, int fromRate, int toRate) {
    if (fromRate <= 0 || toRate <= 0) {
        throw std::out_of_range("sampleRate: sample rates must be positive");
    }
    if (fromRate == toRate) {
        return delaySamples;
    }
    // For example, 100 samples at 48000 Hz are 91.875 at 44100 Hz, which rounds to 92.
    return static_cast<std::int64_t>(std::llround(static_cast<double>(delaySamples) * toRate / fromRate));
}

} // namespace Vorlen::Format::FilterSet
