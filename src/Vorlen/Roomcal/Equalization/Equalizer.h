#pragma once
// The one curve type of the system: measured spectra, microphone calibrations, room curves,
// correction filters and targets are all Equalizers. A curve is a list of bands ascending by
// frequency, read by linear interpolation (in Hz and dB) between bands and held flat beyond both
// ends.
//
// Curve operations work in place; callers that must keep a curve copy it (the class is a value
// type with a deep copy) or Clone() it. Every pass over the bands is linear or a binary search,
// since working curves hold 2048 bands and are transformed many times per export.
//
// PeakGain is bookkeeping, not a live maximum: the constructor with a list, Clone, Invert,
// AddCurve, AlignTo, Downsample, DownsampleLogarithmically, Resample and Limit recalculate it;
// AddBand, RemoveBand, RemoveBands, ClearBands, Offset (and so Normalize) and LimitPeaks adjust it;
// Calibrate, AddSlope, Smooth, MonotonousDecrease and BinaryDeserialize leave it as it was.
//
// Reading the curve relies on the ascending order, which every operation but BinaryDeserialize
// (which takes the stored order as it is) and the list constructor with `sorted` = true keeps.
#include "Vorlen/Roomcal/Equalization/Band.h"
#include "Vorlen/Utilities/BinaryReader.h"
#include "Vorlen/Utilities/BinaryWriter.h"
#include "Vorlen/Utilities/Complex.h"
#include "Vorlen/Utilities/Culture.h"

#include <array>
#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace Vorlen::Roomcal::Equalization {

class Equalizer {
public:
    // The closing lines of the Dirac Live breakpoint export.
    static const std::array<const char*, 16> diracFooter;

    Equalizer() = default;
    // Adopts the list (moved in, not copied); sorts it by frequency first unless `sorted`.
    Equalizer(std::vector<Band> bands, bool sorted);
    // An empty curve, then BinaryDeserialize(reader).
    explicit Equalizer(Utilities::BinaryReader& reader);

    // The live band list, read-only.
    const std::vector<Band>& Bands() const { return bands; }
    // Frequency of the first and of the last band; std::out_of_range on an empty curve.
    double StartFrequency() const;
    double EndFrequency() const;

    bool SubsonicFilter() const { return subsonicFilter; }
    // Turning it on adds a band an octave below the lowest band, SubsonicRolloff dB under it;
    // turning it off removes the lowest band.
    void SetSubsonicFilter(bool value);
    double SubsonicRolloff() const { return subsonicRolloff; }
    void SetSubsonicRolloff(double value);

    double PeakGain() const { return peakGain; }
    void SetPeakGain(double value) { peakGain = value; }

    // The interpolated gain at `frequency` (not a band index); 0 for an empty curve.
    double operator[](double frequency) const;
    // Index of the first band at or above `freq`, -1 when there is none.
    int GetFirstBand(double freq) const;
    // As GetFirstBand, 0 in place of -1.
    int GetFirstBandSafe(double freq) const;
    // (first, last), both inclusive: first = GetFirstBand(startFreq); last = GetFirstBand(endFreq)
    // or the last index when that is -1; (-1, -1) when first is -1.
    std::pair<int, int> GetBandLimits(double startFreq, double endFreq) const;
    // A copy of the bands with PeakGain recalculated; the subsonic settings are not carried over.
    Equalizer Clone() const;

    // 20 log10 of the mean linear amplitude of the bands with minFreq <= frequency <= maxFreq
    // (scanning from the first band at or above minFreq); NaN when no band qualifies.
    double GetAverageLevel(double minFreq, double maxFreq) const;
    // The same over the band indices firstBand .. lastBand - 1.
    double GetAverageLevel(int firstBand, int lastBand) const;
    // The average level between the roll-off points that GetRolloffs finds.
    double GetAverageLevel(double range, double stableRangeStart, double stableRangeEnd) const;
    // Least-squares line of gain over log10(frequency): (slope, intercept).
    std::pair<double, double> GetRegressionLine(double startFreq, double endFreq) const;
    // (low, high): the frequencies where the curve stops lying more than `range` dB under the
    // regression line of the stable range, searched inwards from both ends of the curve.
    std::pair<double, double> GetRolloffs(double range, double stableRangeStart, double stableRangeEnd) const;
    // `length` gains at log-spaced frequencies from startFreq, each position the previous one
    // times the step (so the last may differ from endFreq by rounding).
    std::vector<float> Visualize(double startFreq, double endFreq, int length) const;
    // `length` gains at linearly spaced frequencies from startFreq to endFreq.
    std::vector<float> VisualizeLinear(double startFreq, double endFreq, int length) const;

    // Inserts at the sorted place unless a band has that exact frequency already.
    void AddBand(Band band);
    // Removes the band at the frequency of `band`, if there is one.
    void RemoveBand(Band band);
    // Removes `count` bands from the one at the frequency of `first`, if there is one;
    // std::out_of_range when fewer than `count` bands follow it.
    void RemoveBands(Band first, int count);
    void ClearBands();
    void Offset(double gain);
    void Invert();
    // Subtracts the gain of `with` (interpolated) at each band's frequency.
    void Calibrate(const Equalizer& with);
    // Adds, or subtracts, the gain of the band with the same index of `other`; the band counts
    // must be equal (std::out_of_range otherwise), frequencies are not compared.
    void AddCurve(const Equalizer& other);
    void AlignTo(const Equalizer& other);
    // Tilts the curve by `slope` dB per octave from startFreq; bands above endFreq get the full
    // tilt of the range, bands below the first band at or above startFreq are untouched.
    void AddSlope(double slope, double startFreq, double endFreq);
    // Fractional-octave smoothing over a window of `octaves` octaves each side of every band.
    void Smooth(double octaves);
    // Shifts the curve so that the mean of the dB gains in the range is 0. A range without bands
    // leaves the curve as it is.
    void Normalize();
    void Normalize(double startFreq, double endFreq);
    // Keeps only the bands with startFreq <= frequency < endFreq.
    void Limit(double startFreq, double endFreq);
    // Every gain above `peak` becomes `peak` (over the inclusive GetBandLimits range in the second
    // form, which does nothing at all when the range's first index is -1).
    void LimitPeaks(double peak);
    void LimitPeaks(double peak, double startFreq, double endFreq);
    // Over the inclusive GetBandLimits range, lifts each band to the gain of the band above it
    // where it lies lower, so the range never rises with frequency.
    void MonotonousDecrease(double startFreq, double endFreq);
    // Keeps the bands whose index is a multiple of (band count / numberOfBands), when that is not
    // 0; std::out_of_range for a numberOfBands of 0.
    void Downsample(int numberOfBands);
    // Replaces the bands by numberOfBands samples at the positions of Visualize.
    void DownsampleLogarithmically(int numberOfBands, double startFreq, double endFreq);
    // Replaces the bands by the curve's values at the frequencies of the given bands.
    void Resample(std::span<const Band> frequencies);
    // Multiplies a whole transform frame (DC to the sample rate) by the curve and makes its upper
    // half the complex conjugate mirror of the lower.
    void Apply(std::span<Utilities::Complex> response, int sampleRate) const;

    // int32 count (positive: that many float32 pairs, `lossy`; negative: minus the count of
    // float64 pairs), then frequency and gain per band, little-endian.
    void BinarySerialize(Utilities::BinaryWriter& writer, bool lossy = false) const;
    // Replaces the bands by those read, in stored order. A truncated stream, or a count larger
    // than the bytes that remain, raises Vorlen::EndOfStreamError and leaves the curve unchanged.
    void BinaryDeserialize(Utilities::BinaryReader& reader);

    // One line per band, "frequency gain+offset" in the culture's default number form, after the
    // header line when there is one; "\n" line ends, UTF-8. The file is replaced atomically.
    void Export(const std::filesystem::path& path, double offset) const;
    void Export(const std::filesystem::path& path, double offset, const std::optional<std::string>& header) const;
    void Export(const std::filesystem::path& path, double offset, const std::optional<std::string>& header,
                const Utilities::Culture& culture) const;
    void Export(std::ostream& sink, double offset, const std::optional<std::string>& header,
                const Utilities::Culture& culture) const;
    // "#header" (when given), "BREAKPOINTS", the bands as in Export, the footer, an empty line.
    void ExportToDirac(const std::filesystem::path& path, double offset,
                       const std::optional<std::string>& header = std::nullopt) const;
    void ExportToDirac(std::ostream& sink, double offset, const std::optional<std::string>& header = std::nullopt) const;
    // "GraphicEQ: 20 -3; 40 1.5" (no offset, invariant culture); "GraphicEQ:" for an empty curve.
    std::string ExportToEqualizerAPO() const;

private:
    // Runs a change of the band list with the subsonic band taken out before and put back after.
    template <typename Change>
    void Modify(Change&& change);
    void InsertBand(Band band);
    void EraseBands(std::size_t index, std::size_t count);
    void AddSubsonicBand();
    void RecalculatePeakGain();
    // Index of the first band at or above `freq`, the band count when there is none.
    std::size_t FirstAtOrAbove(double freq) const;
    // The curve's value at `freq`, given FirstAtOrAbove(freq).
    double ValueAt(std::size_t next, double freq) const;
    // The gains at positions from startFreq, each the previous times the log step.
    template <typename Sink>
    void SampleLogarithmically(double startFreq, double endFreq, int length, Sink&& sink) const;
    // The gains at positions startFreq + i (endFreq - startFreq) / (length - 1); needs a band.
    template <typename Sink>
    void SampleLinearly(double startFreq, double endFreq, int length, Sink&& sink) const;

    std::vector<Band> bands;
    bool subsonicFilter = false;
    double subsonicRolloff = 24.0;
    double peakGain = 0.0;
};

} // namespace Vorlen::Roomcal::Equalization
