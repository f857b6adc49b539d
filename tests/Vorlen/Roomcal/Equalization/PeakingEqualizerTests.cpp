/*
 * Checks PeakingEqualizer through its two fitting overloads: a free search given a sample rate and
 * a band count, and a fixed grid that also takes a start frequency and an octave spacing. Tests
 * build a small target curve from frequency and gain pairs, adjust public limits such as MaxGain
 * or Iterations, and compare the returned filters. Gain snapping, frequency rounding and list
 * cleanup are also called directly, so their edge cases are pinned apart from a search. The last
 * two tests use room curves from the test support code, to follow the error band by band and to
 * compare threaded with sequential runs.
 */
#include "Vorlen/Roomcal/Equalization/PeakingEqualizer.h"

#include "Support/RoomCorrectionCurve.h"
#include "Vorlen/Filters/Utilities/QFactor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

using Vorlen::Filters::PeakingEQ;
using Vorlen::Roomcal::Equalization::Band;
using Vorlen::Roomcal::Equalization::Equalizer;
using Vorlen::Roomcal::Equalization::PeakingEqualizer;
namespace QFactor = Vorlen::Filters::Utilities::QFactor;

namespace {

Equalizer Curve(std::vector<Band> bands) { return Equalizer(std::move(bands), true); }

// Compares exactly and in order, without tolerance, so it only suits fits expected to repeat bit
// for bit. Filter state is not compared. The size check must come first, since the loop indexes b
// by a's length.
bool SameFilters(const std::vector<PeakingEQ>& a, const std::vector<PeakingEQ>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].CenterFreq() != b[i].CenterFreq() || a[i].Q() != b[i].Q() || a[i].Gain() != b[i].Gain() ||
            a[i].SampleRate() != b[i].SampleRate()) {
            return false;
        }
    }
    return true;
}

// Adds absolute values so that peaks and dips cannot cancel: {1, -2, 3} gives 6, not 2. An empty
// vector gives 0.
float SumOfMagnitudes(const std::vector<float>& values) {
    float sum = 0.0f;
    for (float v : values) {
        sum += std::abs(v);
    }
    return sum;
}

} // namespace

TEST(PeakingEqualizer, FlatOrEmptySourcesGiveNoCorrection) {
    PeakingEqualizer flat(Curve({{20.0, 0.0}, {1000.0, 0.0}, {20000.0, 0.0}}));
    EXPECT_TRUE(flat.GetPeakingEQ(48000, 10).empty());

    PeakingEqualizer empty{Equalizer()};
    EXPECT_EQ(empty.Bands(), 0);
    // Unlike a flat curve, a source without bands yields the full requested count, filled with 0
    // dB filters at 20 Hz.
    const auto neutral = empty.GetPeakingEQ(44100, 3);
    ASSERT_EQ(neutral.size(), 3u);
    for (const PeakingEQ& filter : neutral) {
        EXPECT_EQ(filter.CenterFreq(), 20.0);
        EXPECT_EQ(filter.Q(), QFactor::reference);
        EXPECT_EQ(filter.Gain(), 0.0);
        EXPECT_EQ(filter.SampleRate(), 44100);
    }
    EXPECT_THROW(empty.GetPeakingEQ(44100, -1), std::out_of_range);
}

TEST(PeakingEqualizer, FitsASinglePeak) {
    // A flat-topped +6 dB bump from 950 to 1050 Hz.
    PeakingEqualizer fit(Curve({{20.0, 0.0}, {900.0, 0.0}, {950.0, 6.0}, {1050.0, 6.0}, {1100.0, 0.0}, {20000.0, 0.0}}));
    EXPECT_EQ(fit.Bands(), 6);
    const auto filters = fit.GetPeakingEQ(48000, 3);
    ASSERT_FALSE(filters.empty());
    const PeakingEQ& first = filters.front();
    EXPECT_NEAR(first.CenterFreq(), 1000.0, 60.0);
    EXPECT_EQ(first.Gain(), 6.0);
    EXPECT_GT(first.Q(), 0.0);
    EXPECT_LT(first.Q(), 20.0);
    EXPECT_EQ(first.SampleRate(), 48000);
    EXPECT_EQ(first.State().y1, 0.0f);

    // A copy carries the settings and the curve, and fits alike.
    PeakingEqualizer copy(fit);
    EXPECT_EQ(copy.Bands(), 6);
    EXPECT_TRUE(SameFilters(copy.GetPeakingEQ(48000, 3), filters));

    // Without search steps the Q search cannot accept a band.
    fit.Iterations = 0;
    EXPECT_TRUE(fit.GetPeakingEQ(48000, 3).empty());
    copy = fit;
    EXPECT_EQ(copy.Iterations, 0);
}

TEST(PeakingEqualizer, GainsAreClampedAndRoundedHalfToEven) {
    PeakingEqualizer peak(Curve({{20.0, 0.0}, {400.0, 0.0}, {450.0, 14.0}, {500.0, 14.0}, {560.0, 0.0}, {20000.0, 0.0}}));
    // The limit lies below the 14 dB bump, so the fitted gain has to stop at exactly 9.
    peak.MaxGain = 9.0;
    const auto clamped = peak.GetPeakingEQ(48000, 1);
    ASSERT_EQ(clamped.size(), 1u);
    EXPECT_EQ(clamped[0].Gain(), 9.0);

    PeakingEqualizer snap{Equalizer()};
    snap.MinGain = -12.0;
    snap.MaxGain = 6.0;
    snap.GainPrecision = 0.5;
    struct Case {
        double gain, snapped;
    };
    // With a step of 0.5, 0.25 is half a step and goes to the even 0, 0.75 is 1.5 steps and goes
    // to 2, giving 1.0, and -1.25 is -2.5 steps and goes to -2, giving -1.0. The values 7.3 and
    // -20 lie outside the range and land on its ends.
    for (Case c : {Case{7.3, 6.0}, Case{-20.0, -12.0}, Case{0.25, 0.0}, Case{0.75, 1.0}, Case{-1.25, -1.0},
                   Case{2.6, 2.5}, Case{-2.8, -3.0}}) {
        EXPECT_EQ(snap.SnapGain(c.gain), c.snapped) << c.gain;
    }
    // The maximum is now under the minimum of -12, which leaves no valid gain; this throws instead
    // of picking one of the ends.
    snap.MaxGain = -13.0;
    EXPECT_THROW(snap.SnapGain(0.0), std::invalid_argument);
    PeakingEqualizer inverted(Curve({{100.0, 3.0}, {200.0, -3.0}}));
    inverted.MaxGain = -200.0;
    EXPECT_THROW(inverted.GetPeakingEQ(48000, 2), std::invalid_argument);
    EXPECT_THROW(inverted.GetPeakingEQ(48000, 31.25, 1.0, 2), std::invalid_argument);
}

TEST(PeakingEqualizer, RoundsGridFrequenciesToTwoDigitsHalvesToEven) {
    struct Case {
        double frequency, rounded;
    };
    // Rounding works on the leading two digits: 125 is 12.5 tens, a tie that goes to the even 12
    // and gives 120, while 19.5 ties up to 20.
    for (Case c : {Case{31.25, 31.0}, Case{1234.0, 1200.0}, Case{12.5, 12.0}, Case{62.5, 62.0}, Case{125.0, 120.0},
                   Case{250.0, 250.0}, Case{16000.0, 16000.0}, Case{19.5, 20.0}, Case{10.0, 10.0}}) {
        EXPECT_EQ(PeakingEqualizer::RoundFrequency(c.frequency), c.rounded) << c.frequency;
    }
    // Below 10 Hz the two digits are kept as well.
    EXPECT_NEAR(PeakingEqualizer::RoundFrequency(5.37), 5.4, 1e-12);

    PeakingEqualizer grid(Curve({{20.0, 1.0}, {20000.0, 1.0}}));
    grid.MinGain = -12.0;
    grid.MaxGain = 6.0;
    // Centres double from 31.25 to 62.5, 125 and 250, and each is rounded on its own. Doubling the
    // rounded values instead would turn 31 into 248 by the fourth band and miss the expected 250.
    const auto rounded = grid.GetPeakingEQ(48000, 31.25, 1.0, 4, true);
    ASSERT_EQ(rounded.size(), 4u);
    EXPECT_EQ(rounded[0].CenterFreq(), 31.0);
    EXPECT_EQ(rounded[1].CenterFreq(), 62.0);
    EXPECT_EQ(rounded[2].CenterFreq(), 120.0);
    EXPECT_EQ(rounded[3].CenterFreq(), 250.0);
    const auto exact = grid.GetPeakingEQ(48000, 31.25, 1.0, 2, false);
    EXPECT_EQ(exact[0].CenterFreq(), 31.25);
    EXPECT_EQ(exact[1].CenterFreq(), 62.5);
    for (const PeakingEQ& filter : rounded) {
        EXPECT_EQ(filter.Q(), QFactor::FromBandwidth(1.0));
    }
}

TEST(PeakingEqualizer, FixedGridFollowsOverridesAndKeepsFlatBandsNeutral) {
    PeakingEqualizer grid(Curve({{20.0, 0.0}, {20000.0, 0.0}}));
    grid.MinGain = -12.0;
    grid.MaxGain = 6.0;
    // The first matching pair decides; a pair moving to 0 leaves the band where it is.
    grid.FreqOverrides = {{250.0, 0.0}, {500.0, 520.0}, {500.0, 480.0}, {250.0, 260.0}};
    const auto filters = grid.GetPeakingEQ(48000, 125.0, 1.0, 4);
    ASSERT_EQ(filters.size(), 4u);
    EXPECT_EQ(filters[0].CenterFreq(), 125.0);
    EXPECT_EQ(filters[1].CenterFreq(), 250.0);
    EXPECT_EQ(filters[2].CenterFreq(), 520.0);
    EXPECT_EQ(filters[3].CenterFreq(), 1000.0);
    // No gain in the range beats leaving a flat band alone: 0 dB, not the middle of [-12, 6].
    for (const PeakingEQ& filter : filters) {
        EXPECT_EQ(filter.Gain(), 0.0);
    }

    // A last band moved onto an earlier one repeats it exactly, and the list is cut before it.
    grid.FreqOverrides = {{1000.0, 250.0}};
    const auto cut = grid.GetPeakingEQ(48000, 125.0, 1.0, 4);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].CenterFreq(), 125.0);
}

TEST(PeakingEqualizer, FixedGridFitsTheGainOfEachBand) {
    // An octave-wide dip around 250 Hz and an octave-wide lift around 2 kHz.
    PeakingEqualizer grid(Curve({{20.0, 0.0}, {150.0, 0.0}, {180.0, -5.0}, {350.0, -5.0}, {420.0, 0.0},
                                 {1300.0, 0.0}, {1450.0, 3.0}, {2800.0, 3.0}, {3300.0, 0.0}, {20000.0, 0.0}}));
    grid.MinGain = -12.0;
    grid.MaxGain = 6.0;
    // Centres fall at 250, 500, 1000 and 2000 Hz, so index 0 sits in the dip and index 3 in the
    // lift.
    const auto filters = grid.GetPeakingEQ(48000, 250.0, 1.0, 4);
    ASSERT_EQ(filters.size(), 4u);
    EXPECT_NEAR(filters[0].Gain(), -5.0, 1.5);
    EXPECT_NEAR(filters[3].Gain(), 3.0, 1.5);
    for (const PeakingEQ& filter : filters) {
        // Multiples of the precision.
        EXPECT_NEAR(filter.Gain() * 100.0, std::round(filter.Gain() * 100.0), 1e-9);
    }
}

TEST(PeakingEqualizer, CleanupCutsBeforeTheFirstRepeatOfTheLastFilter) {
    const PeakingEQ a(48000, 100.0, 2.0, 3.0), b(48000, 200.0, 2.0, 3.0), c(48000, 300.0, 1.0, -2.0);
    struct Case {
        std::vector<PeakingEQ> input;
        std::size_t kept;
    };
    // In {a, b, c, b} the last filter first occurs at index 1, so one filter is kept; in {b, a, b,
    // c, b} it occurs at index 0 and nothing remains. A last filter that matches only itself
    // leaves the list whole.
    const Case cases[] = {
        {{a, b, c, b}, 1},
        {{b, a, b, c, b}, 0},
        {{a, b, c}, 3},
        {{a}, 1},
        {{}, 0},
        // Same frequency and Q, other gain: not a repeat.
        {{a, b, PeakingEQ(48000, 200.0, 2.0, 3.5)}, 3},
    };
    for (const Case& k : cases) {
        const auto cleaned = PeakingEqualizer::Cleanup(k.input);
        ASSERT_EQ(cleaned.size(), k.kept);
        for (std::size_t i = 0; i < cleaned.size(); ++i) {
            EXPECT_EQ(cleaned[i].CenterFreq(), k.input[i].CenterFreq());
        }
    }
}

TEST(PeakingEqualizer, EachFittedBandLowersTheRemainingError) {
    const Equalizer curve = TestSupport::RoomCorrectionCurve();
    PeakingEqualizer fit(curve);
    const auto filters = fit.GetPeakingEQ(48000, 20);
    ASSERT_EQ(filters.size(), 20u);

    // Apply each band, as its inverse, to what the previous ones left of the target.
    std::vector<float> remaining = curve.Visualize(fit.MinFrequency, fit.MaxFrequency, PeakingEqualizer::Points);
    float error = SumOfMagnitudes(remaining);
    const float initial = error;
    for (const PeakingEQ& filter : filters) {
        EXPECT_GE(filter.Q(), 10.0 / 256.0);
        EXPECT_LE(filter.Q(), 20.0);
        // The curve holds the wanted correction, and filters take its sign. Negating the gain
        // therefore subtracts what a band achieved: a +6 dB band on a +6 dB bump leaves about 0 at
        // its centre.
        const PeakingEQ inverse(filter.SampleRate(), filter.CenterFreq(), filter.Q(), -filter.Gain());
        std::vector<float> next;
        // The returned error is compared with SumOfMagnitudes on the first pass and with the
        // previous step afterwards, so both must measure alike. The new remainder arrives in next
        // and becomes the input of the following band.
        const float lowered = fit.BruteForceStep(inverse, remaining, next);
        EXPECT_LT(lowered, error) << filter.ToString();
        error = lowered;
        remaining = std::move(next);
    }
    // Twenty bands take out most of a real room's deviation.
    EXPECT_LT(error, 0.35f * initial);
}

TEST(PeakingEqualizer, ParallelFitsGiveTheSequentialFilters) {
    constexpr int channels = 4;
    // Each channel: a free fit and a fixed grid, the two searches.
    auto fitChannel = [](int ch) {
        PeakingEqualizer fit(TestSupport::RoomCorrectionCurve(ch));
        const int sampleRate = ch % 2 == 0 ? 48000 : 44100;
        std::vector<PeakingEQ> filters = fit.GetPeakingEQ(sampleRate, 6);
        fit.MinGain = -12.0;
        fit.MaxGain = 6.0;
        for (const PeakingEQ& filter : fit.GetPeakingEQ(sampleRate, 31.25, 1.0, 8, true)) {
            filters.push_back(filter);
        }
        return filters;
    };
    // The parallel vector gets its full size up front: each thread assigns its own element, and no
    // growth can move elements while others write.
    std::vector<std::vector<PeakingEQ>> sequential, parallel(channels);
    for (int ch = 0; ch < channels; ++ch) {
        sequential.push_back(fitChannel(ch));
    }
    std::vector<std::thread> threads;
    for (int ch = 0; ch < channels; ++ch) {
        // The channel is captured by value because the loop variable changes while threads run.
        // The references stay valid because every thread is joined before the results are read.
        threads.emplace_back([ch, &parallel, &fitChannel] { parallel[ch] = fitChannel(ch); });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (int ch = 0; ch < channels; ++ch) {
        // Six free bands plus eight grid bands; a shortened list from either search would show up
        // here.
        EXPECT_EQ(sequential[ch].size(), 14u);
        EXPECT_TRUE(SameFilters(sequential[ch], parallel[ch])) << "channel " << ch;
    }
    // The channels differ, so equal results are not an accident of equal inputs.
    EXPECT_FALSE(SameFilters(sequential[0], sequential[2]));
}
