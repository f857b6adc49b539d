#include "Vorlen/Format/FilterSet/Multiband31FilterSet.h"

namespace Vorlen::Format::FilterSet {

namespace {

// 1 kHz seventeen thirds of an octave down (1000 / 2^(17/3)), so that band 17 is exactly 1 kHz
// and the others land on or next to the nominal third-octave frequencies.
constexpr double configFirstBand = 19.6862664;
constexpr double configBandsPerOctave = 3;
constexpr int configBandCount = 31;
// Bands of the LFE channel: up to 125 Hz.
constexpr int configLFEBands = 9;

} // namespace

const std::vector<FrequencyOverride> Multiband31FilterSet::nominalFrequencies = {
    {31, 31.5}, {39, 40}, {62, 63}, {79, 80}, {99, 100}, {120, 125}, {310, 315}, {790, 800}, {1300, 1250}, {3200, 3150},
    {13000, 12500},
};

Multiband31FilterSet::Multiband31FilterSet(int channels, int sampleRate, bool roundedBands)
    : MultibandPEQFilterSet(channels, sampleRate, configFirstBand, configBandsPerOctave, configBandCount, roundedBands) {
    Prepare();
}

Multiband31FilterSet::Multiband31FilterSet(const std::vector<Channels::ReferenceChannel>& channels, int sampleRate,
                                           bool roundedBands)
    : MultibandPEQFilterSet(channels, sampleRate, configFirstBand, configBandsPerOctave, configBandCount, roundedBands) {
    Prepare();
}

Multiband31FilterSet::Multiband31FilterSet(const std::filesystem::path& path, int sampleRate)
    : MultibandPEQFilterSet(path, sampleRate, configFirstBand, configBandsPerOctave, configBandCount, true) {
    Prepare();
}

void Multiband31FilterSet::Prepare() {
    SetFreqOverrides(nominalFrequencies);
    SetLFEBands(configLFEBands);
}

} // namespace Vorlen::Format::FilterSet
