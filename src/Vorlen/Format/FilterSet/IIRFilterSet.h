#pragma once
// Filter sets whose channels are short lists of biquads (peaking filters in practice) with a
// level, a delay and a polarity switch. The base format writes a root file plus one
// parametric-EQ filter list per channel ("Filter  1: ON  PK       Fc ..."), the style that
// room-EQ software and many equaliser programs import; ExportText gives the same set as one
// summary text for manual entry. Each derived format declares how many filters its target holds
// and which gains it accepts (Bands, MinGain, MaxGain, GainPrecision); the filter fitting keeps
// within them.
#include "Vorlen/Format/FilterSet/FilterSet.h"

#include <optional>
#include <string>
#include <vector>

namespace Vorlen::Format::FilterSet {

class IIRFilterSet : public FilterSet {
public:
    IIRFilterSet(int channels, int sampleRate);
    IIRFilterSet(const std::vector<Channels::ReferenceChannel>& channels, int sampleRate);

    // Fill a channel's record; omitted values are gain 0, no delay, no polarity switch and no
    // name. By index: std::out_of_range for an invalid one. By position: the first channel at
    // that position, nothing when there is none.
    void SetupChannel(int channel, SharedBiquadFilters filters);
    void SetupChannel(int channel, SharedBiquadFilters filters, std::optional<std::string> name);
    void SetupChannel(int channel, SharedBiquadFilters filters, double gain, int delaySamples, bool switchPolarity,
                      std::optional<std::string> name);
    void SetupChannel(Channels::ReferenceChannel channel, SharedBiquadFilters filters);
    void SetupChannel(Channels::ReferenceChannel channel, SharedBiquadFilters filters, std::optional<std::string> name);
    void SetupChannel(Channels::ReferenceChannel channel, SharedBiquadFilters filters, double gain, int delaySamples,
                      bool switchPolarity, std::optional<std::string> name);

    const IIRChannelData& GetChannel(int channel) const { return ChannelAt<IIRChannelData>(channel); }
    IIRChannelData& GetChannel(int channel) { return ChannelAt<IIRChannelData>(channel); }

    // When present, the first line of every per-channel file.
    const std::optional<std::string>& Header() const { return header; }
    void SetHeader(std::optional<std::string> value) { header = std::move(value); }

    // Filter slots of the target and the gains it accepts (dB; exported gains are multiples of
    // GainPrecision).
    virtual int Bands() const { return 20; }
    virtual double MinGain() const { return -20; }
    virtual double MaxGain() const { return 20; }
    virtual double GainPrecision() const { return 0.0001; }
    // Whether the files carry the filters' coefficients (the device runs exactly them) rather
    // than their centre frequency, Q and gain (the device designs each filter itself).
    virtual bool WritesCoefficients() const { return false; }

    // The summary text: ExportText(false) here; the fixed-band sets list gains only.
    virtual std::string ExportText();
    // The summary text with one line per filter (gainOnly) or four.
    virtual std::string ExportText(bool gainOnly);

    // Per channel: a unit impulse at the channel's delay, run through a copy of each filter
    // re-designed for `sampleRate`. A delay outside the array leaves it silent.
    MultichannelWaveform GetConvolutionFilter(int sampleRate, int convolutionLength) const override;
    // "Gain: <gain> dB" (current culture) when the gain is not 0, "Switch polarity" when set.
    void RootFileExtension(int channel, std::string& result) const override;

    // The per-channel filter list that Export(path) writes for a channel.
    std::string ChannelFileText(int channel) const;

protected:
    // Root file, then "<base> <label>.txt" per channel.
    void ExportFiles(const std::filesystem::path& path, ExportSink& sink) override;

    // The channel's filters; an empty list when it has none.
    const BiquadFilterList& FiltersOf(int channel) const;

private:
    std::optional<std::string> header;
};

// The nearest integer, ties to the even one: how the formats snap Q and gains to their steps.
double RoundHalfEven(double value);

} // namespace Vorlen::Format::FilterSet
