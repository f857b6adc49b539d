#pragma once
// Running averages of equally long float frames (spectra). MovingAverage keeps the mean of the
// last `frames` frames; its subclasses weight the history differently.
//
// Frames are copied into the average's own buffers: a caller may reuse or change its array after
// AddFrame without corrupting the frames the average still has to take back out.
#include <optional>
#include <utility>
#include <span>
#include <vector>

namespace Vorlen::Utilities {

class MovingAverage {
public:
    // frames is the window length, at least 1; std::invalid_argument otherwise.
    explicit MovingAverage(int frames);
    virtual ~MovingAverage() = default;

    // The first frame (no average yet, or a frame of another length) fills the whole window with
    // itself; each later one replaces the oldest: average += oldest * (-1/frames), then
    // average += frame * (1/frames), in single precision.
    virtual void AddFrame(std::span<const float> frame);
    // Drops the average; the next frame starts over.
    virtual void Reset();

    // Absent until the first frame.
    const std::optional<std::vector<float>>& Average() const { return average; }
    void SetAverage(std::optional<std::vector<float>> value) { average = std::move(value); }

protected:
    // For averages without a frame window.
    MovingAverage() = default;

    std::optional<std::vector<float>> average;

private:
    // A ring: windows[oldest] is the frame that leaves next.
    std::vector<std::vector<float>> windows;
    std::size_t oldest = 0;
};

} // namespace Vorlen::Utilities
