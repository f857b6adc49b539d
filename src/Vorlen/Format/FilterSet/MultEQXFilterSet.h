#pragma once
// MultEQ-X project file (.mqx): the JSON project of MultEQ-X, the calibration software of Denon
// and Marantz receivers, with one calibration entry (trim, distance as delay, polarity) per
// channel keyed by the channel's identifier, and the channels' peaking filters as target-curve
// items. MultEQ-X opens the file as a project and sends it to the receiver.
#include "Vorlen/Filters/BiquadFilter.h"
#include "Vorlen/Format/FilterSet/MultEQXRawFilterSet.h"

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Vorlen::Format::FilterSet {

class MultEQXFilterSet : public MultEQXRawFilterSet {
public:
    // Where new channel identifiers come from: a random GUID by default; tests inject a fixed
    // sequence.
    using GuidSource = std::function<std::string()>;

    // MultEQ-X codes of the filter types.
    static constexpr int highpassEQType = 12;
    static constexpr int highShelfEQType = 2;
    static constexpr int lowpassEQType = 13;
    static constexpr int lowShelfEQType = 3;
    static constexpr int peakingEQType = 19;

    // A row of MultEQ-X's channel table: how the project names a loudspeaker position.
    struct Labeling {
        Channels::ReferenceChannel position;
        const char* designation;
        const char* displayName;
        const char* pairDesignation;
        const char* pairDisplayName;
        const char* location;
    };
    static const std::array<Labeling, 16> labeling;
    // The positions MultEQ-X assumes for a project of n channels, n = 0 to 8.
    static const std::array<std::vector<Channels::ReferenceChannel>, 9> MultEQMatrix;

    // Each channel gets a fresh identifier from `newGuid`.
    MultEQXFilterSet(int channels, int sampleRate);
    MultEQXFilterSet(const std::vector<Channels::ReferenceChannel>& channels, int sampleRate);
    MultEQXFilterSet(int channels, int sampleRate, const GuidSource& newGuid);
    MultEQXFilterSet(const std::vector<Channels::ReferenceChannel>& channels, int sampleRate,
                     const GuidSource& newGuid);

    // The channels and identifiers of a project file: the identifiers of its
    // "OrderedChannelGuids" list at the positions MultEQMatrix gives for their count, 48000 Hz.
    // CorruptionException("channel list") when the list or its closing "]" is missing,
    // CorruptionException("guids") for an entry without a quoted identifier; std::out_of_range
    // for more than eight identifiers; IOError when the file cannot be read.
    static std::unique_ptr<MultEQXFilterSet> FromFile(const std::filesystem::path& path);
    static std::unique_ptr<MultEQXFilterSet> FromText(std::string_view text);

    // The MultEQ-X code of the filter's type; UnsupportedFilterException for a type without one.
    static int FilterTypeID(const Filters::BiquadFilter& filter);

    std::string FileExtension() const override { return "mqx"; }
    // Whether the set can be exported; true after construction.
    bool Valid() const { return valid; }
    // The channel identifiers, one per channel in channel order.
    const std::vector<std::string>& Guids() const { return guids; }

    // The project file's text (no line end after the last line). InvalidSourceException for an
    // invalid set, IOError for a position outside `labeling`, UnsupportedFilterException for a
    // filter type without a code.
    std::string ProjectText() const;

protected:
    // The project file at `path`; nothing else.
    void ExportFiles(const std::filesystem::path& path, ExportSink& sink) override;

private:
    std::vector<std::string> guids;
    bool valid = true;

    void DrawGuids(const GuidSource& newGuid);
};

} // namespace Vorlen::Format::FilterSet
