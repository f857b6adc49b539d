/*
 * Checks window shapes as plain functions of an argument from 0 to 2 pi, then their use on blocks
 * of samples and complex values. A rising half covers 0 to pi and a falling half pi to 2 pi, and
 * the later tests rebuild expected values from that mapping. They cover whole blocks, ranges with
 * a start, splitter and end, interleaved channels and single half windows. Tolerances differ
 * because some forms accumulate the argument in single precision while others compute it per
 * index.
 */
#include "Vorlen/Roomcal/Windowing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace Vorlen::Roomcal;
using Vorlen::Utilities::Complex;

namespace {
constexpr double Pi = std::numbers::pi;
// The shapes that vary with the argument; Rectangular and Disabled are 1 throughout and are
// covered by the table of cases.
const Window Shaped[] = {Window::Sine, Window::Hamming, Window::Hann, Window::Blackman, Window::BlackmanHarris, Window::Tukey};
} // namespace

TEST(Windowing, ShapesInBothPrecisions) {
    struct Case {
        Window shape;
        double x;
        double expected;
    };
    // The values follow from the cosine sums: Blackman at pi / 2 is 0.42 - 0.5 * 0 + 0.08 * (-1) =
    // 0.34. Tukey rises over the first pi / 4 and falls over the last, so pi / 8 from either end
    // gives 0.5. The point 0.01 past pi / 4 keeps clear of rounding at the threshold. A value
    // outside the enumeration acts like Rectangular.
    const Case cases[] = {
        {Window::Sine, 0, 0},           {Window::Sine, Pi, 1},
        {Window::Sine, Pi / 3, 0.5},    {Window::Hamming, 0, 0.08},
        {Window::Hamming, Pi, 1},       {Window::Hann, 0, 0},
        {Window::Hann, Pi / 2, 0.5},    {Window::Hann, Pi, 1},
        {Window::Blackman, 0, 0},       {Window::Blackman, Pi, 1},
        {Window::Blackman, Pi / 2, 0.34}, {Window::BlackmanHarris, 0, 0.00006},
        {Window::BlackmanHarris, Pi, 1}, {Window::Tukey, 0, 0},
        {Window::Tukey, Pi / 8, 0.5},   {Window::Tukey, Pi / 4 + 0.01, 1},
        {Window::Tukey, Pi, 1},         {Window::Tukey, 2 * Pi - Pi / 8, 0.5},
        {Window::Tukey, 2 * Pi, 0},     {Window::Rectangular, 1, 1},
        {Window::Disabled, 1, 1},       {static_cast<Window>(42), 1, 1},
    };
    for (const auto& c : cases) {
        const auto f = Windowing::GetWindowFunction(c.shape);
        const auto d = Windowing::GetWindowFunctionDouble(c.shape);
        EXPECT_NEAR(f(static_cast<float>(c.x)), c.expected, 2e-6) << static_cast<int>(c.shape) << " at " << c.x;
        EXPECT_NEAR(d(c.x), c.expected, 1e-12) << static_cast<int>(c.shape) << " at " << c.x;
    }
    // The two precisions agree everywhere (Tukey away from its thresholds).
    for (Window shape : Shaped) {
        const auto f = Windowing::GetWindowFunction(shape);
        const auto d = Windowing::GetWindowFunctionDouble(shape);
        for (int i = 0; i <= 1000; ++i) {
            const double x = 2 * Pi * i / 1000;
            EXPECT_NEAR(f(static_cast<float>(x)), d(x), 2e-6) << static_cast<int>(shape) << " at " << x;
        }
    }
}

TEST(Windowing, HannBlockOfOnes) {
    std::vector<float> block(16384, 1.0f);
    Windowing::ApplyWindow(block, Window::Hann);
    EXPECT_EQ(block[0], 0.0f);
    // Exactly 1 is expected, so the second half has to start at pi itself and not at the sum the
    // first half arrived at.
    EXPECT_EQ(block[8192], 1.0f);
    // Each half accumulates its argument over up to 8192 float additions, each rounded by at most
    // half an ulp (1.2e-7 below 2 pi): the halves may drift apart by 1e-3 in argument, 5e-4 in value
    // (the slope of Hann is at most 0.5).
    float worst = 0.0f;
    // Pairs samples at equal distance from the centre. Sample 0 is left out because its partner
    // would be 16384, one past the end.
    for (int j = 1; j < 8192; ++j) {
        worst = std::max(worst, std::fabs(block[8192 + j] - block[8192 - j]));
    }
    EXPECT_LT(worst, 5e-4f);
    // The last sample lies one step before 2 pi, so it is small but not zero: (1 - cos(2 pi /
    // 16384)) / 2 is about 3.7e-8.
    EXPECT_GT(block[16383], 0.0f);
    EXPECT_LT(block[16383], 1e-6f);
}

TEST(Windowing, WholeBlockIsThePeriodicWindow) {
    // Sample n of an N-block gets w(2 pi n / N), up to the rounding of the accumulated argument.
    for (Window shape : Shaped) {
        for (int n : {64, 4096}) {
            // Filling with 2 rather than 1 shows that the window multiplies the samples instead of
            // replacing them.
            std::vector<float> block(n, 2.0f);
            Windowing::ApplyWindow(block, shape);
            const auto w = Windowing::GetWindowFunctionDouble(shape);
            for (int i = 0; i < n; ++i) {
                ASSERT_NEAR(block[i], 2.0 * w(2 * Pi * i / n), 2e-4) << static_cast<int>(shape) << " " << n << " " << i;
            }
            // Complex form: both parts, the argument computed afresh per index.
            std::vector<Complex> values(n, Complex(2.0f, -1.0f));
            Windowing::ApplyWindow(values, shape);
            for (int i = 0; i < n; ++i) {
                ASSERT_NEAR(values[i].Real, 2.0 * w(2 * Pi * i / n), 2e-6) << static_cast<int>(shape) << " " << i;
                ASSERT_NEAR(values[i].Imaginary, -w(2 * Pi * i / n), 2e-6) << static_cast<int>(shape) << " " << i;
            }
        }
    }
}

TEST(Windowing, ThreeRegionRules) {
    const auto hann = Windowing::GetWindowFunctionDouble(Window::Hann);
    struct Case {
        Window left, right;
        int start, splitter, end;
    };
    const Case cases[] = {
        {Window::Disabled, Window::Hann, 10, 50, 90},
        {Window::Hann, Window::Disabled, 10, 50, 90},
        {Window::Rectangular, Window::Rectangular, 10, 50, 90},
        {Window::Hann, Window::Hann, 20, 20, 90},   // start == splitter: the rising half shapes nothing
        {Window::Hann, Window::Hann, -10, 50, 150}, // bounds beyond the array
    };
    for (const auto& c : cases) {
        std::vector<float> samples(100, 1.0f);
        std::vector<Complex> values(100, Complex(1.0f, 1.0f));
        Windowing::ApplyWindow(samples, c.left, c.right, c.start, c.splitter, c.end);
        Windowing::ApplyWindow(values, c.left, c.right, c.start, c.splitter, c.end);
        // The sample form starts a negative `start`'s rising half at 0; the complex form keeps it
        // in the argument.
        auto expected = [&](int i, int start) {
            if (i < c.splitter && c.left != Window::Disabled) {
                // With start 10 and splitter 50, index 30 gets hann(pi * 20 / 40) = 0.5. When
                // start equals splitter, each index on this side is below start and returns 0
                // before the division by zero could be reached.
                return i < start ? 0.0 : c.left == Window::Hann ? hann(Pi * (i - start) / (c.splitter - start)) : 1.0;
            }
            if (i >= c.splitter && c.right != Window::Disabled) {
                // The splitter itself belongs to the falling half and gets the full 1; end is
                // exclusive. With end at 150 the array stops midway through the fall.
                return i >= c.end ? 0.0 : c.right == Window::Hann ? hann(Pi + Pi * (i - c.splitter) / (c.end - c.splitter)) : 1.0;
            }
            return 1.0;
        };
        for (int i = 0; i < 100; ++i) {
            // For a start of -10 the two forms differ from the first index on: the samples begin
            // at hann(0) = 0, the complex values at hann(pi * 10 / 60), about 0.067.
            ASSERT_NEAR(samples[i], expected(i, std::max(c.start, 0)), 1e-6) << c.start << " " << c.splitter << " " << c.end << " at " << i;
            ASSERT_NEAR(values[i].Real, expected(i, c.start), 1e-6) << c.start << " " << c.splitter << " " << c.end << " at " << i;
            ASSERT_EQ(values[i].Real, values[i].Imaginary);
        }
    }
}

TEST(Windowing, InterleavedChannelsAreShapedAlike) {
    constexpr int Frames = 256;
    for (int channels : {1, 2, 3}) {
        std::vector<float> samples(Frames * channels);
        for (int i = 0; i < Frames * channels; ++i) {
            // Channel c holds the constant 1 + c, so a factor applied to the wrong channel or
            // frame shows up in the result.
            samples[i] = 1.0f + i % channels;
        }
        const int n = Frames * channels;
        // The bounds count interleaved samples, not frames: with two channels n / 2 is 256, the
        // start of frame 128. All channels of a frame must get the factor that the mono run below
        // gives to that frame.
        Windowing::ApplyWindow(samples, channels, Window::Blackman, Window::Hann, 0, n / 2, n);
        std::vector<float> mono(Frames, 1.0f);
        Windowing::ApplyWindow(mono, 1, Window::Blackman, Window::Hann, 0, Frames / 2, Frames);
        for (int f = 0; f < Frames; ++f) {
            for (int c = 0; c < channels; ++c) {
                ASSERT_FLOAT_EQ(samples[f * channels + c], mono[f] * (1.0f + c)) << channels << " " << f << " " << c;
            }
        }
    }
    std::vector<float> samples(8, 1.0f);
    EXPECT_THROW(Windowing::ApplyWindow(samples, 0, Window::Hann, Window::Hann, 0, 4, 8), std::invalid_argument);
    // A half window over a range: rising from `from` to `to`, falling when `to` lies below `from`.
    std::vector<float> half(20, 1.0f);
    Windowing::ApplyHalfWindow(half, 1, 4, 14, Window::Hann);
    // The ranges meet at 14 without overlapping, which matters because windows multiply. This call
    // falls from 1 at 14 to sin(11 pi / 12), about 0.26, at 19; its zero would be at 20, past the
    // array. Unlike the three-region form, a half window leaves samples outside its range
    // untouched, so the first four stay 1.
    Windowing::ApplyHalfWindow(half, 1, 20, 14, Window::Sine);
    for (int i = 0; i < 20; ++i) {
        double expected = i < 4 ? 1.0 : i < 14 ? (1 - std::cos(Pi * (i - 4) / 10)) / 2 : std::sin((Pi + Pi * (i - 14) / 6) / 2);
        ASSERT_NEAR(half[i], expected, 1e-6) << i;
    }
}
