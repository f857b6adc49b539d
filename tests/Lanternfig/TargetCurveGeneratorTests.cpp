#include "Lanternfig/TargetCurveGenerator.h"

#include "Support/WorkingCurves.h"
#include "Vorlen/Errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

using Lanternfig::TargetCurveGenerator;
using Lanternfig::TargetCurveGeneratorExtensions;
using Vorlen::Channels::ReferenceChannel;
using Vorlen::Roomcal::Equalization::Band;
using Vorlen::Roomcal::Equalization::Equalizer;
using namespace TestSupport;

// A near field that is flat from 40 Hz to 12 kHz and falls by 24 dB per octave outside: its 3 dB
// roll-offs are at 40 / 2^(1/8) = 36.7 Hz and 12000 * 2^(1/8) = 13086 Hz.
double RollingNearField(double f) {
    if (f < 40) {
        return 80 - 24 * std::log2(40 / f);
    }
    if (f > 12000) {
        return 80 - 24 * std::log2(f / 12000);
    }
    return 80;
}

// The same, falling from 6 kHz: its high roll-off (6540 Hz) lies below the 10 kHz that a filter
// keeps in any case.
double RollingAt6k(double f) {
    return f > 6000 ? 80 - 24 * std::log2(f / 6000) : RollingNearField(f);
}

TEST(TargetCurveGeneratorTest, MeasuredCurvesAreResampledToTheWorkingGrid) {
    Equalizer nearField({Band(20, 1), Band(1000, 5), Band(10000, -3)}, true);
    TargetCurveGenerator generator(ReferenceChannel::FrontRight, &nearField, nullptr);

    EXPECT_EQ(generator.Channel(), ReferenceChannel::FrontRight);
    EXPECT_EQ(generator.StartFreq(), 10);
    EXPECT_EQ(generator.StopFreq(), 20000);
    EXPECT_FALSE(generator.Calibrated());
    EXPECT_FALSE(generator.Upfiring());
    EXPECT_FALSE(generator.RoomCurve());
    EXPECT_FALSE(generator.Filter());
    EXPECT_FALSE(generator.MainListeningPoint()) << "a missing curve stays missing";
    ASSERT_EQ(nearField.Bands().size(), 3u) << "the argument is not changed";

    const auto& bands = generator.NearField()->Bands();
    ASSERT_EQ(bands.size(), 2048u);
    EXPECT_EQ(bands.front().Frequency, 10);
    EXPECT_NEAR(bands.back().Frequency, 20000, 1e-6);
    double step = std::pow(2000.0, 1.0 / 2047);
    for (std::size_t i = 0; i < bands.size(); ++i) {
        if (i > 0) {
            ASSERT_NEAR(bands[i].Frequency / bands[i - 1].Frequency, step, 1e-12) << i;
        }
        ASSERT_EQ(bands[i].Gain, nearField[bands[i].Frequency]) << i;
    }
    EXPECT_EQ(bands.front().Gain, 1) << "held flat below the first measured band";
    EXPECT_EQ(bands.back().Gain, -3) << "held flat above the last measured band";

    generator.SetStartFreq(20);
    generator.SetStopFreq(16000);
    Equalizer narrower = generator.ParseForWork(nearField);
    ASSERT_EQ(narrower.Bands().size(), 2048u);
    EXPECT_EQ(narrower.Bands().front().Frequency, 20);
    EXPECT_NEAR(narrower.Bands().back().Frequency, 16000, 1e-6);
}

// The local set-up (the LFE's): room curve = MLP - near field, filter = the inverted near field.
// The LFE keeps features of a sixth of an octave (1/48-octave smoothing) and is normalised over
// 50-100 Hz; another channel loses them (1/2 octave) and is normalised over 500-1000 Hz.
TEST(TargetCurveGeneratorTest, LocalSetUpSmoothsAndNormalisesByChannel) {
    auto nearField = [](double f) { return 90 - 3 * std::log2(f / 10) + Bell(f, 60, 10, 1.0 / 6) + Bell(f, 700, 8, 1.0 / 6); };
    auto mlp = [](double f) { return 75 + Bell(f, 45, 6, 0.5); };
    struct Case {
        ReferenceChannel channel;
        double width;
        double referenceStart, otherStart; // reference ranges are f .. 2f
        double bumpStart, bumpEnd;         // around the near field's bump inside the reference range
        bool keepsBump;
    };
    const Case cases[] = {
        {ReferenceChannel::ScreenLFE, 0.020833333333333332, 50, 500, 30, 120, true},
        {ReferenceChannel::FrontLeft, 0.5, 500, 50, 350, 1400, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Vorlen::Channels::ToString(c.channel));
        InspectableGenerator generator(c.channel, DenseCurve(nearField), DenseCurve(mlp));
        generator.DumbSetup();
        ASSERT_TRUE(generator.RoomCurve() && generator.Filter() && generator.RawRoomCurve());
        const Equalizer& nf = *generator.NearField();
        const Equalizer& m = *generator.MainListeningPoint();
        const Equalizer& raw = *generator.RawRoomCurve();
        ASSERT_EQ(raw.Bands().size(), 2048u);
        for (std::size_t i = 0; i < raw.Bands().size(); ++i) {
            ASSERT_EQ(raw.Bands()[i].Gain, m.Bands()[i].Gain - nf.Bands()[i].Gain) << i;
        }

        Equalizer inverted = nf.Clone();
        inverted.Invert();
        // The same curves made with the stated width and range, up to the rounding of MLP - NF - MLP.
        Equalizer expectedFilter = inverted.Clone();
        expectedFilter.Smooth(c.width);
        expectedFilter.Normalize(c.referenceStart, 2 * c.referenceStart);
        Equalizer expectedRoom = raw.Clone();
        expectedRoom.Smooth(c.width);
        expectedRoom.Normalize(c.referenceStart, 2 * c.referenceStart);
        for (std::size_t i = 0; i < raw.Bands().size(); ++i) {
            ASSERT_NEAR(generator.Filter()->Bands()[i].Gain, expectedFilter.Bands()[i].Gain, 1e-9) << i;
            ASSERT_EQ(generator.RoomCurve()->Bands()[i].Gain, expectedRoom.Bands()[i].Gain) << i;
        }

        double filterSpread = SpreadOfDifference(*generator.Filter(), inverted, c.bumpStart, c.bumpEnd);
        double roomSpread = SpreadOfDifference(*generator.RoomCurve(), raw, c.bumpStart, c.bumpEnd);
        if (c.keepsBump) {
            EXPECT_LT(filterSpread, 0.5);
            EXPECT_LT(roomSpread, 0.5);
        } else {
            EXPECT_GT(filterSpread, 3);
            EXPECT_GT(roomSpread, 3);
        }
        EXPECT_NEAR(MeanGain(*generator.Filter(), c.referenceStart, 2 * c.referenceStart), 0, 1e-9);
        EXPECT_NEAR(MeanGain(*generator.RoomCurve(), c.referenceStart, 2 * c.referenceStart), 0, 1e-9);
        EXPECT_GT(std::abs(MeanGain(*generator.Filter(), c.otherStart, 2 * c.otherStart)), 5);
    }
}

TEST(TargetCurveGeneratorTest, ProcessingNeedsItsCurves) {
    Equalizer curve = DenseCurve(Flat(70));
    TargetCurveGenerator lfe(ReferenceChannel::ScreenLFE, nullptr, &curve);
    EXPECT_THROW(lfe.ProcessOnServer("user@example.com", "pw"), Vorlen::InvalidOperationError);
    EXPECT_FALSE(lfe.RoomCurve());
    EXPECT_FALSE(lfe.Filter());
    EXPECT_THROW(lfe.Smooth(true, false), Vorlen::InvalidOperationError);
    EXPECT_THROW(lfe.InRoomDI(), Vorlen::InvalidOperationError);
}

// Range limits of a finished filter: 10 Hz .. 20 kHz cut to the near field's roll-offs, below 1 kHz
// for an upfiring loudspeaker (but not for an unnamed channel), 10-250 Hz for the LFE whatever its
// near field; then 0 dB mean over the reference range.
TEST(TargetCurveGeneratorTest, PostProcessingLimitsTheFilterToWhatTheChannelCanPlay) {
    struct Case {
        const char* what;
        ReferenceChannel channel;
        bool upfiring;
        Gain nearField;
        double firstLow, firstHigh, lastLow, lastHigh;
        double referenceStart, referenceEnd;
    };
    const Case cases[] = {
        {"loudspeaker", ReferenceChannel::FrontLeft, false, RollingNearField, 36, 37.5, 12900, 13200, 500, 10000},
        {"full-range loudspeaker", ReferenceChannel::FrontLeft, false, Flat(80), 10, 10, 19900, 19999.999, 500, 10000},
        {"upfiring", ReferenceChannel::TopFrontLeft, true, RollingNearField, 36, 37.5, 990, 999.999, 500, 10000},
        {"upfiring full range", ReferenceChannel::TopRearRight, true, Flat(80), 10, 10, 990, 999.999, 500, 10000},
        {"same height without the flag", ReferenceChannel::TopFrontLeft, false, Flat(80), 10, 10, 19900, 19999.999, 500, 10000},
        // The fall above 6 kHz tilts the regression line and so lifts the low roll-off a little.
        {"loudspeaker rolling off below 10 kHz", ReferenceChannel::FrontLeft, false, RollingAt6k, 36, 40.5, 9950, 9999.999, 500, 10000},
        {"unnamed channel marked upfiring", ReferenceChannel::Unknown, true, RollingNearField, 36, 37.5, 12900, 13200, 500, 10000},
        {"LFE", ReferenceChannel::ScreenLFE, false, RollingNearField, 10, 10, 248, 249.999, 50, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TargetCurveGenerator generator(c.channel, DenseCurve(c.nearField), DenseCurve(Flat(70)));
        generator.SetUpfiring(c.upfiring);
        // Rising gently so that no boost limit applies and the lowest band is a cut.
        Equalizer filter = OnGrid([](double f) { return 0.5 * std::log2(f / 10); });
        generator.PostProcessFilter(filter, 6);
        ASSERT_FALSE(filter.Bands().empty());
        EXPECT_GE(filter.StartFrequency(), c.firstLow);
        EXPECT_LE(filter.StartFrequency(), c.firstHigh);
        EXPECT_GE(filter.EndFrequency(), c.lastLow);
        EXPECT_LE(filter.EndFrequency(), c.lastHigh);
        EXPECT_NEAR(MeanGain(filter, c.referenceStart, c.referenceEnd), 0, 1e-9);
        EXPECT_LE(filter.Bands().front().Gain, 0);
    }
}

// The range a near field supports: from its low roll-off to its high roll-off (at least maxLimit),
// 3 dB under the regression line of the stable range: 30-100 Hz for the LFE, 100 Hz - 10 kHz else.
TEST(TargetCurveGeneratorTest, LimitCutsToTheNearFieldsRolloffs) {
    // Flat over 30-100 Hz, falling by 24 dB per octave below and by 6 dB per octave above.
    auto nearField = [](double f) {
        if (f < 30) {
            return 80 - 24 * std::log2(30 / f);
        }
        return f > 100 ? 80 - 6 * std::log2(f / 100) : 80.0;
    };
    struct Case {
        const char* what;
        ReferenceChannel channel;
        double minLimit, maxLimit; // 0: the channel's own
        double firstLow, firstHigh, lastLow, lastHigh;
    };
    const Case cases[] = {
        // 3 dB under the flat line at 30 / 2^(1/8) and at 100 * 2^(1/2) Hz.
        {"LFE", ReferenceChannel::ScreenLFE, 0, 0, 27.2, 27.8, 140.5, 141.5},
        // The line follows the fall above 100 Hz; it lies 3 dB over the flat part at 100 / 2^(1/2) Hz.
        {"loudspeaker", ReferenceChannel::FrontLeft, 0, 0, 70.4, 71, 19900, 19999.999},
        {"loudspeaker over the LFE's range", ReferenceChannel::FrontLeft, 30, 100, 27.2, 27.8, 140.5, 141.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TargetCurveGenerator generator(c.channel, DenseCurve(nearField), DenseCurve(Flat(70)));
        Equalizer target = OnGrid(Flat(0));
        if (c.maxLimit == 0) {
            generator.Limit(target);
        } else {
            generator.Limit(target, c.minLimit, c.maxLimit);
        }
        ASSERT_FALSE(target.Bands().empty());
        EXPECT_GE(target.StartFrequency(), c.firstLow);
        EXPECT_LE(target.StartFrequency(), c.firstHigh);
        EXPECT_GE(target.EndFrequency(), c.lastLow);
        EXPECT_LE(target.EndFrequency(), c.lastHigh);
    }
}

// A boost at the lowest band is faded out by a 0 dB band at 0.8 times its frequency; a cut is not.
TEST(TargetCurveGeneratorTest, BoostedLowestBandGainsAZeroDecibelBandBelowIt) {
    struct Case {
        const char* what;
        ReferenceChannel channel;
        double bassGain;
        bool faded;
        double firstLow, firstHigh; // the lowest band that the limits leave
    };
    const Case cases[] = {
        {"boosted loudspeaker", ReferenceChannel::FrontCenter, 4, true, 36, 37.5},
        {"cut loudspeaker", ReferenceChannel::FrontCenter, -4, false, 36, 37.5},
        {"boosted LFE", ReferenceChannel::ScreenLFE, 4, true, 10, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TargetCurveGenerator generator(c.channel, DenseCurve(RollingNearField), DenseCurve(Flat(70)));
        Equalizer filter = OnGrid([&](double f) { return f < 45 ? c.bassGain : 0.0; });
        generator.PostProcessFilter(filter, 6);
        const auto& bands = filter.Bands();
        ASSERT_GE(bands.size(), 2u);
        const Band& lowest = c.faded ? bands[1] : bands[0];
        EXPECT_GE(lowest.Frequency, c.firstLow);
        EXPECT_LE(lowest.Frequency, c.firstHigh);
        EXPECT_NEAR(lowest.Gain, c.bassGain, 1e-9);
        if (c.faded) {
            EXPECT_EQ(bands[0], Band(0.8 * lowest.Frequency, 0));
        }
    }
}

// Boosts are capped at maxBoost below 1 kHz and at min(maxBoost, 3 dB) from 1 kHz; cuts stay.
TEST(TargetCurveGeneratorTest, BoostsAreCappedBelowAndAboveOneKilohertz) {
    struct Case {
        double maxBoost, below, above;
    };
    const Case cases[] = {{6, 6, 3}, {1, 1, 1}, {10, 10, 3}, {3, 3, 3}, {0, 0, 0}};
    TargetCurveGenerator generator(ReferenceChannel::SideLeft, DenseCurve(Flat(80)), DenseCurve(Flat(70)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxBoost);
        // +-12 dB, three periods per octave.
        Equalizer filter = OnGrid([](double f) { return 12 * std::sin(2 * std::numbers::pi * 3 * std::log2(f / 10)); });
        generator.PostProcessFilter(filter, c.maxBoost);
        EXPECT_EQ(MaxGain(filter, 0, 1000), c.below);
        EXPECT_EQ(MaxGain(filter, 1000, 1e9), c.above);
        double lowest = 0;
        for (const Band& band : filter.Bands()) {
            lowest = std::min(lowest, band.Gain);
        }
        EXPECT_LT(lowest, -10);
    }
}

TEST(TargetCurveGeneratorTest, LimitsThatLeaveNoBandGiveAnEmptyFilter) {
    TargetCurveGenerator lfe(ReferenceChannel::ScreenLFE, DenseCurve(Flat(80)), DenseCurve(Flat(70)));
    Equalizer treble({Band(1000, 3), Band(2000, 4)}, true);
    lfe.PostProcessFilter(treble, 6);
    EXPECT_TRUE(treble.Bands().empty());
}

TEST(TargetCurveGeneratorTest, GlobalFilterTakesTheChannelToTheRoomAverage) {
    auto mlp = [](double f) { return 75 + Bell(f, 45, 6, 0.5) + Bell(f, 3000, -5, 1); };
    TargetCurveGenerator generator(ReferenceChannel::RearLeft, DenseCurve(Flat(80)), DenseCurve(mlp));
    Equalizer average = OnGrid([](double f) { return 2 * std::sin(std::log2(f)) - std::log2(f / 1000); });
    Equalizer filter = generator.GetGlobalFilter(average);
    ASSERT_EQ(filter.Bands().size(), 2048u);
    Equalizer corrected = filter.Clone();
    corrected.AddCurve(*generator.MainListeningPoint());
    EXPECT_LT(SpreadOfDifference(corrected, average, 0, 1e9), 1e-9);
    EXPECT_NEAR(MeanGain(filter, 500, 1000), 0, 1e-9);
}

// The LFE follows the room average made non-rising up to 120 Hz, from the subwoofer's roll-off
// (where the MLP comes within 10 dB of its mean level over 50-100 Hz) up to 120 Hz.
TEST(TargetCurveGeneratorTest, LFEFilterFollowsTheNonRisingRoomAverage) {
    auto mlp = [](double f) {
        if (f < 35) {
            return 80 - 24 * std::log2(35 / f);
        }
        return f < 50 ? 80.5 : 80.0;
    };
    struct Case {
        const char* what;
        Gain average;
        Gain followed; // the average as the filter follows it below 120 Hz
    };
    const Case cases[] = {
        {"a dip is filled", [](double f) { return Bell(f, 40, -6, 0.3); }, Flat(0)},
        {"a falling bass is kept", [](double f) { return 6 * std::exp(-f / 40); }, [](double f) { return 6 * std::exp(-f / 40); }},
    };
    TargetCurveGenerator lfe(ReferenceChannel::ScreenLFE, DenseCurve(Flat(80)), DenseCurve(mlp));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Equalizer filter = lfe.GetLFEFilter(OnGrid(c.average));
        ASSERT_FALSE(filter.Bands().empty());
        // 80 - 24 log2(35 / f) = 70 at f = 35 / 2^(10/24) = 26.22 Hz; the grid's bands lie 1/187
        // octave apart.
        EXPECT_GE(filter.StartFrequency(), 26.2);
        EXPECT_LE(filter.StartFrequency(), 26.4);
        EXPECT_GE(filter.EndFrequency(), 119);
        EXPECT_LT(filter.EndFrequency(), 120);
        EXPECT_NEAR(MeanGain(filter, 50, 100), 0, 1e-9);
        Equalizer target = OnGrid([&](double f) { return c.followed(f) - mlp(f); });
        EXPECT_LT(SpreadOfDifference(filter, target, 0, 1e9), 1e-9);
    }
}

// The subwoofer's band at the listening position starts where the MLP comes within 10 dB of its
// mean over 50-100 Hz: room modes swing it by several dB without ending the band, the roll-off
// ends it, and a low-pass and modes over 50-100 Hz (which tilt a regression line there) do not move
// it up.
TEST(TargetCurveGeneratorTest, LFEBandStartsAtTheSubwoofersRolloff) {
    // A 24 dB per octave roll-off below 25 Hz from a level of 80 dB: 70 dB at 25 / 2^(10/24) =
    // 18.73 Hz.
    auto rolloff = [](double f) { return f < 25 ? -24 * std::log2(25 / f) : 0.0; };
    struct Case {
        const char* what;
        Gain mlp;
        double low, high;
    };
    const Case cases[] = {
        {"flat above the roll-off", [&](double f) { return 80 + rolloff(f); }, 18.7, 18.85},
        // The dip lowers the 50-100 Hz mean by 9 dB * 0.65 (its share of the range's bands) at
        // most; the start moves down with the level, not up to the dip.
        {"a deep mode dip at 35 Hz", [&](double f) { return 80 + rolloff(f) + Bell(f, 35, -9, 0.15); }, 18.7, 18.85},
        {"a low-pass at 80 Hz and a mode at 60 Hz", [&](double f) {
             return 80 + rolloff(f) - (f > 80 ? 24 * std::log2(f / 80) : 0) + Bell(f, 60, 7, 0.2);
         }, 17.5, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TargetCurveGenerator lfe(ReferenceChannel::ScreenLFE, DenseCurve(Flat(80)), DenseCurve(c.mlp));
        const double start = lfe.LFEBandStart();
        EXPECT_GE(start, c.low);
        EXPECT_LE(start, c.high);
        // The band's first grid band lies within 10 dB of the mean level, the one before it not.
        const Equalizer& m = *lfe.MainListeningPoint();
        const double level = MeanGain(m, 50, 100);
        const auto at = static_cast<std::size_t>(m.GetFirstBand(start));
        EXPECT_GE(m.Bands()[at].Gain, level - 10);
        ASSERT_GT(at, 0u);
        EXPECT_LT(m.Bands()[at - 1].Gain, level - 10);
    }
}

// An LFE curve cut short returns to 0 dB on the working grid over the rest of 10-250 Hz: a
// linear fade to 0 dB at 0.8 times its first band (for a boost that is the 0 dB band every
// boosted first band gets) and 1.25 times its last one, from the capped gains, 0 dB beyond; a
// curve that covers the whole range stays as it was.
TEST(TargetCurveGeneratorTest, LFECorrectionReturnsToZeroOutsideItsBand) {
    TargetCurveGenerator lfe(ReferenceChannel::ScreenLFE, DenseCurve(Flat(80)), DenseCurve(Flat(70)));
    struct Case {
        const char* what;
        double from, to; // the band of the curve given, Hz
        double ends;     // dB at 20 Hz and at 250 Hz, 0 dB at 70.71 Hz, linear in log frequency
    };
    const Case cases[] = {
        {"boosted ends, capped at 6 dB", 20, 120, 9},
        {"cut ends", 25, 110, -9},
        {"cut short at 40-90 Hz", 40, 90, 9},
    };
    const Equalizer grid = OnGrid(Flat(0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Equalizer filter = OnGrid([&](double f) { return c.ends * std::abs(std::log2(f / 70.71)) / std::log2(70.71 / 20); });
        filter.Limit(c.from, c.to);
        const double first = filter.StartFrequency(), last = filter.EndFrequency();
        lfe.PostProcessFilter(filter, 6);
        // Every grid band of the range outside the curve is there, but for the stretch a boosted
        // first band's 0 dB band already fades.
        for (const Band& band : grid.Bands()) {
            const double f = band.Frequency;
            if (f >= 10 && f < 250 && (f > last || f < (c.ends > 0 ? 0.8 : 1.0) * first)) {
                const int at = filter.GetFirstBand(f);
                ASSERT_GE(at, 0) << f;
                EXPECT_EQ(filter.Bands()[static_cast<std::size_t>(at)].Frequency, f);
            }
        }
        for (const Band& band : filter.Bands()) {
            const double f = band.Frequency;
            if (f < 0.8 * first || f > 1.25 * last) {
                EXPECT_EQ(band.Gain, 0) << f;
            } else if (f < first) {
                // From 0 dB at 0.8 first to the first band's capped gain at first, linear in f.
                EXPECT_NEAR(band.Gain, filter[first] * (f - 0.8 * first) / (0.2 * first), 1e-9) << f;
            } else if (f > last) {
                EXPECT_NEAR(band.Gain, filter[last] * (1.25 * last - f) / (0.25 * last), 1e-9) << f;
            }
            EXPECT_LE(band.Gain, 6) << f;
            EXPECT_GE(band.Frequency, 0.8 * 10);
            EXPECT_LT(band.Frequency, 250);
        }
    }
    // A curve over the whole range gains no band.
    Equalizer whole = OnGrid([](double f) { return 3 * std::sin(std::log2(f)); });
    Equalizer expected = whole.Clone();
    lfe.PostProcessFilter(whole, 6);
    expected.Limit(10, 250);
    expected.Normalize(50, 100);
    ASSERT_EQ(whole.Bands().size(), expected.Bands().size());
    for (std::size_t i = 0; i < whole.Bands().size(); ++i) {
        EXPECT_EQ(whole.Bands()[i].Frequency, expected.Bands()[i].Frequency);
        EXPECT_NEAR(whole.Bands()[i].Gain, std::min(expected.Bands()[i].Gain, 6.0), 1e-12);
    }
}

TEST(TargetCurveGeneratorTest, InRoomDirectivityIndexComesFromTheRawRoomCurve) {
    auto nearField = [](double f) { return 85 - 2 * std::log2(f / 10) + Bell(f, 2000, 4, 1.0 / 12); };
    InspectableGenerator generator(ReferenceChannel::FrontLeft, DenseCurve(nearField), DenseCurve(Flat(70)));
    generator.DumbSetup();
    const Equalizer& raw = *generator.RawRoomCurve();
    Equalizer di = generator.InRoomDI();
    ASSERT_EQ(di.Bands().size(), 2048u);
    double at80 = raw[80];
    for (std::size_t i = 0; i < di.Bands().size(); ++i) {
        ASSERT_EQ(di.Bands()[i].Frequency, raw.Bands()[i].Frequency) << i;
        ASSERT_NEAR(di.Bands()[i].Gain, -20 - (raw.Bands()[i].Gain - at80), 1e-9) << i;
    }
    EXPECT_NEAR(di[80], -20, 1e-9);
}

std::vector<ReferenceChannel> ChannelsOf(const std::vector<const TargetCurveGenerator*>& generators) {
    std::vector<ReferenceChannel> channels;
    for (const TargetCurveGenerator* generator : generators) {
        channels.push_back(generator->Channel());
    }
    return channels;
}

TEST(TargetCurveGeneratorExtensionsTest, BaseLayerIsTheGroundLayerWithoutTheLFE) {
    using C = ReferenceChannel;
    struct Case {
        std::vector<C> channels;
        std::vector<C> expected;
    };
    const Case cases[] = {
        {{C::ScreenLFE}, {C::ScreenLFE}},
        {{C::TopFrontLeft, C::TopFrontRight}, {C::TopFrontLeft, C::TopFrontRight}},
        {{C::FrontLeft}, {C::FrontLeft}},
        {{C::FrontLeft, C::FrontRight, C::FrontCenter, C::ScreenLFE, C::SideLeft, C::SideRight},
         {C::FrontLeft, C::FrontRight, C::FrontCenter, C::SideLeft, C::SideRight}},
        {{C::FrontLeft, C::FrontRight, C::ScreenLFE, C::TopFrontLeft, C::TopFrontRight, C::GodsVoice},
         {C::FrontLeft, C::FrontRight}},
        {{C::ScreenLFE, C::TopSideLeft}, {C::TopSideLeft}},
        {{C::BottomSurround, C::TopRearCenter}, {C::BottomSurround}},
        {{C::Unknown, C::Unknown, C::Unknown}, {C::Unknown, C::Unknown, C::Unknown}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        std::vector<TargetCurveGenerator> generators;
        for (C channel : c.channels) {
            generators.emplace_back(channel, nullptr, nullptr);
        }
        auto layer = TargetCurveGeneratorExtensions::GetBaseLayer(generators);
        EXPECT_EQ(ChannelsOf(layer), c.expected) << c.channels.size() << " channels";
        for (const TargetCurveGenerator* member : layer) {
            EXPECT_TRUE(member >= generators.data() && member < generators.data() + generators.size())
                << "the members are the generators themselves";
        }
    }
}

TEST(TargetCurveGeneratorExtensionsTest, AveragesArePowerAveragesOverTheBaseLayer) {
    std::vector<TargetCurveGenerator> generators = {
        Processed(ReferenceChannel::FrontLeft, Flat(0), Flat(3)),
        Processed(ReferenceChannel::FrontRight, Flat(-6), Flat(3)),
        Processed(ReferenceChannel::ScreenLFE, Flat(20), Flat(20)),
        Processed(ReferenceChannel::TopFrontLeft, Flat(20), Flat(20)),
    };
    struct Case {
        bool filters;
        double expected;
    };
    const Case cases[] = {
        {false, 20 * std::log10(std::sqrt(1 + std::pow(10, -0.6)) / 2)},
        {true, 20 * std::log10(std::sqrt(2 * std::pow(10, 0.3)) / 2)},
    };
    for (const Case& c : cases) {
        Equalizer average = TargetCurveGeneratorExtensions::GetNonLFEAverage(generators, c.filters);
        ASSERT_EQ(average.Bands().size(), 2048u);
        for (std::size_t i = 0; i < 2048; ++i) {
            ASSERT_EQ(average.Bands()[i].Frequency, generators[1].RoomCurve()->Bands()[i].Frequency);
            ASSERT_NEAR(average.Bands()[i].Gain, c.expected, 1e-9) << c.filters << " " << i;
        }
    }
}

TEST(TargetCurveGeneratorExtensionsTest, RoomAverageIsSmoothedAtAnOctaveAndZeroAtOneKilohertz) {
    // A 6 dB fall at 300 Hz. An octave each side, the window of the band 3/4 octave above the fall
    // still reaches a quarter octave below it: 20 log10((0.25 * 1 + 1.75 * 0.5) / 2) = -5.0 dB
    // against -6 dB from 1 kHz up.
    auto room = [](double f) { return f < 300 ? 0.0 : -6.0; };
    std::vector<TargetCurveGenerator> generators = {
        Processed(ReferenceChannel::FrontLeft, room, Flat(0)),
        Processed(ReferenceChannel::FrontRight, [&](double f) { return room(f) - 2; }, Flat(0)),
        Processed(ReferenceChannel::ScreenLFE, Flat(30), Flat(0)),
    };
    Equalizer average = TargetCurveGeneratorExtensions::GetRoomAverage(generators);
    EXPECT_NEAR(average[1000], 0, 1e-12);
    EXPECT_NEAR(average[300 * std::pow(2, 0.75)], 20 * std::log10((0.25 + 1.75 * 0.5) / 2 / 0.5), 0.05);
    EXPECT_NEAR(average[4000], 0, 1e-9);
    EXPECT_NEAR(average[20], 6, 1e-9);

    generators.emplace_back(ReferenceChannel::SideLeft, nullptr, nullptr);
    EXPECT_THROW(TargetCurveGeneratorExtensions::GetRoomAverage(generators), Vorlen::InvalidOperationError);
}

TEST(TargetCurveGeneratorExtensionsTest, UpfiringFlagsRoundTripThroughTheGroupBits) {
    using C = ReferenceChannel;
    struct Case {
        std::vector<std::pair<C, bool>> channels;
        std::int32_t mask;
    };
    const Case cases[] = {
        {{{C::FrontLeft, false}, {C::FrontRight, false}, {C::TopFrontLeft, true}, {C::TopFrontRight, true},
          {C::TopSideLeft, false}, {C::TopSideRight, false}},
         32},
        {{{C::TopFrontLeft, true}, {C::TopFrontRight, true}, {C::TopRearLeft, true}, {C::TopRearRight, true}}, 160},
        {{{C::TopSideRight, true}, {C::TopSideLeft, true}, {C::ScreenLFE, false}}, 64},
        {{{C::FrontLeft, false}, {C::FrontRight, false}}, 0},
    };
    for (const Case& c : cases) {
        std::vector<TargetCurveGenerator> generators;
        for (auto [channel, upfiring] : c.channels) {
            generators.emplace_back(channel, nullptr, nullptr);
            generators.back().SetUpfiring(upfiring);
        }
        std::int32_t mask = TargetCurveGeneratorExtensions::GetUpfirings(generators);
        EXPECT_EQ(mask, c.mask);
        for (auto& generator : generators) {
            generator.SetUpfiring(!generator.Upfiring());
        }
        TargetCurveGeneratorExtensions::SetUpfirings(generators, mask);
        for (std::size_t i = 0; i < generators.size(); ++i) {
            EXPECT_EQ(generators[i].Upfiring(), c.channels[i].second) << c.mask << " " << i;
        }
    }
}

TEST(TargetCurveGeneratorExtensionsTest, ChannelsOutsideEveryGroupAreNeverUpfiring) {
    std::vector<TargetCurveGenerator> generators;
    for (ReferenceChannel channel : {ReferenceChannel::Unknown, ReferenceChannel::Unknown, ReferenceChannel::RearCenter}) {
        generators.emplace_back(channel, nullptr, nullptr);
        generators.back().SetUpfiring(true);
    }
    EXPECT_EQ(TargetCurveGeneratorExtensions::GetUpfirings(generators), 0);
    TargetCurveGeneratorExtensions::SetUpfirings(generators, -1);
    for (const auto& generator : generators) {
        EXPECT_FALSE(generator.Upfiring());
    }
}

} // namespace
