#include "Vorlen/Filters/Utilities/QFactor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace QFactor = Vorlen::Filters::Utilities::QFactor;

TEST(QFactor, BandwidthAndQConvertBothWays) {
    EXPECT_DOUBLE_EQ(QFactor::FromBandwidth(1.0), std::sqrt(2.0));
    // One third of an octave, the Q of a 31-band graphic equaliser.
    EXPECT_NEAR(QFactor::FromBandwidth(1.0 / 3.0), 4.318473, 1e-6);
    EXPECT_NEAR(QFactor::FromBandwidth(2.0), 2.0 / 3.0, 1e-15);
    for (double octaves : {0.1, 1.0 / 6.0, 0.5, 1.0, 1.9, 3.0, 5.0}) {
        EXPECT_NEAR(QFactor::ToBandwidth(QFactor::FromBandwidth(octaves)), octaves, 1e-12) << octaves;
    }
    // 1/sqrt(2) spans log2(2 + sqrt(3)) octaves.
    EXPECT_NEAR(QFactor::ToBandwidth(QFactor::reference), std::log2(2.0 + std::sqrt(3.0)), 1e-14);
    EXPECT_DOUBLE_EQ(QFactor::FromBandwidth(1000.0, 900.0, 1100.0), 5.0);
    EXPECT_DOUBLE_EQ(QFactor::FromBandwidth(1000.0, 250.0), 4.0);
}

TEST(QFactor, ShelfSlopeAndQConvertBothWays) {
    // A slope of 1 is the steepest monotonic shelf, Q = 1/sqrt(2) for every gain.
    for (double gain : {-12.0, -3.0, 3.0, 6.0, 15.0}) {
        EXPECT_NEAR(QFactor::FromSlope(1.0, gain), QFactor::reference, 1e-15) << gain;
        EXPECT_NEAR(QFactor::ToSlope(QFactor::reference, gain), 1.0, 1e-15) << gain;
        for (double slope : {0.3, 0.5, 0.9, 1.0}) {
            EXPECT_NEAR(QFactor::ToSlope(QFactor::FromSlope(slope, gain), gain), slope, 1e-12) << slope << ", " << gain;
        }
    }
    // G = 10^(6 * 0.05) = 1.99526; 1 / sqrt((1/0.5 - 1) * (G + 1/G) + 2) = 0.4987...
    const double g = std::pow(10.0, 6.0 * static_cast<double>(0.05f));
    EXPECT_NEAR(QFactor::FromSlope(0.5, 6.0), 1.0 / std::sqrt(g + 1.0 / g + 2.0), 1e-15);
    // Decibel slopes are taken relative to the gain, whatever their signs.
    EXPECT_EQ(QFactor::FromSlopeDecibels(3.0, 6.0), QFactor::FromSlope(0.5, 6.0));
    EXPECT_EQ(QFactor::FromSlopeDecibels(-3.0, 6.0), QFactor::FromSlope(0.5, 6.0));
    EXPECT_EQ(QFactor::FromSlopeDecibels(3.0, -6.0), QFactor::FromSlope(0.5, -6.0));
}
