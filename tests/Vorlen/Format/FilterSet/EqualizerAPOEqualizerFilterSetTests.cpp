// The Equalizer APO graphic-EQ configuration: channel blocks, number cultures, polarity line,
// prepend and append lines, labels of large sets.
#include "Vorlen/Format/FilterSet/EqualizerAPOEqualizerFilterSet.h"

#include "FilterSetTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace Vorlen::Format::FilterSet;
using namespace FilterSetTest;
using Vorlen::Channels::ReferenceChannel;
using enum Vorlen::Channels::ReferenceChannel;
using Vorlen::Roomcal::Equalization::Band;
using Vorlen::Roomcal::Equalization::Equalizer;

SharedCurve Curve(std::vector<Band> bands) {
    return std::make_shared<Equalizer>(std::move(bands), true);
}

TEST(EqualizerAPOEqualizerFilterSetTest, ConfigurationOfA51Set) {
    CurrentCulture current(Comma());
    EqualizerAPOEqualizerFilterSet set(6, 48000);
    set.prepend = std::vector<std::string>{"# Room", "Preamp: -4 dB"};
    set.append = std::vector<std::string>{"# End"};
    set.SetupChannel(0, Curve({{20, -1.5}, {1000, 2.25}}), -3.5, 0, false, std::string("Left"));
    set.SetupChannel(1, Curve({{25, 1}}));
    // Centre: a delay only.
    set.SetupChannel(2, nullptr, 0, 36);
    // LFE: nothing at all, but inverted; it gets no block, only its place in the polarity line.
    set.SetupChannel(3, nullptr, 0, 0, true, std::nullopt);
    // Side left: a level only, inverted.
    set.SetupChannel(4, nullptr, 1.25, 0, true, std::nullopt);
    MemoryExportSink sink;
    set.Export("/out/config.txt", sink);
    ASSERT_EQ(sink.Paths(), std::vector<std::filesystem::path>{"/out/config.txt"}) << "no root file";
    const std::vector<std::string> expected = {
        "# Room",
        "Preamp: -4 dB",
        "Channel: L",
        // The preamp is invariant, the delay in the current culture, the curve invariant.
        "Preamp: -3.5 dB",
        "GraphicEQ: 20 -1.5; 1000 2.25",
        "Channel: R",
        "GraphicEQ: 25 1",
        "Channel: C",
        "Delay: 0,75 ms",
        "Channel: SL",
        "Preamp: 1.25 dB",
        "Copy: SUB=-1*SUB SL=-1*SL",
        "# End",
    };
    EXPECT_EQ(Lines(sink.Content("/out/config.txt")), expected);
}

TEST(EqualizerAPOEqualizerFilterSetTest, NoPolarityLineWithoutInvertedChannels) {
    EqualizerAPOEqualizerFilterSet set(std::vector<ReferenceChannel>{FrontLeft, FrontRight}, 48000);
    set.SetupChannel(FrontRight, Curve({{100, -2}}));
    EXPECT_EQ(set.ConfigurationText(), "Channel: R\nGraphicEQ: 100 -2\n");
    // An empty curve still writes its keyword.
    set.SetupChannel(FrontLeft, Curve({}));
    EXPECT_EQ(set.ConfigurationText(), "Channel: L\nGraphicEQ:\nChannel: R\nGraphicEQ: 100 -2\n");
}

TEST(EqualizerAPOEqualizerFilterSetTest, PolarityLineNamesTheChannelsAsTheirBlocksDo) {
    // In a 5.1.2 layout the seventh and eighth channels are heights, not rear surrounds: the line
    // must invert the channels the user switched.
    const std::vector<ReferenceChannel> positions = {FrontLeft, FrontRight, FrontCenter, ScreenLFE,
                                                     SideLeft,  SideRight,  TopFrontLeft, TopFrontRight};
    EqualizerAPOEqualizerFilterSet set(positions, 48000);
    set.SetupChannel(4, Curve({{100, 1}}), 0, 0, true, std::nullopt);
    set.SetupChannel(7, Curve({{100, 1}}), 0, 0, true, std::nullopt);
    const auto lines = Lines(set.ConfigurationText());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Copy: SL=-1*SL TFR=-1*TFR");
}

TEST(EqualizerAPOEqualizerFilterSetTest, SetsOfMoreThanEightChannelsUseTheBaseLabels) {
    EqualizerAPOEqualizerFilterSet nine(9, 48000);
    nine.SetupChannel(0, Curve({{100, 1}}), std::string("Main left"));
    nine.SetupChannel(8, Curve({{100, 1}}), 0, 0, true, std::nullopt);
    EXPECT_EQ(nine.GetLabel(0), "Main left");
    EXPECT_EQ(nine.GetLabel(1), "CH2");
    EXPECT_EQ(nine.ConfigurationText(),
              "Channel: Main left\nGraphicEQ: 100 1\nChannel: CH9\nGraphicEQ: 100 1\nCopy: CH9=-1*CH9\n");
    EqualizerAPOEqualizerFilterSet eight(8, 48000);
    eight.SetupChannel(0, nullptr, std::string("Main left"));
    EXPECT_EQ(eight.GetLabel(0), "L");
}

} // namespace
