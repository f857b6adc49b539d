/*
 * Keeps a windowed mean up to date incrementally: the outgoing frame's share is subtracted and the
 * new one's added, so the cost per frame does not depend on the window length.
 */
#include "Vorlen/Utilities/MovingAverage.h"

#include "Vorlen/Utilities/NumberText.h"

#include <algorithm>
#include <stdexcept>

namespace Vorlen::Utilities {

MovingAverage::MovingAverage(int frames) {
    if (frames < 1) {
        throw std::invalid_argument(NumberText::Compose("frames must be at least 1, was {0}.", frames));
    }
    windows.resize(static_cast<std::size_t>(frames));
}

void MovingAverage::AddFrame(std::span<const float> frame) {
    // The slot-size test also catches an average put in by SetAverage while the ring is still
    // empty.
    if (!average || average->size() != frame.size() || windows[oldest].size() != frame.size()) {
        average.emplace(frame.begin(), frame.end());
        for (auto& slot : windows) {
            slot.assign(frame.begin(), frame.end());
        }
        oldest = 0;
        return;
    }
    const float count = static_cast<float>(windows.size());
    const float remove = -1.0f / count;
    const float add = 1.0f / count;
    std::vector<float>& leaving = windows[oldest];
    std::vector<float>& sum = *average;
    for (std::size_t k = 0; k < sum.size(); ++k) {
        sum[k] += leaving[k] * remove;
        sum[k] += frame[k] * add;
    }
    // Overwrites the slot only after the loop has subtracted its old contents.
    std::copy(frame.begin(), frame.end(), leaving.begin());
    oldest = (oldest + 1) % windows.size();
}

void MovingAverage::Reset() { average.reset(); }

} // namespace Vorlen::Utilities
