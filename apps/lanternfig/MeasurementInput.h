#pragma once
// Reading the measurement file a command is given, with failures as sentences for the user.
#include "Lanternfig/Language/MessageDetail.h"
#include "Lanternfig/MeasurementFile.h"
#include "Lanternfig/TargetCurveGenerator.h"

#include <filesystem>
#include <string>
#include <vector>

namespace Lanternfig::App {

// The records of the file as stored; CommandFailure when it is missing, not a measurement file,
// truncated or damaged.
MeasurementFile::Contents ReadMeasurementContents(const std::filesystem::path& file);

// The channels of the file in layout order, with the same failures.
std::vector<TargetCurveGenerator> ReadMeasurementFile(const std::filesystem::path& file);

using Language::MessageDetail;

} // namespace Lanternfig::App
