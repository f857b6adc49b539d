#pragma once
// Filter sets whose channels are equaliser curves. The generic format writes each channel's curve
// as a plain frequency/gain list ("<base> <channel>.txt", one "frequency gain" line per band), the
// text form that room-EQ software and graphic equalisers import. The Equalizer APO graphic EQ,
// Dirac Live, MultEQ-X filter-curve and multi-curve formats derive from it.
#include "Vorlen/Format/FilterSet/FilterSet.h"
#include "Vorlen/Roomcal/Equalization/Equalizer.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Vorlen::Format::FilterSet {

// A channel's curve, shared with the caller that handed it over.
using SharedCurve = std::shared_ptr<Roomcal::Equalization::Equalizer>;

class EqualizerFilterSet : public FilterSet {
public:
    EqualizerFilterSet(int channels, int sampleRate);
    EqualizerFilterSet(const std::vector<Channels::ReferenceChannel>& channels, int sampleRate);

    // Fill a channel's record; omitted values are gain 0, no delay, no polarity switch and no
    // name. By index: std::out_of_range for an invalid one. By position: the first channel at
    // that position, nothing when there is none.
    void SetupChannel(int channel, SharedCurve curve);
    void SetupChannel(int channel, SharedCurve curve, double gain, int delaySamples);
    void SetupChannel(int channel, SharedCurve curve, std::optional<std::string> name);
    void SetupChannel(int channel, SharedCurve curve, double gain, int delaySamples, bool switchPolarity,
                      std::optional<std::string> name);
    void SetupChannel(Channels::ReferenceChannel channel, SharedCurve curve);
    void SetupChannel(Channels::ReferenceChannel channel, SharedCurve curve, double gain, int delaySamples);
    void SetupChannel(Channels::ReferenceChannel channel, SharedCurve curve, std::optional<std::string> name);
    void SetupChannel(Channels::ReferenceChannel channel, SharedCurve curve, double gain, int delaySamples,
                      bool switchPolarity, std::optional<std::string> name);

    const EqualizerChannelData& GetChannel(int channel) const { return ChannelAt<EqualizerChannelData>(channel); }
    EqualizerChannelData& GetChannel(int channel) { return ChannelAt<EqualizerChannelData>(channel); }

    // The header line of every curve file the set writes, when present.
    const std::optional<std::string>& OptionalHeader() const { return optionalHeader; }
    void SetOptionalHeader(std::optional<std::string> value) { optionalHeader = std::move(value); }

    // Per channel: the minimum-phase FIR of the curve (a unit impulse without a curve), delayed
    // by the channel's delay (taken to `sampleRate`). 2 * convolutionLength must be a power of
    // two.
    MultichannelWaveform GetConvolutionFilter(int sampleRate, int convolutionLength) const override;
    // "Level: <gain> dB" (current culture) when the gain is not 0.
    void RootFileExtension(int channel, std::string& result) const override;

protected:
    // No channels; for sets that create their records themselves.
    explicit EqualizerFilterSet(int sampleRate);

    // "<base> <name>.txt" per channel with a curve. No root file.
    void ExportFiles(const std::filesystem::path& path, ExportSink& sink) override;

    // The name of a channel's own file: its name, else the base label (CH and the 1-based index),
    // so unnamed channels never share a file.
    std::string FileLabel(int channel) const;
    // A curve file of the generic list format (Equalizer::Export), with the set's header and
    // culture.
    std::string CurveText(const Roomcal::Equalization::Equalizer& curve) const;
    // A Dirac Live target-curve file (Equalizer::ExportToDirac) with the set's header.
    std::string DiracText(const Roomcal::Equalization::Equalizer& curve) const;

private:
    std::optional<std::string> optionalHeader;
};

} // namespace Vorlen::Format::FilterSet
