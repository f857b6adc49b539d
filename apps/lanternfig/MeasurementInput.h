#pragma once
// Reading the measurement file a command is given, with failures as sentences for the user.
#include "Lanternfig/TargetCurveGenerator.h"

#include <filesystem>
#include <string>
#include <vector>

namespace Lanternfig::App {

// The channels of the file in layout order; CommandFailure when it is missing, not a measurement
// file, truncated or damaged.
std::vector<TargetCurveGenerator> ReadMeasurementFile(const std::filesystem::path& file);

// A library message as part of a sentence of ours: no final full stop, a lower-case start.
std::string MessageDetail(std::string message);

} // namespace Lanternfig::App
