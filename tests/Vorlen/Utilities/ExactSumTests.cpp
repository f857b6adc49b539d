/*
 * Checks that the accumulator yields the exact sum of its doubles, rounded once when Value is
 * called. Single cases cover ties, overflow and special values. Longer runs then test that Remove
 * undoes Add, that order does not matter and that millions of additions lose nothing. Expected
 * values are compared exactly, since any tolerance would hide the drift being looked for.
 */
#include "Vorlen/Utilities/ExactSum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using Vorlen::Utilities::ExactSum;

namespace {

double SumOf(std::initializer_list<double> values) {
    ExactSum sum;
    for (double v : values) {
        sum.Add(v);
    }
    return sum.Value();
}

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double tiny = std::numeric_limits<double>::denorm_min();
constexpr double big = std::numeric_limits<double>::max();

} // namespace

TEST(ExactSumTests, IsTheTrueSumRoundedOnce) {
    struct Case {
        const char* name;
        std::initializer_list<double> values;
        double expected;
    };
    // Next to 1.0 doubles are 2^-52 apart, so adding 2^-53 is an exact tie. In the case of big,
    // big and -big the partial sum exceeds the double range, so overflow may be decided only from
    // the final sum.
    const Case cases[] = {
        {"empty", {}, 0.0},
        {"cancellation a float sum loses", {1e16, 1.0, -1e16}, 1.0},
        {"ten times 0.1 (a float sum gives 0.9999999999999999)", {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1}, 1.0},
        {"a tie rounds to even", {1.0, std::ldexp(1.0, -53)}, 1.0},
        {"a tie rounds to even upwards", {1.0 + std::ldexp(1.0, -52), std::ldexp(1.0, -53)}, 1.0 + std::ldexp(1.0, -51)},
        {"just above a tie rounds up", {1.0, std::ldexp(1.0, -53), std::ldexp(1.0, -300)}, 1.0 + std::ldexp(1.0, -52)},
        {"negative sums", {-1.5, -2.25, 0.5}, -3.25},
        {"subnormals stay exact", {tiny, tiny, tiny}, 3 * tiny},
        {"beyond the largest double and back", {big, big, -big}, big},
        {"overflow", {big, big}, inf},
        {"negative overflow", {-big, -big}, -inf},
        {"infinity", {1.0, inf}, inf},
        {"opposite infinities", {inf, -inf}, std::nan("")},
        {"NaN", {1.0, std::nan("")}, std::nan("")},
    };
    for (const Case& c : cases) {
        double value = SumOf(c.values);
        // NaN is unequal to itself, so it needs its own check.
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(value)) << c.name;
        } else {
            EXPECT_EQ(value, c.expected) << c.name;
        }
    }
}

TEST(ExactSumTests, RemovingValuesRestoresTheSumOfTheRest) {
    // A sliding window over values of wildly different sizes: every window's value must equal a
    // fresh sum of just its values (a floating-point running sum drifts here).
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> exponent(-40.0, 40.0);
    std::vector<double> values(400);
    for (double& v : values) {
        // Magnitudes run from 1e-40 to 1e40, and about one value in three is negative.
        v = std::pow(10.0, exponent(random)) * (random() % 3 == 0 ? -1.0 : 1.0);
    }
    // Windows ending at 100 to 136 contain the infinity. From 137 on it has been removed and
    // finite sums must come back, so Remove has to undo special values too.
    values[100] = inf;
    ExactSum window;
    const std::size_t width = 37;
    for (std::size_t i = 0; i < values.size(); ++i) {
        window.Add(values[i]);
        // Once 37 earlier values are in, the oldest leaves after the new one enters, which keeps
        // indexes i - 36 to i. The first full window ends at i = 36.
        if (i >= width) {
            window.Remove(values[i - width]);
        }
        if (i + 1 >= width) {
            ExactSum fresh;
            for (std::size_t j = i + 1 - width; j <= i; ++j) {
                fresh.Add(values[j]);
            }
            ASSERT_EQ(window.Value(), fresh.Value()) << "window ending at " << i;
        }
    }
}

TEST(ExactSumTests, DoesNotDependOnTheOrderOfTheValues) {
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> value(-1e6, 1e6);
    std::vector<double> values(1000);
    for (double& v : values) {
        // The remainder is converted to double before 15 is subtracted, as unsigned arithmetic
        // would wrap below zero. The factors run from 1e-15 to 1e14.
        v = value(random) * std::pow(10.0, static_cast<double>(random() % 30) - 15);
    }
    ExactSum forward;
    for (double v : values) {
        forward.Add(v);
    }
    std::shuffle(values.begin(), values.end(), random);
    ExactSum shuffled;
    for (double v : values) {
        shuffled.Add(v);
    }
    EXPECT_EQ(forward.Value(), shuffled.Value());
    // Clear must make the object reusable as an empty sum.
    shuffled.Clear();
    EXPECT_EQ(shuffled.Value(), 0.0);
}

TEST(ExactSumTests, MillionsOfValuesStayExact) {
    // Enough additions to pass the accumulator's periodic carry step several times.
    const double x = 1.0 + std::ldexp(1.0, -52); // every mantissa bit counts
    ExactSum sum;
    for (int i = 0; i < 3000000; ++i) {
        sum.Add(x);
    }
    // 3e6 x = 3e6 + 6.7e-10, and the nearest double is one unit (2^-31) above 3e6.
    EXPECT_EQ(sum.Value(), std::nextafter(3e6, 4e6));
    // Taking out the same count must leave exactly zero, although the rounded total was not the
    // exact sum.
    for (int i = 0; i < 3000000; ++i) {
        sum.Remove(x);
    }
    EXPECT_EQ(sum.Value(), 0.0);
    // A negative value after the full drain shows that no carry or sign was left behind.
    sum.Add(-x);
    EXPECT_EQ(sum.Value(), -x);
}
