#pragma once
// Curve sets that write several named curves per channel, each as a plain frequency/gain list:
// the main curve as "<base> <label><Postfix>.txt" and every additional curve as
// "<base> <label><suffix>.txt". Analysis software (room-EQ tools, spreadsheets) imports the lists;
// the application's measurement-data and speaker-response exports are built on it.
#include "Vorlen/Format/FilterSet/EqualizerFilterSet.h"

#include <optional>
#include <string>
#include <vector>

namespace Vorlen::Format::FilterSet {

class MultiCurveFilterSet : public EqualizerFilterSet {
public:
    MultiCurveFilterSet(int channels, int sampleRate);
    MultiCurveFilterSet(const std::vector<Channels::ReferenceChannel>& channels, int sampleRate);

    // Only additional curves (no main curve). std::out_of_range for an invalid index.
    void SetupChannel(int channel, std::vector<AdditionalCurve> curves);
    // A main curve and its additional curves; omitted values are gain 0, no delay, no polarity
    // switch and no name.
    void SetupChannel(int channel, SharedCurve curve, std::vector<AdditionalCurve> additionalCurves);
    void SetupChannel(int channel, SharedCurve curve, std::vector<AdditionalCurve> additionalCurves, double gain,
                      int delaySamples);
    void SetupChannel(int channel, SharedCurve curve, std::vector<AdditionalCurve> additionalCurves,
                      std::optional<std::string> name);
    void SetupChannel(int channel, SharedCurve curve, std::vector<AdditionalCurve> additionalCurves, double gain,
                      int delaySamples, bool switchPolarity, std::optional<std::string> name);
    using EqualizerFilterSet::SetupChannel;

    const MultiCurveChannelData& GetChannel(int channel) const { return ChannelAt<MultiCurveChannelData>(channel); }
    MultiCurveChannelData& GetChannel(int channel) { return ChannelAt<MultiCurveChannelData>(channel); }

    // Suffix of the main curve's file name; empty by default.
    const std::string& Postfix() const { return postfix; }
    void SetPostfix(std::string value) { postfix = std::move(value); }
    // When set, only the additional curves are written.
    bool ForceAdditionals() const { return forceAdditionals; }
    void SetForceAdditionals(bool value) { forceAdditionals = value; }

protected:
    // No channels; for sets that create their records themselves (with Initialize<
    // MultiCurveChannelData>).
    explicit MultiCurveFilterSet(int sampleRate);

    // The curve files of every channel; no root file.
    void ExportFiles(const std::filesystem::path& path, ExportSink& sink) override;

private:
    std::string postfix;
    bool forceAdditionals = false;
};

} // namespace Vorlen::Format::FilterSet
