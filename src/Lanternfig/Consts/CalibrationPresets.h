#pragma once
// Built-in microphone calibrations.
#include <array>

namespace Lanternfig::Consts {

struct CalibrationPresets {
    // The ACM-1 measurement microphone: 39 (frequency Hz, gain dB) pairs from 2.5 Hz upwards, in
    // the order frequency, gain, frequency, gain, ... (read it with EQGenerator::FromCalibration).
    static const std::array<float, 78> acm1;
};

} // namespace Lanternfig::Consts
