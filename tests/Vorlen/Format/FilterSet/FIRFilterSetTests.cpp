// The generic FIR format (mono float WAVE files read back by libsndfile, the documented header of
// a 65536-sample filter) and the convolution filters of FIR sets (copy, cut, delay, resampling).
#include "Vorlen/Format/FilterSet/FIRFilterSet.h"

#include "../WaveTestSupport.h"
#include "FilterSetTestSupport.h"
#include "Support/TempDir.h"
#include "Vorlen/Errors.h"
#include "Vorlen/Utilities/Files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace {

using namespace Vorlen::Format::FilterSet;
using namespace FilterSetTest;
using Vorlen::Channels::ReferenceChannel;
using enum Vorlen::Channels::ReferenceChannel;

SharedImpulse Impulse(std::vector<float> samples) {
    return std::make_shared<std::vector<float>>(std::move(samples));
}

// A response of `length` samples with values that tell their positions apart.
SharedImpulse Ramp(std::size_t length, float scale) {
    auto samples = std::make_shared<std::vector<float>>(length);
    for (std::size_t i = 0; i < length; ++i) {
        (*samples)[i] = scale * static_cast<float>((i % 97) + 1) / 128.0f * (i % 2 == 0 ? 1.0f : -1.0f);
    }
    return samples;
}

std::vector<double> AsDoubles(const std::vector<float>& samples) {
    return std::vector<double>(samples.begin(), samples.end());
}

TEST(FIRFilterSetTest, ExportWritesEachResponseAsAMonoFloatWaveFile) {
    TestSupport::TempDir folder;
    FIRFilterSet set(3, 44100);
    const auto left = Ramp(300, 1.0f);
    const auto right = Ramp(200, 0.5f);
    const auto third = Ramp(100, 0.25f);
    set.SetupChannel(0, left, std::string("Left"));
    // Delays are the user's business in this format: the file holds the response as it is.
    set.SetupChannel(1, right, 40);
    set.SetupChannel(2, third);
    set.Export(folder / "Room.wav");

    // Unnamed channels take the Equalizer APO label of their index in a three-channel layout.
    const std::vector<std::pair<std::string, SharedImpulse>> expected = {
        {"Room Left.wav", left}, {"Room R.wav", right}, {"Room RL.wav", third}};
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, expected.size()) << "no main file, no root file";
    for (const auto& [name, response] : expected) {
        SCOPED_TRACE(name);
        const WaveTest::ReadBack wave = WaveTest::ReadWithSndfile(folder / name);
        EXPECT_EQ(wave.info.channels, 1);
        EXPECT_EQ(wave.info.samplerate, 44100);
        EXPECT_EQ(wave.info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        EXPECT_EQ(wave.raw, AsDoubles(*response));
    }
}

TEST(FIRFilterSetTest, A65536SampleFilterHasTheDocumentedHeader) {
    TestSupport::TempDir folder;
    FIRFilterSet set(std::vector<ReferenceChannel>{FrontCenter}, 48000);
    set.SetupChannel(FrontCenter, Ramp(65536, 1.0f), std::string("C"));
    set.Export(folder / "Room.wav");
    const auto bytes = WaveTest::ToBytes(Vorlen::Utilities::Files::ReadAllText(folder / "Room C.wav"));
    ASSERT_EQ(bytes.size(), 262188u);
    EXPECT_EQ(WaveTest::Id(bytes, 0), "RIFF");
    EXPECT_EQ(WaveTest::U32(bytes, 4), 262180u);
    EXPECT_EQ(WaveTest::Id(bytes, 8), "WAVE");
    EXPECT_EQ(WaveTest::Id(bytes, 12), "fmt ");
    EXPECT_EQ(WaveTest::U32(bytes, 16), 16u);
    EXPECT_EQ(WaveTest::U16(bytes, 20), 3u) << "IEEE float";
    EXPECT_EQ(WaveTest::U16(bytes, 22), 1u);
    EXPECT_EQ(WaveTest::U32(bytes, 24), 48000u);
    EXPECT_EQ(WaveTest::U32(bytes, 28), 192000u);
    EXPECT_EQ(WaveTest::U16(bytes, 32), 4u);
    EXPECT_EQ(WaveTest::U16(bytes, 34), 32u);
    EXPECT_EQ(WaveTest::Id(bytes, 36), "data");
    EXPECT_EQ(WaveTest::U32(bytes, 40), 262144u);
}

TEST(FIRFilterSetTest, MemoryExportWritesTheBytesOfTheFileExport) {
    TestSupport::TempDir folder;
    FIRFilterSet set(2, 48000);
    set.SetupChannel(0, Ramp(1000, 1.0f));
    set.SetupChannel(1, Ramp(10, -1.0f), 3, std::string("Sub"));
    set.Export(folder / "Room.wav");
    MemoryExportSink sink;
    set.Export(folder / "Room.wav", sink);
    ASSERT_EQ(sink.Count(), 2u);
    for (const auto& path : sink.Paths()) {
        EXPECT_EQ(sink.Content(path), Vorlen::Utilities::Files::ReadAllText(path)) << path;
    }
}

TEST(FIRFilterSetTest, FileSystemErrorsNameTheFile) {
    TestSupport::TempDir folder;
    FIRFilterSet set(1, 48000);
    set.SetupChannel(0, Ramp(8, 1.0f), std::string("C"));
    const auto missing = folder / "missing" / "Room.wav";
    try {
        set.Export(missing);
        ADD_FAILURE() << "no error";
    } catch (const Vorlen::IOError& error) {
        EXPECT_NE(std::string(error.what()).find((folder / "missing" / "Room C.wav").string()), std::string::npos)
            << error.what();
    }
}

TEST(FIRFilterSetTest, SetupByPositionFillsTheFirstMatchOnly) {
    FIRFilterSet set(std::vector<ReferenceChannel>{ScreenLFE, FrontLeft, ScreenLFE}, 48000);
    const auto sub = Impulse({1, 2});
    set.SetupChannel(ScreenLFE, sub, 5, std::string("Sub"));
    set.SetupChannel(RearLeft, Impulse({3}), 7, std::string("nowhere"));
    EXPECT_EQ(set.GetChannel(0).filter, sub);
    EXPECT_EQ(set.GetChannel(0).delaySamples, 5);
    EXPECT_EQ(set.GetChannel(0).name, "Sub");
    for (int i : {1, 2}) {
        EXPECT_FALSE(set.GetChannel(i).filter);
        EXPECT_EQ(set.GetChannel(i).delaySamples, 0);
        EXPECT_FALSE(set.GetChannel(i).name);
    }
    EXPECT_THROW(set.SetupChannel(3, sub), std::out_of_range);
}

TEST(FIRFilterSetTest, ConvolutionFilterCopiesCutsAndDelaysEachResponse) {
    struct Case {
        std::vector<float> filter;
        int delay;
        int length;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {{1, 2, 3}, 0, 5, {1, 2, 3, 0, 0}},    // zero-padded
        {{1, 2, 3, 4, 5}, 0, 3, {1, 2, 3}},    // cut to the length
        {{1, 2, 3}, 2, 6, {0, 0, 1, 2, 3, 0}},  // delayed, no half-length limit here
        {{1, 2, 3, 4}, 2, 4, {0, 0, 1, 2}},     // the delayed tail falls off
        {{1, 2, 3}, 9, 4, {0, 0, 0, 0}},        // delayed beyond the length
        {{}, 0, 3, {0, 0, 0}},                  // an empty response
    };
    for (const Case& c : cases) {
        FIRFilterSet set(1, 48000);
        set.SetupChannel(0, Impulse(c.filter), c.delay);
        const auto waveform = set.GetConvolutionFilter(48000, c.length);
        ASSERT_EQ(waveform.ChannelCount(), 1);
        const std::span<const float> samples = waveform[0];
        EXPECT_EQ(std::vector<float>(samples.begin(), samples.end()), c.expected) << "delay " << c.delay;
    }
    FIRFilterSet unset(2, 48000);
    unset.SetupChannel(1, Impulse({0.5f}));
    const auto waveform = unset.GetConvolutionFilter(48000, 4);
    EXPECT_EQ(std::vector<float>(waveform[0].begin(), waveform[0].end()), std::vector<float>(4, 0.0f))
        << "a channel without a response is silent";
    EXPECT_EQ(waveform[1][0], 0.5f);
}

TEST(FIRFilterSetTest, ConvolutionFilterAtAnotherRateIsResampledByCatmullRom) {
    const std::vector<float> source = {0.5f, -0.25f, 1.0f, 0.75f, -0.5f, 0.125f, 0.0f, 0.25f};
    FIRFilterSet set(1, 48000);
    set.SetupChannel(0, Impulse(source), 3);

    // Twice the rate: twice the samples, the delay twice as many samples, every value halved so
    // the filter keeps its gain. Even samples fall on source samples; odd ones are the midpoints
    // of the cubic through the four neighbours, (-p0 + 9 p1 + 9 p2 - p3) / 16 (0 outside).
    const auto up = set.GetConvolutionFilter(96000, 32);
    auto at = [&](int i) { return i < 0 || i >= 8 ? 0.0 : static_cast<double>(source[static_cast<std::size_t>(i)]); };
    for (int j = 0; j < 16; ++j) {
        const double expected = j % 2 == 0 ? at(j / 2) / 2
                                           : (-at(j / 2 - 1) + 9 * at(j / 2) + 9 * at(j / 2 + 1) - at(j / 2 + 2)) / 16 / 2;
        EXPECT_NEAR(up[0][static_cast<std::size_t>(j + 6)], expected, 1e-7) << j;
    }
    for (int j : {0, 1, 2, 3, 4, 5, 22, 23, 31}) {
        EXPECT_EQ(up[0][static_cast<std::size_t>(j)], 0.0f) << j;
    }

    // Half the rate: every other source sample, doubled; 3 samples of delay become 2 (1.5 rounded
    // away from zero).
    const auto down = set.GetConvolutionFilter(24000, 8);
    const std::vector<float> expectedDown = {0, 0, 1.0f, 2.0f, -1.0f, 0.0f, 0, 0};
    EXPECT_EQ(std::vector<float>(down[0].begin(), down[0].end()), expectedDown);
}

TEST(FIRFilterSetTest, ResampledUnitImpulseKeepsUnitGain) {
    // A flat filter stays flat at any rate: the resampled taps still sum to 1.
    for (const auto& [from, to] : {std::pair{48000, 96000}, {44100, 48000}, {48000, 44100}, {96000, 192000}}) {
        std::vector<float> impulse(64, 0.0f);
        impulse[20] = 1.0f;
        const std::vector<float> resampled = ResampleImpulse(impulse, from, to);
        EXPECT_EQ(resampled.size(), static_cast<std::size_t>(64LL * to / from));
        const double sum = std::accumulate(resampled.begin(), resampled.end(), 0.0);
        // Upsampling by a whole factor sums the interpolation kernel exactly; other ratios sample
        // it off its grid, which leaves the sum within a few thousandths of 1 (without the gain
        // correction it would be the rate ratio).
        EXPECT_NEAR(sum, 1.0, to % from == 0 ? 1e-6 : 0.003) << from << " -> " << to;
    }
}

} // namespace
