#pragma once
// The stored microphone calibration: "cal.txt" in the data directory. Line 1 is the calibration's
// display name, every further line one band, "frequency gain" in the invariant culture (the text
// form of Equalizer::Export). The file exists exactly while a calibration is in force and carries it
// from one run to the next.
#include "Vorlen/Roomcal/Equalization/Equalizer.h"

#include <filesystem>
#include <optional>
#include <string>

namespace Lanternfig::Persistence {

class CalibrationFile {
public:
    static constexpr const char* calFileName = "cal.txt";

    struct Calibration {
        std::string Name;
        Vorlen::Roomcal::Equalization::Equalizer Curve;
    };

    static std::filesystem::path Path();
    static bool CalibrationFileExists();
    // The stored calibration, or none when there is no file, it cannot be read, or it holds no
    // band. Never throws: a damaged file simply means no calibration.
    static std::optional<Calibration> LoadCalibrationFile();
    // Replaces the file atomically, so a crash leaves the old calibration or the new one. Line
    // breaks in the name become spaces, so the name stays on its one line.
    static void SaveCalibrationFile(const std::string& name, const Vorlen::Roomcal::Equalization::Equalizer& source);
    // Deletes the file if present; Vorlen::IOError when it exists but cannot be removed.
    static void DeleteCalibrationFile();
};

} // namespace Lanternfig::Persistence
