#include "Vorlen/Utilities/InfiniteAverage.h"

namespace Vorlen::Utilities {

void InfiniteAverage::AddFrame(std::span<const float> frame) {
    if (average && average->size() != frame.size()) {
        // A spectrum of another length cannot be merged: start over as after Reset.
        Reset();
    }
    const int n = frames;
    frames = n + 1;
    if (!average) {
        average.emplace(frame.begin(), frame.end());
        return;
    }
    const float keep = static_cast<float>(n + 1) / static_cast<float>(n + 2);
    const float add = 1.0f / static_cast<float>(n + 2);
    std::vector<float>& sum = *average;
    for (std::size_t k = 0; k < sum.size(); ++k) {
        sum[k] = sum[k] * keep + frame[k] * add;
    }
}

void InfiniteAverage::Reset() {
    average.reset();
    frames = 0;
}

} // namespace Vorlen::Utilities
