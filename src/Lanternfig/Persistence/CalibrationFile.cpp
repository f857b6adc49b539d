/*
 * Keeps one microphone calibration on disk between runs. Saving lets the equalizer export itself
 * with the name as its header, and loading takes that header off again before the remaining lines
 * are parsed. Each operation asks DataDirectory for the path afresh, so nothing is cached here and
 * a changed override applies from the next call.
 */
#include "Lanternfig/Persistence/CalibrationFile.h"

#include "Lanternfig/Persistence/DataDirectory.h"
#include "Vorlen/Errors.h"
#include "Vorlen/Roomcal/Equalization/EQGenerator.h"
#include "Vorlen/Utilities/Files.h"

#include <algorithm>
#include <span>
#include <system_error>

namespace Lanternfig::Persistence {

using Vorlen::Roomcal::Equalization::Equalizer;
namespace EQGenerator = Vorlen::Roomcal::Equalization::EQGenerator;

std::filesystem::path CalibrationFile::Path() {
    return DataDirectory::File(calFileName);
}

bool CalibrationFile::CalibrationFileExists() {
    // With the error_code overload a failed status query reads as "no file" instead of throwing; a
    // directory of that name also counts as absent.
    std::error_code error;
    return std::filesystem::is_regular_file(Path(), error);
}

std::optional<CalibrationFile::Calibration> CalibrationFile::LoadCalibrationFile() {
    try {
        auto path = Path();
        if (!CalibrationFileExists()) {
            return std::nullopt;
        }
        auto lines = Vorlen::Utilities::Files::ReadAllLines(path);
        // Both subspan(1) and front() below need at least one line. A file holding just a name
        // passes here and is stopped by the band check.
        if (lines.empty()) {
            return std::nullopt;
        }
        // Line 1 is the name, never a band (a name such as "20 5" must not become one).
        Equalizer curve = EQGenerator::FromCalibration(std::span<const std::string>(lines).subspan(1));
        if (curve.Bands().empty()) {
            return std::nullopt;
        }
        return Calibration{lines.front(), std::move(curve)};
    } catch (...) {
        return std::nullopt;
    }
}

void CalibrationFile::SaveCalibrationFile(const std::string& name, const Equalizer& source) {
    std::string line = name;
    std::replace_if(line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    source.Export(Path(), 0, line);
}

void CalibrationFile::DeleteCalibrationFile() {
    auto path = Path();
    std::error_code error;
    // remove also returns false for an absent file but then sets no error, so deleting twice is
    // harmless.
    if (!std::filesystem::remove(path, error) && error && error != std::errc::no_such_file_or_directory) {
        throw Vorlen::IOError("Could not delete \"" + path.string() + "\": " + error.message());
    }
}

} // namespace Lanternfig::Persistence
