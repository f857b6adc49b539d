// The IIR base format: per-channel filter lists, the summary text, the root-file lines, channel
// setup and the impulse responses.
#include "Vorlen/Format/FilterSet/IIRFilterSet.h"

#include "FilterSetTestSupport.h"
#include "Support/TempDir.h"
#include "Vorlen/Errors.h"
#include "Vorlen/Filters/Highpass.h"
#include "Vorlen/Utilities/Files.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace Vorlen::Format::FilterSet;
using namespace FilterSetTest;
using Vorlen::Channels::ReferenceChannel;
using enum Vorlen::Channels::ReferenceChannel;
namespace Files = Vorlen::Utilities::Files;

class IIRFilterSetTest : public ::testing::Test {
    // The lists start with the set's culture and the root-file lines with the current one; the
    // fixture settles the current one for tests that set no other.
    CurrentCulture culture{Culture::Invariant()};
};

TEST_F(IIRFilterSetTest, FilterListLines) {
    IIRFilterSet set(1, 48000);
    set.SetupChannel(0, Peaks(48000, {{63.5, 4.2, -3.2}}));
    const auto lines = Lines(set.ChannelFileText(0));
    ASSERT_EQ(lines.size(), 20u);
    // Q 4.2 is 16.8 quarter steps, rounded to 17 and so written as 4.25. A used slot pads its
    // number to two places, an unused one does not.
    EXPECT_EQ(lines[0], "Filter  1: ON  PK       Fc   63.50 Hz  Gain  -3.20 dB  Q   4.25");
    EXPECT_EQ(lines[1], "Filter 2: OFF None");
    EXPECT_EQ(lines[19], "Filter 20: OFF None");

    // Frequency decimals by range, Q in quarter steps (ties to even, at least 0.25).
    struct Case {
        double frequency, q;
        const char* frequencyText;
        const char* qText;
    };
    // The number of decimals follows the unrounded frequency: 999.96 is below 1000, so it keeps
    // one decimal and reads 1000.0, while 1000 has none. For Q, 4.125 is 16.5 steps and goes to 16
    // (4.00), 4.375 is 17.5 steps and goes to 18 (4.50); 0.1 and -1 are lifted to 0.25.
    const Case cases[] = {
        {99.99, 0.1, "  99.99", "  0.25"},   {100, 0.7071067811865475, "  100.0", "  0.75"},
        {999.96, 4.125, " 1000.0", "  4.00"}, {1000, 4.375, "   1000", "  4.50"},
        {19999.6, 12.1, "  20000", " 12.00"}, {20, -1, "  20.00", "  0.25"},
    };
    for (const Case& c : cases) {
        IIRFilterSet one(1, 48000);
        // The gain of 0.005 is the same in each case and is expected as 0.01 after rounding to two
        // decimals.
        one.SetupChannel(0, Peaks(48000, {{c.frequency, c.q, 0.005}}));
        EXPECT_EQ(Lines(one.ChannelFileText(0))[0],
                  std::string("Filter  1: ON  PK       Fc ") + c.frequencyText + " Hz  Gain   0.01 dB  Q " + c.qText)
            << c.frequency;
    }
}

TEST_F(IIRFilterSetTest, EmptyAndOverfullChannels) {
    IIRFilterSet set(2, 48000);
    // Channel 0 keeps no list at all while channel 1 gets an empty one; both have to give the same
    // text.
    set.SetupChannel(1, Peaks(48000, {}));
    for (int channel : {0, 1}) {
        const auto lines = Lines(set.ChannelFileText(channel));
        ASSERT_EQ(lines.size(), 20u) << "an absent and an empty list both leave every slot off";
        for (int i = 0; i < 20; ++i) {
            EXPECT_EQ(lines[static_cast<std::size_t>(i)], "Filter " + std::to_string(i + 1) + ": OFF None");
        }
    }
    // More filters than slots are written in full, and no slot is left over.
    auto many = std::make_shared<BiquadFilterList>();
    // The frequencies run from 100 to 122 Hz, so the last line can be told apart by its 122.0.
    for (int i = 0; i < 23; ++i) {
        many->push_back(std::make_unique<Vorlen::Filters::PeakingEQ>(48000, 100 + i, 1, -1));
    }
    set.SetupChannel(0, many);
    const auto lines = Lines(set.ChannelFileText(0));
    ASSERT_EQ(lines.size(), 23u);
    EXPECT_EQ(lines[22], "Filter 23: ON  PK       Fc   122.0 Hz  Gain  -1.00 dB  Q   1.00");
}

TEST_F(IIRFilterSetTest, ExportWritesRootAndOneListPerChannel) {
    IIRFilterSet set({FrontLeft, FrontRight, ScreenLFE}, 48000);
    set.SetupChannel(0, Peaks(48000, {{40, 2, -6}}), -1.5, 96, false, "Left");
    // Addressed by position and left without a name, so the third channel appears as CH3 in the
    // root file and in its file name.
    set.SetupChannel(ScreenLFE, Peaks(48000, {{30, 3, 2}}), 0, 0, true, std::nullopt);
    set.SetHeader("First line");
    MemoryExportSink sink;
    set.Export("/exports/Room.txt", sink);
    // The root file comes first, then one list per channel in channel order, including the channel
    // without filters.
    ASSERT_EQ(sink.Paths(), (std::vector<std::filesystem::path>{"/exports/Room.txt", "/exports/Room Left.txt",
                                                                 "/exports/Room CH2.txt", "/exports/Room CH3.txt"}));
    // The header is not part of the root file. The delay of 96 samples is 2.0 ms, and channels
    // whose gain or delay is zero get no such line.
    EXPECT_EQ(sink.Content("/exports/Room.txt"),
              "Set up levels and delays by this file. Load \"Room <channel>.txt\" files as EQ.\n"
              "Channel: Left\nDelay: 2.0 ms\nGain: -1.50 dB\n\n"
              "Channel: CH2\n\n"
              "Channel: CH3\nSwitch polarity\n");
    const auto left = Lines(sink.Content("/exports/Room Left.txt"));
    // One header line and the 20 slots.
    ASSERT_EQ(left.size(), 21u);
    EXPECT_EQ(left[0], "First line");
    EXPECT_EQ(left[1], "Filter  1: ON  PK       Fc   40.00 Hz  Gain  -6.00 dB  Q   2.00");
    EXPECT_EQ(Lines(sink.Content("/exports/Room CH2.txt")).front(), "First line");
}

TEST_F(IIRFilterSetTest, CulturesOfTheTwoKindsOfLine) {
    // Root-file lines follow the user's culture; the filter lists and the summary the set's.
    CurrentCulture comma(Comma());
    IIRFilterSet set(1, 48000);
    // The delay of 36 samples is 0.75 ms, which the root file shows with one decimal as 0,8 and
    // the summary with two as 0.75.
    set.SetupChannel(0, Peaks(48000, {{63.5, 4.2, -3.2}}), 1.25, 36, false, "L");
    MemoryExportSink invariantSink;
    set.Export("Room.txt", invariantSink);
    EXPECT_NE(invariantSink.Content("Room.txt").find("Delay: 0,8 ms\nGain: 1,25 dB\n"), std::string::npos);
    EXPECT_EQ(Lines(invariantSink.Content("Room L.txt"))[0],
              "Filter  1: ON  PK       Fc   63.50 Hz  Gain  -3.20 dB  Q   4.25");
    // The Gain line of the summary has the comma of the current culture, while the Delay line next
    // to it still follows the set's invariant one.
    EXPECT_NE(set.ExportText().find("Gain: 1,25 dB\nDelay: 0.75 ms\n"), std::string::npos);

    // From here both cultures use a comma, so the filter list and the delay in the summary change
    // as well.
    set.SetCulture(Comma());
    MemoryExportSink commaSink;
    set.Export("Room.txt", commaSink);
    EXPECT_EQ(Lines(commaSink.Content("Room L.txt"))[0], "Filter  1: ON  PK       Fc   63,50 Hz  Gain  -3,20 dB  Q   4,25");
    EXPECT_NE(set.ExportText().find("Delay: 0,75 ms\n"), std::string::npos);
    // The short form writes whole hertz, so 63.5 becomes 64.
    EXPECT_NE(set.ExportText(true).find("64 Hz:\t-3,20 dB\n"), std::string::npos);
}

TEST_F(IIRFilterSetTest, SummaryTexts) {
    IIRFilterSet set(2, 48000);
    // The name has five characters in six bytes of UTF-8, and the expected underline of five signs
    // shows that characters are counted.
    set.SetupChannel(0, Peaks(48000, {{63, 0.1, -3.2}, {1234.5, 2.345, 1}}), 0, 48, true, "Fr\xC3\xB6nt");
    // Unlike the filter lists, the summary keeps Q with two decimals and without quarter steps, so
    // 0.1 stays 0.10. The frequency 1234.5 goes up to 1235, and a channel gain of zero leaves no
    // line.
    EXPECT_EQ(set.ExportText(),
              "Set up the channels according to this configuration.\n"
              "\n"
              "Fr\xC3\xB6nt\n"
              "=====\n"
              "Switch polarity\n"
              "Delay: 1.00 ms\n"
              "Filter 1:\n"
              "- Frequency: 63 Hz\n"
              "- Q factor: 0.10\n"
              "- Gain: -3.20 dB\n"
              "Filter 2:\n"
              "- Frequency: 1235 Hz\n"
              "- Q factor: 2.35\n"
              "- Gain: 1.00 dB\n"
              "\n"
              "CH2\n"
              "===\n");
    EXPECT_EQ(set.ExportText(false), set.ExportText());
    // The short form drops the Q factor and puts each filter on one line, with a tab between
    // frequency and gain.
    EXPECT_EQ(set.ExportText(true),
              "Set up the channels according to this configuration.\n"
              "\n"
              "Fr\xC3\xB6nt\n"
              "=====\n"
              "Switch polarity\n"
              "Delay: 1.00 ms\n"
              "63 Hz:\t-3.20 dB\n"
              "1235 Hz:\t1.00 dB\n"
              "\n"
              "CH2\n"
              "===\n");
    EXPECT_EQ(IIRFilterSet(0, 48000).ExportText(), "Set up the channels according to this configuration.\n");
}

TEST_F(IIRFilterSetTest, SetupChannelByIndexAndPosition) {
    IIRFilterSet set({FrontLeft, SideLeft, SideLeft}, 48000);
    auto filters = Peaks(48000, {{100, 1, 1}});
    set.SetupChannel(SideLeft, filters, 2, 5, true, "first side");
    // This compares pointers, so a later change to the list would be seen by the caller and by the
    // set.
    EXPECT_EQ(set.GetChannel(1).filters, filters) << "the list is shared, not copied";
    EXPECT_EQ(set.GetChannel(1).name, "first side");
    EXPECT_EQ(set.GetChannel(1).gain, 2);
    EXPECT_EQ(set.GetChannel(1).delaySamples, 5);
    EXPECT_TRUE(set.GetChannel(1).switchPolarity);
    EXPECT_FALSE(set.GetChannel(2).filters) << "only the first match is filled";

    set.SetupChannel(FrontCenter, filters, "nobody");  // no such position: nothing happens
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(set.GetChannel(i).name, "nobody");
    }
    // The short forms reset what they omit.
    set.SetupChannel(1, filters);
    EXPECT_EQ(set.GetChannel(1).gain, 0);
    EXPECT_EQ(set.GetChannel(1).delaySamples, 0);
    EXPECT_FALSE(set.GetChannel(1).switchPolarity);
    EXPECT_FALSE(set.GetChannel(1).name);
    set.SetupChannel(FrontLeft, filters, "L");
    EXPECT_EQ(set.GetChannel(0).name, "L");
    // A wrong index throws, whereas the unknown position above is ignored without an error.
    EXPECT_THROW(set.SetupChannel(3, filters), std::out_of_range);
    EXPECT_THROW(set.SetupChannel(-1, filters, "x"), std::out_of_range);
}

TEST_F(IIRFilterSetTest, ConvolutionFilterRunsTheFiltersRedesignedAtTheRequestedRate) {
    IIRFilterSet set(3, 48000);
    auto filters = std::make_shared<BiquadFilterList>();
    filters->push_back(std::make_unique<Vorlen::Filters::PeakingEQ>(48000, 1000, 2, -6));
    filters->push_back(std::make_unique<Vorlen::Filters::Highpass>(48000, 40, 0.7071067811865475, 0));
    set.SetupChannel(0, filters);
    set.SetupChannel(1, Peaks(48000, {{200, 1, 3}}), 0, 10, false, std::nullopt);
    set.OverrideDelay(2, 1000);  // beyond the array: the response falls off it

    const auto waveform = set.GetConvolutionFilter(44100, 512);
    ASSERT_EQ(waveform.ChannelCount(), 3);
    ASSERT_EQ(waveform.Length(), 512u);

    std::vector<float> expected(512, 0.0f);
    // The expected response is built by hand: a unit impulse sent through fresh filters, designed
    // at 44.1 kHz, in the order of the list.
    expected[0] = 1;
    Vorlen::Filters::PeakingEQ(44100, 1000, 2, -6).Process(expected);
    Vorlen::Filters::Highpass(44100, 40, 0.7071067811865475, 0).Process(expected);
    // The samples are compared exactly, so the set has to apply the same filters in the same order
    // and with the same precision.
    EXPECT_EQ(std::vector<float>(waveform[0].begin(), waveform[0].end()), expected);

    // The delay keeps its time: 10 samples at 48 kHz are 9.19 samples at 44.1 kHz, so 9.
    std::vector<float> delayed(512, 0.0f);
    // The impulse is delayed first and filtered afterwards, so the samples before index 9 stay
    // exactly zero.
    delayed[9] = 1;
    Vorlen::Filters::PeakingEQ(44100, 200, 1, 3).Process(delayed);
    EXPECT_EQ(std::vector<float>(waveform[1].begin(), waveform[1].end()), delayed);
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(waveform[1][static_cast<std::size_t>(k)], 0.0f);
    }
    // The 1000 samples of delay become about 919 at 44.1 kHz, past the 512 that were asked for, so
    // the channel is silent.
    for (float sample : waveform[2]) {
        ASSERT_EQ(sample, 0.0f);
    }
    // The set's own filters keep their rate and memory.
    EXPECT_EQ((*filters)[0]->SampleRate(), 48000);
    // A used filter would hold a past output here. Zero shows that the impulse did not run through
    // the stored filter itself.
    EXPECT_EQ((*filters)[0]->State().y1, 0.0f);

    // A negative delay puts the impulse before the start of the array, where it is dropped and not
    // wrapped or moved to index 0.
    set.OverrideDelay(2, -1);
    EXPECT_EQ(set.GetConvolutionFilter(48000, 4)[2][0], 0.0f);
    EXPECT_EQ(set.GetConvolutionFilter(48000, 0).Length(), 0u);
    EXPECT_THROW(set.GetConvolutionFilter(48000, -1), std::out_of_range);
}

TEST_F(IIRFilterSetTest, AFailedFileKeepsTheFilesWrittenBeforeIt) {
    TestSupport::TempDir dir;
    IIRFilterSet set(3, 48000);
    // Without a delay or another setting there would be no root file, and the check that it was
    // written needs one.
    set.OverrideDelay(0, 48);
    // A folder where the second channel's list should go makes that write fail.
    std::filesystem::create_directories(dir / "Room CH2.txt");
    try {
        set.Export(dir / "Room.txt");
        FAIL() << "expected an IOError";
    } catch (const Vorlen::IOError& error) {
        EXPECT_NE(std::string(error.what()).find((dir / "Room CH2.txt").string()), std::string::npos) << error.what();
    }
    // The files are written one after another and not as a unit: the root file and CH1 precede the
    // failure and remain, CH3 comes after it and is never started.
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "Room.txt"));
    EXPECT_EQ(Lines(Files::ReadAllText(dir / "Room CH1.txt")).size(), 20u);
    EXPECT_FALSE(std::filesystem::exists(dir / "Room CH3.txt"));
}

TEST_F(IIRFilterSetTest, LabelsThatWouldLeaveTheFolderAreRefused) {
    IIRFilterSet set(1, 48000);
    // Giving the name is accepted as it is; the label is judged at export, when it becomes part of
    // a file name.
    set.GetChannel(0).name = "../escape";
    MemoryExportSink sink;
    EXPECT_THROW(set.Export("/exports/Room.txt", sink), std::invalid_argument);
    EXPECT_EQ(sink.Count(), 0u);
}

} // namespace
