#pragma once
// YPAO (the room correction of Yamaha receivers) with fixed bands: the receiver's graphic EQ has
// 7 bands from 62.5 Hz spaced 4/3 octave apart (2 for the LFE channel), gains of -6 to +6 dB in
// 0.5 dB steps. Exported as the gain-only summary for manual entry.
#include "Vorlen/Format/FilterSet/MultibandPEQFilterSet.h"

namespace Vorlen::Format::FilterSet {

class YPAOLiteFilterSet : public MultibandPEQFilterSet {
public:
    YPAOLiteFilterSet(int channels, int sampleRate);
    YPAOLiteFilterSet(const std::vector<Channels::ReferenceChannel>& channels, int sampleRate);

    bool RoundedBands() const override { return true; }
    double MinGain() const override { return -6; }
    double GainPrecision() const override { return 0.5; }
};

} // namespace Vorlen::Format::FilterSet
