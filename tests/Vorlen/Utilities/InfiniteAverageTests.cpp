/*
 * Pins down a running average of spectra in which the first frame carries double weight, so after
 * m frames each bin holds (2*f1 + f2 + ... + fm) / (m + 1). Both a reset and a frame of another
 * length drop the old values and the count, and the next first frame is doubled again.
 */
#include "Vorlen/Utilities/InfiniteAverage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

using Vorlen::Utilities::InfiniteAverage;

TEST(InfiniteAverage, FirstFrameCountsTwice) {
    InfiniteAverage average;
    average.AddFrame(std::vector<float>{1.0f});
    EXPECT_EQ(*average.Average(), std::vector<float>{1.0f});
    average.AddFrame(std::vector<float>{4.0f});
    EXPECT_EQ(*average.Average(), std::vector<float>{2.0f}); // (2*1 + 4) / 3, not 2.5
    // The count is of frames added, not of the divisor, which is 3 here.
    EXPECT_EQ(average.Frames(), 2);

    // Over a long series: (2*f1 + f2 + ... + fm) / (m + 1), within single-precision drift.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> level(-100.0f, 0.0f);
    InfiniteAverage series;
    std::vector<double> sum(3, 0.0);
    const int m = 200;
    for (int f = 1; f <= m; ++f) {
        std::vector<float> frame{level(random), level(random), level(random)};
        for (std::size_t k = 0; k < frame.size(); ++k) {
            // The reference sum is kept in double, so the drift measured below comes from the
            // class.
            sum[k] += (f == 1 ? 2.0 : 1.0) * frame[k];
        }
        series.AddFrame(frame);
    }
    for (std::size_t k = 0; k < sum.size(); ++k) {
        // Near -50 floats lie about 4e-6 apart, so 1e-3 allows some 260 such steps over 200
        // frames.
        EXPECT_NEAR((*series.Average())[k], sum[k] / (m + 1), 1e-3) << k;
    }
}

TEST(InfiniteAverage, ResetAndLengthChangeStartOver) {
    InfiniteAverage average;
    average.AddFrame(std::vector<float>{1.0f, 1.0f});
    average.AddFrame(std::vector<float>{4.0f, 7.0f});
    average.Reset();
    EXPECT_FALSE(average.Average().has_value());
    EXPECT_EQ(average.Frames(), 0);
    average.AddFrame(std::vector<float>{10.0f, 20.0f});
    average.AddFrame(std::vector<float>{40.0f, 50.0f});
    // (2*10 + 40) / 3 = 20 and (2*20 + 50) / 3 = 30: nothing of the frames before the reset is
    // left.
    EXPECT_THAT(*average.Average(), testing::Pointwise(testing::FloatEq(), std::vector<float>{20.0f, 30.0f}));

    // A spectrum of another length starts a new average with a new count.
    average.AddFrame(std::vector<float>{3.0f, 6.0f, 9.0f});
    EXPECT_EQ(*average.Average(), (std::vector<float>{3.0f, 6.0f, 9.0f}));
    EXPECT_EQ(average.Frames(), 1);
    average.AddFrame(std::vector<float>{6.0f, 9.0f, 0.0f});
    // (2*3 + 6) / 3 = 4, (2*6 + 9) / 3 = 7 and (2*9 + 0) / 3 = 6.
    EXPECT_THAT(*average.Average(), testing::Pointwise(testing::FloatEq(), std::vector<float>{4.0f, 7.0f, 6.0f}));
}
