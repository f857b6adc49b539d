/*
 * Configures the fixed-band base class with seven wide bands, two of them for the LFE channel.
 */
#include "Vorlen/Format/FilterSet/YPAOLiteFilterSet.h"

namespace Vorlen::Format::FilterSet {

namespace {

// The computed bands are about 62.5, 157, 397, 1000, 2520, 6350 and 16000 Hz, before rounding to
// two digits.
constexpr double configFirstBand = 62.5;
// 0.75 bands per octave: 4/3 octave between bands.
constexpr double configBandsPerOctave = 0.75;
constexpr int configBandCount = 7;
constexpr int configLFEBands = 2;

} // namespace

YPAOLiteFilterSet::YPAOLiteFilterSet(int channels, int sampleRate)
    : MultibandPEQFilterSet(channels, sampleRate, configFirstBand, configBandsPerOctave, configBandCount, true) {
    // This has to follow the base constructor, which sets the LFE count to all 7 bands.
    SetLFEBands(configLFEBands);
}

YPAOLiteFilterSet::YPAOLiteFilterSet(const std::vector<Channels::ReferenceChannel>& channels, int sampleRate)
    : MultibandPEQFilterSet(channels, sampleRate, configFirstBand, configBandsPerOctave, configBandCount, true) {
    SetLFEBands(configLFEBands);
}

} // namespace Vorlen::Format::FilterSet
