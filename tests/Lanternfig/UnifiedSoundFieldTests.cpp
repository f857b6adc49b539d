/*
 * Checks how several processed channels are joined into one sound field: a transition frequency is
 * found from the spread of their room curves, below it the front channels share a common curve or
 * filter, and above it each keeps its own. Channels are built from functions of frequency on a
 * shared grid, so results can be compared band by band. The curve and filter tests assert the
 * transition first, because their fade limits are derived from it.
 */
#include "Lanternfig/UnifiedSoundField.h"

#include "Support/WorkingCurves.h"
#include "Vorlen/Errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Lanternfig::TargetCurveGenerator;
using Lanternfig::UnifiedSoundField;
using Vorlen::Channels::ReferenceChannel;
using Vorlen::Roomcal::Equalization::Band;
using Vorlen::Roomcal::Equalization::Equalizer;
using namespace TestSupport;

// Frequencies of the working grid.
const std::vector<Band>& Grid() {
    // Built once and kept until the program ends, so the returned reference stays valid for the
    // callers.
    static const Equalizer grid = OnGrid(Flat(0));
    return grid.Bands();
}

// Relies on the grid ascending, so that the first match is the lowest. NAN marks no match:
// comparisons with it are false, so EXPECT_NEAR then fails.
double FirstGridFrequencyAtOrAbove(double f) {
    for (const Band& band : Grid()) {
        if (band.Frequency >= f) {
            return band.Frequency;
        }
    }
    return NAN;
}

double LastGridFrequencyBelow(double f) {
    double last = NAN;
    for (const Band& band : Grid()) {
        if (band.Frequency < f) {
            last = band.Frequency;
        }
    }
    return last;
}

// Exact comparison is intended: a transition must be a band's frequency unchanged, not a value
// computed between two bands.
bool IsGridFrequency(double f) {
    for (const Band& band : Grid()) {
        if (band.Frequency == f) {
            return true;
        }
    }
    return false;
}

// The result is the highest band from the minimum up to 1 kHz where the largest and smallest gains
// differ by more than 3 dB. Without such a band it is the lowest of the range, and for an empty
// range 1000.
TEST(UnifiedSoundFieldTest, TransitionIsWhereTheRoomCurvesSpreadByMoreThanThreeDecibels) {
    using C = ReferenceChannel;
    struct Channel {
        C channel;
        Gain room;
    };
    struct Case {
        const char* what;
        std::vector<Channel> channels;
        double minimum;
        double expected; // a grid frequency, found within `tolerance`
        double tolerance;
    };
    const double lowest = FirstGridFrequencyAtOrAbove(120);
    const double highest = LastGridFrequencyBelow(1000);
    // A bell of 8 dB, 0.1 octave wide, is more than 3 dB high up to 2^0.07 times its centre.
    const double edge = std::pow(2.0, 0.07);
    // 2.9 and -0.05 dB spread by 2.95, which is still within the limit. The bell at 350 Hz ends at
    // 350 * 1.0497 = 367.4 Hz; the result is a band near that edge, so the tolerances grow with
    // frequency, at about 0.4 % of it.
    const Case cases[] = {
        {"agree within 3 dB", {{C::FrontLeft, Flat(0)}, {C::FrontRight, Flat(2.9)}, {C::FrontCenter, Flat(-0.05)}}, 120, lowest, 0},
        {"exactly 3 dB apart", {{C::FrontLeft, Flat(0)}, {C::FrontRight, Flat(3)}}, 120, lowest, 0},
        {"apart at the highest band below 1 kHz", {{C::FrontLeft, Flat(0)}, {C::FrontRight, Flat(3.5)}}, 120, highest, 0},
        {"apart around 350 Hz", {{C::FrontLeft, Flat(0)}, {C::FrontRight, [](double f) { return Bell(f, 350, 8, 0.1); }}},
         120, 350 * edge, 1.5},
        {"apart around 800 Hz in one of three",
         {{C::FrontLeft, Flat(0)}, {C::FrontRight, Flat(1)}, {C::SideLeft, [](double f) { return Bell(f, 800, 8, 0.1); }}},
         120, 800 * edge, 3.5},
        {"apart just above the minimum", {{C::FrontLeft, Flat(0)}, {C::FrontRight, [](double f) { return Bell(f, 150, 8, 0.1); }}},
         120, 150 * edge, 0.7},
        {"apart only below the minimum", {{C::FrontLeft, Flat(0)}, {C::FrontRight, [](double f) { return f < 100 ? 6.0 : 0.0; }}},
         120, lowest, 0},
        {"the LFE alone", {{C::ScreenLFE, [](double f) { return Bell(f, 50, 10, 0.5); }}}, 120, lowest, 0},
        {"the LFE does not count", {{C::FrontLeft, Flat(0)}, {C::FrontRight, Flat(1)}, {C::ScreenLFE, Flat(12)}}, 120, lowest, 0},
        {"no band between the minimum and 1 kHz", {{C::FrontLeft, Flat(0)}, {C::FrontRight, Flat(0)}}, 1500, 1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<TargetCurveGenerator> generators;
        for (const Channel& channel : c.channels) {
            generators.push_back(Processed(channel.channel, channel.room, Flat(0)));
        }
        UnifiedSoundField field(generators);
        double transition = field.GetTransitionFrequency(c.minimum);
        EXPECT_NEAR(transition, c.expected, c.tolerance);
        EXPECT_TRUE(transition == 1000 || IsGridFrequency(transition)) << transition;
    }
}

// Room curves: the room average up to half an octave below the transition, the channel's own from
// half an octave above it, a blend between; the LFE gets the room average.
TEST(UnifiedSoundFieldTest, RoomCurvesFadeFromTheRoomAverageToTheirOwn) {
    // 0 dB at 1 kHz and 1 dB more per octave below. Both front channels have it, so it cancels in
    // their spread.
    auto tilt = [](double f) { return -std::log2(f / 1000); };
    std::vector<TargetCurveGenerator> generators = {
        Processed(ReferenceChannel::FrontLeft, [&](double f) { return tilt(f) + Bell(f, 350, 8, 0.1); }, Flat(0)),
        Processed(ReferenceChannel::ScreenLFE, [](double f) { return Bell(f, 40, 9, 0.5); }, Flat(0)),
        Processed(ReferenceChannel::FrontRight, [&](double f) { return tilt(f) - 2 + Bell(f, 2000, 5, 0.5); }, Flat(0)),
    };
    UnifiedSoundField field(generators);
    // The front curves lie 2 dB apart, plus the bell: more than 3 dB up to 2^0.102 * 350 Hz.
    double transition = field.GetTransitionFrequency(UnifiedSoundField::MinimumTransition);
    // Left minus right is 2 dB plus the bell, so the limit is passed where the bell exceeds 1 dB,
    // up to about 375.6 Hz. The bell at 2000 Hz lies above the searched range.
    ASSERT_NEAR(transition, 375, 1.5);

    std::vector<Equalizer> automatic = field.GetRoomCurves();
    // The second value shows that a given transition is used as it is, although the curves still
    // spread above it. For 200 the fade runs from 141.4 to 282.8 Hz.
    for (double t : {transition, 200.0}) {
        SCOPED_TRACE(t);
        std::vector<Equalizer> curves = field.GetRoomCurves(t);
        ASSERT_EQ(curves.size(), 3u);
        EXPECT_EQ(curves[1].Bands(), field.RoomAverage().Bands());
        const Equalizer& average = field.RoomAverage();
        double fadeStart = t / std::sqrt(2.0), fadeEnd = FirstGridFrequencyAtOrAbove(t * std::sqrt(2.0));
        for (std::size_t index : {0u, 2u}) {
            const Equalizer& own = *generators[index].RoomCurve();
            ASSERT_EQ(curves[index].Bands().size(), 2048u);
            for (std::size_t i = 0; i < 2048; ++i) {
                const Band& band = curves[index].Bands()[i];
                ASSERT_EQ(band.Frequency, Grid()[i].Frequency);
                if (band.Frequency < fadeStart) {
                    ASSERT_EQ(band.Gain, average.Bands()[i].Gain) << band.Frequency;
                } else if (band.Frequency >= fadeEnd) {
                    ASSERT_EQ(band.Gain, own.Bands()[i].Gain) << band.Frequency;
                } else {
                    // Outside the fade the gains must equal their source exactly. Inside it no
                    // weights are fixed, only that the result stays between the two curves; 1e-12
                    // covers rounding.
                    ASSERT_GE(band.Gain, std::min(average.Bands()[i].Gain, own.Bands()[i].Gain) - 1e-12);
                    ASSERT_LE(band.Gain, std::max(average.Bands()[i].Gain, own.Bands()[i].Gain) + 1e-12);
                }
            }
        }
        // The overload without a frequency must arrive at the same transition by itself.
        if (t == transition) {
            for (std::size_t index = 0; index < 3; ++index) {
                EXPECT_EQ(automatic[index].Bands(), curves[index].Bands());
            }
        }
    }
}

// Filters: the global filter below the transition, the channel's own above, each post-processed;
// the LFE gets its LFE filter. The sources are not changed.
TEST(UnifiedSoundFieldTest, FiltersFadeFromTheGlobalFilterToTheirOwnAndArePostProcessed) {
    auto tilt = [](double f) { return -std::log2(f / 1000); };
    auto mlpLeft = [](double f) { return 75 + Bell(f, 60, 8, 0.3); };
    auto mlpRight = [](double f) { return 75 + Bell(f, 90, -6, 0.3); };
    std::vector<TargetCurveGenerator> generators = {
        Processed(ReferenceChannel::FrontLeft, [&](double f) { return tilt(f) + Bell(f, 350, 8, 0.1); },
                  [](double f) { return Bell(f, 60, -8, 0.3) - 1; }, Flat(80), mlpLeft),
        Processed(ReferenceChannel::FrontRight, tilt, [](double f) { return Bell(f, 90, 6, 0.3) + 2; }, Flat(80), mlpRight),
        Processed(ReferenceChannel::ScreenLFE, Flat(0), Flat(0), Flat(80), [](double f) { return 70 + Bell(f, 50, 6, 0.4); }),
    };
    std::vector<TargetCurveGenerator> before = generators;
    UnifiedSoundField field(generators);
    double transition = field.GetTransitionFrequency(UnifiedSoundField::MinimumTransition);
    // The tilt cancels and leaves the bell alone: 350 * 2^0.07 = 367.4 Hz, so the fade runs from
    // about 260 to 520 Hz.
    ASSERT_NEAR(transition, 367, 1.5);
    const double maxBoost = 20;

    std::vector<Equalizer> filters = field.GetUnifiedFilters(maxBoost);
    ASSERT_EQ(filters.size(), 3u);
    double fadeStart = transition / std::sqrt(2.0), fadeEnd = FirstGridFrequencyAtOrAbove(transition * std::sqrt(2.0));
    for (std::size_t index : {0u, 1u}) {
        SCOPED_TRACE(index);
        const TargetCurveGenerator& source = generators[index];
        const Equalizer& filter = filters[index];
        // No boost limit is reached, so post-processing only cuts the range and shifts the curve.
        ASSERT_LT(MaxGain(filter, 0, 1000), maxBoost);
        ASSERT_LT(MaxGain(filter, 1000, 1e9), 3);
        Equalizer global = source.GetGlobalFilter(field.RoomAverage());
        // Post-processing shifts the whole curve, so only the shape is compared: a constant
        // difference has a spread of 0. The factor 0.999 keeps the range clear of the first fading
        // band.
        EXPECT_LT(SpreadOfDifference(filter, global, 10, fadeStart * 0.999), 1e-9);
        EXPECT_LT(SpreadOfDifference(filter, *source.Filter(), fadeEnd, 20000), 1e-9);
        // Both halves meet at 0 dB over 500-1000 Hz: the own filter is shifted there before the fade.
        double globalOffset = filter[100] - global[100];
        double ownOffset = filter[5000] - (*source.Filter())[5000];
        EXPECT_NEAR(ownOffset - globalOffset, -MeanGain(*source.Filter(), 500, 1000), 1e-9);
        EXPECT_NEAR(MeanGain(filter, 500, 10000), 0, 1e-9);
        EXPECT_LT(filter.EndFrequency(), 20000);
    }
    Equalizer lfe = generators[2].GetLFEFilter(field.RoomAverage());
    generators[2].PostProcessFilter(lfe, maxBoost);
    EXPECT_EQ(filters[2].Bands(), lfe.Bands());

    for (std::size_t i = 0; i < generators.size(); ++i) {
        EXPECT_EQ(generators[i].RoomCurve()->Bands(), before[i].RoomCurve()->Bands());
        EXPECT_EQ(generators[i].Filter()->Bands(), before[i].Filter()->Bands());
    }
}

TEST(UnifiedSoundFieldTest, NeedsProcessedChannels) {
    // One unprocessed channel is enough for the constructor to throw, even next to a processed
    // one.
    std::vector<TargetCurveGenerator> generators = {
        Processed(ReferenceChannel::FrontLeft, Flat(0), Flat(0)),
        TargetCurveGenerator(ReferenceChannel::FrontRight, DenseCurve(Flat(80)), DenseCurve(Flat(75))),
    };
    EXPECT_THROW(UnifiedSoundField field(generators), Vorlen::InvalidOperationError);
}

} // namespace
