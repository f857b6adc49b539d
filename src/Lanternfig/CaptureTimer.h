#pragma once
// When a capture of the measurement run ends: the seconds the timer shows count down with the
// blocks still missing for a result, and the capture ends by itself once that count has gone
// negative. With the defaults (16384-sample blocks at half-block steps, 20 blocks for a result,
// 48 kHz) the timer starts at 4, shows 1 from the 15th block on, and the capture ends with the
// 26th block, about 4.4 seconds of audio.
#include "Lanternfig/WindowAverager.h"

namespace Lanternfig {

class CaptureTimer {
public:
    // (blockSize / 2) * (framesForResult - averagedFrames) / sampleRate in integers, the division
    // truncating towards zero; negative once the capture is complete. The timer shows this plus 1.
    static int Remaining(int blockSize, int framesForResult, int averagedFrames, int sampleRate);
    static int Remaining(const WindowAverager& averager);
    // Remaining(...) < 0.
    static bool Complete(const WindowAverager& averager);
};

} // namespace Lanternfig
