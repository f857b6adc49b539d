/*
 * Compares the curves returned for each filter generation mode with curves built here step by step
 * from the same generators. Synthetic channels with different shapes go through small recipes, one
 * for loudspeakers and one for the LFE, and most results are then post-processed with the boost
 * limit before their bands are compared exactly. The first test covers a layout of three channels,
 * with and without self-calibration. The second covers an LFE that is the only channel, where the
 * choice of recipe changes, and the lookup of a single channel by index.
 */
#include "Lanternfig/Process/FilterGenerationMode.h"

#include "Lanternfig/UnifiedSoundField.h"
#include "Support/WorkingCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <span>
#include <vector>

namespace {

using Lanternfig::TargetCurveGenerator;
using Lanternfig::TargetCurveGeneratorExtensions;
using Lanternfig::UnifiedSoundField;
using Lanternfig::Process::FilterGenerationMode;
using Lanternfig::Process::FilterGenerationModeExtensions;
using Vorlen::Channels::ReferenceChannel;
using Vorlen::Roomcal::Equalization::Equalizer;
using namespace TestSupport;

using Curves = std::vector<Equalizer>;
// What a channel's curve is made from: the generator, the room average and the boost limit.
using Recipe = std::function<Equalizer(const TargetCurveGenerator&, const Equalizer&)>;

// Takes the curve by value because the post-processing changes it in place. The caller's curve,
// such as the shared room average, stays as it was.
Equalizer Finished(const TargetCurveGenerator& g, Equalizer curve, double maxBoost) {
    g.PostProcessFilter(curve, maxBoost);
    return curve;
}

// Bands must match exactly, with no tolerance, so both sides have to do the same arithmetic in the
// same order. A size mismatch leaves only this helper, before the loop could index past the
// shorter list.
void ExpectSameCurves(const Curves& actual, const Curves& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].Bands(), expected[i].Bands()) << "channel " << i;
    }
}

// Makes every channel different, so that a curve handed to the wrong channel is noticed. The shift
// is 1.5, 3 and 4.5 for three channels, which puts the bells scaled by 200 at 300, 600 and 900 Hz.
std::vector<TargetCurveGenerator> Measurement(std::vector<ReferenceChannel> channels) {
    std::vector<TargetCurveGenerator> generators;
    double shift = 0;
    for (ReferenceChannel channel : channels) {
        shift += 1.5;
        // The lambdas capture by copy, so each keeps the shift of its own channel while the
        // variable goes on growing.
        generators.push_back(Processed(
            channel, [=](double f) { return -std::log2(f / 1000) + Bell(f, 200 * shift, 7, 0.2); },
            [=](double f) { return Bell(f, 60 * shift, -6, 0.3) + Bell(f, 20, 4, 0.5); }, Flat(80),
            [=](double f) { return 72 + Bell(f, 40 * shift, 6, 0.3); }));
    }
    return generators;
}

// Which curve each mode gives each channel, for targets that take correction filters and for
// self-calibrating targets that take target curves.
TEST(FilterGenerationModeTest, EachModeGivesEachChannelItsCurve) {
    const double maxBoost = 6;
    auto generators = Measurement({ReferenceChannel::FrontLeft, ReferenceChannel::FrontRight, ReferenceChannel::ScreenLFE});
    const Equalizer average = TargetCurveGeneratorExtensions::GetRoomAverage(generators);
    // Applies one recipe per channel in the order of the generators. IsLFE picks between the two,
    // and the boost limit is applied last in either case.
    auto perChannel = [&](const Recipe& loudspeaker, const Recipe& lfe) {
        Curves curves;
        for (const auto& g : generators) {
            curves.push_back(Finished(g, g.IsLFE() ? lfe(g, average) : loudspeaker(g, average), maxBoost));
        }
        return curves;
    };
    // Recipes that return a stored curve clone it, so finishing the result can't alter the
    // generator that the next case uses.
    const Recipe ownFilter = [](const TargetCurveGenerator& g, const Equalizer&) { return g.Filter()->Clone(); };
    const Recipe ownRoom = [](const TargetCurveGenerator& g, const Equalizer&) { return g.RoomCurve()->Clone(); };
    const Recipe global = [](const TargetCurveGenerator& g, const Equalizer& a) { return g.GetGlobalFilter(a); };
    const Recipe lfeFilter = [](const TargetCurveGenerator& g, const Equalizer& a) { return g.GetLFEFilter(a); };
    const Recipe roomAverage = [](const TargetCurveGenerator&, const Equalizer& a) { return a.Clone(); };
    // Built from all generators at once, as its curves for one channel can depend on the others.
    UnifiedSoundField field(generators);

    struct Case {
        FilterGenerationMode mode;
        bool selfCalibrating;
        Curves expected;
    };
    // Global mode with self-calibration expects one curve for the whole system instead of three,
    // and it is the room average without post-processing. The unified results are also taken as
    // the sound field returns them.
    const Case cases[] = {
        {FilterGenerationMode::PerChannel, false, perChannel(ownFilter, lfeFilter)},
        {FilterGenerationMode::PerChannel, true, perChannel(ownRoom, roomAverage)},
        {FilterGenerationMode::Global, false, perChannel(global, lfeFilter)},
        {FilterGenerationMode::Global, true, {average}},
        {FilterGenerationMode::UnifiedSoundField, false, field.GetUnifiedFilters(maxBoost)},
        {FilterGenerationMode::UnifiedSoundField, true, field.GetRoomCurves()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.mode) << (c.selfCalibrating ? " self-calibrating" : ""));
        ExpectSameCurves(FilterGenerationModeExtensions::GetCurves(c.mode, generators, c.selfCalibrating, maxBoost), c.expected);
    }

    // The unified sound field leaves the LFE its per-channel filter.
    Curves unified = FilterGenerationModeExtensions::GetCurves(FilterGenerationMode::UnifiedSoundField, generators, false, maxBoost);
    Curves own = FilterGenerationModeExtensions::GetCurves(FilterGenerationMode::PerChannel, generators, false, maxBoost);
    // Index 2 is the LFE and index 0 the front left channel. The second check makes the first one
    // meaningful: the two modes do differ where they should.
    EXPECT_EQ(unified[2].Bands(), own[2].Bands());
    EXPECT_NE(unified[0].Bands(), own[0].Bands());
}

// In a layout of one channel the LFE is corrected like any loudspeaker in the per-channel and
// global modes, while the unified sound field goes by the channel alone.
TEST(FilterGenerationModeTest, TheOnlyChannelIsNoLFEExceptInTheUnifiedSoundField) {
    const double maxBoost = 6;
    auto generators = Measurement({ReferenceChannel::ScreenLFE});
    const TargetCurveGenerator& g = generators[0];
    const Equalizer average = TargetCurveGeneratorExtensions::GetRoomAverage(generators);
    struct Case {
        FilterGenerationMode mode;
        bool selfCalibrating;
        Equalizer expected;
    };
    // The channel is ScreenLFE, yet the per-channel and global cases expect the loudspeaker
    // recipes. Only the unified sound field still uses the LFE filter, or the plain average when
    // self-calibrating.
    const Case cases[] = {
        {FilterGenerationMode::PerChannel, false, Finished(g, g.Filter()->Clone(), maxBoost)},
        {FilterGenerationMode::PerChannel, true, Finished(g, g.RoomCurve()->Clone(), maxBoost)},
        {FilterGenerationMode::Global, false, Finished(g, g.GetGlobalFilter(average), maxBoost)},
        {FilterGenerationMode::UnifiedSoundField, false, Finished(g, g.GetLFEFilter(average), maxBoost)},
        {FilterGenerationMode::UnifiedSoundField, true, average},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.mode) << (c.selfCalibrating ? " self-calibrating" : ""));
        ExpectSameCurves(FilterGenerationModeExtensions::GetCurves(c.mode, generators, c.selfCalibrating, maxBoost), {c.expected});
    }
    // Asking for one channel must follow the same rule as asking for the whole list, so the lone
    // LFE gets the global filter here too.
    EXPECT_EQ(FilterGenerationModeExtensions::GetChannelCurve(FilterGenerationMode::Global, generators, 0, false, average, maxBoost)
                  .Bands(),
              Finished(g, g.GetGlobalFilter(average), maxBoost).Bands());
    // With one generator, index 1 is the first one past the end.
    EXPECT_THROW(FilterGenerationModeExtensions::GetChannelCurve(FilterGenerationMode::Global, generators, 1, false, average, maxBoost),
                 std::out_of_range);
}

} // namespace
