#pragma once
// Where the back ends that play audio in real time (recorded files, the simulated room) take the
// time from. The steady clock for the application; a manual clock lets tests and the command line
// run a capture as fast as they like, frame by frame, with the same audio the real clock gives.
#include <chrono>

namespace Platform::Audio {

class IAudioClock {
public:
    virtual ~IAudioClock() = default;
    // Monotonic time since some fixed point.
    virtual std::chrono::nanoseconds Now() const = 0;
};

class SteadyAudioClock : public IAudioClock {
public:
    std::chrono::nanoseconds Now() const override;
};

// Time that moves only when told to.
class ManualAudioClock : public IAudioClock {
public:
    std::chrono::nanoseconds Now() const override { return now; }
    void Advance(std::chrono::nanoseconds step) { now += step; }

private:
    std::chrono::nanoseconds now{0};
};

// Whole samples at `sampleRate` in `elapsed` (rounded down), exact for any span a capture lasts.
long long SamplesIn(std::chrono::nanoseconds elapsed, int sampleRate);

} // namespace Platform::Audio
