/*
 * Turns channel records into the binary measurement layout and back. On the way out, the list is
 * checked for missing curves before the first byte is written, then one section writer serves both
 * files and streams. On the way in, bytes become plain Contents, with each curve checked as it
 * arrives, and only then generators. Reading keeps the curves as stored next to the generator's
 * own, and writing prefers those, so a measurement that is opened and saved again keeps its
 * numbers. AsStored runs both directions in memory.
 */
#include "Lanternfig/MeasurementFile.h"

#include "Vorlen/Errors.h"
#include "Vorlen/Utilities/BinaryReader.h"
#include "Vorlen/Utilities/BinaryWriter.h"
#include "Vorlen/Utilities/Files.h"
#include "Vorlen/Utilities/NumberText.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

namespace Lanternfig {

using Vorlen::Channels::ReferenceChannel;
using Vorlen::Roomcal::Equalization::Equalizer;
using Vorlen::Utilities::BinaryReader;
using Vorlen::Utilities::BinaryWriter;
namespace Files = Vorlen::Utilities::Files;
namespace NumberText = Vorlen::Utilities::NumberText;

namespace {

// A record without a curve cannot be stored: the format has no mark for a missing curve, and an
// empty curve would read back as a measurement of nothing.
void RequireCurves(std::span<const TargetCurveGenerator> roomCurves) {
    // WriteSections casts the size to int32 for the count field, so a larger list has to be
    // refused here.
    if (roomCurves.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw std::invalid_argument("roomCurves: too many channel records for a measurement file.");
    }
    for (std::size_t i = 0; i < roomCurves.size(); ++i) {
        const TargetCurveGenerator& record = roomCurves[i];
        // When both curves are missing, the near-field one is reported.
        const char* missing = !record.NearField() ? "near-field" : !record.MainListeningPoint() ? "MLP" : nullptr;
        if (missing) {
            throw std::invalid_argument("roomCurves: channel record " + NumberText::Format(static_cast<std::int64_t>(i)) +
                                        " (" + Vorlen::Channels::ToString(record.Channel()) + ") has no " + missing +
                                        " curve to store.");
        }
    }
}

// RequireCurves must have passed for the same list: the size is cast and, for a record without
// stored curves, both curve pointers are dereferenced unchecked.
void WriteSections(std::span<const TargetCurveGenerator> roomCurves, BinaryWriter& writer) {
    writer.WriteUInt32(MeasurementFile::Magic);
    writer.WriteInt32(static_cast<std::int32_t>(roomCurves.size()));
    for (const TargetCurveGenerator& record : roomCurves) {
        // The enumerator's number goes into the file, so renumbering ReferenceChannel would change
        // what existing files mean.
        writer.WriteInt32(static_cast<std::int32_t>(record.Channel()));
        // A record read from a file is written as it was read (see TargetCurveGenerator::Stored).
        if (const auto& stored = record.Stored()) {
            stored->nearField.BinarySerialize(writer, true);
            stored->mainListeningPoint.BinarySerialize(writer, true);
        } else {
            record.NearField()->BinarySerialize(writer, true);
            record.MainListeningPoint()->BinarySerialize(writer, true);
        }
    }
    // A second pass, because the flags form a section of their own after the last record. Writing
    // them inside the records would break files that end early.
    for (const TargetCurveGenerator& record : roomCurves) {
        writer.WriteByte(record.Calibrated() ? 1 : 0);
    }
    // The upfiring state of the whole list is gathered into one bit set, the counterpart of
    // SetUpfirings in ToGenerators.
    writer.WriteInt32(TargetCurveGeneratorExtensions::GetUpfirings(roomCurves));
}

// A stored value in its shortest form: most files hold single-precision bands, whose double value
// would show the float's binary noise in 15 digits.
std::string StoredValue(double value) {
    const float single = static_cast<float>(value);
    // A float widened to double survives the round trip: 0.1f arrives as 0.10000000149 and is
    // formatted as a float, while the double 0.1 changes in the cast and keeps its double form.
    // NaN equals nothing, itself included, so it needs the second test to take the float form.
    return static_cast<double>(single) == value || value != value ? NumberText::Format(single) : NumberText::Format(value);
}

// A stored curve whose bands are not a measurement: a damaged file, or one not written by a
// measurement, whose numbers would turn into infinities and NaNs in the computations after it.
void RequirePhysicalBands(const Equalizer& curve, std::size_t record, ReferenceChannel channel, const char* which) {
    for (const Vorlen::Roomcal::Equalization::Band& band : curve.Bands()) {
        // Both tests are phrased as what must hold, so NaN, for which every such comparison is
        // false, is rejected along with the infinities. Rewriting them as "too low or too high"
        // would let NaN through.
        const bool frequencyOk = band.Frequency > 0 && band.Frequency <= MeasurementFile::MaximumFrequency;
        const bool gainOk = band.Gain >= -MeasurementFile::MaximumGain && band.Gain <= MeasurementFile::MaximumGain;
        if (frequencyOk && gainOk) {
            continue;
        }
        // The index counts from 0 and the message from 1, so record 0 is reported as "Channel 1".
        std::string where = "Channel " + NumberText::Format(static_cast<std::uint64_t>(record) + 1) + " (" +
                            Vorlen::Channels::ToString(channel) + "): the " + which + " curve has ";
        // Frequency is judged first: a band wrong in both values is reported for its frequency,
        // and the gain message below can quote a valid one.
        if (!frequencyOk) {
            throw Vorlen::FormatError(where + "a band at " + StoredValue(band.Frequency) +
                                      " Hz; a measured frequency lies above 0 and up to " +
                                      NumberText::Format(MeasurementFile::MaximumFrequency) + " Hz.");
        }
        throw Vorlen::FormatError(where + "a gain of " + StoredValue(band.Gain) + " dB at " +
                                  StoredValue(band.Frequency) + " Hz; a measured gain lies between " +
                                  NumberText::Format(-MeasurementFile::MaximumGain) + " and " +
                                  NumberText::Format(MeasurementFile::MaximumGain) + " dB.");
    }
}

// A path that names a folder or a file that cannot be opened is an I/O error with the path, not a
// short read.
std::ifstream OpenForReading(const std::filesystem::path& path) {
    // The error_code overload does not throw; if the query fails, the result is false and the open
    // below reports the problem.
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        throw Vorlen::IOError("Could not read \"" + path.string() + "\": " + std::strerror(EISDIR));
    }
    // Cleared so that a value left by an earlier call is not taken for the cause. If the open
    // fails without setting errno, ENOENT stands in.
    errno = 0;
    std::ifstream source(path, std::ios::binary);
    if (!source.is_open()) {
        int reason = errno != 0 ? errno : ENOENT;
        throw Vorlen::IOError("Could not read \"" + path.string() + "\": " + std::strerror(reason));
    }
    return source;
}

} // namespace

void MeasurementFile::Write(std::span<const TargetCurveGenerator> roomCurves, std::ostream& sink) {
    // Runs before the writer exists, so a record without a curve leaves the sink untouched.
    RequireCurves(roomCurves);
    BinaryWriter writer(sink);
    WriteSections(roomCurves, writer);
}

void MeasurementFile::Save(std::span<const TargetCurveGenerator> roomCurves, const std::filesystem::path& exportPath) {
    RequireCurves(roomCurves);
    Files::AtomicFileWriter file(exportPath);
    BinaryWriter writer(file.Stream());
    try {
        WriteSections(roomCurves, writer);
    } catch (const Vorlen::IOError&) {
        // The stream only knows that it failed; the file's own error names the file and the cause
        // (a full disk), which is what the user needs to hear.
        file.Write(std::string_view());
        // Reached only when the empty write above did not throw an error of its own; the stream's
        // error then goes to the caller.
        throw;
    }
    // Comes after all sections are written: an exception on the way skips it, and the unfinished
    // content never takes the target's place.
    file.Commit();
}

std::optional<MeasurementFile::Contents> MeasurementFile::ReadContents(std::istream& source) {
    BinaryReader reader(source);
    if (reader.ReadUInt32() != Magic) {
        return std::nullopt;
    }
    std::int32_t count = reader.ReadInt32();
    // Has to precede the unsigned cast below, where -1 would turn into a huge count and be
    // reported as a truncated file.
    if (count < 0) {
        throw Vorlen::FormatError("The measurement file announces a negative number of channels (" +
                                  NumberText::Format(static_cast<std::int64_t>(count)) + ").");
    }
    // Weighs the count against the smallest possible records of 12 bytes: with 100 bytes left, 100
    // / 12 = 8, so 9 channels are refused and 8 pass. Passing is no guarantee, since curves with
    // bands need more and may still run out in the loop. A source that cannot tell its remaining
    // length skips the test.
    if (auto remaining = reader.Remaining(); remaining && static_cast<std::uint64_t>(count) > *remaining / MinimumRecordSize) {
        throw Vorlen::EndOfStreamError("The measurement file announces " + NumberText::Format(static_cast<std::int64_t>(count)) +
                                       " channels but ends before their records.");
    }
    Contents contents;
    // Without a known length the count is unchecked and could ask for two billion records, so the
    // vector then grows only as records really arrive.
    if (reader.Remaining()) {
        contents.Records.reserve(static_cast<std::size_t>(count));
    }
    for (std::int32_t i = 0; i < count; ++i) {
        Record record;
        record.Channel = static_cast<ReferenceChannel>(reader.ReadInt32());
        record.NearField.BinaryDeserialize(reader);
        record.MainListeningPoint.BinaryDeserialize(reader);
        // The position the record is about to take; both curves are checked before it is added.
        const std::size_t index = contents.Records.size();
        RequirePhysicalBands(record.NearField, index, record.Channel, "near-field");
        RequirePhysicalBands(record.MainListeningPoint, index, record.Channel, "MLP");
        contents.Records.push_back(std::move(record));
    }
    // With two channels, 0 bytes left means no flags, 2 bytes the flags alone, and 6 bytes the
    // flags and the upfiring bits. Absent flags leave Calibrated false, and HasCalibratedFlags
    // tells that apart from stored zeros.
    if (!reader.AtEnd()) {
        std::vector<std::uint8_t> flags = reader.ReadBytes(static_cast<std::size_t>(count));
        for (std::size_t i = 0; i < flags.size(); ++i) {
            // Any nonzero byte counts as calibrated, although the writer emits only 1 and 0.
            contents.Records[i].Calibrated = flags[i] != 0;
        }
        contents.HasCalibratedFlags = true;
        if (!reader.AtEnd()) {
            contents.Upfirings = reader.ReadInt32();
        }
    }
    return contents;
}

std::optional<MeasurementFile::Contents> MeasurementFile::ReadContents(const std::filesystem::path& sourcePath) {
    std::ifstream source = OpenForReading(sourcePath);
    return ReadContents(source);
}

std::vector<TargetCurveGenerator> MeasurementFile::ToGenerators(const Contents& contents) {
    std::vector<TargetCurveGenerator> generators;
    generators.reserve(contents.Records.size());
    for (const Record& record : contents.Records) {
        TargetCurveGenerator& generator = generators.emplace_back(record.Channel, record.NearField, record.MainListeningPoint);
        generator.SetCalibrated(record.Calibrated);
        // Keeps the curves as they were before the constructor's resampling. WriteSections writes
        // these, so repeated opening and saving does not resample the file's values again and
        // again.
        generator.SetStored(std::make_shared<const TargetCurveGenerator::StoredCurves>(
            TargetCurveGenerator::StoredCurves{record.NearField.Clone(), record.MainListeningPoint.Clone()}));
    }
    // Works on the complete list, so it follows the loop. A file that ends before this section
    // counts as having no upfiring groups.
    TargetCurveGeneratorExtensions::SetUpfirings(generators, contents.Upfirings.value_or(0));
    return generators;
}

std::vector<TargetCurveGenerator> MeasurementFile::AsStored(std::span<const TargetCurveGenerator> roomCurves) {
    std::stringstream file(std::ios::in | std::ios::out | std::ios::binary);
    Write(roomCurves, file);
    file.seekg(0);
    std::optional<std::vector<TargetCurveGenerator>> read = Read(file);
    // Write puts the magic first, so an empty result is not expected; the test guards the
    // dereference below.
    if (!read) {
        throw Vorlen::InvalidOperationError("A measurement written in memory could not be read back.");
    }
    return std::move(*read);
}

std::optional<std::vector<TargetCurveGenerator>> MeasurementFile::Read(std::istream& source) {
    std::optional<Contents> contents = ReadContents(source);
    // An empty result means a foreign file, not a damaged one; damage arrives as an exception.
    if (!contents) {
        return std::nullopt;
    }
    return ToGenerators(*contents);
}

std::optional<std::vector<TargetCurveGenerator>> MeasurementFile::Read(const std::filesystem::path& sourcePath) {
    std::optional<Contents> contents = ReadContents(sourcePath);
    if (!contents) {
        return std::nullopt;
    }
    return ToGenerators(*contents);
}

} // namespace Lanternfig
