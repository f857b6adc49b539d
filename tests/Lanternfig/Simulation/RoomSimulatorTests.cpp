#include "Lanternfig/Simulation/RoomSimulator.h"

#include "Lanternfig/Language/Locale.h"
#include "Lanternfig/Models/Layout.h"
#include "Vorlen/Channels/ReferenceChannelExtensions.h"
#include "Vorlen/Roomcal/Equalization/EQGenerator.h"
#include "Vorlen/Roomcal/Utilities/GraphUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using Lanternfig::Simulation::LfeNearFieldSource;
using Lanternfig::Simulation::LoudspeakerClass;
using Lanternfig::Simulation::RoomSimulator;
using Lanternfig::Simulation::RoomSimulatorOptions;
using Lanternfig::Simulation::SimulatedLoudspeaker;
using Lanternfig::Simulation::SimulatedMeasurement;
using Vorlen::Channels::ReferenceChannel;
using Vorlen::Roomcal::Equalization::Band;
using Vorlen::Roomcal::Equalization::Equalizer;
using enum Vorlen::Channels::ReferenceChannel;

// The largest built-in layout, in its measurement order.
const std::vector<ReferenceChannel> layout916 = {
    FrontLeft,    FrontCenter,   FrontRight,   WideRight,   SideRight,   RearRight,  RearLeft, SideLeft,
    WideLeft,     TopFrontLeft,  TopFrontRight, TopSideRight, TopRearRight, TopRearLeft, TopSideLeft, ScreenLFE};

std::string Name(ReferenceChannel channel) { return Vorlen::Channels::ReferenceChannelExtensions::GetShortName(channel); }

// The mean over the bands with low <= frequency <= high of a - b, band by band (both curves are on
// the working grid).
double MeanDifference(const Equalizer& a, const Equalizer& b, double low, double high) {
    double sum = 0;
    int count = 0;
    for (std::size_t i = 0; i < a.Bands().size(); ++i) {
        double f = a.Bands()[i].Frequency;
        if (f >= low && f <= high) {
            sum += a.Bands()[i].Gain - b.Bands()[i].Gain;
            ++count;
        }
    }
    return sum / count;
}

double RmsDifference(const Equalizer& a, const Equalizer& b, double low, double high) {
    double sum = 0;
    int count = 0;
    for (std::size_t i = 0; i < a.Bands().size(); ++i) {
        double f = a.Bands()[i].Frequency;
        if (f >= low && f <= high) {
            double d = a.Bands()[i].Gain - b.Bands()[i].Gain;
            sum += d * d;
            ++count;
        }
    }
    return std::sqrt(sum / count);
}

void ExpectSameCurves(const SimulatedMeasurement& a, const SimulatedMeasurement& b) {
    ASSERT_EQ(a.Loudspeakers.size(), b.Loudspeakers.size());
    for (std::size_t i = 0; i < a.Loudspeakers.size(); ++i) {
        EXPECT_EQ(a.Loudspeakers[i].NearField.Bands(), b.Loudspeakers[i].NearField.Bands()) << i;
        EXPECT_EQ(a.Loudspeakers[i].MainListeningPoint.Bands(), b.Loudspeakers[i].MainListeningPoint.Bands()) << i;
    }
}

TEST(RoomSimulatorTests, SameSeedGivesIdenticalCurvesAndOtherSeedsDiffer) {
    SimulatedMeasurement first = RoomSimulator(5).Simulate(layout916);
    SimulatedMeasurement again = RoomSimulator(5).Simulate(layout916);
    ExpectSameCurves(first, again);
    EXPECT_EQ(first.Room.Length, again.Room.Length);

    for (std::uint64_t other : {std::uint64_t{6}, std::uint64_t{5} ^ (std::uint64_t{1} << 63)}) {
        SimulatedMeasurement different = RoomSimulator(other).Simulate(layout916);
        EXPECT_NE(different.Room.Length, first.Room.Length) << other;
        for (std::size_t i = 0; i < layout916.size(); ++i) {
            EXPECT_NE(different.Loudspeakers[i].NearField.Bands(), first.Loudspeakers[i].NearField.Bands()) << other;
            EXPECT_NE(different.Loudspeakers[i].MainListeningPoint.Bands(), first.Loudspeakers[i].MainListeningPoint.Bands())
                << other;
        }
    }
}

// A loudspeaker's curves come from its own stream, so trying a smaller layout of the same room
// shows the same front left; and repeated positions are told apart.
TEST(RoomSimulatorTests, ALoudspeakerIsTheSameInEveryLayoutOfTheSameRoom) {
    RoomSimulator simulator(9);
    const std::vector<ReferenceChannel> stereo = {FrontLeft, FrontRight};
    SimulatedMeasurement small = simulator.Simulate(stereo);
    SimulatedMeasurement large = simulator.Simulate(layout916);
    EXPECT_EQ(small.Loudspeakers[0].MainListeningPoint.Bands(), large.Loudspeakers[0].MainListeningPoint.Bands());
    EXPECT_EQ(small.Loudspeakers[1].NearField.Bands(), large.Loudspeakers[2].NearField.Bands());

    const std::vector<ReferenceChannel> twice = {SideLeft, SideLeft};
    SimulatedMeasurement repeated = simulator.Simulate(twice);
    EXPECT_NE(repeated.Loudspeakers[0].NearField.Bands(), repeated.Loudspeakers[1].NearField.Bands());
}

// Whatever the machine or the standard library, seed 1 must give exactly these curves: the
// checksum covers every bit of every gain and frequency of a stereo pair. Re-bless it only for a
// deliberate change of the model, and say so in the commit.
TEST(RoomSimulatorTests, CurvesAreBitIdenticalToTheReference) {
    const std::vector<ReferenceChannel> stereo = {FrontLeft, FrontRight};
    SimulatedMeasurement measurement = RoomSimulator(1).Simulate(stereo);
    std::uint64_t hash = 0xCBF29CE484222325ull; // FNV-1a over the single-precision values a file stores
    auto add = [&](double value) {
        float single = static_cast<float>(value);
        std::uint32_t bits = 0;
        std::memcpy(&bits, &single, sizeof bits);
        for (int i = 0; i < 4; ++i) {
            hash = (hash ^ ((bits >> (8 * i)) & 0xFF)) * 0x100000001B3ull;
        }
    };
    for (const SimulatedLoudspeaker& speaker : measurement.Loudspeakers) {
        for (const Equalizer* curve : {&speaker.NearField, &speaker.MainListeningPoint}) {
            for (const Band& band : curve->Bands()) {
                add(band.Frequency);
                add(band.Gain);
            }
        }
    }
    EXPECT_EQ(hash, 0xA45299392168CEC8ull) << "checksum 0x" << std::hex << hash;
}

// The curves sit on the working grid: the positions of DownsampleLogarithmically, which is what
// every stored curve is resampled to, so loading a simulated file changes nothing.
TEST(RoomSimulatorTests, CurvesLieOnTheWorkingGrid) {
    Equalizer reference({Band(1000, 0)}, true);
    reference.DownsampleLogarithmically(2048, 10, 20000);

    const std::vector<ReferenceChannel> channels = {FrontCenter, ScreenLFE};
    RoomSimulatorOptions subwooferNearField;
    subwooferNearField.LfeNearField = LfeNearFieldSource::Subwoofer;
    for (const RoomSimulatorOptions& options : {RoomSimulatorOptions{}, subwooferNearField}) {
        SimulatedMeasurement measurement = RoomSimulator(2, options).Simulate(channels);
        for (const SimulatedLoudspeaker& speaker : measurement.Loudspeakers) {
            for (const Equalizer* curve : {&speaker.NearField, &speaker.MainListeningPoint}) {
                const std::vector<Band>& bands = curve->Bands();
                ASSERT_EQ(bands.size(), 2048u) << Name(speaker.Channel);
                EXPECT_EQ(bands.front().Frequency, 10.0);
                EXPECT_NEAR(bands.back().Frequency, 20000.0, 1e-6);
                for (std::size_t i = 0; i < bands.size(); ++i) {
                    ASSERT_EQ(bands[i].Frequency, reference.Bands()[i].Frequency) << i;
                    if (i > 0) {
                        ASSERT_GT(bands[i].Frequency, bands[i - 1].Frequency) << i;
                    }
                }
                // What the working-grid resampling of a loaded curve makes of it.
                Equalizer reloaded = curve->Clone();
                reloaded.DownsampleLogarithmically(2048, 10, 20000);
                EXPECT_EQ(reloaded.Bands(), bands);
            }
        }
    }
}

// Plausibility over a handful of rooms of the largest layout.
TEST(RoomSimulatorTests, CurvesArePlausibleMeasurements) {
    RoomSimulatorOptions quiet;
    quiet.MeasurementNoise = 0;
    RoomSimulatorOptions subwooferNearField;
    subwooferNearField.LfeNearField = LfeNearFieldSource::Subwoofer;
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        RoomSimulator simulator(seed);
        SimulatedMeasurement measurement = simulator.Simulate(layout916);
        SimulatedMeasurement noiseless = RoomSimulator(seed, quiet).Simulate(layout916);
        SimulatedMeasurement ownSub = RoomSimulator(seed, subwooferNearField).Simulate(layout916);
        const auto& room = measurement.Room;
        double strongestPeak = -std::numeric_limits<double>::infinity();
        double deepestDip = std::numeric_limits<double>::infinity();
        double lowNoise = 0;
        double highNoise = 0;

        for (std::size_t i = 0; i < layout916.size(); ++i) {
            const SimulatedLoudspeaker& s = measurement.Loudspeakers[i];
            const std::string where = "seed " + std::to_string(seed) + " " + Name(s.Channel);
            ASSERT_EQ(s.Channel, layout916[i]);
            for (const Equalizer* curve : {&s.NearField, &s.MainListeningPoint}) {
                for (const Band& band : curve->Bands()) {
                    ASSERT_TRUE(std::isfinite(band.Gain)) << where;
                    ASSERT_GT(band.Gain, -60.0) << where;
                    ASSERT_LT(band.Gain, 80.0) << where;
                }
            }
            EXPECT_GE(s.Position.X, 0.0) << where;
            EXPECT_LE(s.Position.X, room.Length) << where;
            EXPECT_GE(s.Position.Y, 0.0) << where;
            EXPECT_LE(s.Position.Y, room.Width) << where;
            EXPECT_GE(s.Position.Z, 0.0) << where;
            EXPECT_LE(s.Position.Z, room.Height) << where;

            if (s.Class == LoudspeakerClass::Subwoofer) {
                // Low-passed near 120 Hz: at the listening position the upper mid-range is far
                // below the pass band, and the subwoofer's own near field falls steeply above it.
                double passBand = s.MainListeningPoint.GetAverageLevel(30.0, 90.0);
                EXPECT_LT(s.MainListeningPoint.GetAverageLevel(400.0, 1000.0), passBand - 25.0) << where;
                const Equalizer& own = ownSub.Loudspeakers[i].NearField;
                double ownPassBand = own.GetAverageLevel(40.0, 80.0);
                EXPECT_LT(own[2 * s.LowPassFrequency], ownPassBand - 18.0) << where;
                EXPECT_LT(own[4 * s.LowPassFrequency], own[2 * s.LowPassFrequency] - 15.0) << where;
                EXPECT_GT(s.LowPassFrequency, 100.0) << where;
                EXPECT_LT(s.LowPassFrequency, 140.0) << where;
                continue;
            }

            // Near field: a loudspeaker's own response, flat within a few dB over the range that
            // room correction cares most about.
            double nearMean = s.NearField.GetAverageLevel(200.0, 10000.0);
            for (const Band& band : s.NearField.Bands()) {
                if (band.Frequency >= 200 && band.Frequency <= 10000) {
                    ASSERT_NEAR(band.Gain, nearMean, 4.0) << where << " at " << band.Frequency;
                }
            }
            EXPECT_NEAR(nearMean, 40.0, 4.0) << where;
            // The high-pass shows below its corner.
            EXPECT_LT(s.NearField[s.HighPassFrequency / 4], nearMean - 15.0) << where;

            // Listening position: below the near field by the distance loss, on average.
            EXPECT_GE(s.Distance, 1.5) << where;
            EXPECT_LE(s.Distance, 5.0 + 1e-9) << where;
            EXPECT_LT(s.DistanceLoss, -15.0) << where;
            EXPECT_GT(s.DistanceLoss, -30.0) << where;
            double drop = s.MainListeningPoint.GetAverageLevel(500.0, 4000.0) - s.NearField.GetAverageLevel(500.0, 4000.0);
            EXPECT_NEAR(drop, s.DistanceLoss, 3.0) << where;

            // The room's own part in the bass, where the loudspeaker still plays.
            for (std::size_t b = 0; b < s.NearField.Bands().size(); ++b) {
                double f = s.NearField.Bands()[b].Frequency;
                if (f >= std::max(30.0, 1.5 * s.HighPassFrequency) && f <= 300) {
                    double room = s.MainListeningPoint.Bands()[b].Gain - s.NearField.Bands()[b].Gain - s.DistanceLoss;
                    strongestPeak = std::max(strongestPeak, room);
                    deepestDip = std::min(deepestDip, room);
                }
            }

            lowNoise += RmsDifference(s.MainListeningPoint, noiseless.Loudspeakers[i].MainListeningPoint, 15, 40);
            highNoise += RmsDifference(s.MainListeningPoint, noiseless.Loudspeakers[i].MainListeningPoint, 2000, 10000);
            EXPECT_LT(RmsDifference(s.NearField, noiseless.Loudspeakers[i].NearField, 1000, 20000), 0.3) << where;
        }

        // Every room has modal peaks and dips at the listening position, and none absurd.
        EXPECT_GE(strongestPeak, 5.0) << "seed " << seed;
        EXPECT_LE(strongestPeak, 18.0) << "seed " << seed;
        EXPECT_LE(deepestDip, -6.0) << "seed " << seed;
        EXPECT_GE(deepestDip, -30.0) << "seed " << seed;
        // Averaging scatter: a fraction of a dB, most in the deep bass.
        const double loudspeakers = static_cast<double>(layout916.size() - 1);
        EXPECT_GT(lowNoise / loudspeakers, 2.0 * highNoise / loudspeakers) << "seed " << seed;
        EXPECT_LT(lowNoise / loudspeakers, 1.0) << "seed " << seed;
        EXPECT_GT(highNoise / loudspeakers, 0.0) << "seed " << seed;
    }
}

// The measurement run stores, as the LFE's near field, the RMS average of the other near fields
// (the LFE is captured at the listening position only), unless the LFE is all there is.
TEST(RoomSimulatorTests, LfeNearFieldIsStoredAsTheMeasurementRunStoresIt) {
    RoomSimulator simulator(4);
    const std::vector<ReferenceChannel> surround = {FrontLeft, FrontCenter, FrontRight, SideRight, SideLeft, ScreenLFE};
    SimulatedMeasurement measurement = simulator.Simulate(surround);
    std::vector<Equalizer> others;
    for (const SimulatedLoudspeaker& s : measurement.Loudspeakers) {
        if (s.Channel != ScreenLFE) {
            others.push_back(s.NearField);
        }
    }
    const SimulatedLoudspeaker& lfe = measurement.Loudspeakers.back();
    EXPECT_EQ(lfe.NearField.Bands(), Vorlen::Roomcal::Equalization::EQGenerator::AverageRMS(others).Bands());

    const std::vector<ReferenceChannel> alone = {ScreenLFE};
    SimulatedMeasurement single = simulator.Simulate(alone);
    RoomSimulatorOptions own;
    own.LfeNearField = LfeNearFieldSource::Subwoofer;
    SimulatedMeasurement ownNearField = RoomSimulator(4, own).Simulate(surround);
    // The subwoofer's own near field: the same with or without other loudspeakers, and low-passed.
    EXPECT_EQ(single.Loudspeakers[0].NearField.Bands(), ownNearField.Loudspeakers.back().NearField.Bands());
    const Equalizer& sub = single.Loudspeakers[0].NearField;
    EXPECT_LT(sub.GetAverageLevel(1000.0, 5000.0), sub.GetAverageLevel(30.0, 90.0) - 40.0);
    // Its listening-position curve does not depend on the choice.
    EXPECT_EQ(lfe.MainListeningPoint.Bands(), ownNearField.Loudspeakers.back().MainListeningPoint.Bands());
}

TEST(RoomSimulatorTests, EveryLayoutAndEveryChannelValueSimulates) {
    using Lanternfig::Models::Layout;
    Layout::SetupLayouts(Lanternfig::Language::Locale::Active());
    const std::vector<Layout> layouts = Layout::Layouts(); // a copy of the table: iterate one object
    std::vector<std::vector<ReferenceChannel>> lists;
    for (const Layout& layout : layouts) {
        lists.push_back(layout.Channels());
    }
    ASSERT_TRUE(std::any_of(layouts.begin(), layouts.end(), [](const Layout& l) { return l.Name() == "9.1.6"; }));
    // The unnamed-channel layout, every defined position (data channels included), a value that
    // names no position, and nothing at all.
    lists.emplace_back(128, Unknown);
    std::vector<ReferenceChannel> everything;
    for (int value = 0; value < Vorlen::Channels::ReferenceChannelCount; ++value) {
        everything.push_back(static_cast<ReferenceChannel>(value));
    }
    everything.push_back(static_cast<ReferenceChannel>(99));
    lists.push_back(everything);
    lists.emplace_back();

    RoomSimulator simulator(77);
    for (const std::vector<ReferenceChannel>& channels : lists) {
        SimulatedMeasurement measurement = simulator.Simulate(channels);
        ASSERT_EQ(measurement.Loudspeakers.size(), channels.size());
        for (std::size_t i = 0; i < channels.size(); ++i) {
            const SimulatedLoudspeaker& s = measurement.Loudspeakers[i];
            EXPECT_EQ(s.Channel, channels[i]);
            ASSERT_EQ(s.NearField.Bands().size(), 2048u);
            ASSERT_EQ(s.MainListeningPoint.Bands().size(), 2048u);
            for (const Equalizer* curve : {&s.NearField, &s.MainListeningPoint}) {
                for (const Band& band : curve->Bands()) {
                    ASSERT_TRUE(std::isfinite(band.Gain)) << Name(s.Channel) << " of " << channels.size();
                }
            }
        }
    }

    // Unnamed channels stand in different places round the listener.
    SimulatedMeasurement unnamed = simulator.Simulate(lists[lists.size() - 3]);
    for (std::size_t i = 1; i < unnamed.Loudspeakers.size(); ++i) {
        const auto& a = unnamed.Loudspeakers[i - 1].Position;
        const auto& b = unnamed.Loudspeakers[i].Position;
        EXPECT_TRUE(a.X != b.X || a.Y != b.Y) << i;
    }
}

TEST(RoomSimulatorTests, LoudspeakerClassesFollowThePosition) {
    struct Case {
        ReferenceChannel channel;
        LoudspeakerClass kind;
    };
    const Case cases[] = {
        {FrontLeft, LoudspeakerClass::Main},       {FrontRight, LoudspeakerClass::Main},
        {FrontCenter, LoudspeakerClass::Centre},   {FrontLeftCenter, LoudspeakerClass::Centre},
        {SideLeft, LoudspeakerClass::Surround},    {RearRight, LoudspeakerClass::Surround},
        {WideLeft, LoudspeakerClass::Surround},    {Unknown, LoudspeakerClass::Surround},
        {TopFrontLeft, LoudspeakerClass::Height},  {TopRearCenter, LoudspeakerClass::Height},
        {GodsVoice, LoudspeakerClass::Height},     {BottomSurround, LoudspeakerClass::Surround},
        {ScreenLFE, LoudspeakerClass::Subwoofer},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RoomSimulator::ClassOf(c.channel), c.kind) << Name(c.channel);
    }
    // The roll-off corners of the classes stand in their order, so a small height loudspeaker
    // gives up the bass before a main one.
    const std::vector<ReferenceChannel> channels = {FrontLeft, FrontCenter, SideLeft, TopFrontLeft, ScreenLFE};
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        SimulatedMeasurement m = RoomSimulator(seed).Simulate(channels);
        EXPECT_LT(m.Loudspeakers[4].HighPassFrequency, m.Loudspeakers[0].HighPassFrequency);
        EXPECT_LT(m.Loudspeakers[0].HighPassFrequency, m.Loudspeakers[2].HighPassFrequency);
        EXPECT_LT(m.Loudspeakers[2].HighPassFrequency, m.Loudspeakers[3].HighPassFrequency + 5.0);
        EXPECT_EQ(m.Loudspeakers[0].HighPassOrder, 4);
        EXPECT_EQ(m.Loudspeakers[2].HighPassOrder, 2);
        // Heights hang under the ceiling, the rest stand on the floor or at ear height.
        EXPECT_GT(m.Loudspeakers[3].Position.Z, m.Room.Height - 0.3);
        EXPECT_LT(m.Loudspeakers[4].Position.Z, 0.5);
    }
}

TEST(RoomSimulatorTests, RejectsOptionsOutOfRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        RoomSimulatorOptions options;
    };
    const Case bad[] = {
        {"NearFieldLevel", {nan, 1.0, 55.0, LfeNearFieldSource::AsMeasured}},
        {"NearFieldLevel", {infinity, 1.0, 55.0, LfeNearFieldSource::AsMeasured}},
        {"MeasurementNoise", {40.0, -0.1, 55.0, LfeNearFieldSource::AsMeasured}},
        {"MeasurementNoise", {40.0, nan, 55.0, LfeNearFieldSource::AsMeasured}},
        {"MeasurementNoise", {40.0, infinity, 55.0, LfeNearFieldSource::AsMeasured}},
        {"NoiseFloorBelow", {40.0, 1.0, 0.0, LfeNearFieldSource::AsMeasured}},
        {"NoiseFloorBelow", {40.0, 1.0, nan, LfeNearFieldSource::AsMeasured}},
    };
    for (const Case& c : bad) {
        try {
            RoomSimulator simulator(1, c.options);
            ADD_FAILURE() << c.name << " accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(c.name), std::string::npos) << error.what();
        }
    }
    // No floor and no scatter at all is a valid, clean simulation; the level moves the curves.
    RoomSimulatorOptions clean{0.0, 0.0, infinity, LfeNearFieldSource::AsMeasured};
    const std::vector<ReferenceChannel> channels = {FrontLeft, ScreenLFE};
    SimulatedMeasurement quiet = RoomSimulator(1, clean).Simulate(channels);
    clean.NearFieldLevel = 10.0;
    SimulatedMeasurement louder = RoomSimulator(1, clean).Simulate(channels);
    EXPECT_NEAR(MeanDifference(louder.Loudspeakers[0].NearField, quiet.Loudspeakers[0].NearField, 10, 20000), 10.0, 1e-3);
    EXPECT_NEAR(MeanDifference(louder.Loudspeakers[1].MainListeningPoint, quiet.Loudspeakers[1].MainListeningPoint, 10, 20000),
                10.0, 1e-3);
}

} // namespace

namespace {

// The levels a capture reads are what the stored curves are made from: smoothed as a capture is
// smoothed, the levels on the working grid are exactly the curves of a simulation without scatter.
TEST(RoomSimulatorTests, CaptureLevelsAreTheCurvesBeforeScatterAndSmoothing) {
    RoomSimulatorOptions clean;
    clean.MeasurementNoise = 0;
    clean.LfeNearField = LfeNearFieldSource::Subwoofer;
    const RoomSimulator simulator(3, clean);
    const std::vector<ReferenceChannel> surround = {FrontLeft, FrontCenter, FrontRight, SideRight, SideLeft, ScreenLFE};
    const SimulatedMeasurement measurement = simulator.Simulate(surround);
    const Equalizer& grid = measurement.Loudspeakers[0].NearField;
    std::vector<double> frequencies;
    for (const Band& band : grid.Bands()) {
        frequencies.push_back(band.Frequency);
    }
    for (std::size_t position = 0; position < surround.size(); ++position) {
        for (bool nearField : {true, false}) {
            std::vector<double> levels = simulator.CaptureLevels(surround, position, nearField, frequencies);
            std::vector<float> samples(levels.begin(), levels.end());
            samples = Vorlen::Roomcal::Utilities::GraphUtils::SmoothGraph(samples, 10.0f, 20000.0f, 1.0f / 3.0f, 1.0f / 6.0f);
            Equalizer curve = Vorlen::Roomcal::Equalization::EQGenerator::FromGraph(samples, 10.0, 20000.0);
            const SimulatedLoudspeaker& speaker = measurement.Loudspeakers[position];
            EXPECT_EQ(curve.Bands(), (nearField ? speaker.NearField : speaker.MainListeningPoint).Bands())
                << Name(surround[position]) << (nearField ? " near field" : " listening position");
        }
    }
    // The LFE's near field is the subwoofer's own also when the options would average it.
    const std::vector<double> lfe = RoomSimulator(3).CaptureLevels(surround, 5, true, frequencies);
    EXPECT_EQ(lfe, simulator.CaptureLevels(surround, 5, true, frequencies));
    EXPECT_THROW(simulator.CaptureLevels(surround, 6, true, frequencies), std::out_of_range);
}

} // namespace
