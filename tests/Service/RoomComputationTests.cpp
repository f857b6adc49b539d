#include "lanternfig-service/RoomComputation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Lanternfig::Service::RoomComputation;

constexpr std::size_t grid = 2048;

double Octaves(std::size_t i) {
    return std::log2(RoomComputation::Frequency(i, grid) / RoomComputation::StartFrequency);
}

// A bump of `height` dB centred at `frequency`, `width` octaves between its half-height points.
double Bump(std::size_t i, double frequency, double height, double width) {
    double x = std::log2(RoomComputation::Frequency(i, grid) / frequency);
    double sigma = width / 2.3548;
    return height * std::exp(-x * x / (2 * sigma * sigma));
}

TEST(RoomComputationTest, GridIsTheLogarithmicWorkingGrid) {
    EXPECT_DOUBLE_EQ(RoomComputation::Frequency(0, grid), 10.0);
    EXPECT_NEAR(RoomComputation::Frequency(grid - 1, grid), 20000.0, 1e-9);
    EXPECT_NEAR(RoomComputation::Frequency(1, grid) / RoomComputation::Frequency(0, grid),
                std::pow(2000.0, 1.0 / 2047), 1e-12);
}

TEST(RoomComputationTest, FilterWidthGrowsFromATwelfthToHalfAnOctave) {
    EXPECT_DOUBLE_EQ(RoomComputation::FilterOctaves(20), 1.0 / 12);
    EXPECT_DOUBLE_EQ(RoomComputation::FilterOctaves(200), 1.0 / 12);
    EXPECT_NEAR(RoomComputation::FilterOctaves(std::sqrt(200.0 * 8000.0)), std::sqrt(1.0 / 24), 1e-12);
    EXPECT_DOUBLE_EQ(RoomComputation::FilterOctaves(8000), 0.5);
    EXPECT_DOUBLE_EQ(RoomComputation::FilterOctaves(20000), 0.5);
    double previous = 0;
    for (double f = 100; f < 10000; f *= 1.05) {
        double width = RoomComputation::FilterOctaves(f);
        EXPECT_GE(width, previous) << f;
        previous = width;
    }
}

TEST(RoomComputationTest, SmoothingFitsALineWhereAnEndCutsTheWindow) {
    struct Case {
        std::vector<double> gains;
        std::size_t halfWidth;
        std::vector<double> expected;
    };
    const std::vector<Case> cases = {
        {{0, 0, 3, 0, 0, 6}, 1, {0, 1, 1, 1, 2, 6}},
        {{0, 1, 2, 3, 4}, 2, {0, 1, 2, 3, 4}},       // a line stays the line up to both ends
        {{0, 0, 0, 3}, 2, {0, 0.3, 1.2, 2.5}},       // cut windows: least-squares lines
        {{5, -1, 7}, 0, {5, -1, 7}},
        {{4}, 3, {4}},
    };
    for (const Case& c : cases) {
        std::vector<double> smoothed = RoomComputation::Smooth(c.gains, std::vector<std::size_t>(c.gains.size(), c.halfWidth));
        ASSERT_EQ(smoothed.size(), c.expected.size());
        for (std::size_t i = 0; i < smoothed.size(); ++i) {
            EXPECT_NEAR(smoothed[i], c.expected[i], 1e-12) << "case of " << c.gains.size() << " bands, band " << i;
        }
    }
    EXPECT_THROW(RoomComputation::Smooth({1, 2}, {1}), std::invalid_argument);
}

TEST(RoomComputationTest, BroadTiltOfTheRoomSurvivesUpToBothEnds) {
    // MLP - near field falls 1 dB per octave: a straight line on the log grid.
    std::vector<double> nearField(grid), mlp(grid);
    for (std::size_t i = 0; i < grid; ++i) {
        nearField[i] = 80 + 3 * std::sin(0.01 * static_cast<double>(i));
        mlp[i] = nearField[i] + 4 - Octaves(i);
    }
    auto result = RoomComputation::Compute(nearField, mlp);
    ASSERT_EQ(result.roomCurve.size(), grid);
    ASSERT_EQ(result.filter.size(), grid);
    for (std::size_t i = 0; i < grid; ++i) {
        ASSERT_NEAR(result.roomCurve[i], 4 - Octaves(i), 1e-9) << i;
    }
}

TEST(RoomComputationTest, ModesLeaveTheRoomCurveAndTheFilterCorrectsThem) {
    // A flat loudspeaker in a room with a +9 dB mode at 45 Hz and a -8 dB dip at 120 Hz.
    std::vector<double> nearField(grid, 75.0), mlp(grid);
    for (std::size_t i = 0; i < grid; ++i) {
        mlp[i] = 70 + Bump(i, 45, 9, 1.0 / 6) + Bump(i, 120, -8, 1.0 / 6);
    }
    auto result = RoomComputation::Compute(nearField, mlp);
    double worstRoom = 0;
    double worstCorrected = 0;
    for (std::size_t i = 0; i < grid; ++i) {
        double f = RoomComputation::Frequency(i, grid);
        if (f < 30 || f > 200) {
            continue;
        }
        // The room curve keeps the level (-5 dB) and lets the modes go (one octave of smoothing
        // leaves less than 2 dB of a 9 dB mode); the corrected response follows the room curve
        // where the raw one is up to 9 dB away.
        worstRoom = std::max(worstRoom, std::abs(result.roomCurve[i] + 5));
        worstCorrected = std::max(worstCorrected, std::abs(mlp[i] + result.filter[i] - result.roomCurve[i]));
    }
    EXPECT_LT(worstRoom, 2.0);
    EXPECT_LT(worstCorrected, 1.0);
}

TEST(RoomComputationTest, FilterDoesNotChaseTheFineCombOfTheTreble) {
    // Above 5 kHz the seat sees a comb: +-3 dB from band to band.
    std::vector<double> nearField(grid, 0.0), mlp(grid, 0.0);
    for (std::size_t i = 0; i < grid; ++i) {
        if (RoomComputation::Frequency(i, grid) > 5000) {
            mlp[i] = (i % 2 == 0) ? 3.0 : -3.0;
        }
    }
    auto result = RoomComputation::Compute(nearField, mlp);
    for (std::size_t i = 1; i < grid; ++i) {
        if (RoomComputation::Frequency(i, grid) > 8000) {
            ASSERT_LT(std::abs(result.filter[i] - result.filter[i - 1]), 0.2) << i;
            ASSERT_LT(std::abs(result.filter[i]), 0.6) << i;
        }
    }
}

TEST(RoomComputationTest, AnyBandCountUpToTheLimit) {
    for (std::size_t n : {1u, 2u, 7u, 2048u, 8192u}) {
        std::vector<double> nearField(n), mlp(n);
        for (std::size_t i = 0; i < n; ++i) {
            mlp[i] = static_cast<double>(i % 5);
        }
        auto result = RoomComputation::Compute(nearField, mlp);
        EXPECT_EQ(result.roomCurve.size(), n);
        EXPECT_EQ(result.filter.size(), n);
        if (n == 1) {
            EXPECT_DOUBLE_EQ(result.roomCurve[0], 0.0);
            EXPECT_DOUBLE_EQ(result.filter[0], 0.0);
        }
    }
    EXPECT_THROW(RoomComputation::Compute({}, {}), std::invalid_argument);
    EXPECT_THROW(RoomComputation::Compute({1, 2}, {1}), std::invalid_argument);
}

} // namespace
