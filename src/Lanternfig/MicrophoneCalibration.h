#pragma once
// The microphone calibration in force: one process-wide curve of the microphone's deviation from
// flat, subtracted from every measured curve (none: uncalibrated). The microphone screen sets it
// from the stored calibration file; the analyser and the measurement read it. Reads and writes
// may come from any thread.
#include "Vorlen/Roomcal/Equalization/Equalizer.h"

#include <optional>

namespace Lanternfig {

class MicrophoneCalibration {
public:
    static std::optional<Vorlen::Roomcal::Equalization::Equalizer> Get();
    static void Set(std::optional<Vorlen::Roomcal::Equalization::Equalizer> calibration);
    static bool IsSet();
};

} // namespace Lanternfig
