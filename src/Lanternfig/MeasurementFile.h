#pragma once
// The measurement file (".lfm"): a finished measurement kept so that it can be reopened, shared or
// restored from a backup and give the same results again without measuring. Room curves and
// filters are not stored; they are computed again after loading.
//
// Layout, all integers little-endian, no padding:
//   magic        4 bytes  "LFSV" (one little-endian int32 whose lowest byte is 'L')
//   count        int32    number of channel records N
//   N records             int32 ReferenceChannel value, then the near-field and the MLP curve in
//                         the Equalizer binary form with single-precision bands (int32 band count
//                         c, then c pairs of float32 frequency and float32 gain)
//   calibrated   N bytes  1 = measured with a microphone calibration in use, 0 = not
//   upfirings    int32    CustomLayoutElement bits of the upward-firing height loudspeakers
//
// The format carries no version: files written before the calibrated flags (or the upfiring bits)
// existed simply end early, and a reader accepts a file that ends after the records or after the
// flags. A writer always writes all five sections.
#include "Lanternfig/TargetCurveGenerator.h"
#include "Vorlen/Channels/ReferenceChannel.h"
#include "Vorlen/Roomcal/Equalization/Equalizer.h"

#include <cstdint>
#include <filesystem>
#include <istream>
#include <optional>
#include <ostream>
#include <span>
#include <vector>

namespace Lanternfig {

class MeasurementFile {
public:
    // "LFSV" read as a little-endian int32.
    static constexpr std::uint32_t Magic = 0x5653464Cu;
    // Smallest channel record: the channel and two curves without bands.
    static constexpr std::uint64_t MinimumRecordSize = 3 * sizeof(std::int32_t);
    // The band values a measurement can hold. A measured level lies far inside +-200 dB (the
    // decibel spectrum never goes below -100 dB, and the tilt and calibration move it by tens of
    // dB); beyond it lie values no microphone records, whose linear amplitudes and powers overflow
    // in the room-curve and filter computations. Frequencies are positive and below 1 MHz, far
    // above anything sampled from a sound card.
    static constexpr double MaximumGain = 200;
    static constexpr double MaximumFrequency = 1e6;

    // One channel record as it is stored, before the curves are brought to the working grid.
    struct Record {
        Vorlen::Channels::ReferenceChannel Channel = Vorlen::Channels::ReferenceChannel::Unknown;
        Vorlen::Roomcal::Equalization::Equalizer NearField;
        Vorlen::Roomcal::Equalization::Equalizer MainListeningPoint;
        bool Calibrated = false;
    };

    // Everything a file holds, with the optional sections marked.
    struct Contents {
        std::vector<Record> Records;
        bool HasCalibratedFlags = false;
        // The upfiring bit set; none when the file ends before it.
        std::optional<std::int32_t> Upfirings;
    };

    // Writes all five sections atomically to `exportPath`, replacing an existing file; on failure
    // the old file (if any) stays as it was and the error propagates. Every record must hold both
    // curves (std::invalid_argument naming the record otherwise, before anything is written).
    static void Save(std::span<const TargetCurveGenerator> roomCurves, const std::filesystem::path& exportPath);
    // The same bytes into a stream.
    static void Write(std::span<const TargetCurveGenerator> roomCurves, std::ostream& sink);

    // The records of the file in stored order, each built with the generator's ordinary
    // constructor (so the curves pass through the working-grid resampling again), with Calibrated
    // and Upfiring from the optional sections. None when the first four bytes are not the magic.
    // Vorlen::IOError when the file cannot be read; Vorlen::EndOfStreamError when it ends inside
    // the magic, the records, the calibrated flags or the upfiring bits, or announces more
    // records or bands than it can hold (rejected before anything is allocated for them);
    // Vorlen::FormatError for a negative record count, and for a band whose frequency is not in
    // (0, MaximumFrequency] Hz or whose gain is not within +-MaximumGain dB (NaN and infinities
    // included), naming the channel, the curve and the value. Bytes after the upfiring bits are
    // ignored.
    static std::optional<std::vector<TargetCurveGenerator>> Read(const std::filesystem::path& sourcePath);
    static std::optional<std::vector<TargetCurveGenerator>> Read(std::istream& source);

    // The stored contents without any processing, with the same checks as Read.
    static std::optional<Contents> ReadContents(const std::filesystem::path& sourcePath);
    static std::optional<Contents> ReadContents(std::istream& source);

    // The generators Read gives for these contents.
    static std::vector<TargetCurveGenerator> ToGenerators(const Contents& contents);

    // What Read gives for the file Save writes of `roomCurves` (single-precision bands, the
    // working grid once more): the measurement as it is whenever it is reopened. A measurement
    // taken in the app is held in this form, so that its results and exports are the same before
    // and after saving (and from the command line).
    static std::vector<TargetCurveGenerator> AsStored(std::span<const TargetCurveGenerator> roomCurves);
};

} // namespace Lanternfig
