#include "Vorlen/Roomcal/Utilities/GraphUtils.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace Vorlen::Roomcal::Utilities;
using Vorlen::Utilities::Complex;

namespace {

std::vector<float> RandomValues(std::mt19937& random, std::size_t n, float low, float high) {
    std::uniform_real_distribution<float> value(low, high);
    std::vector<float> values(n);
    for (float& v : values) {
        v = value(random);
    }
    return values;
}

// The windowed mean written out directly, in double precision: element c averages
// [c - w + 1, c + w], clipped at the end, and [0, c + w - 1] for the first w elements.
std::vector<double> DirectWindowedMean(const std::vector<float>& source, int w) {
    const int n = static_cast<int>(source.size());
    std::vector<double> result(source.size());
    for (int c = 0; c < n; ++c) {
        int first = c < w ? 0 : c - w + 1;
        int last = c < w ? c + w - 1 : std::min(n - 1, c + w);
        double sum = 0.0;
        for (int k = first; k <= last; ++k) {
            sum += source[static_cast<std::size_t>(k)];
        }
        result[static_cast<std::size_t>(c)] = sum / (last - first + 1);
    }
    return result;
}

std::vector<double> LogPositions(double start, double end, std::size_t n) {
    std::vector<double> positions;
    std::vector<int> dummy(n);
    GraphUtils::ForEachLog(dummy, start, end, [&](double frequency, int&) { positions.push_back(frequency); });
    return positions;
}

} // namespace

TEST(GraphUtils, SmoothUniformAveragesAClippedWindow) {
    std::vector<float> ramp{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(GraphUtils::SmoothUniform(ramp, 2),
              (std::vector<float>{0.5f, 1, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f, 8, 8.5f}));

    // A constant stays that constant for every window, including the widest (2w = n).
    struct Case {
        std::size_t n;
        int w;
        float value;
    };
    for (Case c : {Case{2, 1, -3.5f}, Case{10, 5, 0.25f}, Case{11, 3, 42.0f}, Case{2048, 62, -100.0f}}) {
        std::vector<float> constant(c.n, c.value);
        EXPECT_EQ(GraphUtils::SmoothUniform(constant, c.w), constant) << "n=" << c.n << " w=" << c.w;
    }
}

TEST(GraphUtils, SmoothUniformKeepsTheRoundingOfItsSinglePrecisionRunningSum) {
    // 2^24 + 1 rounds back to 2^24, so once the large value leaves the sum the ones it swallowed
    // are missing: the stored curves carry exactly this arithmetic.
    std::vector<float> source{16777216.0f, 1, 1, 1};
    EXPECT_EQ(GraphUtils::SmoothUniform(source, 2), (std::vector<float>{8388608.0f, 5592405.5f, 0.0f, -0.5f}));
}

TEST(GraphUtils, SmoothUniformMatchesADirectWindowedMean) {
    std::mt19937 random(20240611);
    for (int trial = 0; trial < 400; ++trial) {
        std::size_t n = std::uniform_int_distribution<std::size_t>(2, 600)(random);
        int w = std::uniform_int_distribution<int>(1, static_cast<int>(n / 2))(random);
        std::vector<float> source = RandomValues(random, n, -100.0f, 20.0f);
        std::vector<float> smoothed = GraphUtils::SmoothUniform(source, w);
        std::vector<double> expected = DirectWindowedMean(source, w);
        // Each of the ~2n updates of the running sum (at most 2w * 100 in size) may round by one
        // ulp; divided by at least w that bounds the error of every mean.
        double tolerance = 4.0 * static_cast<double>(n) * FLT_EPSILON * 100.0;
        ASSERT_EQ(smoothed.size(), n);
        for (std::size_t c = 0; c < n; ++c) {
            ASSERT_NEAR(smoothed[c], expected[c], tolerance) << "n=" << n << " w=" << w << " c=" << c;
        }
    }
}

TEST(GraphUtils, SmoothUniformRejectsWindowsOutsideTheArray) {
    std::vector<float> ten(10, 1.0f);
    for (int w : {0, -1, 6, std::numeric_limits<int>::max()}) {
        try {
            GraphUtils::SmoothUniform(ten, w);
            FAIL() << "accepted w=" << w;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find("windowSize"), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(GraphUtils::SmoothUniform(std::vector<float>{}, 1), std::invalid_argument);
}

TEST(GraphUtils, SmoothGraphWindowFollowsTheOctaveWidth) {
    std::mt19937 random(7);
    struct Case {
        std::size_t n;
        float start;
        float end;
        float octave;
        int window;
    };
    const Case cases[] = {
        {2048, 10.0f, 20000.0f, 0.33333334f, 62},
        {2048, 10.0f, 20000.0f, 0.16666667f, 31},
        {2048, 10.0f, 20000.0f, 1.0f, 186},
        // A start of 0 measures the range from 1 Hz: log2(1024) = 10 octaves.
        {1000, 0.0f, 1024.0f, 0.5f, 50},
    };
    for (const Case& c : cases) {
        std::vector<float> samples = RandomValues(random, c.n, -10.0f, 10.0f);
        std::vector<float> smoothed = GraphUtils::SmoothGraph(samples, c.start, c.end, c.octave);
        EXPECT_EQ(smoothed, GraphUtils::SmoothUniform(samples, c.window)) << "octave " << c.octave;
        EXPECT_NE(smoothed, GraphUtils::SmoothUniform(samples, c.window + 1)) << "octave " << c.octave;
    }

    std::vector<float> samples = RandomValues(random, 2048, -10.0f, 10.0f);
    EXPECT_EQ(GraphUtils::SmoothGraph(samples, 10.0f, 20000.0f),
              GraphUtils::SmoothGraph(samples, 10.0f, 20000.0f, 0.33333334f));
    EXPECT_EQ(GraphUtils::SmoothGraph(samples, 10.0f, 20000.0f, 0.0f), samples);
    // A window wider than half the graph, or none at all, is refused rather than guessed.
    EXPECT_THROW(GraphUtils::SmoothGraph(samples, 10.0f, 20000.0f, 8.0f), std::invalid_argument);
    EXPECT_THROW(GraphUtils::SmoothGraph(samples, 1000.0f, 1000.0f, 0.5f), std::invalid_argument);
    EXPECT_THROW(GraphUtils::SmoothGraph(samples, 10.0f, 20000.0f, 0.001f), std::invalid_argument);
}

TEST(GraphUtils, TwoWidthSmoothingBlendsAlongTheIndex) {
    std::mt19937 random(99);
    const std::size_t n = 2048;
    std::vector<float> samples = RandomValues(random, n, -20.0f, 20.0f);
    std::vector<float> a = GraphUtils::SmoothGraph(samples, 10.0f, 20000.0f, 0.33333334f);
    std::vector<float> b = GraphUtils::SmoothGraph(samples, 10.0f, 20000.0f, 0.16666667f);
    std::vector<float> blend = GraphUtils::SmoothGraph(samples, 10.0f, 20000.0f, 0.33333334f, 0.16666667f);
    ASSERT_EQ(blend.size(), n);
    EXPECT_EQ(blend[0], a[0]);
    EXPECT_NEAR(blend[n / 2], 0.5 * (static_cast<double>(a[n / 2]) + b[n / 2]), 1e-5);
    for (std::size_t i = 0; i < n; ++i) {
        double weight = static_cast<double>(i) / static_cast<double>(n);
        double expected = a[i] + weight * (static_cast<double>(b[i]) - a[i]);
        ASSERT_NEAR(blend[i], expected, 1e-5) << "i=" << i;
    }
    // The blend never quite reaches the narrow smoothing: the last weight is (n - 1) / n.
    EXPECT_NE(a[n - 1], b[n - 1]);
    EXPECT_NE(blend[n - 1], b[n - 1]);

    // Single-precision blend: ((1/n) * i) * (b - a) added to a, all in float. A double blend or
    // another grouping gives other values at indices 6, 7 and 9 of this small graph (one and
    // two octaves over a ten-octave range give windows of 1 and 2).
    std::vector<float> small{0.1f, 3.7f, -2.2f, 5.9f, 1.3f, -0.4f, 7.7f, 2.6f, -3.1f, 4.4f};
    std::vector<float> expected{0.100000001f, 0.728333294f, 1.91499996f, 2.86500001f, 1.71999991f,
                                3.2249999f,   3.07999969f,  1.95499992f, 1.17000008f, 1.0250001f};
    EXPECT_EQ(GraphUtils::SmoothGraph(small, 1.0f, 1024.0f, 1.0f, 2.0f), expected);
}

TEST(GraphUtils, ConvertToGraphReadsTheBinAtOrBelowEachPosition) {
    const int sampleRate = 48000;
    const std::size_t bins = 16384;
    // Bin k of the full spectrum has magnitude 5k; value k of the half spectrum is k.
    std::vector<Complex> response(bins);
    for (std::size_t k = 0; k < bins; ++k) {
        response[k] = Complex(3.0f * static_cast<float>(k), 4.0f * static_cast<float>(k));
    }
    std::vector<float> half(bins / 2);
    for (std::size_t k = 0; k < half.size(); ++k) {
        half[k] = static_cast<float>(k);
    }

    std::vector<float> full = GraphUtils::ConvertToGraph(response, 20.0, 16000.0, sampleRate, 1024);
    std::vector<float> fromHalf = GraphUtils::ConvertToGraph(half, 20.0, 16000.0, sampleRate, 1024);
    ASSERT_EQ(full.size(), 1024u);
    ASSERT_EQ(fromHalf.size(), 1024u);
    EXPECT_EQ(full[0], 30.0f);   // 20 * 16384 / 48000 = 6.83: bin 6
    EXPECT_EQ(fromHalf[0], 6.0f); // 20 * 2 * 8192 / 48000: the same bin
    std::vector<double> positions = LogPositions(20.0, 16000.0, 1024);
    for (std::size_t i = 0; i < positions.size(); ++i) {
        double exact = positions[i] * static_cast<double>(bins) / sampleRate;
        float bin = fromHalf[i];
        ASSERT_LE(bin, exact) << i;
        ASSERT_GT(bin + 1.0, exact) << i;
        ASSERT_FLOAT_EQ(full[i], 5.0f * bin) << i;
    }
    EXPECT_EQ(fromHalf.back(), 5461.0f); // 16000 Hz is bin 5461.33

    EXPECT_TRUE(GraphUtils::ConvertToGraph(half, 20.0, 16000.0, sampleRate, 0).empty());
}

TEST(GraphUtils, ConvertToGraphRefusesPositionsOutsideTheResponse) {
    std::vector<Complex> response(16384, Complex(1.0f));
    std::vector<float> half(8192, 1.0f);
    // The half spectrum ends just below half the sample rate, the full one just below the rate:
    // a position exactly there would read one past the last value.
    EXPECT_EQ(GraphUtils::ConvertToGraph(half, 23999.0, 30000.0, 48000, 1).size(), 1u);
    EXPECT_THROW(GraphUtils::ConvertToGraph(half, 24000.0, 30000.0, 48000, 1), std::out_of_range);
    EXPECT_THROW(GraphUtils::ConvertToGraph(half, 20.0, 30000.0, 48000, 512), std::out_of_range);
    EXPECT_NO_THROW(GraphUtils::ConvertToGraph(response, 20.0, 24000.0, 48000, 512));
    EXPECT_THROW(GraphUtils::ConvertToGraph(response, 48000.0, 50000.0, 48000, 1), std::out_of_range);
    EXPECT_THROW(GraphUtils::ConvertToGraph(response, 20.0, 60000.0, 48000, 512), std::out_of_range);
    EXPECT_THROW(GraphUtils::ConvertToGraph(response, 0.0, 20000.0, 48000, 512), std::out_of_range);
    EXPECT_THROW(GraphUtils::ConvertToGraph(response, -5.0, 20000.0, 48000, 512), std::out_of_range);
    EXPECT_THROW(GraphUtils::ConvertToGraph(response, 20.0, 20000.0, 0, 512), std::out_of_range);
    EXPECT_THROW(GraphUtils::ConvertToGraph(std::span<const Complex>{}, 20.0, 20000.0, 48000, 1), std::out_of_range);
    EXPECT_THROW(GraphUtils::ConvertToGraph(half, 20.0, 20000.0, 48000, -1), std::out_of_range);
}

TEST(GraphUtils, WalkersVisitEveryElementAtItsFrequency) {
    std::vector<double> linear(8192);
    GraphUtils::ForEachLin(linear, 0.0, 24000.0, [](double frequency, double& element) { element = frequency; });
    EXPECT_EQ(linear.front(), 0.0);
    EXPECT_EQ(linear.back(), 24000.0);
    EXPECT_DOUBLE_EQ(linear[4096], 4096.0 * 24000.0 / 8191.0);

    std::vector<double> single(1);
    GraphUtils::ForEachLin(single, 100.0, 200.0, [](double frequency, double& element) { element = frequency; });
    EXPECT_EQ(single[0], 100.0);

    // Logarithmic positions: each the previous one times the same step, ending on endFreq up to
    // rounding; a stored FrequencyFunction works as well as a lambda.
    std::vector<float> log(2048);
    std::vector<double> frequencies;
    FrequencyFunction<float> record = [&](double frequency, float& element) {
        frequencies.push_back(frequency);
        element = static_cast<float>(frequency);
    };
    GraphUtils::ForEachLog(log, 10.0, 20000.0, record);
    ASSERT_EQ(frequencies.size(), 2048u);
    EXPECT_EQ(frequencies.front(), 10.0);
    EXPECT_NEAR(frequencies.back(), 20000.0, 20000.0 * 1e-12);
    const double step = std::pow(10.0, (std::log10(20000.0) - std::log10(10.0)) / 2047.0);
    for (std::size_t i = 1; i < frequencies.size(); ++i) {
        ASSERT_EQ(frequencies[i], frequencies[i - 1] * step) << i;
    }
    EXPECT_EQ(log[100], static_cast<float>(frequencies[100]));
}

TEST(GraphUtils, DecibelConversions) {
    // The logarithm in double, the product by 20 in single precision: the expected values are
    // those of that arithmetic, which differ in the last bit from a double product.
    struct Case {
        float value;
        float decibels;
    };
    const Case cases[] = {
        {1.0f, 0.0f},
        {10.0f, 20.0f},
        {0.938604951f, -0.550343156f},
        {0.283484489f, -10.9494133f},
        {4.45387745f, 12.9747658f},
        {1e-5f, -100.0f},  // -100 exactly, not below
        {1e-6f, -100.0f},  // -120 floored
        {0.0f, -100.0f},
    };
    for (const Case& c : cases) {
        std::vector<float> curve{c.value};
        GraphUtils::ConvertToDecibels(curve);
        EXPECT_EQ(curve[0], c.decibels) << c.value;
    }

    std::vector<float> curve{1e-6f, 0.0f, 0.5f};
    GraphUtils::ConvertToDecibels(curve, -150.0f);
    EXPECT_FLOAT_EQ(curve[0], -120.0f);
    EXPECT_EQ(curve[1], -150.0f);
    EXPECT_FLOAT_EQ(curve[2], -6.0206f);
    std::vector<float> negative{-1.0f};
    GraphUtils::ConvertToDecibels(negative);
    EXPECT_TRUE(std::isnan(negative[0]));

    std::vector<float> gains{0.0f, 20.0f, -20.0f, -6.0206f, 3.0f};
    GraphUtils::ConvertFromDecibels(gains);
    EXPECT_EQ(gains[0], 1.0f);
    EXPECT_FLOAT_EQ(gains[1], 10.0f);
    EXPECT_FLOAT_EQ(gains[2], 0.1f);
    EXPECT_NEAR(gains[3], 0.5f, 1e-6);
    EXPECT_FLOAT_EQ(gains[4], 1.4125375f);
}

TEST(GraphUtils, LimitsAndNormalize) {
    std::vector<float> values{-3.5f, 7.25f, 0.0f, -12.0f, 7.0f};
    EXPECT_EQ(GraphUtils::Max(values), 7.25f);
    EXPECT_EQ(GraphUtils::GetLimits(values), std::make_pair(-12.0f, 7.25f));
    std::vector<float> negative{-4.0f, -2.0f, -9.0f};
    EXPECT_EQ(GraphUtils::Max(negative), -2.0f);
    EXPECT_EQ(GraphUtils::GetLimits(negative), std::make_pair(-9.0f, -2.0f));
    EXPECT_THROW(GraphUtils::Max(std::vector<float>{}), std::invalid_argument);
    EXPECT_THROW(GraphUtils::GetLimits(std::vector<float>{}), std::invalid_argument);

    std::vector<float> graph{0.0f, 2.0f, 4.0f};
    GraphUtils::Normalize(graph);
    EXPECT_EQ(graph, (std::vector<float>{-2.0f, 0.0f, 2.0f}));
    std::vector<float> offset{100.5f, 101.5f, 99.5f, 102.5f};
    GraphUtils::Normalize(offset);
    EXPECT_EQ(offset, (std::vector<float>{-0.5f, 0.5f, -1.5f, 1.5f}));
}

TEST(GraphUtils, CorrelationMatchesADoublePrecisionPearson) {
    auto pearson = [](const std::vector<float>& x, const std::vector<float>& y, int start, int end) {
        double mx = 0.0, my = 0.0;
        for (float v : x) mx += v;
        for (float v : y) my += v;
        mx /= static_cast<double>(x.size());
        my /= static_cast<double>(y.size());
        double sxy = 0.0, sxx = 0.0, syy = 0.0;
        for (int k = start; k < end; ++k) {
            double dx = x[static_cast<std::size_t>(k)] - mx;
            double dy = y[static_cast<std::size_t>(k)] - my;
            sxy += dx * dy;
            sxx += dx * dx;
            syy += dy * dy;
        }
        return sxy / (std::sqrt(sxx) * std::sqrt(syy));
    };
    std::mt19937 random(3);
    for (int trial = 0; trial < 50; ++trial) {
        std::size_t n = std::uniform_int_distribution<std::size_t>(3, 500)(random);
        std::vector<float> x = RandomValues(random, n, -50.0f, 50.0f);
        std::vector<float> noise = RandomValues(random, n, -30.0f, 30.0f);
        std::vector<float> y(n);
        for (std::size_t k = 0; k < n; ++k) {
            y[k] = 0.5f * x[k] + noise[k];
        }
        EXPECT_NEAR(GraphUtils::Correlation(x, y), pearson(x, y, 0, static_cast<int>(n)), 1e-12);
        int start = static_cast<int>(n / 4);
        int end = static_cast<int>(3 * n / 4) + 1;
        EXPECT_NEAR(GraphUtils::Correlation(x, y, start, end), pearson(x, y, start, end), 1e-12);
    }

    std::vector<float> x{1, 2, 3, 4, 5};
    std::vector<float> same{11, 12, 13, 14, 15};
    std::vector<float> opposite{5, 4, 3, 2, 1};
    EXPECT_NEAR(GraphUtils::Correlation(x, same), 1.0, 1e-15);
    EXPECT_NEAR(GraphUtils::Correlation(x, opposite), -1.0, 1e-15);
    // Over a part of the arrays the means stay those of the whole arrays: {10, 10} alone has no
    // variation, but against the whole mean of 4 it has, so [3, 5) gives 3 / sqrt(10), not NaN.
    std::vector<float> jump{0, 0, 0, 10, 10};
    EXPECT_NEAR(GraphUtils::Correlation(x, jump, 3, 5), 3.0 / std::sqrt(10.0), 1e-15);
    std::vector<float> shorter{1, 2, 3};
    EXPECT_THROW(GraphUtils::Correlation(x, shorter), std::out_of_range);
    EXPECT_THROW(GraphUtils::Correlation(x, same, 2, 6), std::out_of_range);
    EXPECT_THROW(GraphUtils::Correlation(x, same, 3, 2), std::out_of_range);
    EXPECT_THROW(GraphUtils::Correlation(x, same, -1, 2), std::out_of_range);
}
