// The averager on a fake microphone: results need framesForResult blocks, tones land in their bin
// at the level a Hann window gives them, the mean is one of magnitudes, levels are clamped at
// -100 dB, and the analyser's short spectrum reads the same level as a block.
#include "Lanternfig/WindowAverager.h"
#include "Support/FakeMicrophone.h"
#include "Vorlen/Input/MultiplatformMicrophone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using Lanternfig::WindowAverager;
using TestSupport::FakeMicrophone;
using Vorlen::Input::MultiplatformMicrophone;

constexpr int blockSize = 16384;
constexpr int hop = blockSize / 2;

// A sine of `amplitude` exactly on bin `bin` of a `length`-point transform.
std::function<float(long long)> Tone(double amplitude, int bin, int length = blockSize) {
    return [=](long long n) {
        return static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * bin * static_cast<double>(n % length) / length));
    };
}

// The magnitude of such a tone in its bin through a Hann window (the window's mean is 1/2), dB.
double ToneLevel(double amplitude, int length) { return 20 * std::log10(amplitude * length / 4); }

class Averager : public ::testing::Test {
protected:
    void SetUp() override {
        MultiplatformMicrophone::SetOverride(fake);
        averager.OnAveragingStarted.Add([this] { ++started; });
        averager.OnAveragingFailed.Add([this] { ++failed; });
        averager.OnIntermediateResult.Add([this](const std::vector<float>& s) { intermediate.push_back(s); });
        averager.OnResultAvailable.Add([this](const std::vector<float>& s) { results.push_back(s); });
    }
    void TearDown() override {
        averager.Disable();
        MultiplatformMicrophone::SetOverride(nullptr);
    }
    // Records until `blocks` more blocks have been delivered.
    void Deliver(int blocks) {
        const std::size_t target = intermediate.size() + static_cast<std::size_t>(blocks);
        while (intermediate.size() < target) {
            fake->Record(1000);
            averager.Update();
        }
        ASSERT_EQ(intermediate.size(), target);
    }

    std::shared_ptr<FakeMicrophone> fake = std::make_shared<FakeMicrophone>();
    WindowAverager averager;
    int started = 0;
    int failed = 0;
    std::vector<std::vector<float>> intermediate;
    std::vector<std::vector<float>> results;
};

TEST_F(Averager, AResultNeedsFramesForResultBlocks) {
    fake->signal = Tone(0.25, 1000);
    averager.Enable();
    averager.StartAveraging();
    EXPECT_EQ(started, 1);
    Deliver(19);
    EXPECT_EQ(averager.AveragedFrames(), 19);
    averager.StopAveraging();
    EXPECT_EQ(failed, 1);
    EXPECT_TRUE(results.empty());
    EXPECT_FALSE(averager.Averaging());

    averager.StartAveraging();
    Deliver(20);
    averager.StopAveraging();
    EXPECT_EQ(failed, 1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].size(), 8192u);
    // A second stop without a start finds no average and raises nothing.
    averager.StopAveraging();
    EXPECT_EQ(results.size(), 1u);
    EXPECT_EQ(failed, 1);
}

TEST_F(Averager, AToneOnABinGivesOnePeakThereAndEverythingIsClampedAtMinus100) {
    const double amplitude = 0.5;
    const int bin = 1000;
    fake->signal = Tone(amplitude, bin);
    averager.Enable();
    averager.StartAveraging();
    Deliver(20);
    averager.StopAveraging();
    ASSERT_EQ(results.size(), 1u);
    const std::vector<float>& spectrum = results[0];
    const auto peak = std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin();
    EXPECT_EQ(peak, bin);
    EXPECT_NEAR(spectrum[bin], ToneLevel(amplitude, blockSize), 0.01);
    // A Hann window gives the neighbouring bins half the amplitude.
    EXPECT_NEAR(spectrum[bin - 1], spectrum[bin] - 20 * std::log10(2.0), 0.05);
    EXPECT_NEAR(spectrum[bin + 1], spectrum[bin] - 20 * std::log10(2.0), 0.05);
    EXPECT_EQ(*std::min_element(spectrum.begin(), spectrum.end()), -100.0f);
    // Every block's own spectrum has the peak too, and the level of the last block is the tone's RMS.
    for (const auto& block : intermediate) {
        EXPECT_EQ(std::max_element(block.begin(), block.end()) - block.begin(), bin);
    }
    EXPECT_NEAR(averager.LastGain(), 20 * std::log10(amplitude / std::sqrt(2.0)), 0.01);
    EXPECT_EQ(averager.sampleRate, 48000);
    EXPECT_EQ(averager.MicrophoneReader()->overlap, hop);
}

TEST_F(Averager, SilenceIsMinus100EverywhereAndItsLevelMinusInfinity) {
    fake->signal = [](long long) { return 0.0f; };
    averager.Enable();
    Deliver(1);
    EXPECT_TRUE(std::all_of(intermediate[0].begin(), intermediate[0].end(), [](float v) { return v == -100.0f; }));
    EXPECT_TRUE(std::isinf(averager.LastGain()) && averager.LastGain() < 0);
    // Counted also while not averaging.
    EXPECT_EQ(averager.AveragedFrames(), 1);
}

TEST_F(Averager, TheMeanIsOneOfMagnitudesNotOfPowers) {
    averager.framesForResult = 2;
    averager.StartAveraging();
    const int bin = 500;
    for (double amplitude : {0.1, 0.3}) {
        std::vector<float> block(blockSize);
        for (int n = 0; n < blockSize; ++n) {
            block[static_cast<std::size_t>(n)] = Tone(amplitude, bin)(n);
        }
        averager.ProcessBlock(block);
    }
    averager.StopAveraging();
    ASSERT_EQ(results.size(), 1u);
    // (0.1 + 0.3) / 2 = 0.2, where a mean of powers would give sqrt((0.01 + 0.09) / 2) = 0.224.
    EXPECT_NEAR(results[0][bin], ToneLevel(0.2, blockSize), 0.01);
}

TEST_F(Averager, ForceReadIsAShortSpectrumAtTheLevelOfABlock) {
    // Stopped: 2048 values at -100.
    std::vector<float> idle = averager.ForceRead();
    ASSERT_EQ(idle.size(), 2048u);
    EXPECT_TRUE(std::all_of(idle.begin(), idle.end(), [](float v) { return v == -100.0f; }));

    const double amplitude = 0.5;
    // Bin 1200 of 16384 is bin 300 of 4096.
    fake->signal = Tone(amplitude, 1200);
    averager.Enable();
    fake->Record(20000);
    std::vector<float> spectrum = averager.ForceRead();
    ASSERT_EQ(spectrum.size(), 2048u);
    EXPECT_EQ(std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin(), 300);
    EXPECT_NEAR(spectrum[300], ToneLevel(amplitude, blockSize), 0.01);
    // Independent of averaging: nothing was counted.
    EXPECT_EQ(averager.AveragedFrames(), 0);
}

TEST_F(Averager, FollowsTheMicrophoneAndTheRateTheReaderRunsAt) {
    fake->minFreq = 8000;
    fake->maxFreq = 44100;
    averager.microphoneDevice = "Desk";
    averager.Enable();
    EXPECT_EQ(fake->Device(), "Desk");
    EXPECT_EQ(averager.sampleRate, 48000);
    Deliver(1);
    EXPECT_EQ(averager.sampleRate, 44100);
    averager.microphoneDevice = "Stand";
    averager.Update();
    EXPECT_EQ(fake->started, (std::vector<std::string>{"Desk", "Stand"}));
    EXPECT_EQ(fake->ended, std::vector<std::string>{"Desk"});

    averager.Disable();
    EXPECT_FALSE(averager.Enabled());
    EXPECT_EQ(fake->ended, (std::vector<std::string>{"Desk", "Stand"}));
}

} // namespace
