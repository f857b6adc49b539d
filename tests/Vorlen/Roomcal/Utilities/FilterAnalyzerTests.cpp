/*
 * Checks that the analyzer sends a unit impulse through a filter given by pointer and reads
 * response, spectrum and gain from the transformed result. The first test pins values and lengths
 * against a bell of known gain. The second takes one analyzer through Reset, SetResolution and
 * Dispose, so each step builds on the state the earlier ones left.
 */
#include "Vorlen/Roomcal/Utilities/FilterAnalyzer.h"

#include "Vorlen/Errors.h"
#include "Vorlen/Filters/Lowpass.h"
#include "Vorlen/Filters/PeakingEQ.h"

#include <gtest/gtest.h>

#include <cmath>

using Vorlen::Filters::Lowpass;
using Vorlen::Filters::PeakingEQ;
using Vorlen::Roomcal::Utilities::FilterAnalyzer;

TEST(FilterAnalyzer, MeasuresTheFiltersResponse) {
    // 1500 Hz at 48 kHz lies exactly on bin 2048 of a 65536-point transform.
    PeakingEQ boost(48000, 1500.0, 2.0, 6.0);
    FilterAnalyzer analyzer(&boost, 48000);
    EXPECT_EQ(analyzer.Resolution(), 65536);
    const auto& response = analyzer.FrequencyResponse();
    ASSERT_EQ(response.size(), 65536u);
    EXPECT_NEAR(20.0 * std::log10(response[2048].Magnitude()), 6.0, 1e-3);
    EXPECT_NEAR(response[0].Magnitude(), 1.0f, 1e-4f);
    // The spectrum holds the magnitudes of the first half of the response, 65536 / 2 = 32768
    // values, so index 2048 names the same bin in both.
    ASSERT_EQ(analyzer.Spectrum().size(), 32768u);
    EXPECT_EQ(analyzer.Spectrum()[2048], response[2048].Magnitude());
    EXPECT_NEAR(analyzer.GainDecibels(), 6.0f, 1e-3f);
    EXPECT_EQ(analyzer.Gain(), analyzer.Spectrum()[2048]);
    ASSERT_EQ(analyzer.Impulse().size(), 65536u);
    EXPECT_EQ(analyzer.ImpulseReference()[0], 1.0f);
    EXPECT_EQ(analyzer.ImpulseReference()[1], 0.0f);
}

TEST(FilterAnalyzer, CachesUntilTheFilterOrResolutionChanges) {
    PeakingEQ boost(48000, 1500.0, 2.0, 6.0);
    PeakingEQ cut(48000, 1500.0, 2.0, -6.0);
    FilterAnalyzer analyzer(&boost, 48000);
    const float boosted = analyzer.FrequencyResponse()[2048].Magnitude();
    // The cached result stays, although running the impulse again would start from the memory the
    // first run left.
    EXPECT_EQ(analyzer.FrequencyResponse()[2048].Magnitude(), boosted);
    EXPECT_EQ(analyzer.Gain(), analyzer.Gain());

    analyzer.Reset(&cut);
    EXPECT_NEAR(20.0 * std::log10(analyzer.FrequencyResponse()[2048].Magnitude()), -6.0, 1e-3);
    // The gain is the peak over the spectrum, not the size of the bell: a cut has its maximum in
    // the untouched 0 dB regions around it.
    EXPECT_NEAR(analyzer.GainDecibels(), 0.0f, 1e-3f);

    Lowpass low(44100, 1000.0);
    analyzer.Reset(&low, 44100);
    EXPECT_EQ(analyzer.SampleRate(), 44100);
    analyzer.SetResolution(4096);
    EXPECT_EQ(analyzer.FrequencyResponse().size(), 4096u);
    EXPECT_EQ(analyzer.Spectrum().size(), 2048u);
    EXPECT_EQ(analyzer.ImpulseReference().size(), 4096u);
    EXPECT_EQ(analyzer.Cache().Size(), 4096);
    EXPECT_THROW(analyzer.SetResolution(1000), std::invalid_argument);

    // Disposing does not end the analyzer's use: the next read still delivers 4096 values, which
    // also shows that the refused 1000 changed nothing.
    analyzer.Dispose();
    EXPECT_EQ(analyzer.FrequencyResponse().size(), 4096u);

    // Reset accepts a null filter; the error comes with the read that needs one.
    analyzer.Reset(nullptr);
    EXPECT_THROW(analyzer.FrequencyResponse(), Vorlen::InvalidOperationError);
}
