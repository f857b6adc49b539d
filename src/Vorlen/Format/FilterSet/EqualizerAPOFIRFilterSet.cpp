/*
 * Writes an Equalizer APO configuration in which each channel with an impulse response loads it
 * from a WAVE file. One pass over the channels writes the WAVE files and collects the matching
 * text blocks; the configuration itself is written last. For each channel a single decision
 * settles whether the delay goes into the samples or into the text.
 */
#include "Vorlen/Format/FilterSet/EqualizerAPOFIRFilterSet.h"

#include "Vorlen/Channels/EqualizerAPOUtils.h"
#include "Vorlen/Utilities/NumberText.h"

namespace Vorlen::Format::FilterSet {

namespace NumberText = Utilities::NumberText;
using Channels::EqualizerAPOUtils;
using Channels::ReferenceChannel;

EqualizerAPOFIRFilterSet::EqualizerAPOFIRFilterSet(int channels, int sampleRate) : FIRFilterSet(channels, sampleRate) {}

EqualizerAPOFIRFilterSet::EqualizerAPOFIRFilterSet(const std::vector<ReferenceChannel>& channels, int sampleRate)
    : FIRFilterSet(channels, sampleRate) {}

// The constructors without `header` leave headerLines absent, which the export treats as no
// leading lines.
EqualizerAPOFIRFilterSet::EqualizerAPOFIRFilterSet(int channels, int sampleRate, std::vector<std::string> header)
    : FIRFilterSet(channels, sampleRate), headerLines(std::move(header)) {}

EqualizerAPOFIRFilterSet::EqualizerAPOFIRFilterSet(const std::vector<ReferenceChannel>& channels, int sampleRate,
                                                   std::vector<std::string> header)
    : FIRFilterSet(channels, sampleRate), headerLines(std::move(header)) {}

// Decides by channel index, so in a large set the first channels have position names while the
// later ones use the base label.
std::string EqualizerAPOFIRFilterSet::GetLabel(int channel) const {
    if (channel > EqualizerAPOUtils::LastNamedChannel) {
        return FIRFilterSet::GetLabel(channel);
    }
    return EqualizerAPOUtils::GetChannelLabel(GetChannel(channel).reference);
}

void EqualizerAPOFIRFilterSet::ExportFiles(const std::filesystem::path& path, ExportSink& sink) {
    const std::string base = BaseName(path);
    std::string text;
    if (headerLines) {
        for (const std::string& line : *headerLines) {
            text += line + "\n";
        }
    }
    for (int i = 0; i < ChannelCount(); ++i) {
        const FIRChannelData& record = GetChannel(i);
        // A channel without a response gets neither a block nor a WAVE file, even if it has a
        // level or delay.
        if (!record.filter) {
            continue;
        }
        const std::string label = GetLabel(i);
        // The display name, when present, goes into the file name alone; the "Channel:" line keeps
        // the label, which is what selects the output.
        const std::string wavName = base + " " + (record.name ? *record.name : label) + ".wav";
        text += "Channel: " + label + "\n";
        if (record.gain != 0) {
            text += "Preamp: " + NumberText::Format(record.gain) + " dB\n";
        }
        // The same flag suppresses the "Delay:" line and tells WriteFilter to build the delay in,
        // so the delay is applied once. Under the half-length rule, a 1000-sample response takes a
        // delay of 200 samples into the file, while 600 samples become a line.
        const bool builtIn = DelayFitsFilter(i);
        if (record.delaySamples != 0 && !builtIn) {
            text += "Delay: " + NumberText::Format(GetDelay(i), Utilities::Culture::Current()) + " ms\n";
        }
        WriteFilter(CompanionPath(path, wavName), i, builtIn, sink);
        // Names the file without a directory, as it lies beside the configuration.
        text += "Convolution: " + wavName + "\n";
    }
    sink.WriteText(path, text);
}

} // namespace Vorlen::Format::FilterSet
