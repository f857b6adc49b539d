#pragma once
// The mean of the frames added during the last timeSpan (the analyser's one-second display
// average). A frame is dropped at the first AddFrame at which it is more than timeSpan old.
#include "Vorlen/Utilities/MovingAverage.h"

#include <chrono>
#include <deque>
#include <functional>

namespace Vorlen::Utilities {

class TimeWindowedAverage : public MovingAverage {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::steady_clock::duration;
    // Where "now" comes from; a monotonic clock so that clock adjustments never empty or freeze
    // the window. Tests pass their own.
    using Clock = std::function<TimePoint()>;

    static TimePoint SteadyNow() { return std::chrono::steady_clock::now(); }

    // An empty clock means the steady clock.
    explicit TimeWindowedAverage(Duration timeSpan, Clock clock = SteadyNow);

    // Drops queued frames whose time stamp + timeSpan is earlier than now, adds the frame to the
    // running sum and queue, and sets average = sum * (1/queued frames). A frame of another length
    // than the running sum starts over with an empty queue.
    void AddFrame(std::span<const float> frame) override;
    // Clears the running sum and the queue together with the average.
    void Reset() override;

    Duration TimeSpan() const { return timeSpan; }

private:
    struct Entry {
        TimePoint time;
        std::vector<float> frame;
    };

    Duration timeSpan;
    Clock clock;
    // Running single-precision sum of the queued frames; absent until the first frame.
    std::optional<std::vector<float>> cache;
    std::deque<Entry> frames;
    // Buffers of dropped frames, reused so that steady operation allocates nothing.
    std::vector<std::vector<float>> spare;
};

} // namespace Vorlen::Utilities
