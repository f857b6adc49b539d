/*
 * Keeps a main curve and a list of extra curves for each channel and writes every curve to a text
 * file of its own. The constructors given channels create MultiCurveChannelData records, the type
 * GetChannel reads them back as, so a derived set that uses the protected constructor must create
 * that same type before any setup or export. SetupChannel fills the records and ExportFiles walks
 * them in channel order.
 */
#include "Vorlen/Format/FilterSet/MultiCurveFilterSet.h"

namespace Vorlen::Format::FilterSet {

using Channels::ReferenceChannel;

MultiCurveFilterSet::MultiCurveFilterSet(int channels, int sampleRate) : EqualizerFilterSet(sampleRate) {
    Initialize<MultiCurveChannelData>(channels);
}

MultiCurveFilterSet::MultiCurveFilterSet(const std::vector<ReferenceChannel>& channels, int sampleRate)
    : EqualizerFilterSet(sampleRate) {
    Initialize<MultiCurveChannelData>(channels);
}

MultiCurveFilterSet::MultiCurveFilterSet(int sampleRate) : EqualizerFilterSet(sampleRate) {}

// The null main curve makes ExportFiles skip the main file of this channel, whatever
// forceAdditionals says.
void MultiCurveFilterSet::SetupChannel(int channel, std::vector<AdditionalCurve> curves) {
    SetupChannel(channel, nullptr, std::move(curves), 0, 0, false, std::nullopt);
}

void MultiCurveFilterSet::SetupChannel(int channel, SharedCurve curve, std::vector<AdditionalCurve> additionalCurves) {
    SetupChannel(channel, std::move(curve), std::move(additionalCurves), 0, 0, false, std::nullopt);
}

void MultiCurveFilterSet::SetupChannel(int channel, SharedCurve curve, std::vector<AdditionalCurve> additionalCurves,
                                       double gain, int delaySamples) {
    SetupChannel(channel, std::move(curve), std::move(additionalCurves), gain, delaySamples, false, std::nullopt);
}

void MultiCurveFilterSet::SetupChannel(int channel, SharedCurve curve, std::vector<AdditionalCurve> additionalCurves,
                                       std::optional<std::string> name) {
    SetupChannel(channel, std::move(curve), std::move(additionalCurves), 0, 0, false, std::move(name));
}

void MultiCurveFilterSet::SetupChannel(int channel, SharedCurve curve, std::vector<AdditionalCurve> additionalCurves,
                                       double gain, int delaySamples, bool switchPolarity,
                                       std::optional<std::string> name) {
    EqualizerFilterSet::SetupChannel(channel, std::move(curve), gain, delaySamples, switchPolarity, std::move(name));
    GetChannel(channel).additionalCurves = std::move(additionalCurves);
}

// Within a channel the suffixes must differ from each other and from the postfix, or two curves
// get the same path. With base "Room", label "CH1" and suffix " raw" the name is "Room CH1
// raw.txt".
void MultiCurveFilterSet::ExportFiles(const std::filesystem::path& path, ExportSink& sink) {
    const std::string base = BaseName(path);
    for (int i = 0; i < ChannelCount(); ++i) {
        const MultiCurveChannelData& record = GetChannel(i);
        const std::string label = GetLabel(i);
        if (!forceAdditionals && record.curve) {
            sink.WriteText(CompanionPath(path, base + " " + label + postfix + ".txt"), CurveText(*record.curve));
        }
        // An empty list passes this test as well; the loop then writes nothing.
        if (record.additionalCurves) {
            // The suffixes bring their own leading space.
            for (const auto& [curve, suffix] : *record.additionalCurves) {
                sink.WriteText(CompanionPath(path, base + " " + label + suffix + ".txt"), CurveText(curve));
            }
        }
    }
}

} // namespace Vorlen::Format::FilterSet
