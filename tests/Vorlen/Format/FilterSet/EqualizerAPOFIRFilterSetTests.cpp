// The Equalizer APO convolution configuration: delays built into the response below half its
// length and written as "Delay:" lines above, labels, skipped channels, header lines; every WAVE
// file read back by libsndfile.
#include "Vorlen/Format/FilterSet/EqualizerAPOFIRFilterSet.h"

#include "../WaveTestSupport.h"
#include "FilterSetTestSupport.h"
#include "Support/TempDir.h"
#include "Vorlen/Utilities/Files.h"

#include <gtest/gtest.h>

namespace {

using namespace Vorlen::Format::FilterSet;
using namespace FilterSetTest;
using Vorlen::Channels::ReferenceChannel;
using enum Vorlen::Channels::ReferenceChannel;
namespace Files = Vorlen::Utilities::Files;

// Noise responses go through the export, and the configuration text and the samples are checked
// against each other. A delay must appear in exactly one of the two: as leading zeros in the WAVE
// file or as a line in the configuration. Noise supplies repeatable input and Delayed computes the
// samples expected for a built-in delay. The first test writes real files for libsndfile to read,
// and the others export into a MemoryExportSink.
SharedImpulse Noise(std::size_t length) {
    auto samples = std::make_shared<std::vector<float>>(length);
    // The fixed seed makes every call with the same length return the same samples.
    std::uint32_t state = 12345;
    for (float& sample : *samples) {
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits divided by 2^24 fit a float exactly, so the samples lie from -0.5 up
        // to, but not including, 0.5 without rounding.
        sample = static_cast<float>(state >> 8) / 16777216.0f - 0.5f;
    }
    return samples;
}

// Shifts the samples back and keeps the length: zeros fill the start and the last samples drop
// out. With 7 samples and a delay of 2, two zeros are followed by the first five samples. The
// result is in doubles to match what the reader returns.
std::vector<double> Delayed(const std::vector<float>& samples, std::size_t delay) {
    std::vector<double> result(samples.size(), 0.0);
    for (std::size_t i = delay; i < samples.size(); ++i) {
        result[i] = samples[i - delay];
    }
    return result;
}

TEST(EqualizerAPOFIRFilterSetTest, ShortDelaysGoIntoTheResponseLongOnesIntoDelayLines) {
    CurrentCulture culture(Culture::Invariant());
    struct Case {
        std::size_t length;
        int delay;
        bool builtIn;
        const char* delayLine;
    };
    // A delay line holds samples / 48000 * 1000, so 3 samples give 0.0625 ms. For the odd length 7
    // the integer half is 3: a delay of 2 is built in and 3 is not.
    const Case cases[] = {
        {65536, 100, true, nullptr},
        {65536, 40000, false, "Delay: 833.333333333333 ms"},
        // The limit is half the length, integer half: 32767 of 65536 still fits, 32768 does not.
        {65536, 32767, true, nullptr},
        {65536, 32768, false, "Delay: 682.666666666667 ms"},
        {7, 2, true, nullptr},
        {7, 3, false, "Delay: 0.0625 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " samples, delay " << c.delay);
        TestSupport::TempDir folder;
        EqualizerAPOFIRFilterSet set(std::vector<ReferenceChannel>{FrontLeft}, 48000);
        const auto response = Noise(c.length);
        // The response is passed as a shared pointer, so a copy taken before the export is needed
        // to notice a shift done in place.
        const std::vector<float> original = *response;
        set.SetupChannel(0, response, c.delay, std::string("Left"));
        set.Export(folder / "config.txt");

        std::vector<std::string> expected = {"Channel: L"};
        if (c.delayLine) {
            expected.push_back(c.delayLine);
        }
        // The channel line uses the position label L, while the file name uses the channel's own
        // name.
        expected.push_back("Convolution: config Left.wav");
        EXPECT_EQ(Lines(Files::ReadAllText(folder / "config.txt")), expected);

        const WaveTest::ReadBack wave = WaveTest::ReadWithSndfile(folder / "config Left.wav");
        EXPECT_EQ(wave.info.channels, 1);
        EXPECT_EQ(wave.info.samplerate, 48000);
        // Compared without a tolerance: the samples must come through the file bit for bit, and
        // unshifted when the delay went into a line.
        EXPECT_EQ(wave.raw, Delayed(original, c.builtIn ? static_cast<std::size_t>(c.delay) : 0));
        EXPECT_EQ(*response, original) << "the channel's response is not changed";
    }
}

TEST(EqualizerAPOFIRFilterSetTest, ExportingTwiceWritesTheSameFiles) {
    EqualizerAPOFIRFilterSet set(2, 48000);
    // Half of 64 is 32, so the delay of 10 is built in and the one of 40 becomes a line. If the
    // export shifted the stored response itself, the second run would shift the first channel
    // again.
    set.SetupChannel(0, Noise(64), 10);
    set.SetupChannel(1, Noise(64), 40);
    MemoryExportSink first;
    set.Export("/out/config.txt", first);
    MemoryExportSink second;
    set.Export("/out/config.txt", second);
    ASSERT_EQ(first.Paths(), second.Paths());
    for (const auto& path : first.Paths()) {
        EXPECT_EQ(first.Content(path), second.Content(path)) << path;
    }
}

TEST(EqualizerAPOFIRFilterSetTest, ConfigurationLabelsSkipsAndHeader) {
    CurrentCulture culture(Comma());
    // Ten channels: the first eight by Equalizer APO position name, the others by the base label.
    const std::vector<ReferenceChannel> positions = {FrontLeft, FrontRight, FrontCenter, ScreenLFE, RearLeft,
                                                     RearRight, SideLeft,   WideLeft,    SideRight, WideRight};
    EqualizerAPOFIRFilterSet set(positions, 48000, {"# Generated", "Preamp: -3 dB"});
    set.SetupChannel(0, Noise(16));
    set.SetupChannel(1, Noise(16), std::string("Right speaker"));
    // Channel 2 has no response and is left out entirely.
    for (int i = 3; i < 10; ++i) {
        // Index 8 gets 20 samples of delay, above the half of its 16-sample response, so it needs
        // a delay line: 20 / 48000 s is 0.41667 ms. Index 9 is the only one of these with a name.
        set.SetupChannel(i, Noise(16), i == 8 ? 20 : 0, i == 9 ? std::optional<std::string>("Wide R") : std::nullopt);
    }
    MemoryExportSink sink;
    set.Export("/out/Room EQ.txt", sink);
    const std::vector<std::string> expected = {
        "# Generated",
        "Preamp: -3 dB",
        "Channel: L",
        "Convolution: Room EQ L.wav",
        "Channel: R",
        "Convolution: Room EQ Right speaker.wav",
        "Channel: SUB",
        "Convolution: Room EQ SUB.wav",
        "Channel: RL",
        "Convolution: Room EQ RL.wav",
        "Channel: RR",
        "Convolution: Room EQ RR.wav",
        "Channel: SL",
        "Convolution: Room EQ SL.wav",
        "Channel: WL",
        "Convolution: Room EQ WL.wav",
        "Channel: CH9",
        "Delay: 0,416666666666667 ms",
        "Convolution: Room EQ CH9.wav",
        "Channel: Wide R",
        "Convolution: Room EQ Wide R.wav",
    };
    EXPECT_EQ(Lines(sink.Content("/out/Room EQ.txt")), expected);
    // Index 2 adds neither a block nor a file.
    EXPECT_EQ(sink.Count(), 10u) << "the configuration and nine WAVE files";
    EXPECT_FALSE(sink.Contains("/out/Room EQ C.wav"));
    // Leaving a channel out of the export does not change its label or renumber those after it.
    EXPECT_EQ(set.GetLabel(2), "C");
    // The position is SideRight, but as the ninth channel it no longer gets a position name.
    EXPECT_EQ(set.GetLabel(8), "CH9");
}

} // namespace
