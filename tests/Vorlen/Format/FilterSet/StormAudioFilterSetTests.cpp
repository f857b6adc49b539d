// StormAudio: the header line and the processor's channel names in file names and root file.
#include "Vorlen/Format/FilterSet/StormAudioFilterSet.h"

#include "FilterSetTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace Vorlen::Format::FilterSet;
using namespace FilterSetTest;
using Vorlen::Channels::ReferenceChannel;
using enum Vorlen::Channels::ReferenceChannel;

TEST(StormAudioFilterSetTest, ProcessorNamesUnlessTheChannelIsNamed) {
    // The last two positions have no processor name and fall back to CH and the index plus one,
    // which is CH1 in these one-channel sets.
    const std::pair<ReferenceChannel, const char*> table[] = {
        {FrontLeft, "LF"},     {FrontRight, "RF"},     {FrontCenter, "CF"},     {ScreenLFE, "SUB"},
        {RearLeft, "LB"},      {RearRight, "RB"},      {SideLeft, "LS"},        {SideRight, "RS"},
        {TopFrontLeft, "LFT"}, {TopFrontRight, "RFT"}, {TopSideLeft, "LMT"},    {TopSideRight, "RMT"},
        {TopFrontCenter, "CFH"}, {GodsVoice, "TOP"},   {TopRearLeft, "LBT"},    {TopRearRight, "RBT"},
        {WideLeft, "CH1"},     {Unknown, "CH1"},
    };
    for (const auto& [position, label] : table) {
        StormAudioFilterSet set({position}, 48000);
        EXPECT_EQ(set.GetLabel(0), label);
        // A name given by the user takes priority over the processor's name, and also over the CH1
        // fallback.
        set.GetChannel(0).name = "Mine";
        EXPECT_EQ(set.GetLabel(0), "Mine");
    }
}

TEST(StormAudioFilterSetTest, ListsStartWithTheHeader) {
    CurrentCulture culture(Culture::Invariant());
    StormAudioFilterSet set({FrontLeft, ScreenLFE}, 48000);
    // The channel is chosen by its position, not by its index. FrontLeft is never set up, yet it
    // still gets a list and an entry in the root file.
    set.SetupChannel(ScreenLFE, Peaks(48000, {{45, 5, -4}}), 2, 0, false, std::nullopt);
    MemoryExportSink sink;
    set.Export("/s/Storm.txt", sink);
    ASSERT_EQ(sink.Paths(), (std::vector<std::filesystem::path>{"/s/Storm.txt", "/s/Storm LF.txt", "/s/Storm SUB.txt"}));
    // Levels and delays are written only if they differ from zero: LF has neither line, and SUB
    // has a gain but no delay line.
    EXPECT_EQ(sink.Content("/s/Storm.txt"),
              "Set up levels by this file. Load \"Storm <channel>.txt\" files as EQ.\n"
              "Channel: LF\n\nChannel: SUB\nGain: 2.00 dB\n");
    const auto sub = Lines(sink.Content("/s/Storm SUB.txt"));
    // The header and 16 filter slots. One slot is in use, the other 15 are listed as OFF.
    ASSERT_EQ(sub.size(), 17u);
    EXPECT_EQ(sub[0], "Equaliser: StormAudio");
    EXPECT_EQ(sub[1], "Filter  1: ON  PK       Fc   45.00 Hz  Gain  -4.00 dB  Q   5.00");
    EXPECT_EQ(sub[16], "Filter 16: OFF None");

    // Cleared for the HTP-1 route: the same lists without the header line.
    set.SetHeader(std::nullopt);
    // A second sink keeps this export apart from the first, which used the same paths. An unused
    // slot has a single space before its number, unlike the padded line of an active filter.
    MemoryExportSink plain;
    set.Export("/s/Storm.txt", plain);
    EXPECT_EQ(Lines(plain.Content("/s/Storm LF.txt")).front(), "Filter 1: OFF None");
}

} // namespace
