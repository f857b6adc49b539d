/*
 * Holds a gain-over-frequency curve as a list of bands in ascending frequency order, and edits,
 * samples, analyses and stores it. Reads go through FirstAtOrAbove, a binary search, and ValueAt,
 * which interpolates; the bulk samplers replace most searches with an index that walks forward
 * beside the rising position. Both depend on the order of the list, so an edit that replaces or
 * inserts bands has to keep it. Adding, removing and clearing bands run inside Modify, which takes
 * the extra subsonic band away first and puts it back afterwards. The highest gain is cached in
 * peakGain beside the list.
 */
#include "Vorlen/Roomcal/Equalization/Equalizer.h"

#include "Vorlen/Errors.h"
#include "Vorlen/Utilities/ExactSum.h"
#include "Vorlen/Utilities/Files.h"
#include "Vorlen/Utilities/NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace Vorlen::Roomcal::Equalization {

using Utilities::Complex;
using Utilities::Culture;
namespace NumberText = Utilities::NumberText;

// Names and values alternate, and ExportToDirac writes one entry per line after the breakpoints,
// so the order of the entries is part of the output.
const std::array<const char*, 16> Equalizer::diracFooter = {
    "HPSLOPEON", "0", "LPSLOPEON", "0", "HPCUTOFF", "10", "LPCUTOFF", "24000",
    "HPORDER", "4", "LPORDER", "4", "LOWLIMITHZ", "10", "HIGHLIMITHZ", "24000",
};

namespace {

// Linear amplitude of a gain in dB.
double Amplitude(double gain) {
    // The factor 0.05 is 1/20, the amplitude rule for decibels: -20 dB gives 10^-1 = 0.1 and 0 dB
    // gives 1.
    return std::pow(10.0, gain * 0.05);
}

// Index of the band with exactly this frequency (in the total order of doubles), or none.
std::optional<std::size_t> FindFrequency(const std::vector<Band>& bands, double frequency) {
    // A binary search, so the bands must be in ascending order. The match has to be exact: a
    // frequency that differs by a rounding error is not found.
    auto it = std::lower_bound(bands.begin(), bands.end(), frequency, [](const Band& band, double f) {
        return Band::CompareFrequencies(band.Frequency, f) < 0;
    });
    if (it != bands.end() && Band::CompareFrequencies(it->Frequency, frequency) == 0) {
        return static_cast<std::size_t>(it - bands.begin());
    }
    return std::nullopt;
}

// Runs before a length is cast to std::size_t, where a negative value would turn into a huge
// allocation. Zero passes and gives an empty result.
void CheckLength(int length, const char* name) {
    if (length < 0) {
        throw std::out_of_range(std::string("The parameter ") + name + " must not be negative.");
    }
}

} // namespace

// With `sorted` set the order is taken as given, so the caller must supply ascending bands or
// later binary searches go astray. Otherwise the stable sort leaves bands that compare equal in
// the order they came in.
Equalizer::Equalizer(std::vector<Band> bands_, bool sorted) : bands(std::move(bands_)) {
    if (!sorted) {
        std::stable_sort(bands.begin(), bands.end(), [](const Band& a, const Band& b) { return a.CompareTo(b) < 0; });
    }
    RecalculatePeakGain();
}

Equalizer::Equalizer(Utilities::BinaryReader& reader) {
    BinaryDeserialize(reader);
}

double Equalizer::StartFrequency() const {
    if (bands.empty()) {
        throw std::out_of_range("The curve has no bands (bands[0]).");
    }
    return bands.front().Frequency;
}

double Equalizer::EndFrequency() const {
    if (bands.empty()) {
        throw std::out_of_range("The curve has no bands (bands[-1]).");
    }
    return bands.back().Frequency;
}

// ---- subsonic band ---------------------------------------------------------------------------

void Equalizer::AddSubsonicBand() {
    // The added band lies one octave below the lowest one and is quieter by the rolloff: with a
    // lowest band of 20 Hz at 3 dB and a rolloff of 12, it is 10 Hz at -9 dB. For a positive
    // lowest frequency it becomes the first band, which is why the filter is later taken off by
    // erasing index 0.
    const Band& lowest = bands.front();
    InsertBand(Band(lowest.Frequency / 2, lowest.Gain - subsonicRolloff));
}

// Acts only on a change of state, so switching the filter on twice does not stack a second band.
// On an empty curve just the flag is set; the band itself follows when Modify next runs and leaves
// bands to extend.
void Equalizer::SetSubsonicFilter(bool value) {
    if (value && !subsonicFilter) {
        if (!bands.empty()) {
            AddSubsonicBand();
        }
        subsonicFilter = true;
    } else if (!value && subsonicFilter) {
        if (!bands.empty()) {
            EraseBands(0, 1);
        }
        subsonicFilter = false;
    }
}

void Equalizer::SetSubsonicRolloff(double value) {
    // Going through Modify removes the band made with the old rolloff and builds it again with the
    // new one.
    Modify([&] { subsonicRolloff = value; });
}

// Runs a change on the curve without its subsonic band, then derives that band afresh from
// whatever band is now the lowest. Without this, adding a band below the subsonic one would leave
// the old one stranded inside the curve. If the change leaves no bands, the filter stays off.
template <typename Change>
void Equalizer::Modify(Change&& change) {
    bool wasOn = subsonicFilter;
    if (wasOn) {
        subsonicFilter = false;
        if (!bands.empty()) {
            EraseBands(0, 1);
        }
    }
    auto restore = [&] {
        if (wasOn && !bands.empty()) {
            AddSubsonicBand();
            subsonicFilter = true;
        }
    };
    // A change that throws, such as RemoveBands with too large a count, must still give the
    // subsonic band back before the exception travels on.
    try {
        change();
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

// ---- band list -------------------------------------------------------------------------------

void Equalizer::RecalculatePeakGain() {
    if (bands.empty()) {
        peakGain = 0.0;
        return;
    }
    // Starts from the first gain instead of 0, so a curve wholly below 0 dB gets its true peak:
    // gains -6 and -3 give -3.
    double peak = bands.front().Gain;
    for (const Band& band : bands) {
        if (band.Gain > peak) {
            peak = band.Gain;
        }
    }
    peakGain = peak;
}

void Equalizer::InsertBand(Band band) {
    if (bands.empty()) {
        peakGain = band.Gain;
    } else if (band.Gain > peakGain) {
        peakGain = band.Gain;
    }
    // The insertion point keeps the list sorted without a new sort. A band that compares equal to
    // one already present is not inserted.
    auto it = std::lower_bound(bands.begin(), bands.end(), band, [](const Band& a, const Band& b) { return a.CompareTo(b) < 0; });
    if (it != bands.end() && it->CompareTo(band) == 0) {
        return;
    }
    bands.insert(it, band);
}

// The caller must make sure that index + count does not pass the end. The full scan for a new peak
// is needed only when a removed band held the old one; otherwise the cached value still stands.
void Equalizer::EraseBands(std::size_t index, std::size_t count) {
    bool peakRemoved = false;
    for (std::size_t i = index; i < index + count; ++i) {
        if (bands[i].Gain == peakGain) {
            peakRemoved = true;
        }
    }
    bands.erase(bands.begin() + static_cast<std::ptrdiff_t>(index), bands.begin() + static_cast<std::ptrdiff_t>(index + count));
    if (bands.empty()) {
        peakGain = 0.0;
    } else if (peakRemoved) {
        RecalculatePeakGain();
    }
}

void Equalizer::AddBand(Band band) {
    Modify([&] { InsertBand(band); });
}

void Equalizer::RemoveBand(Band band) {
    Modify([&] {
        // The lookup uses the frequency alone, so the gain of the argument does not matter, and an
        // unknown frequency leaves the curve as it was.
        if (auto index = FindFrequency(bands, band.Frequency)) {
            EraseBands(*index, 1);
        }
    });
}

void Equalizer::RemoveBands(Band first, int count) {
    Modify([&] {
        auto index = FindFrequency(bands, first.Frequency);
        if (!index) {
            return;
        }
        // Comparing with the number of bands from the index onwards includes the first band
        // itself: at index 2 of 5 bands, a count of 3 is accepted and 4 throws. An unknown first
        // frequency returns earlier, whatever the count.
        if (count < 0 || static_cast<std::size_t>(count) > bands.size() - *index) {
            throw std::out_of_range("The parameter count exceeds the bands that follow the first one.");
        }
        EraseBands(*index, static_cast<std::size_t>(count));
    });
}

void Equalizer::ClearBands() {
    Modify([&] {
        bands.clear();
        peakGain = 0.0;
    });
}

// ---- reading ---------------------------------------------------------------------------------

std::size_t Equalizer::FirstAtOrAbove(double freq) const {
    // Handled apart because every comparison with NaN is false, so the search below would answer
    // index 0. Returning the size makes ValueAt give the last band's gain instead.
    if (std::isnan(freq)) {
        return bands.size(); // no frequency is at least NaN
    }
    auto it = std::lower_bound(bands.begin(), bands.end(), freq, [](const Band& band, double f) { return band.Frequency < f; });
    return static_cast<std::size_t>(it - bands.begin());
}

// `next` must be what FirstAtOrAbove returns for `freq`. Outside the curve the nearest end gain is
// held. Between two bands the gain in dB is interpolated linearly over Hz: with 100 Hz at 0 dB and
// 200 Hz at 6 dB, 150 Hz gives 0 + 6 * 0.5 = 3 dB. The divisor is not zero there, since the
// previous band lies strictly below `freq` and the next one at or above it.
double Equalizer::ValueAt(std::size_t next, double freq) const {
    if (bands.empty()) {
        return 0.0;
    }
    if (next >= bands.size()) {
        return bands.back().Gain;
    }
    if (next == 0) {
        return bands.front().Gain;
    }
    const Band& p = bands[next - 1];
    const Band& n = bands[next];
    return p.Gain + (n.Gain - p.Gain) * ((freq - p.Frequency) / (n.Frequency - p.Frequency));
}

double Equalizer::operator[](double frequency) const {
    if (bands.empty()) {
        return 0.0;
    }
    return ValueAt(FirstAtOrAbove(frequency), frequency);
}

int Equalizer::GetFirstBand(double freq) const {
    std::size_t index = FirstAtOrAbove(freq);
    return index == bands.size() ? -1 : static_cast<int>(index);
}

// Turns the "none" answer -1 into 0 so that the result can start a loop directly. For an empty
// curve it is also 0, so callers still have to test the index against the size.
int Equalizer::GetFirstBandSafe(double freq) const {
    int index = GetFirstBand(freq);
    return index == -1 ? 0 : index;
}

// Both indices are inclusive, and the last is the first band at or above endFreq, so it may lie
// beyond it: bands 100, 200 and 400 Hz with limits 150 and 300 give {1, 2}. An endFreq above the
// curve takes the last band; a startFreq above it gives {-1, -1}, which callers test for.
std::pair<int, int> Equalizer::GetBandLimits(double startFreq, double endFreq) const {
    int first = GetFirstBand(startFreq);
    if (first == -1) {
        return {-1, -1};
    }
    int last = GetFirstBand(endFreq);
    if (last == -1) {
        last = static_cast<int>(bands.size()) - 1;
    }
    return {first, last};
}

Equalizer Equalizer::Clone() const {
    // The bands are already in order, so the sort is skipped.
    return Equalizer(bands, true);
}

// Averages linear amplitudes, not decibels, over the bands within both limits inclusive: 0 dB and
// -20 dB give (1 + 0.1) / 2 = 0.55, about -5.2 dB, where a mean of the gains would be -10. With no
// band in range, 0 / 0 makes the result NaN.
double Equalizer::GetAverageLevel(double minFreq, double maxFreq) const {
    std::size_t i = 0;
    while (i < bands.size() && bands[i].Frequency < minFreq) {
        ++i;
    }
    double sum = 0.0;
    int count = 0;
    for (; i < bands.size() && bands[i].Frequency <= maxFreq; ++i) {
        sum += Amplitude(bands[i].Gain);
        ++count;
    }
    return 20.0 * std::log10(sum / count);
}

// Takes band indices, with lastBand excluded, so the band count itself is a valid end. Equal
// indices select nothing and give NaN.
double Equalizer::GetAverageLevel(int firstBand, int lastBand) const {
    if (firstBand < 0 || firstBand > static_cast<int>(bands.size())) {
        throw std::out_of_range("The parameter firstBand is outside the curve.");
    }
    if (lastBand < 0 || lastBand > static_cast<int>(bands.size())) {
        throw std::out_of_range("The parameter lastBand is outside the curve.");
    }
    double sum = 0.0;
    for (int i = firstBand; i < lastBand; ++i) {
        sum += Amplitude(bands[static_cast<std::size_t>(i)].Gain);
    }
    return 20.0 * std::log10(sum / (lastBand - firstBand));
}

double Equalizer::GetAverageLevel(double range, double stableRangeStart, double stableRangeEnd) const {
    // Both limits are doubles, so the call below picks the overload by frequency, not the one by
    // band index.
    auto [low, high] = GetRolloffs(range, stableRangeStart, stableRangeEnd);
    return GetAverageLevel(low, high);
}

// Least-squares fit of the gain in dB against log10 of the frequency, returned as slope per decade
// and intercept. For 100 Hz at 0 dB and 1000 Hz at -10 dB the sums are 5, -10, -30 and 13, so m =
// (-60 + 50) / (26 - 25) = -10 and b = (-10 + 50) / 2 = 20. It takes two bands at different
// frequencies; a single one gives 0 / 0, NaN.
std::pair<double, double> Equalizer::GetRegressionLine(double startFreq, double endFreq) const {
    double sx = 0.0, sy = 0.0, sxy = 0.0, sxx = 0.0;
    int n = 0;
    for (auto i = static_cast<std::size_t>(GetFirstBandSafe(startFreq)); i < bands.size() && bands[i].Frequency <= endFreq; ++i) {
        double x = std::log10(bands[i].Frequency);
        double y = bands[i].Gain;
        sx += x;
        sy += y;
        sxy += x * y;
        sxx += x * x;
        ++n;
    }
    double m = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    double b = (sy - m * sx) / n;
    return {m, b};
}

std::pair<double, double> Equalizer::GetRolloffs(double range, double stableRangeStart, double stableRangeEnd) const {
    if (bands.empty()) {
        throw std::out_of_range("The curve has no bands (bands[0]).");
    }
    auto [m, b] = GetRegressionLine(stableRangeStart, stableRangeEnd);
    std::size_t lo = 0;
    std::size_t hi = bands.size() - 1;
    // Moves inwards from each end while the gain is more than `range` below the fitted line,
    // extended over the whole curve. The first band that is close enough stops the walk, so dips
    // further inside do not count. If the line is NaN the comparisons are false and the ends of
    // the curve are returned. The tests of lo against hi keep at least one band.
    while (lo < hi && bands[lo].Gain + range < b + m * std::log10(bands[lo].Frequency)) {
        ++lo;
    }
    while (hi > lo && bands[hi].Gain + range < b + m * std::log10(bands[hi].Frequency)) {
        --hi;
    }
    return {bands[lo].Frequency, bands[hi].Frequency};
}

// Passes index, frequency and gain to the sink at log-spaced positions: 20 to 20000 in 4 steps has
// a factor of 10^(3 / 3) = 10 and visits 20, 200, 2000 and 20000. While positions rise, `next`
// only moves forward, so the bands are passed once instead of searched for each sample. A length
// of 1 visits startFreq alone and never uses the factor.
template <typename Sink>
void Equalizer::SampleLogarithmically(double startFreq, double endFreq, int length, Sink&& sink) const {
    double step = std::pow(10.0, (std::log10(endFreq) - std::log10(startFreq)) / (length - 1));
    double position = startFreq;
    std::size_t next = FirstAtOrAbove(position);
    for (int k = 0; k < length; ++k) {
        if (k > 0) {
            double previous = position;
            // The position is a running product, and EQGenerator::FromGraph is described as using
            // the same positions; computing each from its own power would round differently.
            position *= step;
            if (position >= previous) {
                while (next < bands.size() && bands[next].Frequency < position) {
                    ++next;
                }
            } else {
                next = FirstAtOrAbove(position); // falling (or NaN) positions: search again
            }
        }
        sink(k, position, ValueAt(next, position));
    }
}

std::vector<float> Equalizer::Visualize(double startFreq, double endFreq, int length) const {
    CheckLength(length, "length");
    std::vector<float> result(static_cast<std::size_t>(length), 0.0f);
    // An empty curve reads as 0 dB throughout, the same answer that ValueAt gives.
    if (bands.empty()) {
        return result;
    }
    SampleLogarithmically(startFreq, endFreq, length, [&](int k, double, double value) {
        result[static_cast<std::size_t>(k)] = static_cast<float>(value);
    });
    return result;
}

template <typename Sink>
void Equalizer::SampleLinearly(double startFreq, double endFreq, int length, Sink&& sink) const {
    // NaN makes the first comparison fail, so the first position is found by a search and later
    // rising ones by stepping on.
    double previous = std::numeric_limits<double>::quiet_NaN();
    std::size_t next = 0;
    for (int i = 0; i < length; ++i) {
        // Computed from the index each time instead of by adding a step, so rounding errors do not
        // build up along the range.
        double position = startFreq + static_cast<double>(i) * (endFreq - startFreq) / (length - 1);
        if (position >= previous) {
            while (next < bands.size() && bands[next].Frequency < position) {
                ++next;
            }
        } else {
            next = FirstAtOrAbove(position);
        }
        previous = position;
        sink(i, ValueAt(next, position));
    }
}

std::vector<float> Equalizer::VisualizeLinear(double startFreq, double endFreq, int length) const {
    CheckLength(length, "length");
    std::vector<float> result(static_cast<std::size_t>(length), 0.0f);
    if (bands.empty()) {
        return result;
    }
    SampleLinearly(startFreq, endFreq, length, [&](int i, double value) {
        result[static_cast<std::size_t>(i)] = static_cast<float>(value);
    });
    return result;
}

// ---- changes ---------------------------------------------------------------------------------

void Equalizer::Offset(double gain) {
    // Every gain moves by the same amount, so the peak moves with them and no scan is needed.
    for (Band& band : bands) {
        band.Gain += gain;
    }
    peakGain += gain;
}

void Equalizer::Invert() {
    for (Band& band : bands) {
        band.Gain = -band.Gain;
    }
    // The new peak is the negated lowest gain, which is not cached, so the list has to be scanned.
    RecalculatePeakGain();
}

void Equalizer::Calibrate(const Equalizer& with) {
    // Lookups interpolate between neighbouring bands, and with the curve as its own reference some
    // of these would already have been changed. The copy keeps the reference fixed during the
    // loop.
    if (&with == this) {
        Equalizer copy = with;
        Calibrate(copy);
        return;
    }
    for (Band& band : bands) {
        // Looked up by frequency, so the two curves may have different bands, unlike in AddCurve
        // and AlignTo.
        band.Gain -= with[band.Frequency];
    }
}

void Equalizer::AddCurve(const Equalizer& other) {
    // Bands are paired by index and their frequencies are not compared, so both curves need the
    // same layout. The check comes before the first write, so a mismatch leaves this curve
    // untouched.
    if (other.bands.size() != bands.size()) {
        throw std::out_of_range("The parameter other has a different band count.");
    }
    for (std::size_t i = 0; i < bands.size(); ++i) {
        bands[i].Gain += other.bands[i].Gain;
    }
    RecalculatePeakGain();
}

void Equalizer::AlignTo(const Equalizer& other) {
    // The counterpart of AddCurve, with the same pairing by index: aligning to a curve and then
    // adding it gives back the gains, apart from rounding.
    if (other.bands.size() != bands.size()) {
        throw std::out_of_range("The parameter other has a different band count.");
    }
    for (std::size_t i = 0; i < bands.size(); ++i) {
        bands[i].Gain -= other.bands[i].Gain;
    }
    RecalculatePeakGain();
}

void Equalizer::AddSlope(double slope, double startFreq, double endFreq) {
    // 1/ln 2 rounded to single precision: slope is in dB per octave.
    constexpr double inverseLn2 = 1.4426950216293335;
    static_assert(inverseLn2 == static_cast<double>(static_cast<float>(1.0 / 0.6931471805599453)));
    double logStart = std::log(startFreq);
    for (auto i = static_cast<std::size_t>(GetFirstBandSafe(startFreq)); i < bands.size(); ++i) {
        // The logarithm of the frequency ratio times 1/ln 2 is the distance in octaves. With a
        // slope of 3 from 100 to 400 Hz, the band at 200 Hz gains 3 dB and the one at 400 Hz gains
        // 6; capping the frequency at endFreq keeps the 800 Hz band at 6 as well.
        bands[i].Gain += slope * inverseLn2 * (std::log(std::min(bands[i].Frequency, endFreq)) - logStart);
    }
}

// Replaces each gain with the mean amplitude of the bands from f / 2^octaves up to, but not
// including, f * 2^octaves. As frequencies rise, both window edges only move forward, so the edges
// cost one pass over the bands in total. Amplitudes are taken beforehand, so smoothed values do
// not feed into later windows.
void Equalizer::Smooth(double octaves) {
    const std::size_t n = bands.size();
    double k = std::pow(2.0, octaves);
    double inverseK = 1 / k;
    std::vector<double> amplitude(n);
    for (std::size_t i = 0; i < n; ++i) {
        amplitude[i] = Amplitude(bands[i].Gain);
    }
    std::vector<double> smoothed(n);
    // The window of band i is [s, e); band i's own amplitude stands in for band s, so the sum runs
    // over [s + 1, e). That sum slides with the two pointers and is kept exactly, so each value is
    // the correctly rounded sum whatever came before it.
    Utilities::ExactSum window;
    std::size_t windowLow = 0, windowHigh = 0; // the bands [windowLow, windowHigh) held in `window`
    std::size_t s = 0, e = 0;
    for (std::size_t i = 0; i < n; ++i) {
        double f = bands[i].Frequency;
        while (s < n && bands[s].Frequency < inverseK * f) {
            ++s;
        }
        while (e < n && bands[e].Frequency < k * f) {
            ++e;
        }
        // Happens with octaves = 0, where both edges stop at the band itself; dividing by the
        // window size would then be a division by zero.
        if (s == e) {
            smoothed[i] = bands[i].Gain;
            continue;
        }
        double sum = amplitude[i];
        std::size_t low = s + 1;
        if (low < e) {
            // Bands must enter at the top before any leave at the bottom, because when the window
            // jumps ahead, a band to be removed may not have been added yet.
            while (windowHigh < e) {
                window.Add(amplitude[windowHigh++]);
            }
            while (windowLow < low) {
                window.Remove(amplitude[windowLow++]);
            }
            // The band's own amplitude is added for this reading and then removed, so the sum
            // again holds exactly [windowLow, windowHigh). With bands at 100, 200, 400 and 800 Hz
            // and 1.5 octaves, the 200 Hz band has s = 0 and e = 3, and its result is (2 * a[1] +
            // a[2]) / 3.
            window.Add(amplitude[i]);
            sum = window.Value();
            window.Remove(amplitude[i]);
        }
        smoothed[i] = 20.0 * std::log10(sum / (static_cast<double>(e) - static_cast<double>(s)));
    }
    for (std::size_t i = 0; i < n; ++i) {
        bands[i].Gain = smoothed[i];
    }
}

void Equalizer::Normalize() {
    // The limits are the lowest and highest finite doubles, so every band with a finite frequency
    // counts.
    Normalize(-1.7976931348623157e308, 1.7976931348623157e308);
}

// Uses the mean of the gains in dB, unlike GetAverageLevel. The range only selects the bands to
// measure; the shift applies to the whole curve. Gains of 2 and 4 in range have the mean 3 and
// become -1 and 1.
void Equalizer::Normalize(double startFreq, double endFreq) {
    double sum = 0.0;
    int count = 0;
    for (auto i = static_cast<std::size_t>(GetFirstBandSafe(startFreq)); i < bands.size() && bands[i].Frequency <= endFreq; ++i) {
        sum += bands[i].Gain;
        ++count;
    }
    if (count == 0) {
        return; // no mean to remove: shifting by NaN would wipe out the curve
    }
    Offset(-(sum / count));
}

void Equalizer::Limit(double startFreq, double endFreq) {
    // The start is inclusive and the end exclusive: limiting 20, 100 and 200 Hz to 100 and 200
    // keeps just the 100 Hz band. Bands at or above the end are last in the sorted list, so they
    // can be popped off the back.
    std::erase_if(bands, [&](const Band& band) { return band.Frequency < startFreq; });
    while (!bands.empty() && bands.back().Frequency >= endFreq) {
        bands.pop_back();
    }
    RecalculatePeakGain();
}

void Equalizer::LimitPeaks(double peak) {
    for (Band& band : bands) {
        if (band.Gain > peak) {
            band.Gain = peak;
        }
    }
    // If the old peak was above the limit, the band that held it now sits at the limit, so no scan
    // is needed.
    if (peak < peakGain) {
        peakGain = peak;
    }
}

void Equalizer::LimitPeaks(double peak, double startFreq, double endFreq) {
    auto [first, last] = GetBandLimits(startFreq, endFreq);
    if (first == -1) {
        return;
    }
    for (int i = first; i <= last; ++i) {
        Band& band = bands[static_cast<std::size_t>(i)];
        if (band.Gain > peak) {
            band.Gain = peak;
        }
    }
    if (peak < peakGain) {
        peakGain = peak;
    }
}

void Equalizer::MonotonousDecrease(double startFreq, double endFreq) {
    auto [first, last] = GetBandLimits(startFreq, endFreq);
    if (first == -1) {
        return;
    }
    // Runs from the top down so that a raised gain carries on to the bands below: 3, 1, 5 becomes
    // 5, 5, 5, while an upward pass would leave the 3. Gains are raised only to values already in
    // the curve, so the peak does not change.
    for (int b = last; b > first; --b) {
        Band& lower = bands[static_cast<std::size_t>(b - 1)];
        const Band& upper = bands[static_cast<std::size_t>(b)];
        if (lower.Gain < upper.Gain) {
            lower.Gain = upper.Gain;
        }
    }
}

void Equalizer::Downsample(int numberOfBands) {
    if (numberOfBands == 0) {
        throw std::out_of_range("The parameter numberOfBands must not be 0.");
    }
    // Integer division sets the stride, so the result can have more bands than asked for: 10 bands
    // with a target of 3 give stride 3 and keep indices 0, 3, 6 and 9. A target above the band
    // count gives stride 0 and leaves the curve alone.
    int step = static_cast<int>(bands.size()) / numberOfBands;
    if (step == 0) {
        return;
    }
    std::vector<Band> kept;
    for (std::size_t i = 0; i < bands.size(); ++i) {
        if (static_cast<int>(i) % step == 0) {
            kept.push_back(bands[i]);
        }
    }
    bands = std::move(kept);
    RecalculatePeakGain();
}

void Equalizer::DownsampleLogarithmically(int numberOfBands, double startFreq, double endFreq) {
    CheckLength(numberOfBands, "numberOfBands");
    // Collected in a separate list because sampling still reads the old bands. They are stored in
    // the order visited, so startFreq should be below endFreq to keep the curve sorted.
    std::vector<Band> sampled;
    sampled.reserve(static_cast<std::size_t>(numberOfBands));
    SampleLogarithmically(startFreq, endFreq, numberOfBands, [&](int, double position, double value) {
        sampled.emplace_back(position, value);
    });
    bands = std::move(sampled);
    RecalculatePeakGain();
}

// Takes just the frequencies of the given bands, which must ascend, and reads the gains from the
// current curve. That curve must stay intact until the last lookup, hence the separate list.
void Equalizer::Resample(std::span<const Band> frequencies) {
    std::vector<Band> sampled;
    sampled.reserve(frequencies.size());
    for (const Band& band : frequencies) {
        sampled.emplace_back(band.Frequency, (*this)[band.Frequency]);
    }
    bands = std::move(sampled);
    RecalculatePeakGain();
}

// Scales the lower half of a spectrum and writes the upper half as its complex conjugate, as the
// spectrum of a real signal requires; what the upper half held before is overwritten. With 8 bins,
// 0 to 4 are scaled and 1 to 3 are mirrored to 7 to 5, while bin 4 is its own mirror and just has
// its imaginary sign flipped.
void Equalizer::Apply(std::span<Complex> response, int sampleRate) const {
    const std::size_t length = response.size();
    if (length == 0) {
        return;
    }
    // The samplers count in int, so a longer response could not be indexed.
    if (length / 2 + 1 > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        throw std::out_of_range("The parameter response is too long.");
    }
    // The gains of VisualizeLinear(0, sampleRate / 2, length / 2 + 1), bin by bin as they are
    // sampled. Neighbouring bins often share a gain (flat stretches, everything beyond the last
    // band), and an equal gain has an equal factor: the power is only evaluated for a new gain.
    float lastGain = std::numeric_limits<float>::quiet_NaN(); // equal to nothing
    float lastFactor = 0.0f;
    auto scaleBin = [&](std::size_t i, float gain) {
        if (!(gain == lastGain)) {
            lastGain = gain;
            lastFactor = static_cast<float>(std::pow(10.0, static_cast<double>(gain) * 0.05));
        }
        response[i] = response[i] * lastFactor;
        if (i > 0) {
            response[length - i] = Complex(response[i].Real, -response[i].Imaginary);
        }
    };
    const int count = static_cast<int>(length / 2 + 1);
    // An empty curve means 0 dB, a factor of 1, but the loop still has to run to write the
    // mirrored half.
    if (bands.empty()) {
        for (int i = 0; i < count; ++i) {
            scaleBin(static_cast<std::size_t>(i), 0.0f);
        }
        return;
    }
    SampleLinearly(0, sampleRate / 2, count,
                   [&](int i, double value) { scaleBin(static_cast<std::size_t>(i), static_cast<float>(value)); });
}

// ---- storage ---------------------------------------------------------------------------------

void Equalizer::BinarySerialize(Utilities::BinaryWriter& writer, bool lossy) const {
    if (bands.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw std::out_of_range("The curve has too many bands for its binary form.");
    }
    auto count = static_cast<std::int32_t>(bands.size());
    // The sign of the count tells the reader the format: positive for single precision, negative
    // for double. Three bands are announced as 3 or -3. An empty curve writes 0 either way, with
    // nothing after it to interpret.
    writer.WriteInt32(lossy ? count : -count);
    for (const Band& band : bands) {
        if (lossy) {
            writer.WriteSingle(static_cast<float>(band.Frequency));
            writer.WriteSingle(static_cast<float>(band.Gain));
        } else {
            writer.WriteDouble(band.Frequency);
            writer.WriteDouble(band.Gain);
        }
    }
}

void Equalizer::BinaryDeserialize(Utilities::BinaryReader& reader) {
    // Widened to 64 bits so that negating the lowest 32-bit value does not overflow.
    std::int64_t count = reader.ReadInt32();
    bool single = count > 0;
    std::uint64_t bandCount = static_cast<std::uint64_t>(single ? count : -count);
    std::uint64_t bandSize = single ? 2 * sizeof(float) : 2 * sizeof(double);
    std::vector<Band> read;
    if (auto remaining = reader.Remaining()) {
        // Reject a count the stream cannot hold before allocating anything for it.
        if (bandCount > *remaining / bandSize) {
            throw EndOfStreamError("The curve announces " + NumberText::Format(static_cast<std::int64_t>(bandCount)) +
                                   " bands but the stream ends before them.");
        }
        read.reserve(static_cast<std::size_t>(bandCount));
    }
    // Without a known length the list grows with the bands actually read.
    for (std::uint64_t i = 0; i < bandCount; ++i) {
        if (single) {
            float frequency = reader.ReadSingle();
            float gain = reader.ReadSingle();
            read.emplace_back(frequency, gain);
        } else {
            double frequency = reader.ReadDouble();
            double gain = reader.ReadDouble();
            read.emplace_back(frequency, gain);
        }
    }
    // Assigned after the last read, so a stream that fails halfway leaves the old bands in place.
    bands = std::move(read);
}

void Equalizer::Export(const std::filesystem::path& path, double offset) const {
    Export(path, offset, std::nullopt, Culture::Invariant());
}

void Equalizer::Export(const std::filesystem::path& path, double offset, const std::optional<std::string>& header) const {
    Export(path, offset, header, Culture::Invariant());
}

void Equalizer::Export(const std::filesystem::path& path, double offset, const std::optional<std::string>& header,
                       const Culture& culture) const {
    // The text is completed in memory before the file is written, so an error while formatting
    // does not touch the file.
    std::ostringstream text;
    Export(text, offset, header, culture);
    Utilities::Files::WriteAllText(path, text.str());
}

void Equalizer::Export(std::ostream& sink, double offset, const std::optional<std::string>& header, const Culture& culture) const {
    if (header) {
        sink << *header << '\n';
    }
    for (const Band& band : bands) {
        // The offset is added to the written gain only; the curve itself is not changed.
        sink << NumberText::Format(band.Frequency, culture) << ' ' << NumberText::Format(band.Gain + offset, culture) << '\n';
    }
}

void Equalizer::ExportToDirac(const std::filesystem::path& path, double offset, const std::optional<std::string>& header) const {
    std::ostringstream text;
    ExportToDirac(text, offset, header);
    Utilities::Files::WriteAllText(path, text.str());
}

void Equalizer::ExportToDirac(std::ostream& sink, double offset, const std::optional<std::string>& header) const {
    if (header) {
        sink << '#' << *header << '\n';
    }
    sink << "BREAKPOINTS\n";
    // The header is passed as empty because it has already been written above with its "#". The
    // invariant culture keeps the number format independent of the user's settings.
    Export(sink, offset, std::nullopt, Culture::Invariant());
    for (const char* line : diracFooter) {
        sink << line << '\n';
    }
    sink << '\n';
}

// Builds the form that EQGenerator::FromEqualizerAPO reads, such as "GraphicEQ: 20 -1; 40 2".
// Separators go between bands, so there is none at the end, and an empty curve yields the bare
// keyword.
std::string Equalizer::ExportToEqualizerAPO() const {
    std::string result = "GraphicEQ:";
    for (std::size_t i = 0; i < bands.size(); ++i) {
        if (i > 0) {
            result += ';';
        }
        result += ' ';
        result += NumberText::Format(bands[i].Frequency);
        result += ' ';
        result += NumberText::Format(bands[i].Gain);
    }
    return result;
}

} // namespace Vorlen::Roomcal::Equalization
