#pragma once
// Fixed-band (graphic-EQ style) sets: every channel has peaking bands at fixed frequencies,
// band i at firstBand * 2^(i / bandsPerOctave), optionally rounded to two significant digits and
// moved to nominal frequencies, and only the gains are fitted. The export is the gain-only
// summary ("63 Hz:<tab>-3.20 dB" per band) that the user enters into the device's graphic EQ; the
// file reader takes such a text back.
#include "Vorlen/Filters/PeakingEQ.h"
#include "Vorlen/Format/FilterSet/IIRFilterSet.h"
#include "Vorlen/Roomcal/Equalization/Equalizer.h"

#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

namespace Vorlen::Format::FilterSet {

// (computed frequency, nominal frequency that replaces it), Hz.
using FrequencyOverride = std::pair<double, double>;

class MultibandPEQFilterSet : public IIRFilterSet {
public:
    MultibandPEQFilterSet(int channels, int sampleRate, double firstBand, double bandsPerOctave, int bandCount,
                          bool roundedBands = true);
    MultibandPEQFilterSet(const std::vector<Channels::ReferenceChannel>& channels, int sampleRate, double firstBand,
                          double bandsPerOctave, int bandCount, bool roundedBands = true);
    // Reads a text written by ExportText(): one channel per "=" underlined label, a band per
    // line holding a tab, each band's Q from the spacing to the next band (the last one repeats
    // the Q before it). Channels are at the Unknown position and named by their labels. A channel
    // with fewer than two bands (also one whose first line is a level, polarity or delay line)
    // raises std::out_of_range; a band line that is not "<frequency> Hz:<tab><gain> dB" raises
    // FormatError; a missing file IOError.
    MultibandPEQFilterSet(const std::filesystem::path& path, int sampleRate);

    double MinGain() const override { return -12; }
    double MaxGain() const override { return 6; }
    double GainPrecision() const override { return 0.01; }

    // Band frequencies are rounded to two significant digits before the overrides apply.
    virtual bool RoundedBands() const { return roundedBands; }
    // Nominal frequencies that replace computed band frequencies; may be absent.
    const std::optional<std::vector<FrequencyOverride>>& FreqOverrides() const { return freqOverrides; }
    void SetFreqOverrides(std::optional<std::vector<FrequencyOverride>> value) { freqOverrides = std::move(value); }
    // Number of bands of the ScreenLFE channel.
    int LFEBands() const { return lfeBands; }
    void SetLFEBands(int value) { lfeBands = value; }
    double FirstBand() const { return firstBand; }
    double BandsPerOctave() const { return bandsPerOctave; }
    // Number of bands of every channel but the LFE.
    int BandCount() const { return bandCount; }

    // Fits the set's bands to `targetToReach` within the set's gain limits: `LFEBands` bands for
    // the LFE channel, `BandCount` otherwise. Bands above the last frequency of the target repeat
    // the gain of the band before them, so the unmeasured top is not left flat.
    std::vector<Filters::PeakingEQ> CalculateFilters(const Roomcal::Equalization::Equalizer& targetToReach, bool lfe) const;

    using IIRFilterSet::ExportText;
    // The gain-only summary.
    std::string ExportText() override { return ExportText(true); }

protected:
    // The configuration of a read set, applied after reading (the 31-band set).
    MultibandPEQFilterSet(const std::filesystem::path& path, int sampleRate, double firstBand, double bandsPerOctave,
                          int bandCount, bool roundedBands);

    // The whole file at `path` is ExportText().
    void ExportFiles(const std::filesystem::path& path, ExportSink& sink) override;

private:
    void Read(const std::filesystem::path& path);

    std::optional<std::vector<FrequencyOverride>> freqOverrides;
    int lfeBands = 0;
    double firstBand = 0;
    double bandsPerOctave = 0;
    int bandCount = 0;
    bool roundedBands = true;
};

} // namespace Vorlen::Format::FilterSet
