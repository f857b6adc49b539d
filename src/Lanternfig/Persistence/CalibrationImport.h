#pragma once
// Calibration text from outside the application: a file the user picked, or a download. Such text
// is checked before it becomes the calibration in force, because the calibration is subtracted
// from every later measurement: a curve with a value that is not a number, or one far beyond what
// any microphone deviates by, would spoil every measurement made with it.
//
// A usable calibration has at least one band, every frequency above 0 Hz and at most
// MaxFrequency, and every gain finite and within +/-MaxGain dB. Anything else is refused whole
// (no band of it is used), just as text without any band is.
#include "Vorlen/Roomcal/Equalization/Equalizer.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Lanternfig::Persistence {

class CalibrationImport {
public:
    // Calibration files are text of a few kilobytes; a file beyond this is not one, and reading it
    // would hold up the frame loop.
    static constexpr std::uint64_t MaxFileBytes = 4u * 1024u * 1024u;
    static constexpr double MaxFrequency = 1e6;
    static constexpr double MaxGain = 100;

    static bool IsUsable(const Vorlen::Roomcal::Equalization::Equalizer& curve);
    // Calibration text (the grammar of EQGenerator::FromCalibration), or none when it holds no
    // usable calibration. Text with a NUL byte is binary and is refused.
    static std::optional<Vorlen::Roomcal::Equalization::Equalizer> FromText(std::string_view text);
    // A picked file: none when it is not a regular file, cannot be read, is larger than
    // MaxFileBytes, or holds no usable calibration. Never throws and never waits on a FIFO.
    static std::optional<Vorlen::Roomcal::Equalization::Equalizer> FromFile(const std::filesystem::path& path);
    // The calibration's name for a picked file: the file name without its last extension (the
    // whole name when it has none, or when only a leading dot would remain).
    static std::string NameOf(const std::filesystem::path& path);
};

} // namespace Lanternfig::Persistence
