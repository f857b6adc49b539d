#include "Vorlen/Utilities/TimeWindowedAverage.h"

#include <gtest/gtest.h>

#include <vector>

using Vorlen::Utilities::TimeWindowedAverage;
using namespace std::chrono_literals;

namespace {

// A clock the test moves by hand.
struct ManualClock {
    TimeWindowedAverage::TimePoint now{};
    TimeWindowedAverage::Clock Get() {
        return [this] { return now; };
    }
};

} // namespace

TEST(TimeWindowedAverage, DropsAFrameOnceItIsMoreThanTheSpanOld) {
    ManualClock clock;
    TimeWindowedAverage average(1s, clock.Get());
    struct Step {
        std::chrono::microseconds at;
        float value;
        float mean;
    };
    const Step steps[] = {
        {0us, 10.0f, 10.0f},
        {500000us, 20.0f, 15.0f},
        {1000000us, 30.0f, 20.0f},  // the first frame is exactly one second old: kept
        {1000001us, 40.0f, 30.0f},  // now it is older: dropped
        {1500001us, 50.0f, 40.0f},  // the frame of 0.5 s is exactly one second old: kept
        {3000000us, 60.0f, 60.0f},  // everything else has expired
    };
    for (const Step& step : steps) {
        clock.now = TimeWindowedAverage::TimePoint(step.at);
        std::vector<float> frame{step.value, -step.value};
        average.AddFrame(frame);
        ASSERT_TRUE(average.Average().has_value());
        EXPECT_FLOAT_EQ((*average.Average())[0], step.mean) << step.at.count();
        EXPECT_FLOAT_EQ((*average.Average())[1], -step.mean) << step.at.count();
    }
}

TEST(TimeWindowedAverage, KeepsItsOwnCopyOfEachFrame) {
    ManualClock clock;
    TimeWindowedAverage average(1s, clock.Get());
    std::vector<float> buffer{1.0f};
    average.AddFrame(buffer);
    buffer[0] = 3.0f;
    clock.now += 100ms;
    average.AddFrame(buffer);
    EXPECT_EQ(*average.Average(), std::vector<float>{2.0f});
    // The first frame leaves the sum with the value it entered with.
    buffer[0] = 5.0f;
    clock.now += 1s;
    average.AddFrame(buffer);
    EXPECT_EQ(*average.Average(), std::vector<float>{4.0f});
}

TEST(TimeWindowedAverage, LengthChangeAndResetStartOver) {
    ManualClock clock;
    TimeWindowedAverage average(1s, clock.Get());
    average.AddFrame(std::vector<float>{2.0f, 4.0f});
    average.AddFrame(std::vector<float>{4.0f, 8.0f});
    EXPECT_EQ(*average.Average(), (std::vector<float>{3.0f, 6.0f}));

    average.AddFrame(std::vector<float>{1.0f, 2.0f, 3.0f});
    EXPECT_EQ(*average.Average(), (std::vector<float>{1.0f, 2.0f, 3.0f}));
    average.AddFrame(std::vector<float>{3.0f, 2.0f, 1.0f});
    EXPECT_EQ(*average.Average(), (std::vector<float>{2.0f, 2.0f, 2.0f}));

    average.Reset();
    EXPECT_FALSE(average.Average().has_value());
    average.AddFrame(std::vector<float>{9.0f, 9.0f, 9.0f});
    EXPECT_EQ(*average.Average(), (std::vector<float>{9.0f, 9.0f, 9.0f}));

    // A dropped average comes back from the running sum at the next frame.
    average.SetAverage(std::nullopt);
    average.AddFrame(std::vector<float>{3.0f, 3.0f, 3.0f});
    EXPECT_EQ(*average.Average(), (std::vector<float>{6.0f, 6.0f, 6.0f}));
}

TEST(TimeWindowedAverage, DefaultsToTheSteadyClock) {
    TimeWindowedAverage average(std::chrono::hours(1));
    EXPECT_EQ(average.TimeSpan(), std::chrono::hours(1));
    average.AddFrame(std::vector<float>{2.0f});
    average.AddFrame(std::vector<float>{6.0f});
    // Within an hour of each other on any machine: both frames count.
    EXPECT_EQ(*average.Average(), std::vector<float>{4.0f});

    TimeWindowedAverage empty(1s, TimeWindowedAverage::Clock{});
    empty.AddFrame(std::vector<float>{5.0f});
    EXPECT_EQ(*empty.Average(), std::vector<float>{5.0f});
}
