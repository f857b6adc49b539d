#include "Lanternfig/Persistence/RecoverableMeasurement.h"

#include "Lanternfig/Language/Locale.h"
#include "Lanternfig/Persistence/DataDirectory.h"
#include "Lanternfig/Tracer.h"
#include "Vorlen/Errors.h"
#include "Vorlen/Roomcal/Equalization/EQGenerator.h"
#include "Vorlen/Utilities/Files.h"
#include "Vorlen/Utilities/NumberText.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

namespace Lanternfig::Persistence {

using Vorlen::Channels::ReferenceChannel;
using Vorlen::Roomcal::Equalization::Equalizer;
namespace EQGenerator = Vorlen::Roomcal::Equalization::EQGenerator;
namespace Files = Vorlen::Utilities::Files;
namespace NumberText = Vorlen::Utilities::NumberText;

namespace {

// Trace text of a curve argument: what it is, not its 2048 bands.
std::string CurveText(const Equalizer& curve) {
    return "Equalizer (" + NumberText::Format(static_cast<std::int64_t>(curve.Bands().size())) + " bands)";
}

std::string ChannelsText(std::span<const ReferenceChannel> channels) {
    std::string text = "[";
    for (std::size_t i = 0; i < channels.size(); ++i) {
        text += (i ? ", " : "") + Vorlen::Channels::ToString(channels[i]);
    }
    return text + "]";
}

// The curve of a recovery file; none when it is missing, unreadable or holds no band (a capture
// always has bands, so an empty curve can only come from a damaged file).
std::optional<Equalizer> TryReadCurve(const std::filesystem::path& path) {
    try {
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error)) {
            return std::nullopt;
        }
        Equalizer curve = EQGenerator::FromCalibrationFile(path);
        if (curve.Bands().empty()) {
            return std::nullopt;
        }
        return curve;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool FileExists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// "recovery_12.txt", and the temporary files of interrupted writes of such files
// (".recovery_12.txt.tmp-...").
bool IsRecoveryCurveFile(const std::string& name) {
    std::string_view rest = name;
    bool temporary = rest.starts_with(".");
    if (temporary) {
        rest.remove_prefix(1);
    }
    constexpr std::string_view prefix = "recovery_";
    if (!rest.starts_with(prefix)) {
        return false;
    }
    rest.remove_prefix(prefix.size());
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
        ++digits;
    }
    if (digits == 0) {
        return false;
    }
    rest.remove_prefix(digits);
    return temporary ? rest.starts_with(".txt.tmp-") : rest == ".txt";
}

bool IsTemporaryCountFile(const std::string& name) {
    return name.starts_with("." + std::string(RecoverableMeasurement::channelCountFile) + ".tmp-");
}

} // namespace

std::string ToString(RecoveryStatus status) {
    switch (status) {
    case RecoveryStatus::NoRecovery: return "NoRecovery";
    case RecoveryStatus::Recovery: return "Recovery";
    case RecoveryStatus::ChannelMismatch: return "ChannelMismatch";
    case RecoveryStatus::Corruption: return "Corruption";
    }
    return NumberText::Format(static_cast<std::int64_t>(status));
}

RecoverableMeasurement::RecoverableMeasurement(int channelCount, bool loading)
    : RecoverableMeasurement(channelCount, std::nullopt, loading) {}

RecoverableMeasurement::RecoverableMeasurement(std::span<const ReferenceChannel> channels, bool loading)
    : RecoverableMeasurement(static_cast<int>(channels.size()), channels, loading) {}

RecoverableMeasurement::RecoverableMeasurement(int channelCount, std::optional<std::span<const ReferenceChannel>> channels,
                                               [[maybe_unused]] bool loading) {
    LANTERNFIG_TRACE(channelCount);
    if (channelCount < 0) {
        throw std::out_of_range("channelCount must not be negative.");
    }
    nearFieldCurves.resize(static_cast<std::size_t>(channelCount));
    mainListeningPointCurves.resize(static_cast<std::size_t>(channelCount));
    // A layout without positions has nothing to capture, whatever the files say.
    done = channelCount == 0;

    std::filesystem::path countFile = DataDirectory::File(channelCountFile);
    std::error_code error;
    if (!std::filesystem::exists(countFile, error)) {
        Files::WriteAllText(countFile, NumberText::Format(static_cast<std::int64_t>(channelCount)));
        ownsFiles = true;
        status = RecoveryStatus::NoRecovery;
        return;
    }
    std::optional<std::int32_t> stored = NumberText::ParseInt32(Files::ReadAllText(countFile));
    if (!stored) {
        status = RecoveryStatus::Corruption;
        Cleanup();
        return;
    }
    if (*stored != channelCount) {
        // The files may still be recovered by returning to the layout they belong to.
        status = RecoveryStatus::ChannelMismatch;
        return;
    }
    ownsFiles = true;
    Recover(channels);
    // A complete recovery stays Done for a live measurement as for the backup (so `loading` changes
    // nothing here): it is the state right after the last capture, so the run goes on to its
    // results with every capture kept, a redo (Forget) steps back to the last MLP, and Channel never
    // names a position past the layout while Done is false. Reopening at the last MLP instead would
    // make the user capture it again before reaching the results.
    status = nearFieldCurves.empty() || !nearFieldCurves[0] ? RecoveryStatus::NoRecovery : RecoveryStatus::Recovery;
}

void RecoverableMeasurement::Recover(std::optional<std::span<const ReferenceChannel>> channels) {
    // The cursor walks the captures in the order Store made them; the first one that cannot be
    // read is the next to capture.
    for (int i = 0; i < Slots(); ++i) {
        const auto index = static_cast<std::size_t>(i);
        channel = i;
        nearField = true;
        if (channels && SkipsNearField(*channels, i)) {
            nearField = false;
        } else {
            nearFieldCurves[index] = TryReadCurve(GetFilePath(i, true));
            if (nearFieldCurves[index]) {
                nearField = false;
            } else if (channels || i == 0 || FileExists(GetFilePath(i, true))) {
                return;
            }
        }
        mainListeningPointCurves[index] = TryReadCurve(GetFilePath(i, false));
        if (!mainListeningPointCurves[index]) {
            return;
        }
        // Without the channels, an absent near field after the first position whose MLP is
        // present can only be an LFE whose near field the run skipped.
        nearField = true;
        channel = i + 1;
    }
    done = true;
}

bool RecoverableMeasurement::SkipsNearField(std::span<const ReferenceChannel> channels, int position) {
    return channels.size() > 1 && position > 0 && static_cast<std::size_t>(position) < channels.size() &&
           channels[static_cast<std::size_t>(position)] == ReferenceChannel::ScreenLFE;
}

const std::optional<Equalizer>& RecoverableMeasurement::GetCapture(int position, bool near) const {
    if (position < 0 || position >= Slots()) {
        throw std::out_of_range("channel is not a position of the layout.");
    }
    const auto index = static_cast<std::size_t>(position);
    return near ? nearFieldCurves[index] : mainListeningPointCurves[index];
}

std::filesystem::path RecoverableMeasurement::GetFilePath(int channel, bool nearField) const {
    LANTERNFIG_TRACE();
    std::int64_t index = nearField ? channel : static_cast<std::int64_t>(channel) + Slots();
    return DataDirectory::File(NumberText::Compose(channelFile, index));
}

void RecoverableMeasurement::TakeOverFiles() {
    if (ownsFiles) {
        return;
    }
    Cleanup();
    Files::WriteAllText(DataDirectory::File(channelCountFile), NumberText::Format(static_cast<std::int64_t>(Slots())));
    ownsFiles = true;
}

void RecoverableMeasurement::Store(Equalizer result, std::span<const ReferenceChannel> channels) {
    LANTERNFIG_TRACE(CurveText(result));
    if (channel < 0 || channel >= Slots()) {
        // Writing here would overwrite the file of another capture (index N is the first MLP).
        throw Vorlen::InvalidOperationError("Every capture of the measurement is stored already.");
    }
    TakeOverFiles();
    result.Export(GetFilePath(channel, nearField), 0);
    const auto index = static_cast<std::size_t>(channel);
    if (index < storedCurves.size()) {
        // Measured again: written as a new measurement is.
        storedCurves[index].reset();
    }
    if (nearField) {
        nearFieldCurves[index] = std::move(result);
        nearField = false;
        return;
    }
    mainListeningPointCurves[index] = std::move(result);
    nearField = true;
    ++channel;
    done = remeasuring || channel == Slots();
    if (channel < Slots() && SkipsNearField(channels, channel)) {
        // The LFE is captured at the MLP only.
        nearField = false;
    }
}

bool RecoverableMeasurement::Forget(std::span<const ReferenceChannel> channels) {
    LANTERNFIG_TRACE();
    if (channel == 0 && nearField) {
        return false;
    }
    if (nearField) {
        // The previous capture was the MLP of the previous position.
        --channel;
        nearField = false;
    } else if (SkipsNearField(channels, channel)) {
        // The near field of this LFE was skipped: back to the MLP of the position before.
        --channel;
    } else {
        nearField = true;
    }
    done = false;
    return true;
}

void RecoverableMeasurement::Remeasure(std::span<const TargetCurveGenerator> roomCurves, std::vector<ReferenceChannel>& channels,
                                       ReferenceChannel remeasured) {
    if (roomCurves.size() != channels.size()) {
        throw std::invalid_argument("roomCurves must hold one generator per layout position of channels.");
    }
    nearFieldCurves.clear();
    mainListeningPointCurves.clear();
    storedCurves.clear();
    for (const TargetCurveGenerator& generator : roomCurves) {
        nearFieldCurves.push_back(generator.NearField());
        mainListeningPointCurves.push_back(generator.MainListeningPoint());
        storedCurves.push_back(generator.Stored());
    }
    done = false;
    status = RecoveryStatus::NoRecovery;
    auto found = std::find(channels.begin(), channels.end(), remeasured);
    if (found != channels.end()) {
        channel = static_cast<int>(found - channels.begin());
        remeasuring = true;
    } else {
        // A new loudspeaker: measuring it is the last step of the measurement.
        channel = static_cast<int>(channels.size());
        channels.push_back(remeasured);
        nearFieldCurves.emplace_back();
        mainListeningPointCurves.emplace_back();
        storedCurves.emplace_back();
    }
    // The LFE is captured at the MLP only, unless it is the layout's one loudspeaker.
    nearField = !(remeasured == ReferenceChannel::ScreenLFE && channels.size() > 1);
}

std::vector<TargetCurveGenerator> RecoverableMeasurement::GetGenerators(std::span<const ReferenceChannel> channels,
                                                                       bool calibrationState) const {
    LANTERNFIG_TRACE(ChannelsText(channels), calibrationState);
    if (channels.size() != nearFieldCurves.size()) {
        throw std::invalid_argument("channels must name every layout position of the measurement.");
    }
    std::optional<Equalizer> lfeNearField;
    bool lfeNearFieldBuilt = false;
    std::vector<TargetCurveGenerator> generators;
    generators.reserve(channels.size());
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const Equalizer* near = nearFieldCurves[i] ? &*nearFieldCurves[i] : nullptr;
        if (!near) {
            if (!lfeNearFieldBuilt) {
                std::vector<const Equalizer*> sources;
                for (std::size_t j = 0; j < channels.size(); ++j) {
                    if (channels[j] != ReferenceChannel::ScreenLFE && nearFieldCurves[j]) {
                        sources.push_back(&*nearFieldCurves[j]);
                    }
                }
                if (!sources.empty()) {
                    lfeNearField = EQGenerator::AverageRMS(std::span<const Equalizer* const>(sources));
                }
                lfeNearFieldBuilt = true;
            }
            near = lfeNearField ? &*lfeNearField : nullptr;
        }
        const Equalizer* mlp = mainListeningPointCurves[i] ? &*mainListeningPointCurves[i] : nullptr;
        TargetCurveGenerator& generator = generators.emplace_back(channels[i], near, mlp);
        generator.SetCalibrated(calibrationState);
        if (i < storedCurves.size() && storedCurves[i]) {
            // A loudspeaker a remeasure left alone: written again as its file held it.
            generator.SetStored(storedCurves[i]);
        }
    }
    return generators;
}

void RecoverableMeasurement::Cleanup() {
    LANTERNFIG_TRACE();
    std::filesystem::path folder = DataDirectory::Path();
    DeleteIfExists(folder / channelCountFile);
    // Every curve file goes, not only those of this measurement's size: a file left by a
    // measurement with more positions would otherwise be read as a capture of a later one.
    std::vector<std::filesystem::path> doomed;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        std::string name = entry->path().filename().string();
        if (IsRecoveryCurveFile(name) || IsTemporaryCountFile(name)) {
            doomed.push_back(entry->path());
        }
    }
    if (error) {
        throw Vorlen::IOError("Could not list \"" + folder.string() + "\": " + error.message());
    }
    for (const std::filesystem::path& path : doomed) {
        DeleteIfExists(path);
    }
    ownsFiles = false;
}

std::optional<std::string> RecoverableMeasurement::StatusText() const {
    const Language::Locale& texts = Language::Locale::Active();
    switch (status) {
    case RecoveryStatus::NoRecovery: return std::nullopt;
    case RecoveryStatus::Recovery: return texts.Recovery();
    case RecoveryStatus::ChannelMismatch: return texts.ChannelMismatch();
    case RecoveryStatus::Corruption: return texts.Corruption();
    }
    throw Vorlen::NotImplementedError("No text for the recovery status " + ToString(status) + ".");
}

void RecoverableMeasurement::DeleteIfExists(const std::filesystem::path& path) {
    LANTERNFIG_TRACE(path.string());
    std::error_code error;
    if (!std::filesystem::remove(path, error) && error && error != std::errc::no_such_file_or_directory) {
        throw Vorlen::IOError("Could not delete \"" + path.string() + "\": " + error.message());
    }
}

} // namespace Lanternfig::Persistence
