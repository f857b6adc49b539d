// When a capture of the measurement run ends: the timer counts down with the missing blocks in
// whole seconds (truncating towards zero) and the capture ends once that count is negative.
#include "Lanternfig/CaptureTimer.h"

#include <gtest/gtest.h>

namespace {

using Lanternfig::CaptureTimer;

TEST(CaptureTimer, CountsDownInWholeSecondsAndEndsWithThe26thBlockAt48kHz) {
    struct Case {
        int averaged;
        int remaining;
    };
    // (16384 / 2) * (20 - averaged) / 48000: 4 shown at the start, 1 from the 15th block on.
    const Case cases[] = {{0, 3},  {8, 2},  {9, 1},  {14, 1}, {15, 0}, {19, 0},
                          {20, 0}, {25, 0}, {26, -1}, {31, -1}, {32, -2}};
    for (const Case& c : cases) {
        EXPECT_EQ(CaptureTimer::Remaining(16384, 20, c.averaged, 48000), c.remaining) << c.averaged << " blocks";
    }
}

TEST(CaptureTimer, TheFirstCompleteBlockCountDependsOnTheRate) {
    struct Case {
        int rate;
        int firstComplete;
    };
    // The capture ends once 8192 * (blocks - 20) >= rate.
    const Case cases[] = {{48000, 26}, {44100, 26}, {96000, 32}, {22050, 23}, {192000, 44}};
    for (const Case& c : cases) {
        EXPECT_GE(CaptureTimer::Remaining(16384, 20, c.firstComplete - 1, c.rate), 0) << c.rate;
        EXPECT_LT(CaptureTimer::Remaining(16384, 20, c.firstComplete, c.rate), 0) << c.rate;
    }
    EXPECT_THROW(CaptureTimer::Remaining(16384, 20, 0, 0), std::invalid_argument);
}

} // namespace
