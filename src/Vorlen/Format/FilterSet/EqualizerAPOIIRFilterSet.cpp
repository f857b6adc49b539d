/*
 * Builds one Equalizer APO text with the level, delay and peaking filters of each channel, and
 * writes it to the given path. Header lines come first, then one block per channel, then the
 * polarity line. Labels and polarities are collected while the blocks are written, so that the
 * last line can refer to the channels by the same names. All numbers in the blocks use one
 * culture, read once at the start.
 */
#include "Vorlen/Format/FilterSet/EqualizerAPOIIRFilterSet.h"

#include "Vorlen/Channels/EqualizerAPOUtils.h"
#include "Vorlen/Utilities/NumberText.h"

namespace Vorlen::Format::FilterSet {

namespace NumberText = Utilities::NumberText;
using Channels::EqualizerAPOUtils;
using Channels::ReferenceChannel;

EqualizerAPOIIRFilterSet::EqualizerAPOIIRFilterSet(int channels, int sampleRate) : IIRFilterSet(channels, sampleRate) {}

EqualizerAPOIIRFilterSet::EqualizerAPOIIRFilterSet(const std::vector<ReferenceChannel>& channels, int sampleRate)
    : IIRFilterSet(channels, sampleRate) {}

// The header is moved into headerLines; with the shorter constructors it stays absent and the text
// starts at the first channel.
EqualizerAPOIIRFilterSet::EqualizerAPOIIRFilterSet(int channels, int sampleRate, std::vector<std::string> header)
    : IIRFilterSet(channels, sampleRate), headerLines(std::move(header)) {}

EqualizerAPOIIRFilterSet::EqualizerAPOIIRFilterSet(const std::vector<ReferenceChannel>& channels, int sampleRate,
                                                   std::vector<std::string> header)
    : IIRFilterSet(channels, sampleRate), headerLines(std::move(header)) {}

// The channel's index picks the scheme: up to LastNamedChannel the position gives the name, beyond
// it the base class does, whatever the position.
std::string EqualizerAPOIIRFilterSet::GetLabel(int channel) const {
    if (channel > EqualizerAPOUtils::LastNamedChannel) {
        return IIRFilterSet::GetLabel(channel);
    }
    return EqualizerAPOUtils::GetChannelLabel(GetChannel(channel).reference);
}

std::string EqualizerAPOIIRFilterSet::ConfigurationText() const {
    // Read once and passed to each number below, so the decimal separator stays the same
    // throughout the channel blocks.
    const Utilities::Culture current = Utilities::Culture::Current();
    std::string text;
    if (headerLines) {
        for (const std::string& line : *headerLines) {
            text += line + "\n";
        }
    }
    std::vector<bool> polarities;
    std::vector<std::string> labels;
    for (int i = 0; i < ChannelCount(); ++i) {
        const IIRChannelData& record = GetChannel(i);
        // One entry is added to both lists per channel, so a label and its polarity share an
        // index.
        labels.push_back(GetLabel(i));
        polarities.push_back(record.switchPolarity);
        text += "Channel: " + labels.back() + "\n";
        // Written even at 0 dB, so each channel has a block with an explicit level; the delay line
        // is left out at zero.
        text += "Preamp: " + NumberText::Format(record.gain, current) + " dB\n";
        if (record.delaySamples != 0) {
            text += "Delay: " + NumberText::Format(GetDelay(i), current) + " ms\n";
        }
        for (const auto& filter : FiltersOf(i)) {
            // Fc and gain get two decimals and Q four. With a point as separator, 1000 Hz, -3.5 dB
            // and Q 1.41421 give "Filter: ON PK Fc 1000.00 Hz Gain -3.50 dB Q 1.4142"; a culture
            // with a decimal comma writes "1000,00". The filter type is fixed text, so each entry
            // is written as a peaking filter whatever its class.
            text += NumberText::ComposeIn(current, "Filter: ON PK Fc {0:0.00} Hz Gain {1:0.00} dB Q {2:0.0000}",
                                          filter->CenterFreq(), filter->Gain(), filter->Q());
            text += '\n';
        }
    }
    // The line names the channels by the labels of their "Channel:" lines, so it inverts the
    // channels the user switched whatever the layout.
    if (auto polarity = EqualizerAPOUtils::GetPolarityLine(polarities, labels)) {
        // The helper may return no line, and then the text ends with the last channel block.
        text += *polarity + "\n";
    }
    return text;
}

void EqualizerAPOIIRFilterSet::ExportFiles(const std::filesystem::path& path, ExportSink& sink) {
    // The text is complete before the sink is called, so the whole configuration goes out in one
    // write.
    sink.WriteText(path, ConfigurationText());
}

} // namespace Vorlen::Format::FilterSet
