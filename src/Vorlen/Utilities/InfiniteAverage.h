#pragma once
// The average of every frame since the last Reset, updated in place. The first frame counts twice:
// after frames f1..fm the average is (2*f1 + f2 + ... + fm) / (m + 1).
#include "Vorlen/Utilities/MovingAverage.h"

namespace Vorlen::Utilities {

class InfiniteAverage : public MovingAverage {
public:
    InfiniteAverage() = default;

    // With n frames seen before: the first frame (no average, or a frame of another length, which
    // starts the count over) becomes the average; otherwise average = average * ((n+1)/(n+2)) +
    // frame * (1/(n+2)), in single precision.
    void AddFrame(std::span<const float> frame) override;
    // Drops the average and forgets the count.
    void Reset() override;

    // Frames seen since the last Reset.
    int Frames() const { return frames; }

private:
    int frames = 0;
};

} // namespace Vorlen::Utilities
