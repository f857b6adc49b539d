/*
 * Holds one equaliser curve per channel and turns the set into text files or convolution filters.
 * The SetupChannel overloads funnel into the six-value form that takes an index, the place where a
 * channel's record is filled. An export then writes one text file for each channel that has a
 * curve, while a channel's gain is offered to the root file as a level line. GetConvolutionFilter
 * reads the same records and renders each channel as an impulse response with its delay built in.
 */
#include "Vorlen/Format/FilterSet/EqualizerFilterSet.h"

#include "Vorlen/Format/FilterSet/FilterDelay.h"
#include "Vorlen/Roomcal/Equalization/EQGenerator.h"
#include "Vorlen/Utilities/NumberText.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace Vorlen::Format::FilterSet {

namespace NumberText = Utilities::NumberText;
using Channels::ReferenceChannel;
using Roomcal::Equalization::Equalizer;

EqualizerFilterSet::EqualizerFilterSet(int channels, int sampleRate) : FilterSet(sampleRate) {
    Initialize<EqualizerChannelData>(channels);
}

EqualizerFilterSet::EqualizerFilterSet(const std::vector<ReferenceChannel>& channels, int sampleRate)
    : FilterSet(sampleRate) {
    Initialize<EqualizerChannelData>(channels);
}

EqualizerFilterSet::EqualizerFilterSet(int sampleRate) : FilterSet(sampleRate) {}

void EqualizerFilterSet::SetupChannel(int channel, SharedCurve curve) {
    SetupChannel(channel, std::move(curve), 0, 0, false, std::nullopt);
}

void EqualizerFilterSet::SetupChannel(int channel, SharedCurve curve, double gain, int delaySamples) {
    SetupChannel(channel, std::move(curve), gain, delaySamples, false, std::nullopt);
}

void EqualizerFilterSet::SetupChannel(int channel, SharedCurve curve, std::optional<std::string> name) {
    SetupChannel(channel, std::move(curve), 0, 0, false, std::move(name));
}

// Replaces the listed fields as a whole, so a later call through a shorter overload also resets
// what it omits: after channel 0 was given a name, SetupChannel(0, curve) leaves it unnamed with
// gain 0 and no delay.
void EqualizerFilterSet::SetupChannel(int channel, SharedCurve curve, double gain, int delaySamples, bool switchPolarity,
                                      std::optional<std::string> name) {
    // The lookup comes first because it throws for an invalid index, which leaves the set
    // unchanged.
    EqualizerChannelData& record = GetChannel(channel);
    record.curve = std::move(curve);
    record.gain = gain;
    record.delaySamples = delaySamples;
    record.switchPolarity = switchPolarity;
    record.name = std::move(name);
}

void EqualizerFilterSet::SetupChannel(ReferenceChannel channel, SharedCurve curve) {
    SetupChannel(channel, std::move(curve), 0, 0, false, std::nullopt);
}

void EqualizerFilterSet::SetupChannel(ReferenceChannel channel, SharedCurve curve, double gain, int delaySamples) {
    SetupChannel(channel, std::move(curve), gain, delaySamples, false, std::nullopt);
}

void EqualizerFilterSet::SetupChannel(ReferenceChannel channel, SharedCurve curve, std::optional<std::string> name) {
    SetupChannel(channel, std::move(curve), 0, 0, false, std::move(name));
}

void EqualizerFilterSet::SetupChannel(ReferenceChannel channel, SharedCurve curve, double gain, int delaySamples,
                                      bool switchPolarity, std::optional<std::string> name) {
    const int index = IndexOf(channel);
    // IndexOf gives -1 for a position the set does not have; passing that on would make the index
    // form throw instead of doing nothing.
    if (index >= 0) {
        SetupChannel(index, std::move(curve), gain, delaySamples, switchPolarity, std::move(name));
    }
}

std::string EqualizerFilterSet::FileLabel(int channel) const {
    // The qualified call reaches the base label even when a derived class has its own GetLabel,
    // which keeps file names independent of it.
    return FilterSet::GetLabel(channel);
}

std::string EqualizerFilterSet::CurveText(const Equalizer& curve) const {
    std::ostringstream text;
    curve.Export(text, 0, optionalHeader, Culture());
    return text.str();
}

std::string EqualizerFilterSet::DiracText(const Equalizer& curve) const {
    std::ostringstream text;
    curve.ExportToDirac(text, 0, optionalHeader);
    return text.str();
}

void EqualizerFilterSet::ExportFiles(const std::filesystem::path& path, ExportSink& sink) {
    const std::string base = BaseName(path);
    for (int i = 0; i < ChannelCount(); ++i) {
        const EqualizerChannelData& record = GetChannel(i);
        if (record.curve) {
            // For "out/room.txt" the first unnamed channel goes to "out/room CH1.txt". Names have
            // to differ between channels, since equal names give the same path and the later text
            // replaces the earlier one.
            sink.WriteText(CompanionPath(path, base + " " + FileLabel(i) + ".txt"), CurveText(*record.curve));
        }
    }
}

void EqualizerFilterSet::RootFileExtension(int channel, std::string& result) const {
    const EqualizerChannelData& record = GetChannel(channel);
    // Appending nothing at gain 0 matters: RootFileText compares the buffer's size before and
    // after this call to decide whether a root file is needed.
    if (record.gain != 0) {
        result += "Level: " + NumberText::Format(record.gain, "0.0 dB", Utilities::Culture::Current()) + "\n";
    }
}

MultichannelWaveform EqualizerFilterSet::GetConvolutionFilter(int sampleRate, int convolutionLength) const {
    // Checked before the cast below, which would turn a negative length into a huge unsigned one.
    if (convolutionLength < 0) {
        throw std::out_of_range("convolutionLength: a length cannot be negative");
    }
    MultichannelWaveform result(ChannelCount(), static_cast<std::size_t>(convolutionLength));
    for (int i = 0; i < ChannelCount(); ++i) {
        const EqualizerChannelData& record = GetChannel(i);
        std::span<float> samples = result[i];
        if (record.curve) {
            const std::vector<float> impulse =
                Roomcal::Equalization::EQGenerator::GetConvolution(*record.curve, sampleRate, convolutionLength, 1.0f);
            // The smaller of the two sizes bounds the copy, so neither the impulse nor the
            // channel's buffer is overrun.
            std::copy_n(impulse.begin(), std::min(impulse.size(), samples.size()), samples.begin());
        } else if (!samples.empty()) {
            // A single 1 at the start passes the signal through unchanged. The guard covers a
            // length of 0, where there is no first sample.
            samples[0] = 1.0f;
        }
        // The delay is stored at the set's rate and converted first: 48 samples at 48000 Hz become
        // 96 at 96000 Hz, which moves a unit impulse from index 0 to index 96.
        DelayInPlace(samples, DelayAtRate(record.delaySamples, SampleRate(), sampleRate));
    }
    return result;
}

} // namespace Vorlen::Format::FilterSet
