/*
 * Checks the Equalizer curve type: reading it by frequency, editing its bands, measuring and
 * smoothing it, applying it to a spectrum, and saving it as binary data or text. Most tests build
 * a small curve with Curve, run one operation and compare gains, frequencies or whole bands with
 * values worked out by hand. Larger curves from WorkingCurve are compared with a plain
 * recomputation or with the curve's own indexer. Two pieces of state run through many of the
 * tests, the stored peak gain and the extra subsonic band, because edits have to keep them in step
 * with the bands.
 */
#include "Vorlen/Roomcal/Equalization/Equalizer.h"

#include "ConvolutionReference.h"
#include "Support/TempDir.h"
#include "Vorlen/Errors.h"
#include "Vorlen/Roomcal/Equalization/EQGenerator.h"
#include "Vorlen/Utilities/Files.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>

using namespace Vorlen::Roomcal::Equalization;
using Vorlen::Utilities::BinaryReader;
using Vorlen::Utilities::BinaryWriter;
using Vorlen::Utilities::Complex;
using Vorlen::Utilities::Culture;

namespace {

// The list is taken as already sorted, so callers give the bands by rising frequency unless the
// stored order itself is what they test.
Equalizer Curve(std::vector<Band> bands) {
    return Equalizer(std::move(bands), true);
}

std::vector<double> Gains(const Equalizer& eq) {
    std::vector<double> gains;
    for (const Band& band : eq.Bands()) {
        gains.push_back(band.Gain);
    }
    return gains;
}

std::vector<double> Frequencies(const Equalizer& eq) {
    std::vector<double> frequencies;
    for (const Band& band : eq.Bands()) {
        frequencies.push_back(band.Frequency);
    }
    return frequencies;
}

// Db and Amp undo each other: Db(0.5) is about -6.02, and Amp of that is 0.5 again up to rounding.
double Db(double amplitude) {
    return 20 * std::log10(amplitude);
}

double Amp(double gain) {
    return std::pow(10.0, gain / 20);
}

// A measured-looking curve: 2048 log-spaced bands from 10 Hz to 20 kHz with a bumpy response.
Equalizer WorkingCurve(unsigned seed = 1) {
    // A fixed seed makes the curve repeatable from run to run. The sine completes a cycle about
    // every 565 bands, so it gives the slow shape, while the noise makes neighbouring bands jump
    // by several decibels.
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0f, 3.0f);
    std::vector<float> gains(2048);
    for (std::size_t i = 0; i < gains.size(); ++i) {
        gains[i] = 6.0f * std::sin(static_cast<float>(i) / 90.0f) + noise(random);
    }
    return EQGenerator::FromGraph(gains, 10, 20000);
}

// A stream buffer that can only be read forwards, so the reader cannot learn its length.
class ForwardOnlyBuffer : public std::streambuf {
public:
    // The base class refuses seeking and reports the end once its buffer is used up, so handing it
    // the whole string is all that is needed.
    explicit ForwardOnlyBuffer(std::string data) : data(std::move(data)) {
        // The parameter has the same name as the member and has just been moved from, so the
        // buffer must be set up through this->data.
        setg(this->data.data(), this->data.data(), this->data.data() + this->data.size());
    }

private:
    // The stream pointers refer into this string, so it must not be changed or reallocated while
    // the buffer is being read.
    std::string data;
};

std::string Serialized(const Equalizer& eq, bool lossy) {
    std::ostringstream out;
    BinaryWriter writer(out);
    eq.BinarySerialize(writer, lossy);
    return out.str();
}

} // namespace

// ---- construction and reading ----------------------------------------------------------------

TEST(EqualizerTests, ListConstructorSortsUnlessToldTheListIsSorted) {
    Equalizer sorted({{400, 1}, {100, 2}, {200, 3}}, false);
    EXPECT_EQ(Frequencies(sorted), (std::vector<double>{100, 200, 400}));
    EXPECT_EQ(Gains(sorted), (std::vector<double>{2, 3, 1}));
    EXPECT_EQ(sorted.PeakGain(), 3);
    // The true flag is taken at its word: the order stays 400, 100 although it is not ascending.
    // Passing it for an unsorted list is therefore the caller's responsibility.
    Equalizer asGiven({{400, 1}, {100, 2}}, true);
    EXPECT_EQ(Frequencies(asGiven), (std::vector<double>{400, 100}));
    EXPECT_EQ(Equalizer().PeakGain(), 0);
    // The peak of a curve that lies wholly below 0 dB is its largest negative gain; the 0 of an
    // empty curve is not a lower bound.
    EXPECT_EQ(Curve({{100, -7}, {200, -3}}).PeakGain(), -3);
}

TEST(EqualizerTests, IndexerInterpolatesAndHoldsBothEndsFlat) {
    Equalizer eq = Curve({{100, 0}, {200, 10}, {400, -2}});
    struct Case {
        double frequency;
        double expected;
    };
    // At 350 Hz the position is three quarters of the way from 200 to 400 Hz, so the gain is 10 -
    // 0.75 * 12 = 1 dB.
    const Case cases[] = {
        {10, 0},    // below the first band: the first gain
        {100, 0},   // a band's own frequency
        {150, 5},   // halfway, linear in Hz and dB
        {200, 10},
        {300, 4},
        {350, 1},
        {400, -2},
        {1e6, -2},  // above the last band: the last gain
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(eq[c.frequency], c.expected) << c.frequency << " Hz";
    }
    EXPECT_EQ(Equalizer()[1000], 0);
}

TEST(EqualizerTests, FirstBandAndBandLimits) {
    Equalizer eq = Curve({{100, 0}, {200, 0}, {400, 0}});
    struct Case {
        double freq;
        int first, safe;
    };
    // The result is the first band at or above the frequency, so 150 Hz finds index 1. Above the
    // last band the plain version returns -1 and the safe one falls back to 0.
    const Case cases[] = {{50, 0, 0}, {100, 0, 0}, {150, 1, 1}, {400, 2, 2}, {401, -1, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(eq.GetFirstBand(c.freq), c.first) << c.freq;
        EXPECT_EQ(eq.GetFirstBandSafe(c.freq), c.safe) << c.freq;
    }
    EXPECT_EQ(Equalizer().GetFirstBand(0), -1);
    // The safe version returns 0 for an empty curve as well, where no band 0 exists. A caller
    // still has to check for emptiness before using it as an index.
    EXPECT_EQ(Equalizer().GetFirstBandSafe(0), 0);

    struct Limits {
        double start, end;
        std::pair<int, int> expected;
    };
    const Limits limits[] = {
        {150, 300, {1, 2}},   // the end is the first band at or above 300 Hz: inclusive
        {150, 1000, {1, 2}},  // no band at or above the end: the last band
        {100, 100, {0, 0}},
        {500, 1000, {-1, -1}}, // start above the last band
    };
    for (const Limits& l : limits) {
        EXPECT_EQ(eq.GetBandLimits(l.start, l.end), l.expected) << l.start << " - " << l.end;
    }
}

TEST(EqualizerTests, StartAndEndFrequencyOfAnEmptyCurveAreIndexErrors) {
    Equalizer eq = Curve({{20, 0}, {20000, 0}});
    EXPECT_EQ(eq.StartFrequency(), 20);
    EXPECT_EQ(eq.EndFrequency(), 20000);
    // There is no first or last band to report, and the call throws instead of returning a made-up
    // frequency.
    EXPECT_THROW(Equalizer().StartFrequency(), std::out_of_range);
    EXPECT_THROW(Equalizer().EndFrequency(), std::out_of_range);
}

TEST(EqualizerTests, CopiesAreDeepAndCloneResetsTheSubsonicSettings) {
    Equalizer eq = Curve({{100, 1}, {200, 2}});
    eq.SetSubsonicRolloff(12);
    // With a rolloff of 12 the filter puts an extra band at 50 Hz with 1 - 12 = -11 dB. The peak
    // of 50 set next is deliberately wrong, so a copied value can be told from a recalculated one.
    eq.SetSubsonicFilter(true);
    eq.SetPeakGain(50);

    Equalizer copy = eq;
    copy.Offset(1);
    EXPECT_EQ(Gains(eq), (std::vector<double>{-11, 1, 2}));
    EXPECT_TRUE(copy.SubsonicFilter());
    EXPECT_EQ(copy.PeakGain(), 51);

    // The clone keeps the band at 50 Hz, but as an ordinary one: its filter is off and its rolloff
    // is back at 24. A plain copy keeps the filter on and carries the stored peak along.
    Equalizer clone = eq.Clone();
    EXPECT_EQ(clone.Bands(), eq.Bands());
    EXPECT_FALSE(clone.SubsonicFilter());
    EXPECT_EQ(clone.SubsonicRolloff(), 24);
    EXPECT_EQ(clone.PeakGain(), 2); // recalculated
    clone.Invert();
    EXPECT_EQ(Gains(eq), (std::vector<double>{-11, 1, 2}));
}

// ---- PeakGain bookkeeping --------------------------------------------------------------------

TEST(EqualizerTests, PeakGainIsRecalculatedAdjustedOrLeftAsTheOperationSays) {
    // Every case starts from gains 1, 5, -3 with PeakGain set to a stale 99, so a recalculation,
    // an adjustment and no change can all be told apart.
    struct Case {
        const char* name;
        std::function<void(Equalizer&)> operation;
        double expected;
    };
    const Equalizer other = Curve({{100, 0}, {200, 1}, {400, 0}});
    // From 1, 5, -3 the recalculated cases follow directly: Invert gives -1, -5, 3 with peak 3,
    // and AddCurve gives 1, 6, -3 with peak 6. The adjusted ones work on the stored 99 instead:
    // Offset(-2) gives 97, and Normalize subtracts the mean of 1 and gives 98.
    const Case cases[] = {
        // recalculated
        {"Invert", [](Equalizer& e) { e.Invert(); }, 3},
        {"AddCurve", [&](Equalizer& e) { e.AddCurve(other); }, 6},
        {"AlignTo", [&](Equalizer& e) { e.AlignTo(other); }, 4},
        {"Downsample", [](Equalizer& e) { e.Downsample(1); }, 1},
        {"DownsampleLogarithmically", [](Equalizer& e) { e.DownsampleLogarithmically(2, 100, 400); }, 1},
        {"Resample", [](Equalizer& e) { e.Resample(std::vector<Band>{{150, 0}}); }, 3},
        {"Limit", [](Equalizer& e) { e.Limit(300, 1000); }, -3},
        // adjusted
        {"AddBand keeps the larger", [](Equalizer& e) { e.AddBand({300, 7}); }, 99},
        {"AddBand of a higher gain", [](Equalizer& e) { e.AddBand({300, 120}); }, 120},
        {"AddBand at an existing frequency still counts its gain", [](Equalizer& e) { e.AddBand({200, 150}); }, 150},
        {"RemoveBand of a gain other than the peak", [](Equalizer& e) { e.RemoveBand({200, 0}); }, 99},
        {"RemoveBands of gains other than the peak", [](Equalizer& e) { e.RemoveBands({100, 0}, 2); }, 99},
        {"RemoveBands of everything", [](Equalizer& e) { e.RemoveBands({100, 0}, 3); }, 0},
        {"ClearBands", [](Equalizer& e) { e.ClearBands(); }, 0},
        {"Offset", [](Equalizer& e) { e.Offset(-2); }, 97},
        {"Normalize", [](Equalizer& e) { e.Normalize(); }, 98},
        {"LimitPeaks", [](Equalizer& e) { e.LimitPeaks(4); }, 4},
        {"LimitPeaks above the peak", [](Equalizer& e) { e.LimitPeaks(200); }, 99},
        {"LimitPeaks over a range", [](Equalizer& e) { e.LimitPeaks(4, 150, 300); }, 4},
        {"LimitPeaks over a range above every band", [](Equalizer& e) { e.LimitPeaks(4, 500, 600); }, 99},
        // unchanged
        {"Calibrate", [&](Equalizer& e) { e.Calibrate(other); }, 99},
        {"AddSlope", [](Equalizer& e) { e.AddSlope(3, 100, 400); }, 99},
        {"Smooth", [](Equalizer& e) { e.Smooth(1); }, 99},
        {"MonotonousDecrease", [](Equalizer& e) { e.MonotonousDecrease(100, 400); }, 99},
        {"BinaryDeserialize",
         [](Equalizer& e) {
             // The curve being read has a gain of 40, yet the expected peak stays at 99. Reading
             // into an existing curve replaces its bands and leaves the stored peak alone.
             std::istringstream in(Serialized(Curve({{50, 40}}), false));
             BinaryReader reader(in);
             e.BinaryDeserialize(reader);
         },
         99},
    };
    for (const Case& c : cases) {
        Equalizer eq = Curve({{100, 1}, {200, 5}, {400, -3}});
        eq.SetPeakGain(99);
        c.operation(eq);
        EXPECT_EQ(eq.PeakGain(), c.expected) << c.name;
    }

    // Removing the band that holds the peak recalculates it.
    Equalizer eq = Curve({{100, 1}, {200, 5}, {400, -3}});
    // No stale value is set here, so the stored peak is the true 5. The gain of 0 in the argument
    // plays no part, because the band is found by its frequency; the next highest gain, 1, takes
    // over.
    eq.RemoveBand({200, 0});
    EXPECT_EQ(eq.PeakGain(), 1);
    eq.RemoveBands({100, 0}, 1);
    EXPECT_EQ(eq.PeakGain(), -3);
    Equalizer empty;
    empty.SetPeakGain(10);
    empty.AddBand({100, -4});
    EXPECT_EQ(empty.PeakGain(), -4); // the first band sets it whatever it was
    std::istringstream in(Serialized(Curve({{50, 40}}), false));
    BinaryReader reader(in);
    EXPECT_EQ(Equalizer(reader).PeakGain(), 0); // a freshly read curve reports 0
}

// ---- band list changes -----------------------------------------------------------------------

TEST(EqualizerTests, AddBandInsertsInOrderAndNeverDuplicatesAFrequency) {
    Equalizer eq;
    // The bands arrive unsorted, and 200 Hz comes twice with different gains. The first of the two
    // must win, while the peak test shows that a rejected band's gain still counts towards
    // PeakGain.
    for (Band band : {Band(400, 1), Band(100, 2), Band(200, 3), Band(200, 9), Band(50, 4)}) {
        eq.AddBand(band);
    }
    EXPECT_EQ(Frequencies(eq), (std::vector<double>{50, 100, 200, 400}));
    EXPECT_EQ(eq[200], 3); // the later band at 200 Hz was not inserted
}

TEST(EqualizerTests, RemoveBandsFindsTheFirstByFrequency) {
    struct Case {
        const char* name;
        Band first;
        int count;
        std::vector<double> remaining;
    };
    // The gain of 123 in the first case matches no band and is ignored, since the search goes by
    // frequency. A frequency that is not in the list removes nothing at all; it does not fall back
    // to the nearest band.
    const Case cases[] = {
        {"from the middle", {200, 123}, 2, {100, 800}},
        {"absent first band", {300, 0}, 2, {100, 200, 400, 800}},
        {"nothing", {200, 0}, 0, {100, 200, 400, 800}},
        {"to the end", {400, 0}, 2, {100, 200}},
    };
    for (const Case& c : cases) {
        Equalizer eq = Curve({{100, 0}, {200, 0}, {400, 0}, {800, 0}});
        eq.RemoveBands(c.first, c.count);
        EXPECT_EQ(Frequencies(eq), c.remaining) << c.name;
    }
    Equalizer eq = Curve({{100, 0}, {200, 0}});
    // Two bands are asked for but only one remains from 200 Hz on. The call has to fail before it
    // erases anything, which the next check confirms.
    EXPECT_THROW(eq.RemoveBands({200, 0}, 2), std::out_of_range);
    EXPECT_EQ(eq.Bands().size(), 2u);
}

TEST(EqualizerTests, SubsonicBandFollowsEveryChangeOfTheLowestBand) {
    Equalizer eq = Curve({{100, 0}, {200, 3}});
    // The extra band goes to half the lowest frequency, with the rolloff subtracted from the
    // lowest gain: 100 Hz at 0 dB gives 50 Hz at -24 dB.
    eq.SetSubsonicFilter(true);
    EXPECT_EQ(eq.Bands(), (std::vector<Band>{{50, -24}, {100, 0}, {200, 3}}));

    eq.AddBand({25, 1}); // a new lowest band: the extra band moves below it
    // The old extra band at 50 Hz has to disappear, otherwise it would remain as a false dip among
    // the real bands. The new one is derived from 25 Hz at 1 dB, giving 12.5 Hz at 1 - 24 = -23
    // dB.
    EXPECT_EQ(eq.Bands(), (std::vector<Band>{{12.5, -23}, {25, 1}, {100, 0}, {200, 3}}));

    eq.SetSubsonicRolloff(12);
    EXPECT_EQ(eq.Bands(), (std::vector<Band>{{12.5, -11}, {25, 1}, {100, 0}, {200, 3}}));

    eq.RemoveBand({25, 0});
    EXPECT_EQ(eq.Bands(), (std::vector<Band>{{50, -12}, {100, 0}, {200, 3}}));

    // With 200 Hz at 3 dB now lowest, the extra band lands on 100 Hz at 3 - 12 = -9 dB, the very
    // frequency of the band just removed.
    eq.RemoveBands({100, 0}, 1);
    EXPECT_EQ(eq.Bands(), (std::vector<Band>{{100, -9}, {200, 3}}));

    eq.SetSubsonicFilter(false);
    EXPECT_EQ(eq.Bands(), (std::vector<Band>{{200, 3}}));
    EXPECT_FALSE(eq.SubsonicFilter());

    // A failing change leaves the extra band in place.
    eq.SetSubsonicFilter(true);
    // The count runs past the end, so the removal fails. The extra band and the filter flag must
    // both survive the exception, or the curve would lose its filter without notice.
    EXPECT_THROW(eq.RemoveBands({200, 0}, 5), std::out_of_range);
    EXPECT_EQ(eq.Bands(), (std::vector<Band>{{100, -9}, {200, 3}}));
    EXPECT_TRUE(eq.SubsonicFilter());

    // Clearing leaves no lowest band to follow, so the filter ends up off.
    eq.ClearBands();
    EXPECT_TRUE(eq.Bands().empty());
    EXPECT_FALSE(eq.SubsonicFilter());

    // Switched on while empty, the extra band appears with the first band.
    Equalizer empty;
    // There is no lowest band to derive from yet, so only the setting is stored. The first real
    // band, 80 Hz at 2 dB, then brings its companion at 40 Hz with 2 - 24 = -22 dB.
    empty.SetSubsonicFilter(true);
    EXPECT_TRUE(empty.Bands().empty());
    empty.AddBand({80, 2});
    EXPECT_EQ(empty.Bands(), (std::vector<Band>{{40, -22}, {80, 2}}));
}

TEST(EqualizerTests, GainOperations) {
    Equalizer eq = Curve({{100, 1}, {200, -2}, {400, 3}});
    eq.Offset(1.5);
    EXPECT_EQ(Gains(eq), (std::vector<double>{2.5, -0.5, 4.5}));
    eq.Invert();
    EXPECT_EQ(Gains(eq), (std::vector<double>{-2.5, 0.5, -4.5}));

    // Calibrate reads the calibration between its bands; AddCurve and AlignTo go by index.
    Equalizer calibrated = Curve({{100, 1}, {200, -2}, {400, 3}});
    // The calibration reads 2 at 100 Hz, 3 at 200 Hz (halfway between its bands) and 4 at 400 Hz.
    // Subtracting these from 1, -2 and 3 leaves -1, -5 and -1.
    calibrated.Calibrate(Curve({{150, 2}, {250, 4}}));
    EXPECT_EQ(Gains(calibrated), (std::vector<double>{-1, -5, -1}));
    Equalizer self = Curve({{100, 1}, {200, -2}});
    // Here the argument is the object being changed, and the result still has to be flat at 0 dB.
    self.Calibrate(self);
    EXPECT_EQ(Gains(self), (std::vector<double>{0, 0}));

    Equalizer summed = Curve({{100, 1}, {200, -2}});
    // The frequencies 1 and 2 Hz have nothing to do with 100 and 200 Hz: bands are paired by
    // position only. That is why the band counts must agree.
    summed.AddCurve(Curve({{1, 10}, {2, 20}}));
    EXPECT_EQ(Gains(summed), (std::vector<double>{11, 18}));
    summed.AlignTo(Curve({{1, 1}, {2, 1}}));
    EXPECT_EQ(Gains(summed), (std::vector<double>{10, 17}));
    // Both a shorter and a longer curve are refused, and the gains checked afterwards show that
    // neither call changed part of the curve before it failed.
    EXPECT_THROW(summed.AddCurve(Curve({{1, 0}})), std::out_of_range);
    EXPECT_THROW(summed.AlignTo(Curve({{1, 0}, {2, 0}, {3, 0}})), std::out_of_range);
    EXPECT_EQ(Gains(summed), (std::vector<double>{10, 17}));
}

TEST(EqualizerTests, AddSlopeTiltsInDecibelsPerOctaveFromTheStart) {
    Equalizer eq = Curve({{50, 0}, {100, 0}, {200, 0}, {400, 0}, {800, 0}});
    // The tilt counts octaves above 100 Hz: 200 Hz is one octave up and gains 3 dB, 400 Hz is two
    // and gains 6 dB. Bands above the end keep that last value, so the curve has no step there.
    eq.AddSlope(3, 100, 400);
    // The single-precision 1/ln 2 makes an octave of slope 3 worth 3 * (1 - 1.3e-8) dB.
    EXPECT_EQ(eq[50], 0);  // before the start: untouched
    EXPECT_EQ(eq[100], 0);
    EXPECT_NEAR(eq[200], 3, 1e-7);
    EXPECT_NEAR(eq[400], 6, 2e-7);
    EXPECT_EQ(eq[800], eq[400]); // above the end: the full tilt of the range
    EXPECT_NE(eq[400], 6.0);     // the factor is not the exact 1/ln 2
}

TEST(EqualizerTests, NormalizeRemovesTheMeanOfTheDecibelGains) {
    Equalizer eq = Curve({{100, 0}, {200, 2}, {400, 4}});
    eq.Normalize();
    EXPECT_EQ(Gains(eq), (std::vector<double>{-2, 0, 2}));
    EXPECT_EQ(eq.PeakGain(), 2);

    Equalizer ranged = Curve({{100, 10}, {200, 2}, {400, 4}, {800, 10}});
    // The range only chooses the bands that form the mean, (2 + 4) / 2 = 3. That mean is then
    // subtracted from the whole curve, so the outer bands drop from 10 to 7 as well.
    ranged.Normalize(150, 400); // bands 200 and 400, both ends inclusive
    EXPECT_EQ(Gains(ranged), (std::vector<double>{7, -1, 1, 7}));
    // With no band at or above the start, the range starts at the first band.
    Equalizer fromFirst = Curve({{100, 1}, {200, 3}});
    // No band reaches 300 Hz, so the mean is taken over both bands, (1 + 3) / 2 = 2.
    fromFirst.Normalize(300, 400);
    EXPECT_EQ(Gains(fromFirst), (std::vector<double>{-1, 1}));

    // A range without bands has no mean: the curve stays as it is instead of turning into NaN.
    Equalizer untouched = Curve({{100, 1}, {200, 3}});
    // The first band at or above 150 Hz is already beyond 180 Hz, so nothing falls inside and the
    // mean would be zero divided by zero.
    untouched.Normalize(150, 180);
    EXPECT_EQ(Gains(untouched), (std::vector<double>{1, 3}));
    Equalizer empty;
    empty.Normalize();
    EXPECT_EQ(empty.PeakGain(), 0);
}

TEST(EqualizerTests, LimitKeepsTheStartAndDropsTheEnd) {
    Equalizer eq = Curve({{10, 0}, {20, 1}, {1000, 2}, {19999, 3}, {20000, 4}, {22000, 5}});
    // The band at exactly 20 Hz stays and the one at exactly 20000 Hz goes. The peak has to drop
    // to 3, because the bands with 4 and 5 dB are no longer there.
    eq.Limit(20, 20000);
    EXPECT_EQ(Frequencies(eq), (std::vector<double>{20, 1000, 19999}));
    EXPECT_EQ(eq.PeakGain(), 3);
}

TEST(EqualizerTests, LimitPeaksAndMonotonousDecreaseUseInclusiveBandLimits) {
    const std::vector<Band> bands = {{100, 5}, {200, 1}, {300, 2}, {400, 7}, {500, 9}};
    struct Case {
        const char* name;
        std::function<void(Equalizer&)> operation;
        std::vector<double> expected;
    };
    // An upper limit of 350 Hz reaches up to the next band at 400 Hz, so its 7 dB is also limited.
    // MonotonousDecrease raises a band that lies below its upper neighbour: within 200 to 400 Hz,
    // gains 1, 2, 7 become 7, 7, 7.
    const Case cases[] = {
        {"LimitPeaks over all bands", [](Equalizer& e) { e.LimitPeaks(3); }, {3, 1, 2, 3, 3}},
        {"LimitPeaks over 200..400", [](Equalizer& e) { e.LimitPeaks(3, 200, 400); }, {5, 1, 2, 3, 9}},
        {"LimitPeaks to the band above 350", [](Equalizer& e) { e.LimitPeaks(3, 150, 350); }, {5, 1, 2, 3, 9}},
        {"LimitPeaks above every band", [](Equalizer& e) { e.LimitPeaks(3, 600, 700); }, {5, 1, 2, 7, 9}},
        {"MonotonousDecrease over 200..400", [](Equalizer& e) { e.MonotonousDecrease(200, 400); }, {5, 7, 7, 7, 9}},
        {"MonotonousDecrease to the band above 350", [](Equalizer& e) { e.MonotonousDecrease(200, 350); }, {5, 7, 7, 7, 9}},
        {"MonotonousDecrease over everything", [](Equalizer& e) { e.MonotonousDecrease(0, 1000); }, {9, 9, 9, 9, 9}},
        {"MonotonousDecrease above every band", [](Equalizer& e) { e.MonotonousDecrease(600, 700); }, {5, 1, 2, 7, 9}},
    };
    for (const Case& c : cases) {
        Equalizer eq = Curve(bands);
        c.operation(eq);
        EXPECT_EQ(Gains(eq), c.expected) << c.name;
    }
}

TEST(EqualizerTests, DownsampleKeepsEveryStepthBand) {
    std::vector<Band> bands;
    for (int i = 0; i < 10; ++i) {
        bands.emplace_back(100 * (i + 1), i);
    }
    struct Case {
        int numberOfBands;
        std::vector<double> expected;
    };
    // The step is the whole-number quotient of the band count and the request. Ten bands with 3
    // requested give step 3 and keep indices 0, 3, 6 and 9, so the result can hold more bands than
    // were asked for.
    const Case cases[] = {
        {3, {100, 400, 700, 1000}},                                 // step 3
        {5, {100, 300, 500, 700, 900}},                             // step 2
        {20, {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}}, // step 0: unchanged
    };
    for (const Case& c : cases) {
        Equalizer eq = Curve(bands);
        eq.Downsample(c.numberOfBands);
        EXPECT_EQ(Frequencies(eq), c.expected) << c.numberOfBands;
    }
    Equalizer eq = Curve(bands);
    // Zero requested bands would mean dividing by zero, so the request is refused with an
    // exception.
    EXPECT_THROW(eq.Downsample(0), std::out_of_range);
}

TEST(EqualizerTests, ResampleReadsTheCurveAtTheGivenFrequencies) {
    Equalizer eq = Curve({{100, 0}, {200, 10}});
    // Only the frequencies of the given bands matter; the 99 dB must not show up in the result. At
    // 50 and 300 Hz, beyond both ends, the curve's flat extension is read.
    eq.Resample(std::vector<Band>{{50, 99}, {150, 99}, {300, 99}});
    EXPECT_EQ(eq.Bands(), (std::vector<Band>{{50, 0}, {150, 5}, {300, 10}}));
    Equalizer self = Curve({{100, 0}, {200, 10}});
    // Here the curve serves as its own grid, and reading it at its own frequencies must return
    // exactly the same bands.
    self.Resample(self.Bands());
    EXPECT_EQ(self.Bands(), (std::vector<Band>{{100, 0}, {200, 10}}));
}

// ---- measurements ----------------------------------------------------------------------------

TEST(EqualizerTests, AverageLevelIsTheMeanOfLinearAmplitudes) {
    Equalizer eq = Curve({{100, 0}, {200, Db(0.5)}, {400, Db(0.25)}, {800, 6}});
    struct Case {
        double minFreq, maxFreq, expected;
    };
    // Amplitudes 1 and 0.5 average to 0.75, about -2.5 dB, whereas the mean of the decibel values
    // would be about -3 dB.
    const Case cases[] = {
        {100, 200, Db(0.75)},         // both ends inclusive
        {150, 400, Db(0.375)},
        {0, 1e9, Db((1 + 0.5 + 0.25 + Amp(6)) / 4)},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(eq.GetAverageLevel(c.minFreq, c.maxFreq), c.expected, 1e-12) << c.minFreq << " - " << c.maxFreq;
    }
    // No band lies between 250 and 300 Hz, so the mean has nothing to divide by and comes out as
    // NaN. Callers have to expect that.
    EXPECT_TRUE(std::isnan(eq.GetAverageLevel(250.0, 300.0)));
    // Whole-number arguments choose the overload that takes band indices, whose end is exclusive;
    // with doubles the same call would mean frequencies. Writing 0.0 or 0 thus changes the
    // meaning.
    EXPECT_NEAR(eq.GetAverageLevel(0, 2), Db(0.75), 1e-12); // band indices 0 and 1
    EXPECT_NEAR(eq.GetAverageLevel(1, 3), Db(0.375), 1e-12);
    EXPECT_THROW(eq.GetAverageLevel(0, 5), std::out_of_range);
}

TEST(EqualizerTests, RegressionLineAndRolloffs) {
    // The line is fitted over the base-10 logarithm of the frequency: 10 Hz gives 2 * 1 + 3 = 5 dB
    // and 10 kHz gives 2 * 4 + 3 = 11 dB.
    Equalizer line = Curve({{10, 5}, {100, 7}, {1000, 9}, {10000, 11}});
    auto [slope, intercept] = line.GetRegressionLine(0, 1e9);
    EXPECT_NEAR(slope, 2, 1e-12);
    EXPECT_NEAR(intercept, 3, 1e-12);
    auto [m2, b2] = line.GetRegressionLine(100, 1000);
    EXPECT_NEAR(m2, 2, 1e-12);
    EXPECT_NEAR(b2, 3, 1e-12);

    // Flat between 100 Hz and 1 kHz, rolling off at both ends.
    Equalizer speaker = Curve({{20, -30}, {50, -10}, {100, 0}, {1000, 0}, {5000, -3}, {10000, -20}, {20000, -40}});
    struct Case {
        double range;
        std::pair<double, double> expected;
    };
    // The reference level between 100 Hz and 1 kHz is 0 dB, and the result is the outermost bands
    // that lie no more than the range below it. For 12 dB, 50 Hz at -10 dB still counts while 10
    // kHz at -20 dB does not.
    const Case cases[] = {{6, {100, 5000}}, {12, {50, 5000}}, {31, {20, 10000}}, {2, {100, 1000}}};
    for (const Case& c : cases) {
        EXPECT_EQ(speaker.GetRolloffs(c.range, 100, 1000), c.expected) << c.range << " dB";
    }
    // Three doubles first find the rolloffs for 6 dB and then average between them, so the band at
    // 5 kHz with -3 dB joins the two flat ones.
    EXPECT_NEAR(speaker.GetAverageLevel(6.0, 100.0, 1000.0), Db((1 + 1 + Amp(-3)) / 3), 1e-12);
}

TEST(EqualizerTests, SmoothReplacesTheWindowsFirstBandByTheBandItself) {
    // Bands at 100, 150, 200 and 300 Hz smoothed over one octave (k = 2). Band i averages the
    // amplitudes of its window [s, e) with its own amplitude in place of band s.
    const double a[] = {1, Amp(6), 1, Amp(-6)};
    Equalizer eq = Curve({{100, 0}, {150, 6}, {200, 0}, {300, -6}});
    // For 150 Hz the window runs from 75 up to but not including 300 Hz and holds the bands at
    // 100, 150 and 200 Hz. The first of them is left out and the band itself counts twice, so its
    // neighbours do not weigh equally.
    eq.Smooth(1);
    const double expected[] = {
        Db((a[0] + a[1]) / 2),               // 100 Hz: window [0, 2)
        Db((a[1] + a[1] + a[2]) / 3),        // 150 Hz: window [0, 3)
        Db((a[2] + a[1] + a[2] + a[3]) / 4), // 200 Hz: window [0, 4)
        Db((a[3] + a[2] + a[3]) / 3),        // 300 Hz: window [1, 4)
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(eq.Bands()[i].Gain, expected[i], 1e-12) << "band " << i;
    }
}

TEST(EqualizerTests, SmoothMatchesAWindowSearchedAfreshForEveryBand) {
    const Equalizer original = WorkingCurve();
    // Neighbouring bands differ by a factor of about 1.0037, so the narrowest width covers about 7
    // bands and the widest more than a thousand.
    for (double octaves : {1.0 / 48, 1.0 / 12, 1.0 / 3, 1.0, 3.0}) {
        Equalizer eq = original;
        eq.Smooth(octaves);
        // The window is read from the untouched original. Reading from eq would mix already
        // smoothed gains into the expected values.
        const auto& b = original.Bands();
        double k = std::pow(2.0, octaves);
        // Each search walks the list from its start, so checking every seventh band keeps the test
        // quick while still visiting both ends and the middle.
        for (std::size_t i = 0; i < b.size(); i += 7) {
            std::size_t s = 0, e = 0;
            while (s < b.size() && b[s].Frequency < (1 / k) * b[i].Frequency) ++s;
            while (e < b.size() && b[e].Frequency < k * b[i].Frequency) ++e;
            // The sum starts with the band's own amplitude, and the loop begins at s + 1, which
            // reproduces the replacement of the window's first band.
            long double sum = Amp(b[i].Gain);
            for (std::size_t j = s + 1; j < e; ++j) sum += Amp(b[j].Gain);
            // An empty window would mean dividing by zero, so in that case the gain is expected to
            // stay as it was.
            double expected = s == e ? b[i].Gain : Db(static_cast<double>(sum / (e - s)));
            ASSERT_NEAR(eq.Bands()[i].Gain, expected, 1e-9) << octaves << " octaves, band " << i;
        }
        EXPECT_EQ(Frequencies(eq), Frequencies(original));
    }
}

TEST(EqualizerTests, SmoothLeavesEmptyWindowsAndSingleBandsAlone) {
    Equalizer eq = WorkingCurve();
    Equalizer zero = eq;
    // A width of 0 makes both window limits equal to the band's own frequency, so the window is
    // empty and the gains must come back exactly.
    zero.Smooth(0);
    EXPECT_EQ(zero.Bands(), eq.Bands());
    Equalizer single = Curve({{1000, -4.25}});
    // The window holds just the band itself, but its gain still goes to an amplitude and back, so
    // a rounding tolerance is needed.
    single.Smooth(1.0 / 3);
    EXPECT_NEAR(single[1000], -4.25, 1e-12);
    Equalizer empty;
    empty.Smooth(1);
    EXPECT_TRUE(empty.Bands().empty());
}

TEST(EqualizerTests, VisualizeAndDownsampleUseRepeatedMultiplication) {
    // FromGraph places bands at the very positions Visualize and DownsampleLogarithmically
    // sample, so all three must agree bit for bit; a fresh power per position would not.
    std::vector<float> gains(2048);
    for (std::size_t i = 0; i < gains.size(); ++i) {
        gains[i] = static_cast<float>(std::sin(0.01 * static_cast<double>(i)) * 10);
    }
    Equalizer graph = EQGenerator::FromGraph(gains, 20, 20000);
    // The positions coincide with the bands, so no interpolation takes place and the float gains
    // come back exactly. The smallest drift in a position would mix in a neighbouring gain.
    EXPECT_EQ(graph.Visualize(20, 20000, 2048), gains);

    Equalizer other = WorkingCurve();
    other.DownsampleLogarithmically(2048, 20, 20000);
    EXPECT_EQ(Frequencies(other), Frequencies(graph));
    EXPECT_EQ(other.StartFrequency(), 20);
    // The last position is the product of 2047 multiplications, so it only comes close to 20000,
    // while the first is the start value itself.
    EXPECT_NEAR(other.EndFrequency(), 20000, 1e-6);

    // Every value is the indexer's value at its position.
    Equalizer source = WorkingCurve(3);
    Equalizer resampled = source;
    // The source covers 10 Hz to 20 kHz. Sampling from 5 Hz to 30 kHz therefore goes beyond it on
    // both sides, where the end gains are held.
    resampled.DownsampleLogarithmically(300, 5, 30000); // beyond both ends: flat
    std::vector<float> visual = source.Visualize(5, 30000, 300);
    for (std::size_t i = 0; i < resampled.Bands().size(); ++i) {
        const Band& band = resampled.Bands()[i];
        ASSERT_EQ(band.Gain, source[band.Frequency]) << i;
        ASSERT_EQ(visual[i], static_cast<float>(band.Gain)) << i;
    }
    EXPECT_EQ(resampled.Bands().front().Gain, source.Bands().front().Gain);
    EXPECT_EQ(resampled.Bands().back().Gain, source.Bands().back().Gain);

    EXPECT_EQ(Equalizer().Visualize(20, 20000, 4), std::vector<float>(4, 0.0f));
    Equalizer empty;
    // An empty curve still receives the requested three positions, each at 0 dB, so afterwards it
    // is no longer empty.
    empty.DownsampleLogarithmically(3, 100, 400);
    EXPECT_EQ(empty.Bands().size(), 3u);
    EXPECT_EQ(Gains(empty), (std::vector<double>{0, 0, 0}));
}

TEST(EqualizerTests, VisualizeLinearSamplesEvenlyIncludingBothEnds) {
    Equalizer eq = Curve({{0, 0}, {100, 10}});
    // Eleven samples from 0 to 100 Hz lie 10 Hz apart, and the curve rises 1 dB over each step, so
    // sample i has the value i.
    std::vector<float> values = eq.VisualizeLinear(0, 100, 11);
    for (int i = 0; i <= 10; ++i) {
        EXPECT_FLOAT_EQ(values[static_cast<std::size_t>(i)], static_cast<float>(i)) << i;
    }
    // The positions are -50, 50 and 150 Hz. The outer two read the flat ends, 0 and 10 dB, and the
    // middle one is interpolated to 5 dB.
    EXPECT_EQ(eq.VisualizeLinear(-50, 150, 3), (std::vector<float>{0, 5, 10}));
    EXPECT_EQ(Equalizer().VisualizeLinear(0, 100, 3), std::vector<float>(3, 0.0f));
    EXPECT_THROW(eq.VisualizeLinear(0, 100, -1), std::out_of_range);
}

TEST(EqualizerTests, ApplyScalesEveryBinAndMirrorsTheUpperHalf) {
    const std::size_t length = 16;
    const int sampleRate = 48000;
    // -3 dB per kHz from DC to Nyquist: bin i at i * 3 kHz gets -9 i dB.
    Equalizer eq = Curve({{0, 0}, {24000, -72}});
    std::vector<Complex> spectrum(length);
    for (std::size_t i = 0; i < length; ++i) {
        spectrum[i] = Complex(1.0f + static_cast<float>(i), 0.5f * static_cast<float>(i));
    }
    // Apply works in place, so the input has to be kept for computing the expected products.
    const std::vector<Complex> original = spectrum;
    eq.Apply(spectrum, sampleRate);
    for (std::size_t i = 0; i <= length / 2; ++i) {
        float factor = static_cast<float>(Amp(-9.0 * static_cast<double>(i)));
        EXPECT_NEAR(spectrum[i].Real, original[i].Real * factor, 1e-6f * original[i].Real) << i;
        float imaginary = original[i].Imaginary * factor;
        // For an even length, bin 8 of 16 is its own mirror image: it is scaled first and then
        // overwritten with its own conjugate, which flips the sign of its imaginary part.
        if (i == length / 2) {
            imaginary = -imaginary; // Nyquist ends as the conjugate of its scaled value
        }
        EXPECT_NEAR(spectrum[i].Imaginary, imaginary, 1e-6f * std::abs(imaginary) + 1e-30f) << i;
    }
    for (std::size_t i = 1; i < length / 2; ++i) {
        EXPECT_EQ(spectrum[length - i].Real, spectrum[i].Real) << i;
        EXPECT_EQ(spectrum[length - i].Imaginary, -spectrum[i].Imaginary) << i;
    }
    // A spectrum without any bins is accepted and nothing happens.
    std::vector<Complex> none;
    eq.Apply(none, sampleRate);
}

TEST(EqualizerTests, ApplyMatchesTheIndexerAndAPowerPerBinBitForBit) {
    // Complex input with signed parts, so both parts of every factor product are checked; odd and
    // tiny lengths and several sample rates move the bins against the bands.
    for (const auto& c : TestSupport::ConvolutionCurves()) {
        // Odd lengths have no bin that mirrors onto itself: with 17, bins 1 to 8 fill bins 16 down
        // to 9. Length 2 is the opposite case, where the one bin after DC is its own mirror.
        for (std::size_t length : {1u, 2u, 3u, 17u, 1024u, 131072u}) {
            // Half of 96001 Hz is rounded down to 48000 Hz by whole-number division in the
            // reference, so Apply has to place its last bin there too.
            for (int sampleRate : {44100, 48000, 96001}) {
                std::vector<Complex> input = TestSupport::RandomSignal(length, static_cast<unsigned>(length) + 7u);
                std::vector<Complex> expected = input;
                TestSupport::LiteralApply(c.curve, expected, sampleRate);
                std::vector<Complex> actual = input;
                c.curve.Apply(actual, sampleRate);
                ASSERT_TRUE(TestSupport::SameBits(actual, expected)) << c.name << ", " << length << " bins at " << sampleRate;
            }
        }
    }
}

// ---- binary form -----------------------------------------------------------------------------

TEST(EqualizerTests, BinaryFormRoundTripsLosslessBitForBitAndLossyToSinglePrecision) {
    // The values are extremes that a detour through text or single precision would lose: the
    // smallest subnormal, a negative zero, fractions with full mantissas and the lowest finite
    // double.
    Equalizer eq = Curve({{std::numeric_limits<double>::denorm_min(), -0.0},
                          {1.0 / 3.0, 0.1},
                          {20000.000000000004, -123.456789012345678},
                          {1e300, std::numeric_limits<double>::lowest()}});
    std::string lossless = Serialized(eq, false);
    // A four-byte count is followed by two doubles, 16 bytes, for each of the four bands, 68 bytes
    // in total.
    EXPECT_EQ(lossless.size(), 4u + 4 * 16);
    std::istringstream in(lossless);
    BinaryReader reader(in);
    Equalizer back(reader);
    ASSERT_EQ(back.Bands().size(), eq.Bands().size());
    for (std::size_t i = 0; i < eq.Bands().size(); ++i) {
        // Comparing bit patterns is stricter than ==, for which 0.0 and -0.0 are equal.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(back.Bands()[i].Frequency), std::bit_cast<std::uint64_t>(eq.Bands()[i].Frequency));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(back.Bands()[i].Gain), std::bit_cast<std::uint64_t>(eq.Bands()[i].Gain));
    }

    Equalizer working = WorkingCurve();
    working.Smooth(1.0 / 6); // gains that are not floats any more
    std::istringstream lossyIn(Serialized(working, true));
    BinaryReader lossyReader(lossyIn);
    Equalizer lossy(lossyReader);
    ASSERT_EQ(lossy.Bands().size(), working.Bands().size());
    for (std::size_t i = 0; i < working.Bands().size(); ++i) {
        // The lossy form rounds each number to a float once, so the expected value is that same
        // rounding widened back to double.
        ASSERT_EQ(lossy.Bands()[i].Frequency, static_cast<double>(static_cast<float>(working.Bands()[i].Frequency)));
        ASSERT_EQ(lossy.Bands()[i].Gain, static_cast<double>(static_cast<float>(working.Bands()[i].Gain)));
    }
}

TEST(EqualizerTests, BinaryFormLayout) {
    Equalizer eq = Curve({{1.0, -2.0}});
    // The count is 1, lowest byte first, followed by the floats 1.0 (0x3F800000) and -2.0
    // (0xC0000000).
    const std::string lossy = {1, 0, 0, 0, 0, 0, char(0x80), 0x3F, 0, 0, 0, char(0xC0)};
    EXPECT_EQ(Serialized(eq, true), lossy);
    // The count is negated here, and four 0xFF bytes are -1. The sign alone tells a reader that
    // doubles follow, so both forms can be read without any other marker.
    const std::string lossless = {char(0xFF), char(0xFF), char(0xFF), char(0xFF), 0, 0, 0, 0, 0, 0,
                                  char(0xF0), 0x3F, 0, 0, 0, 0, 0, 0, 0, char(0xC0)};
    EXPECT_EQ(Serialized(eq, false), lossless);
    // Zero has no sign in this count, so an empty curve looks the same in both forms: four zero
    // bytes.
    EXPECT_EQ(Serialized(Equalizer(), false), std::string(4, '\0'));
    // Stored order is kept, unsorted and duplicated bands included.
    std::string unsorted = Serialized(Equalizer({{400, 1}, {100, 2}, {100, 3}}, true), false);
    std::istringstream in(unsorted);
    BinaryReader reader(in);
    EXPECT_EQ(Equalizer(reader).Bands(), (std::vector<Band>{{400, 1}, {100, 2}, {100, 3}}));
}

TEST(EqualizerTests, DamagedBinaryFormRaisesEndOfStreamAndLeavesTheCurve) {
    const std::string valid = Serialized(Curve({{100, 1}, {200, 2}, {400, 3}}), false);
    auto count = [](std::int32_t value) {
        std::string bytes(4, '\0');
        for (int i = 0; i < 4; ++i) {
            // The conversion to unsigned comes before the shift, so negative counts split into
            // their two's complement bytes, lowest first, as the stream stores them.
            bytes[static_cast<std::size_t>(i)] = static_cast<char>((static_cast<std::uint32_t>(value) >> (8 * i)) & 0xFF);
        }
        return bytes;
    };
    std::vector<std::pair<std::string, std::string>> cases;
    // The full form has 52 bytes, and every shorter length is tried, including no bytes at all and
    // cuts inside the count or in the middle of a number.
    for (std::size_t cut = 0; cut < valid.size(); ++cut) {
        cases.emplace_back("cut at byte " + std::to_string(cut), valid.substr(0, cut));
    }
    cases.emplace_back("largest single-precision count", count(std::numeric_limits<std::int32_t>::max()) + std::string(64, '\0'));
    cases.emplace_back("largest double-precision count", count(-std::numeric_limits<std::int32_t>::max()) + std::string(64, '\0'));
    // The most negative count has no positive counterpart in 32 bits, so simply negating it would
    // overflow. It stands for 2^31 bands, which 64 bytes cannot supply.
    cases.emplace_back("most negative count", count(std::numeric_limits<std::int32_t>::min()) + std::string(64, '\0'));
    // The count announces four bands in double precision, but data for only three follows.
    cases.emplace_back("one band more than stored", count(-4) + valid.substr(4));

    for (const auto& [name, data] : cases) {
        // A seekable stream lets a reader compare the count with the bytes left, while the
        // forward-only one gives no such hint, so both ways of noticing the shortage are
        // exercised.
        for (bool seekable : {true, false}) {
            Equalizer eq = Curve({{1000, 5}});
            ForwardOnlyBuffer forward(data);
            std::istringstream seekableStream(data);
            std::istream forwardStream(&forward);
            BinaryReader reader(seekable ? static_cast<std::istream&>(seekableStream) : forwardStream);
            // An allocation for a count of 2^31 bands would fail with std::bad_alloc (or abort
            // under the sanitizer), not with the end-of-stream error expected here.
            EXPECT_THROW(eq.BinaryDeserialize(reader), Vorlen::EndOfStreamError) << name << (seekable ? "" : " (forward-only)");
            // The old band has to survive each failure, so a curve may take over new bands only
            // after they have all been read.
            EXPECT_EQ(eq.Bands(), (std::vector<Band>{{1000, 5}})) << name;
        }
    }
}

// ---- text exports ----------------------------------------------------------------------------

TEST(EqualizerTests, ExportWritesOneLinePerBandInTheCulture) {
    Equalizer eq = Curve({{20, -1.5}, {1000.25, 0.00001}, {20000, 3}});
    struct Case {
        const char* name;
        double offset;
        std::optional<std::string> header;
        Culture culture;
        std::string expected;
    };
    // The offset is added to the written gains and not to the curve, so the same eq serves all
    // cases. Small values switch to exponent form: 0.00001 becomes 1E-05, but 2.00001 once 2 is
    // added.
    const Case cases[] = {
        {"plain", 0, std::nullopt, Culture::Invariant(), "20 -1.5\n1000.25 1E-05\n20000 3\n"},
        {"offset", 2, std::nullopt, Culture::Invariant(), "20 0.5\n1000.25 2.00001\n20000 5\n"},
        {"header", 0, "ACM-1 #2", Culture::Invariant(), "ACM-1 #2\n20 -1.5\n1000.25 1E-05\n20000 3\n"},
        {"comma culture", -0.5, "Name", Culture(',', "de_DE.UTF-8"), "Name\n20 -2\n1000,25 -0,49999\n20000 2,5\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        eq.Export(out, c.offset, c.header, c.culture);
        EXPECT_EQ(out.str(), c.expected) << c.name;
    }

    TestSupport::TempDir dir;
    eq.Export(dir / "a.txt", 0);
    EXPECT_EQ(Vorlen::Utilities::Files::ReadAllText(dir / "a.txt"), "20 -1.5\n1000.25 1E-05\n20000 3\n");
    eq.Export(dir / "b.txt", 1, std::string("Header"));
    EXPECT_EQ(Vorlen::Utilities::Files::ReadAllText(dir / "b.txt"), "Header\n20 -0.5\n1000.25 1.00001\n20000 4\n");
    // Writing to an existing file must replace all of its text, with nothing left over from the
    // earlier export.
    eq.Export(dir / "b.txt", 0, std::string("Again"), Culture(',', "de_DE.UTF-8"));
    EXPECT_EQ(Vorlen::Utilities::Files::ReadAllText(dir / "b.txt"), "Again\n20 -1,5\n1000,25 1E-05\n20000 3\n");
    // Exactly two entries may exist, so an export leaves no temporary file behind in the
    // directory.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 2);
    // A missing directory is not created; the export reports an IOError instead.
    EXPECT_THROW(eq.Export(dir / "missing" / "c.txt", 0), Vorlen::IOError);
}

TEST(EqualizerTests, DiracExportHasBreakpointsAndTheFooter) {
    Equalizer eq = Curve({{10, -3}, {24000, 0.5}});
    // The footer repeats the curve's first and last frequency, 10 and 24000 Hz, both as cutoffs
    // and as limits.
    const std::string footer =
        "HPSLOPEON\n0\nLPSLOPEON\n0\nHPCUTOFF\n10\nLPCUTOFF\n24000\nHPORDER\n4\nLPORDER\n4\nLOWLIMITHZ\n10\nHIGHLIMITHZ\n24000\n\n";
    std::ostringstream plain;
    // The offset of 1 dB raises the breakpoints to -2 and 1.5 and leaves the footer unchanged.
    eq.ExportToDirac(plain, 1);
    EXPECT_EQ(plain.str(), "BREAKPOINTS\n10 -2\n24000 1.5\n" + footer);
    TestSupport::TempDir dir;
    // A given header becomes a first line starting with "#", ahead of the BREAKPOINTS line.
    eq.ExportToDirac(dir / "dirac.txt", 0, std::string("Front Left"));
    EXPECT_EQ(Vorlen::Utilities::Files::ReadAllText(dir / "dirac.txt"), "#Front Left\nBREAKPOINTS\n10 -3\n24000 0.5\n" + footer);
}

TEST(EqualizerTests, EqualizerAPOExportReadsBackAsTheSameCurve) {
    // An empty curve still writes the keyword, without a trailing space, and FromEqualizerAPO
    // reads that line back as an empty curve.
    EXPECT_EQ(Equalizer().ExportToEqualizerAPO(), "GraphicEQ:");
    EXPECT_EQ(Curve({{20, -3}, {40, 1.5}}).ExportToEqualizerAPO(), "GraphicEQ: 20 -3; 40 1.5");
    EXPECT_EQ(Curve({{1000, 0.00001}}).ExportToEqualizerAPO(), "GraphicEQ: 1000 1E-05");

    // Bands that are single-precision values come back exactly.
    Equalizer eq = WorkingCurve(5);
    std::vector<Band> floats;
    for (const Band& band : eq.Bands()) {
        // The frequencies are full doubles and the reader keeps gains in single precision, so both
        // are rounded first. The exact comparison below then depends on the text having enough
        // digits to identify each float.
        floats.emplace_back(static_cast<float>(band.Frequency), static_cast<float>(band.Gain));
    }
    Equalizer original(floats, true);
    Equalizer back = EQGenerator::FromEqualizerAPO(original.ExportToEqualizerAPO());
    EXPECT_EQ(back.Bands(), original.Bands());
}
