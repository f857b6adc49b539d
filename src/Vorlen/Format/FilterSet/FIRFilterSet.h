#pragma once
// Filter sets whose channels are FIR impulse responses. The generic format writes each channel's
// response as a mono 32-bit float WAVE file ("<base> <channel>.wav"), which any convolution
// engine loads; delays are left to the user, and a channel level other than 0 dB (written only on
// request, see Headroom.h) scales the samples. The Equalizer APO and CamillaDSP formats derive
// from it and add the configuration that loads the files.
#include "Vorlen/Format/FilterSet/FilterSet.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Vorlen::Format::FilterSet {

// A channel's impulse response, shared with the caller that handed it over.
using SharedImpulse = std::shared_ptr<std::vector<float>>;

class FIRFilterSet : public FilterSet {
public:
    FIRFilterSet(int channels, int sampleRate);
    FIRFilterSet(const std::vector<Channels::ReferenceChannel>& channels, int sampleRate);

    // Fill a channel's record; omitted values are no delay and no name. By index:
    // std::out_of_range for an invalid one. By position: the first channel at that position,
    // nothing when there is none.
    void SetupChannel(int channel, SharedImpulse filter);
    void SetupChannel(int channel, SharedImpulse filter, int delaySamples);
    void SetupChannel(int channel, SharedImpulse filter, std::optional<std::string> name);
    void SetupChannel(int channel, SharedImpulse filter, int delaySamples, std::optional<std::string> name);
    void SetupChannel(Channels::ReferenceChannel channel, SharedImpulse filter);
    void SetupChannel(Channels::ReferenceChannel channel, SharedImpulse filter, int delaySamples);
    void SetupChannel(Channels::ReferenceChannel channel, SharedImpulse filter, std::optional<std::string> name);
    void SetupChannel(Channels::ReferenceChannel channel, SharedImpulse filter, int delaySamples,
                      std::optional<std::string> name);

    const FIRChannelData& GetChannel(int channel) const { return ChannelAt<FIRChannelData>(channel); }
    FIRChannelData& GetChannel(int channel) { return ChannelAt<FIRChannelData>(channel); }

    std::string FileExtension() const override { return "wav"; }

    // Per channel: the response (resampled by Catmull-Rom interpolation when `sampleRate` is not
    // the set's rate) copied into `convolutionLength` zeroed samples, then delayed by the
    // channel's delay (taken to `sampleRate`). A channel without a response is silent.
    MultichannelWaveform GetConvolutionFilter(int sampleRate, int convolutionLength) const override;

protected:
    // "<base> <name>.wav" per channel with a response, the name falling back to the Equalizer
    // APO label of the channel's index; delays are not applied. No root file.
    void ExportFiles(const std::filesystem::path& path, ExportSink& sink) override;

    // The channel's response as it is written with its delay built in: the samples moved
    // `delaySamples` later, the tail cut to the same length. The channel's array is not changed,
    // so exporting twice writes the same files.
    std::vector<float> DelayedFilter(int channel) const;
    // Whether the channel's delay fits into its response: more than 0 and less than half its
    // length (integer half). Longer delays are left to the target.
    bool DelayFitsFilter(int channel) const;
    // Writes a mono 32-bit float WAVE file of the channel's response at the set's rate, with the
    // delay built in when `withDelay`.
    void WriteFilter(const std::filesystem::path& file, int channel, bool withDelay, ExportSink& sink) const;
};

// `source` at `fromRate` as `source.size() * toRate / fromRate` samples at `toRate`: Catmull-Rom
// interpolation at each new sample's time (the response taken as 0 outside its samples), scaled
// by fromRate / toRate so the filter keeps its gain at the new rate.
std::vector<float> ResampleImpulse(std::span<const float> source, int fromRate, int toRate);

} // namespace Vorlen::Format::FilterSet
