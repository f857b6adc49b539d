#pragma once
// The in-memory form of one multichannel room correction, ready to be written in the file format
// of one target processor, receiver or equaliser program. Each family (IIR, FIR, curve sets)
// derives from FilterSet with its own channel record; each export format derives from a family
// and writes the set with Export.
//
// Export(path) writes the main file at `path` and its companion files beside it. The formats
// build every file whole and hand it to an ExportSink, so Export(path, sink) can also export into
// memory; Export(path) uses the file-system sink (atomic writes, IOError with the path on failure;
// files written before a failure stay).
//
// A set is not thread-safe; different channels may be filled from different threads at once as
// long as each thread touches only its own record.
#include "Vorlen/Channels/ChannelPrototype.h"
#include "Vorlen/Channels/ReferenceChannel.h"
#include "Vorlen/Format/FilterSet/ChannelData.h"
#include "Vorlen/Format/FilterSet/ExportSink.h"
#include "Vorlen/Format/FilterSet/FilterSetTarget.h"
#include "Vorlen/Format/MultichannelWaveform.h"
#include "Vorlen/Utilities/Culture.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Vorlen::Format::FilterSet {

class FilterSet {
public:
    virtual ~FilterSet() = default;
    FilterSet(const FilterSet&) = delete;
    FilterSet& operator=(const FilterSet&) = delete;

    // The factory: the set class of `device` with the channels placed by
    // ChannelPrototype::GetStandardMatrix(channels), or at the given positions. The MiniDSP 2x4
    // targets use 96000 Hz and the DDRC-88A 48000 Hz whatever `sampleRate` says. A value that
    // names no target (or one this build cannot create) raises NotSupportedError.
    static std::unique_ptr<FilterSet> Create(FilterSetTarget device, int channels, int sampleRate);
    static std::unique_ptr<FilterSet> Create(FilterSetTarget device, const std::vector<Channels::ReferenceChannel>& channels,
                                             int sampleRate);

    // Extension of the main file, without the dot.
    virtual std::string FileExtension() const { return "txt"; }

    // Writes the set: `path` is the main file, companion files go into its folder. Before
    // anything is written, every value of every channel record must be a finite number
    // (Vorlen::InvalidOperationError naming the channel and the value otherwise): a NaN or
    // infinite gain, coefficient or sample would reach the device as silence or noise.
    void Export(const std::filesystem::path& path);
    void Export(const std::filesystem::path& path, ExportSink& sink);

    // One array of `convolutionLength` samples per channel: the channel's correction as an
    // impulse response at `sampleRate`, its delay included.
    virtual MultichannelWaveform GetConvolutionFilter(int sampleRate, int convolutionLength) const = 0;

    // The channel's label in file names and texts: its name, else "CH" and the 1-based index.
    // std::out_of_range for an invalid index.
    virtual std::string GetLabel(int channel) const;

    // Appends the channel's extra lines of the root file (each ended by "\n"). None by default.
    virtual void RootFileExtension(int channel, std::string& result) const;

    int SampleRate() const { return sampleRate; }
    const std::vector<std::unique_ptr<ChannelData>>& Channels() const { return channels; }
    int ChannelCount() const { return static_cast<int>(channels.size()); }
    // The record of a channel; std::out_of_range for an invalid index.
    const ChannelData& GetChannel(int channel) const { return *channels[CheckedIndex(channel)]; }
    ChannelData& GetChannel(int channel) { return *channels[CheckedIndex(channel)]; }
    // Culture of the numbers that the formats write "in the set's culture"; invariant unless set.
    const Utilities::Culture& Culture() const { return culture; }
    void SetCulture(const Utilities::Culture& value) { culture = value; }

    // The channel's delay in milliseconds: delaySamples * 1000 / SampleRate.
    double GetDelay(int channel) const;
    void OverrideDelay(int channel, int delay);

    // Writes the root file at `path`, which tells the user how to set levels and delays and which
    // files to load ("<base> <channel>.<filterFileExtension>"). Nothing is written when no channel
    // has a delay or root-file lines.
    void CreateRootFile(const std::filesystem::path& path, std::string_view filterFileExtension) const;
    void CreateRootFile(const std::filesystem::path& path, std::string_view filterFileExtension, ExportSink& sink) const;
    // The root file's text, or none when it would not be written.
    std::optional<std::string> RootFileText(const std::filesystem::path& path, std::string_view filterFileExtension) const;

protected:
    // Sets the sample rate and the invariant culture; the family constructors create the
    // channels with Initialize.
    explicit FilterSet(int sampleRate) : sampleRate(sampleRate) {}

    // Slot of Export: writes the set's files through `sink`.
    virtual void ExportFiles(const std::filesystem::path& path, ExportSink& sink) = 0;

    // `channels` records of the family's type at the standard positions of that count.
    template <class Record>
    void Initialize(int count) {
        Initialize<Record>(Channels::ChannelPrototype::GetStandardMatrix(count));
    }
    // One record of the family's type per position, in the given order.
    template <class Record>
    void Initialize(const std::vector<Channels::ReferenceChannel>& positions) {
        static_assert(std::is_base_of_v<ChannelData, Record>, "a channel record derives from ChannelData");
        channels.clear();
        channels.reserve(positions.size());
        for (Channels::ReferenceChannel position : positions) {
            auto record = std::make_unique<Record>();
            record->reference = position;
            channels.push_back(std::move(record));
        }
    }

    // The record of a channel as the family's type (every record of a family has that type).
    template <class Record>
    Record& ChannelAt(int channel) {
        return static_cast<Record&>(*channels[CheckedIndex(channel)]);
    }
    template <class Record>
    const Record& ChannelAt(int channel) const {
        return static_cast<const Record&>(*channels[CheckedIndex(channel)]);
    }
    // Index of the first channel at `position`, -1 when there is none.
    int IndexOf(Channels::ReferenceChannel position) const;
    // The index as a vector position; std::out_of_range naming "channel" when it is invalid.
    std::size_t CheckedIndex(int channel) const;
    // The check of Export: every record's NonFiniteValue is none.
    void RequireFiniteValues() const;

    // The file name of `path` without its last extension (the text before the last ".").
    static std::string BaseName(const std::filesystem::path& path);
    // A companion file of `path`: `fileName` in the folder of `path`. A name that would leave the
    // folder (a label holding "/") raises std::invalid_argument.
    static std::filesystem::path CompanionPath(const std::filesystem::path& path, std::string_view fileName);

    // One record per output channel, in output order.
    std::vector<std::unique_ptr<ChannelData>> channels;

private:
    int sampleRate;
    Utilities::Culture culture = Utilities::Culture::Invariant();
};

} // namespace Vorlen::Format::FilterSet
