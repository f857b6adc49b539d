/*
 * Exports a CamillaDSP configuration in YAML plus one WAV impulse response per filtered channel.
 * One pass over the channels defines their filters, writes the WAV files and records a Step for
 * each; a second pass turns the steps into the pipeline. The two passes must build identical
 * filter names, because the pipeline refers to the definitions by name. The leading spaces in the
 * strings carry the YAML nesting.
 */
#include "Vorlen/Format/FilterSet/CamillaDSPFilterSet.h"

#include "Vorlen/Channels/EqualizerAPOUtils.h"
#include "Vorlen/Utilities/NumberText.h"

namespace Vorlen::Format::FilterSet {

namespace NumberText = Utilities::NumberText;

void CamillaDSPFilterSet::ExportFiles(const std::filesystem::path& path, ExportSink& sink) {
    const std::string base = BaseName(path);
    // (channel index, label, whether it has a gain and a delay filter) of the channels in the
    // pipeline.
    struct Step {
        int channel;
        std::string label;
        bool gainFilter;
        bool delayFilter;
    };
    // The pipeline section follows all filter definitions, so what it needs from each channel is
    // kept here until the first loop is done.
    std::vector<Step> steps;
    std::string text = "filters:\n";
    for (int i = 0; i < ChannelCount(); ++i) {
        const FIRChannelData& record = GetChannel(i);
        // As in the Equalizer APO configuration, a channel without a response passes unfiltered.
        if (!record.filter) {
            continue;
        }
        // The label goes into the filter names and the WAV file name; an unnamed channel gets a
        // label from its index and the channel count.
        const std::string label = record.name ? *record.name : Channels::EqualizerAPOUtils::GetChannelLabel(i, ChannelCount());
        const std::string wavName = base + " " + label + ".wav";
        // A level goes first in the channel's pipeline, so the convolution never sees more than it.
        const bool gainFilter = record.gain != 0;
        if (gainFilter) {
            text += "  channel_" + label + "_gain:\n";
            text += "    type: Gain\n";
            text += "    parameters:\n";
            text += "      gain: " + NumberText::Format(record.gain) + "\n";
            text += "      inverted: false\n";
        }
        text += "  channel_" + label + ":\n";
        text += "    type: Conv\n";
        text += "    parameters:\n";
        text += "      type: Wav\n";
        text += "      filename: " + wavName + "\n";
        // The delay is applied in one place only. If it fits the response, WriteFilter is told so
        // and no Delay filter is defined; otherwise a nonzero delay gets its own filter.
        const bool builtIn = DelayFitsFilter(i);
        const bool delayFilter = record.delaySamples != 0 && !builtIn;
        if (delayFilter) {
            text += "  channel_" + label + "_delay:\n";
            text += "    type: Delay\n";
            text += "    parameters:\n";
            text += "      delay: " + NumberText::Format(static_cast<std::int64_t>(record.delaySamples)) + "\n";
            text += "      unit: samples\n";
            text += "      subsample: false\n";
        }
        WriteFilter(CompanionPath(path, wavName), i, builtIn, sink);
        // Keeps the original index, as skipped channels leave gaps: if only channels 0 and 2 have
        // responses, the pipeline must still address channel 2.
        steps.push_back({i, label, gainFilter, delayFilter});
    }
    text += "pipeline:\n";
    for (const Step& step : steps) {
        text += "  - type: Filter\n";
        text += "    channel: " + NumberText::Format(static_cast<std::int64_t>(step.channel)) + "\n";
        text += "    names:\n";
        // These conditions repeat those of the definitions, so no name is listed without its
        // filter. A channel with all three runs gain, convolution, then delay.
        if (step.gainFilter) {
            text += "      - channel_" + step.label + "_gain\n";
        }
        text += "      - channel_" + step.label + "\n";
        if (step.delayFilter) {
            text += "      - channel_" + step.label + "_delay\n";
        }
    }
    sink.WriteText(path, text);
}

} // namespace Vorlen::Format::FilterSet

