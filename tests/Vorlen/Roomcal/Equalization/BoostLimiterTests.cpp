// The boost limiter: lists within the limit stay as they are; lists above it come within it at
// every frequency (checked here on a grid of its own, twice as dense, with a direct evaluation
// of the transfer functions), by lowering boosts only, to multiples of the precision; the
// realisation decides what counts as the response.
#include "Vorlen/Roomcal/Equalization/BoostLimiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace {

using Vorlen::Filters::PeakingEQ;
using Vorlen::Roomcal::Equalization::BoostLimiter;
using Realisation = BoostLimiter::Realisation;

// The summed response of the stored coefficients at `f`, evaluated directly.
double SummedDecibels(const std::vector<PeakingEQ>& filters, double f) {
    double sum = 0;
    for (const PeakingEQ& filter : filters) {
        const auto& c = filter.Coefficients();
        const std::complex<double> z1 = std::polar(1.0, -2 * std::numbers::pi * f / filter.SampleRate());
        const std::complex<double> z2 = z1 * z1;
        sum += 20 * std::log10(std::abs((static_cast<double>(c.b0) + static_cast<double>(c.b1) * z1 +
                                         static_cast<double>(c.b2) * z2) /
                                        (1.0 + static_cast<double>(c.a1) * z1 + static_cast<double>(c.a2) * z2)));
    }
    return sum;
}

// The largest summed response from 10 Hz to 20 kHz at 3072 points per octave.
double LargestSum(const std::vector<PeakingEQ>& filters) {
    double largest = -1e9;
    for (double f = 10; f <= 20000; f *= std::exp2(1.0 / 3072)) {
        largest = std::max(largest, SummedDecibels(filters, f));
    }
    return largest;
}

std::vector<PeakingEQ> Bells(int sampleRate, std::initializer_list<std::tuple<double, double, double>> settings) {
    std::vector<PeakingEQ> filters;
    for (const auto& [frequency, q, gain] : settings) {
        filters.emplace_back(sampleRate, frequency, q, gain);
    }
    return filters;
}

const BoostLimiter watching(10, 20000, Realisation::Coefficients);

TEST(BoostLimiterTest, ListWithinTheLimitStaysAsItIs) {
    std::vector<PeakingEQ> filters = Bells(48000, {{50, 4, 5.5}, {400, 2, -6}, {3000, 1, 2}});
    const std::vector<PeakingEQ> before = filters;
    EXPECT_EQ(watching.Apply(filters, 6, 0.01), 0);
    for (std::size_t i = 0; i < filters.size(); ++i) {
        EXPECT_EQ(filters[i].Coefficients(), before[i].Coefficients()) << i;
    }
}

// Overlapping bells stacked on one stretch, as a fit builds a boost held at its cap, cut
// neighbours, and a far-away boost within the limit.
TEST(BoostLimiterTest, StackedBoostsComeWithinTheLimitByLoweringBoostsOnly) {
    struct Case {
        const char* what;
        int sampleRate;
        std::vector<PeakingEQ> filters;
        double limit, precision;
    };
    const Case cases[] = {
        {"wide and narrow at 40 Hz, 96 kHz", 96000, Bells(96000, {{40, 1.4, 6}, {42, 12, 4}, {60, 5, -3}, {2000, 2, 2.5}}), 6, 0.01},
        {"a flat top of five bells", 48000,
         Bells(48000, {{30, 3, 6}, {38, 3, 6}, {47, 3, 6}, {59, 3, 6}, {74, 3, 6}, {120, 6, -8}}), 6, 0.01},
        {"generic settings: half-dB steps", 48000, Bells(48000, {{80, 1.5, 2}, {50, 15, 2}, {48, 12, 1}}), 2, 0.5},
        {"third-octave bands at their maximum", 48000,
         Bells(48000, {{100, 4.3, 6}, {125, 4.3, 6}, {160, 4.3, 6}, {200, 4.3, 6}}), 6, 0.01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<PeakingEQ> filters = c.filters;
        ASSERT_GT(LargestSum(filters), c.limit + 0.5) << "the case must start above the limit";
        EXPECT_GT(watching.Apply(filters, c.limit, c.precision), 0);
        // Tolerance over the limit on the limiter's own grid; between its points (1536 per
        // octave) a bell of Q 15 and +6 dB falls by less than 0.001 dB.
        EXPECT_LE(LargestSum(filters), c.limit + BoostLimiter::Tolerance + 0.001);
        for (std::size_t i = 0; i < filters.size(); ++i) {
            const PeakingEQ& before = c.filters[i];
            EXPECT_EQ(filters[i].CenterFreq(), before.CenterFreq());
            EXPECT_EQ(filters[i].Q(), before.Q());
            if (before.Gain() <= 0) {
                EXPECT_EQ(filters[i].Gain(), before.Gain()) << "cuts stay";
            } else {
                EXPECT_LE(filters[i].Gain(), before.Gain());
                EXPECT_GE(filters[i].Gain(), 0) << "a boost is never turned into a cut";
            }
            const double steps = filters[i].Gain() / c.precision;
            EXPECT_NEAR(steps, std::round(steps), 1e-6) << "a multiple of the precision";
        }
    }
}

TEST(BoostLimiterTest, RealisationDecidesTheResponse) {
    // At 96 kHz the stored coefficients of a +6 dB bell of Q 20 at 20 Hz peak over 1 dB higher
    // than its design: a set that carries coefficients needs more taken off.
    const std::vector<PeakingEQ> original = Bells(96000, {{20, 20, 6}});
    const BoostLimiter byCoefficients(10, 20000, Realisation::Coefficients);
    const BoostLimiter byDesign(10, 20000, Realisation::Design);
    EXPECT_GT(byCoefficients.Peak(original), byDesign.Peak(original) + 1);
    EXPECT_NEAR(byDesign.Peak(original), 6, 0.01);
    std::vector<PeakingEQ> coefficients = original;
    std::vector<PeakingEQ> design = original;
    byCoefficients.Apply(coefficients, 5, 0.01);
    byDesign.Apply(design, 5, 0.01);
    EXPECT_LE(byCoefficients.Peak(coefficients), 5 + BoostLimiter::Tolerance);
    EXPECT_LE(byDesign.Peak(design), 5 + BoostLimiter::Tolerance);
    EXPECT_LT(coefficients.front().Gain(), design.front().Gain());
}

TEST(BoostLimiterTest, FloorAndEdges) {
    // A boost may not go below a positive minimum gain: the limit is then out of reach.
    std::vector<PeakingEQ> floored = Bells(48000, {{100, 2, 8}});
    watching.Apply(floored, 3, 0.5, 6);
    EXPECT_EQ(floored.front().Gain(), 6);
    // Cuts alone cannot be lowered to meet a limit below 0 dB.
    std::vector<PeakingEQ> cuts = Bells(48000, {{100, 2, -4}});
    EXPECT_EQ(watching.Apply(cuts, -10, 0.01), 0);
    EXPECT_EQ(cuts.front().Gain(), -4);
    std::vector<PeakingEQ> none;
    EXPECT_EQ(watching.Apply(none, 0, 0.01), 0);
    EXPECT_EQ(watching.Peak(none), 0);
    std::vector<PeakingEQ> one = Bells(48000, {{100, 2, 8}});
    EXPECT_THROW(watching.Apply(one, 3, 0), std::invalid_argument);
    // Above the half sample rate nothing is checked: a watched band beyond it is cut there.
    const BoostLimiter beyond(30000, 40000, Realisation::Coefficients);
    EXPECT_EQ(beyond.Apply(one, 3, 0.01), 0);
}

} // namespace
