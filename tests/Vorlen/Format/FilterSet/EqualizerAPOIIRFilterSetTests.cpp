// The Equalizer APO peaking-EQ configuration.
#include "Vorlen/Format/FilterSet/EqualizerAPOIIRFilterSet.h"

#include "FilterSetTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace Vorlen::Format::FilterSet;
using namespace FilterSetTest;
using enum Vorlen::Channels::ReferenceChannel;

// Peaking filters are written as one text per set: header lines, then a block for each channel,
// then one polarity line if any channel is inverted. The first test compares that whole text under
// two number cultures, and the second looks at how labels are chosen. Both depend on the polarity
// line using the same labels as the blocks, since it refers to the channels by them.
TEST(EqualizerAPOIIRFilterSetTest, ConfigurationLinesInBothCultures) {
    struct Case {
        Culture culture;
        const char* expected;
    };
    // The two texts differ in the decimal separator alone. Frequency and gain have two decimals
    // and Q has four, so 1234.567 becomes 1234.57 and 0.70710678 becomes 0.7071.
    const Case cases[] = {
        {Culture::Invariant(),
         "# Room correction\n"
         "Channel: L\n"
         "Preamp: -2.5 dB\n"
         "Delay: 1.5 ms\n"
         "Filter: ON PK Fc 63.50 Hz Gain -3.20 dB Q 4.2000\n"
         "Filter: ON PK Fc 1234.57 Hz Gain 2.00 dB Q 0.7071\n"
         "Channel: SUB\n"
         "Preamp: 0 dB\n"
         "Channel: TFL\n"
         "Preamp: 0 dB\n"
         "Copy: SUB=-1*SUB TFL=-1*TFL\n"},
        {Comma(),
         "# Room correction\n"
         "Channel: L\n"
         "Preamp: -2,5 dB\n"
         "Delay: 1,5 ms\n"
         "Filter: ON PK Fc 63,50 Hz Gain -3,20 dB Q 4,2000\n"
         "Filter: ON PK Fc 1234,57 Hz Gain 2,00 dB Q 0,7071\n"
         "Channel: SUB\n"
         "Preamp: 0 dB\n"
         "Channel: TFL\n"
         "Preamp: 0 dB\n"
         "Copy: SUB=-1*SUB TFL=-1*TFL\n"},
    };
    for (const Case& c : cases) {
        CurrentCulture culture(c.culture);
        EqualizerAPOIIRFilterSet set({FrontLeft, ScreenLFE, TopFrontLeft}, 48000, {"# Room correction"});
        // 72 samples at 48000 Hz give the 1.5 ms of the delay line.
        set.SetupChannel(0, Peaks(48000, {{63.5, 4.2, -3.2}, {1234.567, 0.7071067811865475, 2}}), -2.5, 72, false, "Left");
        // An empty filter list and, on the next channel, a null one give the same block: a preamp
        // of 0 dB, no delay line and no filters.
        set.SetupChannel(1, Peaks(48000, {}), 0, 0, true, std::nullopt);
        set.SetupChannel(2, nullptr, 0, 0, true, std::nullopt);
        MemoryExportSink sink;
        set.Export("/apo/config.txt", sink);
        ASSERT_EQ(sink.Paths(), std::vector<std::filesystem::path>{"/apo/config.txt"}) << "no root file";
        EXPECT_EQ(sink.Content("/apo/config.txt"), c.expected);
    }
}

TEST(EqualizerAPOIIRFilterSetTest, LabelsAndPolarityLineFollowTheChannels) {
    CurrentCulture culture(Culture::Invariant());
    // A 5.1.2 layout: the side surrounds sit where the 7.1 table has the rear ones, so the
    // inverted side channel must be named SL as in its "Channel:" line.
    EqualizerAPOIIRFilterSet set({FrontLeft, FrontRight, FrontCenter, ScreenLFE, SideLeft, SideRight, TopFrontLeft,
                                  TopFrontRight, WideLeft, WideRight},
                                 48000);
    set.GetChannel(4).switchPolarity = true;
    set.GetChannel(9).name = "Wide R";
    set.GetChannel(9).switchPolarity = true;
    EXPECT_EQ(set.GetLabel(4), "SL");
    EXPECT_EQ(set.GetLabel(7), "TFR");
    EXPECT_EQ(set.GetLabel(8), "CH9") << "above the eighth channel the base label";
    EXPECT_EQ(set.GetLabel(9), "Wide R");
    const auto lines = Lines(set.ConfigurationText());
    // Only the two inverted channels are listed, in channel order, and the custom name is used on
    // both sides of the equals sign.
    EXPECT_EQ(lines.back(), "Copy: SL=-1*SL Wide R=-1*Wide R");

    EqualizerAPOIIRFilterSet plain(2, 48000);
    EXPECT_EQ(plain.ConfigurationText(), "Channel: L\nPreamp: 0 dB\nChannel: R\nPreamp: 0 dB\n");
    // With no channels and no header the text is empty, without even a line break.
    EXPECT_EQ(EqualizerAPOIIRFilterSet(0, 48000).ConfigurationText(), "");
}

} // namespace
