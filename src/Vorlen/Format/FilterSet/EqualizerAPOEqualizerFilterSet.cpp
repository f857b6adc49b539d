/*
 * Builds one Equalizer APO text from the channels' levels, delays and curves, and writes it to the
 * given path. Caller lines come first, then a block for each channel that has something to set,
 * then the polarity line, then the closing caller lines. Labels and polarities are gathered for
 * all channels along the way, because the polarity line needs the complete set.
 */
#include "Vorlen/Format/FilterSet/EqualizerAPOEqualizerFilterSet.h"

#include "Vorlen/Channels/EqualizerAPOUtils.h"
#include "Vorlen/Utilities/NumberText.h"

namespace Vorlen::Format::FilterSet {

namespace NumberText = Utilities::NumberText;
using Channels::EqualizerAPOUtils;

namespace {

// Sets of more channels than this have no Equalizer APO position names.
constexpr int namedChannels = 8;

} // namespace

// The choice depends on the size of the set, not on the channel's index, so one set never mixes
// the two naming schemes: with nine channels even the first gets the base label.
std::string EqualizerAPOEqualizerFilterSet::GetLabel(int channel) const {
    if (ChannelCount() > namedChannels) {
        return EqualizerFilterSet::GetLabel(channel);
    }
    return EqualizerAPOUtils::GetChannelLabel(GetChannel(channel).reference);
}

std::string EqualizerAPOEqualizerFilterSet::ConfigurationText() const {
    const Utilities::Culture current = Utilities::Culture::Current();
    std::string text;
    if (prepend) {
        for (const std::string& line : *prepend) {
            text += line + "\n";
        }
    }
    std::vector<bool> polarities;
    std::vector<std::string> labels;
    for (int i = 0; i < ChannelCount(); ++i) {
        const EqualizerChannelData& record = GetChannel(i);
        // Label and polarity are stored before the skip below, so both lists keep one entry per
        // channel and a channel without a block can still be inverted.
        labels.push_back(GetLabel(i));
        polarities.push_back(record.switchPolarity);
        // With no level, delay or curve the block would be an empty "Channel:" line, so it is left
        // out.
        if (record.gain == 0 && record.delaySamples == 0 && !record.curve) {
            continue;
        }
        text += "Channel: " + labels.back() + "\n";
        if (record.gain != 0) {
            text += "Preamp: " + NumberText::Format(record.gain) + " dB\n";
        }
        if (record.delaySamples != 0) {
            text += "Delay: " + NumberText::Format(GetDelay(i), current) + " ms\n";
        }
        if (record.curve) {
            text += record.curve->ExportToEqualizerAPO() + "\n";
        }
    }
    // The line names the channels by the labels of their "Channel:" lines, so it inverts the
    // channels the user switched whatever the layout.
    if (auto polarity = EqualizerAPOUtils::GetPolarityLine(polarities, labels)) {
        // Nothing is written when the helper returns no line.
        text += *polarity + "\n";
    }
    if (append) {
        for (const std::string& line : *append) {
            text += line + "\n";
        }
    }
    return text;
}

void EqualizerAPOEqualizerFilterSet::ExportFiles(const std::filesystem::path& path, ExportSink& sink) {
    sink.WriteText(path, ConfigurationText());
}

} // namespace Vorlen::Format::FilterSet
