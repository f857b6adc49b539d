#include "Vorlen/Utilities/MovingAverage.h"

#include <gtest/gtest.h>

#include <vector>

using Vorlen::Utilities::MovingAverage;

TEST(MovingAverage, FollowsTheLastFramesOfItsWindow) {
    // Window of 3, single-element frames 1..6. The first frame fills the whole window, so the
    // early averages lean on it: {1,1,1}, {1,1,2}, {1,2,3}, then the true last three.
    MovingAverage average(3);
    EXPECT_FALSE(average.Average().has_value());
    const float expected[] = {1.0f, 4.0f / 3.0f, 2.0f, 3.0f, 4.0f, 5.0f};
    for (int i = 0; i < 6; ++i) {
        std::vector<float> frame{static_cast<float>(i + 1)};
        average.AddFrame(frame);
        ASSERT_TRUE(average.Average().has_value());
        EXPECT_NEAR((*average.Average())[0], expected[i], 1e-6) << "after frame " << i + 1;
    }
}

TEST(MovingAverage, KeepsItsOwnCopyOfEachFrame) {
    MovingAverage average(2);
    std::vector<float> frame{2.0f, -4.0f};
    average.AddFrame(frame);
    // Reusing one buffer for every frame must not change what later leaves the window.
    frame = {4.0f, 0.0f};
    average.AddFrame(frame);
    EXPECT_EQ(*average.Average(), (std::vector<float>{3.0f, -2.0f}));
    frame = {6.0f, 8.0f};
    average.AddFrame(frame);
    EXPECT_EQ(*average.Average(), (std::vector<float>{5.0f, 4.0f}));
}

TEST(MovingAverage, ResetAndLengthChangeStartOver) {
    MovingAverage average(4);
    average.AddFrame(std::vector<float>{10.0f, 10.0f});
    average.AddFrame(std::vector<float>{30.0f, 30.0f});
    EXPECT_EQ(*average.Average(), (std::vector<float>{15.0f, 15.0f}));

    average.Reset();
    EXPECT_FALSE(average.Average().has_value());
    average.AddFrame(std::vector<float>{-1.0f, 2.0f});
    EXPECT_EQ(*average.Average(), (std::vector<float>{-1.0f, 2.0f}));
    average.AddFrame(std::vector<float>{3.0f, 2.0f});
    EXPECT_EQ(*average.Average(), (std::vector<float>{0.0f, 2.0f}));

    average.AddFrame(std::vector<float>{7.0f, 8.0f, 9.0f});
    EXPECT_EQ(*average.Average(), (std::vector<float>{7.0f, 8.0f, 9.0f}));
    average.AddFrame(std::vector<float>{11.0f, 8.0f, 1.0f});
    EXPECT_EQ(*average.Average(), (std::vector<float>{8.0f, 8.0f, 7.0f}));

    // A written average is what the next frames adjust: the oldest frame {7, 8, 9} leaves it.
    average.SetAverage(std::vector<float>{0.0f, 0.0f, 0.0f});
    average.AddFrame(std::vector<float>{4.0f, 4.0f, 4.0f});
    EXPECT_EQ(*average.Average(), (std::vector<float>{-0.75f, -1.0f, -1.25f}));
}

TEST(MovingAverage, NeedsAWindow) {
    EXPECT_THROW(MovingAverage(0), std::invalid_argument);
    EXPECT_THROW(MovingAverage(-2), std::invalid_argument);
}
