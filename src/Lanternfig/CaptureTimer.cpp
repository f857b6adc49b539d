/*
 * Turns the blocks a capture still lacks into whole seconds and takes a negative count as its end.
 */
#include "Lanternfig/CaptureTimer.h"

#include <stdexcept>

namespace Lanternfig {

int CaptureTimer::Remaining(int blockSize, int framesForResult, int averagedFrames, int sampleRate) {
    if (sampleRate <= 0) {
        throw std::invalid_argument("sampleRate: a capture runs at a positive sample rate.");
    }
    // After 25 of 20 blocks, -40960 / 48000 truncates to 0; the 26th gives -49152 / 48000 = -1.
    return (blockSize / 2) * (framesForResult - averagedFrames) / sampleRate;
}

int CaptureTimer::Remaining(const WindowAverager& averager) {
    return Remaining(averager.BlockSize(), averager.framesForResult, averager.AveragedFrames(), averager.sampleRate);
}

bool CaptureTimer::Complete(const WindowAverager& averager) { return Remaining(averager) < 0; }

} // namespace Lanternfig
