/*
 * Reads the steady clock and converts elapsed time into whole samples.
 */
#include "Platform/Audio/AudioClock.h"

namespace Platform::Audio {

std::chrono::nanoseconds SteadyAudioClock::Now() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

// At 48000 Hz, 1.5 s gives 48000 + 24000 = 72000 samples. Zero or negative spans or rates give 0.
long long SamplesIn(std::chrono::nanoseconds elapsed, int sampleRate) {
    constexpr long long perSecond = 1'000'000'000;
    const long long ns = elapsed.count();
    if (ns <= 0 || sampleRate <= 0) {
        return 0;
    }
    // Split so that the product cannot overflow.
    return ns / perSecond * sampleRate + ns % perSecond * sampleRate / perSecond;
}

} // namespace Platform::Audio
