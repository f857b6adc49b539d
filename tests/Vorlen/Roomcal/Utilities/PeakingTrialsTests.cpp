/*
 * Holds the fast evaluation of a peaking filter against the plain one, which serves as the
 * reference. Both take a trial filter and a target curve, fill a changed curve and return its
 * error, and the two must agree in every bit rather than within a tolerance. The pair form must
 * likewise give what two separate evaluations give.
 */
#include "Vorlen/Roomcal/Utilities/PeakingTrials.h"

#include "Vorlen/Filters/PeakingEQ.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

using Vorlen::Filters::PeakingEQ;
using Vorlen::Roomcal::Utilities::PeakingTrials;

TEST(PeakingTrials, FastTrialsGiveTheBitsOfThePlainComputation) {
    std::mt19937 random(9);
    // Exponents are drawn evenly and raised with pow(10, x) below, so low and high octaves between
    // 15 Hz and 18 kHz turn up equally often.
    std::uniform_real_distribution<double> logFrequency(std::log10(15.0), std::log10(18000.0));
    std::uniform_real_distribution<double> q(10.0 / 256.0, 20.0);
    std::uniform_real_distribution<double> gain(-25.0, 25.0);
    std::uniform_real_distribution<float> level(-12.0f, 12.0f);
    struct Range {
        int sampleRate;
        double minFrequency, maxFrequency;
    };
    for (Range range : {Range{48000, 20.0, 16000.0}, Range{44100, 20.0, 16000.0}, Range{48000, 10.0, 20000.0}}) {
        // One instance serves all twelve trials of a range, so anything a trial left behind that
        // altered the next would show up as a mismatch.
        PeakingTrials trials(range.sampleRate, range.minFrequency, range.maxFrequency, 1024);
        std::vector<float> target(1024);
        for (float& v : target) {
            v = level(random);
        }
        for (int i = 0; i < 12; ++i) {
            // Random trials, a narrow bass bell that rings through the whole impulse and a treble
            // one that decays into a short subnormal cycle at once.
            const PeakingEQ trial = i == 0   ? PeakingEQ(range.sampleRate, 21.0, 20.0, -18.0)
                                    : i == 1 ? PeakingEQ(range.sampleRate, 15000.0, 3.0, 9.0)
                                             : PeakingEQ(range.sampleRate, std::pow(10.0, logFrequency(random)),
                                                         q(random), gain(random));
            std::vector<float> expected, actual;
            const float plainError = trials.EvaluatePlain(trial, target, expected);
            const float fastError = trials.Evaluate(trial, target, actual);
            // Comparing the bit patterns is stricter than comparing floats: 0.0f == -0.0f holds,
            // yet their bits differ.
            ASSERT_EQ(std::bit_cast<std::uint32_t>(fastError), std::bit_cast<std::uint32_t>(plainError))
                << trial.ToString();
            // The sizes must match before memcmp, which reads actual.size() floats from both
            // buffers.
            ASSERT_EQ(actual.size(), expected.size());
            ASSERT_EQ(std::memcmp(actual.data(), expected.data(), actual.size() * sizeof(float)), 0)
                << trial.ToString();
        }
        // A pair gives each trial's own result.
        const PeakingEQ a(range.sampleRate, 300.0, 4.0, -6.0), b(range.sampleRate, 300.0, 8.0, -6.0);
        std::vector<float> changedA, changedB, alone;
        float errorA = 0.0f, errorB = 0.0f;
        trials.EvaluatePair(a, b, target, changedA, changedB, errorA, errorB);
        // The plain path refills `alone` for each filter, so changedA has to be compared before b
        // is evaluated.
        EXPECT_EQ(errorA, trials.EvaluatePlain(a, target, alone));
        EXPECT_EQ(changedA, alone);
        EXPECT_EQ(errorB, trials.EvaluatePlain(b, target, alone));
        EXPECT_EQ(changedB, alone);
    }
}

TEST(PeakingTrials, SmallResolutionsTakeThePlainPath) {
    PeakingTrials trials(48000, 20.0, 16000.0, 256, 1024);
    // The target has one value per graph position, 256 here, and the changed curve comes back with
    // the same length.
    std::vector<float> target(256, 1.0f);
    const PeakingEQ trial(48000, 1000.0, 2.0, -1.0);
    std::vector<float> expected, actual;
    EXPECT_EQ(trials.Evaluate(trial, target, actual), trials.EvaluatePlain(trial, target, expected));
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(actual.size(), 256u);
}
