#pragma once
// The 31-band (third-octave) graphic equaliser: bands from 20 Hz to 20 kHz at the nominal ISO
// third-octave frequencies (computed frequencies rounded to two digits, the ones that differ from
// the nominal values moved to them), 9 bands up to 125 Hz for the LFE channel, gains of -12 to
// +6 dB in 0.01 dB steps. Exported as the gain-only summary.
#include "Vorlen/Format/FilterSet/MultibandPEQFilterSet.h"

namespace Vorlen::Format::FilterSet {

class Multiband31FilterSet : public MultibandPEQFilterSet {
public:
    Multiband31FilterSet(int channels, int sampleRate, bool roundedBands = true);
    Multiband31FilterSet(const std::vector<Channels::ReferenceChannel>& channels, int sampleRate, bool roundedBands = true);
    // Reads a text written by ExportText() (see MultibandPEQFilterSet) and applies the 31-band
    // configuration.
    Multiband31FilterSet(const std::filesystem::path& path, int sampleRate);

    // Computed frequency -> nominal frequency.
    static const std::vector<FrequencyOverride> nominalFrequencies;

private:
    void Prepare();
};

} // namespace Vorlen::Format::FilterSet
