/*
 * Turns calibration text from outside into a curve, or refuses it. A picked file is read under the
 * size cap and then takes the same route as downloaded text: binary check, line split, parse, and
 * a final range check over the bands.
 */
#include "Lanternfig/Persistence/CalibrationImport.h"

#include "Vorlen/Roomcal/Equalization/EQGenerator.h"
#include "Vorlen/Utilities/Files.h"

#include <cmath>

namespace Lanternfig::Persistence {

using Vorlen::Roomcal::Equalization::Equalizer;

bool CalibrationImport::IsUsable(const Equalizer& curve) {
    if (curve.Bands().empty()) {
        return false;
    }
    for (const auto& band : curve.Bands()) {
        // The finite checks are needed besides the limits: NaN compares false with everything, so
        // it would pass each range test. The limits themselves are allowed: a gain of -100 passes,
        // 100.5 does not.
        if (!std::isfinite(band.Frequency) || !std::isfinite(band.Gain) || band.Frequency <= 0 ||
            band.Frequency > MaxFrequency || std::abs(band.Gain) > MaxGain) {
            return false;
        }
    }
    return true;
}

std::optional<Equalizer> CalibrationImport::FromText(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    std::vector<std::string> lines = Vorlen::Utilities::Files::SplitLines(text);
    Equalizer curve = Vorlen::Roomcal::Equalization::EQGenerator::FromCalibration(std::span<const std::string>(lines));
    if (!IsUsable(curve)) {
        return std::nullopt;
    }
    return curve;
}

std::optional<Equalizer> CalibrationImport::FromFile(const std::filesystem::path& path) {
    try {
        return FromText(Vorlen::Utilities::Files::ReadRegularFile(path, MaxFileBytes));
    } catch (...) {
        return std::nullopt;
    }
}

std::string CalibrationImport::NameOf(const std::filesystem::path& path) {
    std::string name = path.filename().string();
    std::size_t dot = name.rfind('.');
    // "mic.v2.txt" becomes "mic.v2", while ".cal" stays whole because its only dot is at index 0.
    if (dot == std::string::npos || dot == 0) {
        return name;
    }
    return name.substr(0, dot);
}

} // namespace Lanternfig::Persistence
