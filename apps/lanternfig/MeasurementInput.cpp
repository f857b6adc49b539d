/*
 * Reads a measurement file for a command and turns each way it can fail into a sentence that tells
 * the user what to do. ReadMeasurementFile() builds on ReadMeasurementContents() and converts its
 * result, so both report failures alike.
 */
#include "MeasurementInput.h"

#include "CommandRegistry.h"
#include "Lanternfig/MeasurementFile.h"
#include "Vorlen/Errors.h"

#include <cctype>
#include <optional>

namespace Lanternfig::App {

MeasurementFile::Contents ReadMeasurementContents(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        throw CommandFailure(file.string() + " does not exist");
    }
    std::optional<MeasurementFile::Contents> contents;
    try {
        contents = MeasurementFile::ReadContents(file);
    } catch (const Vorlen::EndOfStreamError& e) {
        throw CommandFailure(file.string() + " is truncated or damaged (" + MessageDetail(e.what()) +
                             "); copy the whole file again, or choose another measurement file");
    } catch (const Vorlen::FormatError& e) {
        throw CommandFailure(file.string() + " is damaged (" + MessageDetail(e.what()) +
                             "); choose another measurement file");
    }
    // An empty result means the file is of another kind, whereas a measurement file with broken
    // contents ends in one of the handlers above.
    if (!contents) {
        throw CommandFailure(file.string() +
                             " is not a Lanternfig measurement file; choose a .lfm file saved by Lanternfig");
    }
    return std::move(*contents);
}

std::vector<TargetCurveGenerator> ReadMeasurementFile(const std::filesystem::path& file) {
    return MeasurementFile::ToGenerators(ReadMeasurementContents(file));
}

} // namespace Lanternfig::App
