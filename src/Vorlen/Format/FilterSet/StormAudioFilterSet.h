#pragma once
// StormAudio processors: the per-channel parametric-EQ filter lists of the base IIR format,
// each opened by the "Equaliser: StormAudio" line that the processor's import recognises, and
// named with the processor's channel names ("LF", "CF", "SUB", ...). Up to 16 filters of
// -18 to +18 dB in 0.5 dB steps.
#include "Vorlen/Format/FilterSet/IIRFilterSet.h"

namespace Vorlen::Format::FilterSet {

class StormAudioFilterSet : public IIRFilterSet {
public:
    StormAudioFilterSet(int channels, int sampleRate);
    StormAudioFilterSet(const std::vector<Channels::ReferenceChannel>& channels, int sampleRate);

    static constexpr const char* header = "Equaliser: StormAudio";

    int Bands() const override { return 16; }
    double MinGain() const override { return -18; }
    double MaxGain() const override { return 18; }
    double GainPrecision() const override { return 0.5; }

    // The channel's name when it has one, else the processor's name of the position, else
    // "CH" and the 1-based index.
    std::string GetLabel(int channel) const override;
};

} // namespace Vorlen::Format::FilterSet
