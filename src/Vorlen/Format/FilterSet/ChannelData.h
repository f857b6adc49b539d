#pragma once
// The per-channel records of a filter set. The set creates one record per output channel and the
// family's SetupChannel operations fill it in.
//
// The corrections (biquad list, curve, impulse response) are held through shared pointers: a
// caller may keep the list it handed over and the set uses the very same object, and two records
// are equal only when they refer to the same object (plus equal level, delay and polarity), not
// when they merely hold equal numbers.
#include "Vorlen/Channels/ReferenceChannel.h"
#include "Vorlen/Filters/BiquadFilter.h"
#include "Vorlen/Filters/PeakingEQ.h"
#include "Vorlen/Roomcal/Equalization/Equalizer.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Vorlen::Format::FilterSet {

// A channel's biquads, applied in list order.
using BiquadFilterList = std::vector<std::unique_ptr<Filters::BiquadFilter>>;
using SharedBiquadFilters = std::shared_ptr<BiquadFilterList>;
// A list of the fitted filters, ready for a channel record.
SharedBiquadFilters MakeFilterList(std::vector<Filters::PeakingEQ> filters);
// A curve written beside the main one, with the suffix its file name gets.
using AdditionalCurve = std::pair<Roomcal::Equalization::Equalizer, std::string>;

struct ChannelData {
    virtual ~ChannelData() = default;

    // The first value of the record that is NaN or infinite, described for an error message
    // ("gain NaN dB"); none when every value is a finite number. A file may hold only the latter.
    virtual std::optional<std::string> NonFiniteValue() const { return std::nullopt; }

    // The loudspeaker position of the channel.
    Channels::ReferenceChannel reference = Channels::ReferenceChannel::Unknown;
    // Display name; when absent the label falls back to "CH" and the 1-based channel index.
    std::optional<std::string> name;
    // Delay in samples at the set's sample rate; 0 = none.
    int delaySamples = 0;
};

struct IIRChannelData : ChannelData {
    // Absent until the channel is set up; an absent list counts as no filters.
    SharedBiquadFilters filters;
    // Channel level, dB.
    double gain = 0.0;
    // Invert the channel.
    bool switchPolarity = false;

    // Same filter list object, equal gain, delay and polarity.
    bool operator==(const IIRChannelData& other) const;
    // The gain, and each filter's frequency, Q, gain and coefficients.
    std::optional<std::string> NonFiniteValue() const override;
};

struct EqualizerChannelData : ChannelData {
    // May be absent.
    std::shared_ptr<Roomcal::Equalization::Equalizer> curve;
    double gain = 0.0;
    bool switchPolarity = false;

    // Same curve object, equal gain, delay and polarity.
    bool operator==(const EqualizerChannelData& other) const;
    // The gain and every band of the curve.
    std::optional<std::string> NonFiniteValue() const override;
};

struct FIRChannelData : ChannelData {
    // The impulse response at the set's sample rate; absent until the channel is set up.
    std::shared_ptr<std::vector<float>> filter;
    // Channel level, dB: 0 (the default) writes the files without one. Each format puts it where
    // its configuration has room for a level (Equalizer APO a "Preamp:" line, CamillaDSP a Gain
    // filter) and the plain WAVE files scale their samples by it.
    double gain = 0.0;

    // Same impulse response object, equal delay and gain.
    bool operator==(const FIRChannelData& other) const;
    // Every sample of the impulse response.
    std::optional<std::string> NonFiniteValue() const override;
};

// Compared as an EqualizerChannelData: the additional curves do not take part.
struct MultiCurveChannelData : EqualizerChannelData {
    // May be absent.
    std::optional<std::vector<AdditionalCurve>> additionalCurves;

    // As EqualizerChannelData, then every band of the additional curves.
    std::optional<std::string> NonFiniteValue() const override;
};

} // namespace Vorlen::Format::FilterSet
