#pragma once
// Emotiva speaker EQ files (.emo): one small XML document per loudspeaker that the Emotiva
// processors' room-EQ import loads, with the speaker's location name and its filters as
// frequency, level and Q (Q in 0.2 steps from 0.2 to 10). Up to 11 filters of -12 to +6 dB.
#include "Vorlen/Format/FilterSet/IIRFilterSet.h"

namespace Vorlen::Format::FilterSet {

class EmotivaFilterSet : public IIRFilterSet {
public:
    using IIRFilterSet::IIRFilterSet;

    int Bands() const override { return 11; }
    double MinGain() const override { return -12; }
    double MaxGain() const override { return 6; }
    double GainPrecision() const override { return 0.5; }

    // The processor's location name of the position ("leftFront"), whatever the channel's name;
    // the base label for positions the processor does not name.
    std::string GetLabel(int channel) const override;

    // The .emo document of a channel.
    std::string SpeakerFileText(int channel) const;

protected:
    // Root file ("<base> <channel>.emo"), then "<base> <label>.emo" per channel.
    void ExportFiles(const std::filesystem::path& path, ExportSink& sink) override;
};

} // namespace Vorlen::Format::FilterSet
