#pragma once
// The progress cursor of a measurement run and its crash-recovery store. A run takes, for every
// layout position in order, a near-field and then a main-listening-point (MLP) capture; an LFE
// after the first position is captured at the MLP only. Every capture is written at once to its
// own text file in the data directory, so a killed process loses nothing that was stored, and the
// next construction with the same number of positions reloads the captures and puts the cursor
// where the run stopped.
//
// Files in the data directory (N = number of layout positions):
//   "recovery_channels.txt"     N in decimal digits, nothing else
//   "recovery_{i}.txt"          near-field curve of position i
//   "recovery_{i + N}.txt"      MLP curve of position i
// A curve file is the Equalizer text export: one "frequency gain" line per band, invariant
// numbers. Every file is written atomically (temporary file, sync, rename), so a file is either
// whole or absent.
//
// The cursor runs (0, near field) -> (0, MLP) -> (1, near field) ... -> (N, near field) with Done.
// Channel names an existing position whenever Done is false. After a complete recovery the cursor
// is where the last Store of the run left it: Done, at (N, near field). Nothing recovered is
// dropped and the measurement goes on to its results; Forget from there steps back to the last MLP
// capture, as after the last capture of an uninterrupted run. A screen that finds Done right after
// construction therefore offers what it offers after a last capture: continue to the results
// (GetGenerators) or redo. A layout without positions is Done from the start.
//
// Used on one thread (the frame loop).
#include "Lanternfig/TargetCurveGenerator.h"
#include "Vorlen/Channels/ReferenceChannel.h"
#include "Vorlen/Roomcal/Equalization/Equalizer.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Lanternfig::Persistence {

enum class RecoveryStatus {
    NoRecovery = 0,
    Recovery = 1,
    ChannelMismatch = 2,
    Corruption = 3,
};

std::string ToString(RecoveryStatus status);

class RecoverableMeasurement {
public:
    using Equalizer = Vorlen::Roomcal::Equalization::Equalizer;
    using ReferenceChannel = Vorlen::Channels::ReferenceChannel;

    static constexpr const char* channelCountFile = "recovery_channels.txt";
    static constexpr const char* channelFile = "recovery_{0}.txt";

    // Looks for the recovery files of an interrupted measurement of `channelCount` positions:
    // - no count file: writes it, NoRecovery;
    // - a count file that is not a 32-bit integer: Corruption, and every recovery file is removed;
    // - a different count: ChannelMismatch, and nothing is read or removed (until the first Store,
    //   which replaces the old files by this measurement's);
    // - the same count: reads the captures in cursor order up to the first one that is missing or
    //   unreadable and leaves the cursor there; Recovery when the first near field was read.
    // `loading` is true when the object only reads the files (the backup export); both uses leave
    // a complete recovery Done.
    // Knowing only the count, the constructor cannot tell the LFE: a position whose near field is
    // missing but whose MLP exists is taken as one whose near field was skipped.
    RecoverableMeasurement(int channelCount, bool loading);
    // The same for the layout's channels, which also puts the cursor at the MLP of an LFE whose
    // near field the run skips, exactly as Store does.
    RecoverableMeasurement(std::span<const ReferenceChannel> channels, bool loading);

    RecoveryStatus Status() const { return status; }
    // Position of the loudspeaker to be captured next.
    int Channel() const { return channel; }
    // Whether the next capture is the near-field one (else the MLP one).
    bool NearField() const { return nearField; }
    // Every required capture exists.
    bool Done() const { return done; }

    // The curve stored for a capture; none while it is not captured (and for a skipped LFE near
    // field). std::out_of_range for a position outside the layout.
    const std::optional<Equalizer>& GetCapture(int channel, bool nearField) const;

    // The curve file of layout position `channel`.
    std::filesystem::path GetFilePath(int channel, bool nearField) const;

    // Writes the capture the cursor points at to its file, keeps it and advances the cursor. A
    // failure to write propagates and leaves the cursor unchanged. Vorlen::InvalidOperationError
    // when the cursor is past the last position (nothing is written then).
    void Store(Equalizer result, std::span<const ReferenceChannel> channels);
    // Steps the cursor back by one capture (the files stay; the next Store overwrites them);
    // false, changing nothing, at (0, near field).
    bool Forget(std::span<const ReferenceChannel> channels);
    // Restarts the cursor at one loudspeaker of a finished measurement: the curves become those of
    // `roomCurves` (one per position of `channels`), and a channel that is not in the layout is
    // appended to `channels` with empty slots, so that measuring it finishes the measurement. The
    // positions keep their generators' curves as stored (TargetCurveGenerator::Stored) until they
    // are captured again, so that the loudspeakers left alone are saved again byte for byte.
    void Remeasure(std::span<const TargetCurveGenerator> roomCurves, std::vector<ReferenceChannel>& channels,
                   ReferenceChannel channel);
    // One generator per position, Calibrated = calibrationState, with the curves as stored of a
    // position a remeasure left alone. A position without a near field (the LFE) gets the RMS
    // average of the near fields of the positions that are not the LFE.
    std::vector<TargetCurveGenerator> GetGenerators(std::span<const ReferenceChannel> channels, bool calibrationState) const;
    // Deletes the recovery files: the count file and every "recovery_{i}.txt" (also those of a
    // measurement of another size, and temporary files a killed write left behind).
    void Cleanup();

    // The text the measurement screen shows for Status; none for NoRecovery.
    std::optional<std::string> StatusText() const;

    static void DeleteIfExists(const std::filesystem::path& path);

private:
    RecoverableMeasurement(int channelCount, std::optional<std::span<const ReferenceChannel>> channels, bool loading);
    void Recover(std::optional<std::span<const ReferenceChannel>> channels);
    // Makes the files on disk this measurement's before its first capture is written: after a
    // corrupt or foreign count file, the old files go and the count file gets this measurement's
    // count, so a crash from now on recovers this measurement.
    void TakeOverFiles();
    // Whether the cursor enters `position` at the MLP: an LFE after the first position.
    static bool SkipsNearField(std::span<const ReferenceChannel> channels, int position);
    int Slots() const { return static_cast<int>(nearFieldCurves.size()); }

    RecoveryStatus status = RecoveryStatus::NoRecovery;
    int channel = 0;
    bool nearField = true;
    bool done = false;
    bool remeasuring = false;
    // Whether the count file on disk is this measurement's.
    bool ownsFiles = false;
    std::vector<std::optional<Equalizer>> nearFieldCurves;
    std::vector<std::optional<Equalizer>> mainListeningPointCurves;
    // Per position, the curves as a measurement file held them (Remeasure), until it is captured
    // again; empty outside a remeasure.
    std::vector<std::shared_ptr<const TargetCurveGenerator::StoredCurves>> storedCurves;
};

} // namespace Lanternfig::Persistence
