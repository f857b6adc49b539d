#include "Lanternfig/Simulation/RandomStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>

namespace {

using Lanternfig::Simulation::RandomStream;
using Lanternfig::Simulation::SplitMix64;

// Published outputs of the splitmix64 reference generator: every stream seeds from it, so a slip
// in a constant or a shift would silently change every simulated room.
TEST(RandomStreamTests, SplitMix64MatchesTheReferenceOutputs) {
    struct Case {
        std::uint64_t seed;
        std::uint64_t outputs[3];
    };
    const Case cases[] = {
        {0, {0xE220A8397B1DCDAFull, 0x6E789E6AA1B965F4ull, 0x06C45D188009454Full}},
        {1234567, {6457827717110365317ull, 3203168211198807973ull, 9817491932198370423ull}},
    };
    for (const Case& c : cases) {
        SplitMix64 generator(c.seed);
        for (std::uint64_t expected : c.outputs) {
            EXPECT_EQ(generator.Next(), expected) << "seed " << c.seed;
        }
    }
}

TEST(RandomStreamTests, SameSeedSameStreamAndDerivedSeedsAreIndependent) {
    RandomStream a(42);
    RandomStream b(42);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(a.Next(), b.Next());
    }
    // Neighbouring seeds and keys must not give related streams.
    std::set<std::uint64_t> firsts;
    for (std::uint64_t key = 0; key < 64; ++key) {
        EXPECT_EQ(RandomStream::Derive(7, key), RandomStream::Derive(7, key));
        firsts.insert(RandomStream(RandomStream::Derive(7, key)).Next());
        firsts.insert(RandomStream(RandomStream::Derive(8, key)).Next());
    }
    EXPECT_EQ(firsts.size(), 128u);
}

TEST(RandomStreamTests, UniformStaysInItsRange) {
    RandomStream random(3);
    double lowest = 1;
    double highest = 0;
    for (int i = 0; i < 100000; ++i) {
        double u = random.Uniform();
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
        lowest = std::min(lowest, u);
        highest = std::max(highest, u);
        double v = random.Uniform(-2.5, 4.0);
        ASSERT_GE(v, -2.5);
        ASSERT_LT(v, 4.0);
    }
    EXPECT_LT(lowest, 0.001);
    EXPECT_GT(highest, 0.999);
}

// The moments and the tail weight of a normal distribution; a uniform or a badly scaled transform
// fails at least one of them. The stream is fixed, so the figures are too.
TEST(RandomStreamTests, NormalHasTheShapeOfAStandardNormal) {
    RandomStream random(11);
    const int n = 200000;
    double sum = 0;
    double squares = 0;
    double fourth = 0;
    int beyond196 = 0;
    int beyond3 = 0;
    for (int i = 0; i < n; ++i) {
        double z = random.Normal();
        ASSERT_TRUE(std::isfinite(z));
        sum += z;
        squares += z * z;
        fourth += z * z * z * z;
        beyond196 += std::abs(z) > 1.959964 ? 1 : 0;
        beyond3 += std::abs(z) > 3.0 ? 1 : 0;
    }
    double mean = sum / n;
    double variance = squares / n - mean * mean;
    EXPECT_NEAR(mean, 0.0, 0.01);
    EXPECT_NEAR(variance, 1.0, 0.015);
    EXPECT_NEAR(fourth / n, 3.0, 0.1); // kurtosis of the normal distribution
    EXPECT_NEAR(static_cast<double>(beyond196) / n, 0.05, 0.003);
    EXPECT_NEAR(static_cast<double>(beyond3) / n, 0.0027, 0.0006);
}

} // namespace
