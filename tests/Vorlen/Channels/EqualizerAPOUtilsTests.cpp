// Equalizer APO channel names and the polarity line.
#include "Vorlen/Channels/EqualizerAPOUtils.h"

#include <gtest/gtest.h>

namespace {

using namespace Vorlen::Channels;
using enum ReferenceChannel;

TEST(EqualizerAPOUtilsTest, LabelsByPositionAndBack) {
    // Each pair is checked in both directions, so a label may stand for one position only.
    const std::pair<ReferenceChannel, const char*> table[] = {
        {FrontLeft, "L"}, {FrontRight, "R"}, {FrontCenter, "C"}, {ScreenLFE, "SUB"},
        {RearLeft, "RL"}, {RearRight, "RR"}, {SideLeft, "SL"},   {SideRight, "SR"},
    };
    for (const auto& [position, label] : table) {
        EXPECT_EQ(EqualizerAPOUtils::GetChannelLabel(position), label);
        EXPECT_EQ(EqualizerAPOUtils::GetReferenceChannel(label), position);
    }
    // Other positions use their short names; other names are Unknown.
    EXPECT_EQ(EqualizerAPOUtils::GetChannelLabel(TopFrontLeft), "TFL");
    EXPECT_EQ(EqualizerAPOUtils::GetChannelLabel(Unknown), "U");
    // The reverse lookup is exact on case and spaces. TFL is a label that GetChannelLabel returns,
    // yet it does not map back, so the round trip holds just for the table above.
    for (const char* other : {"", "TFL", "l", "LFE", "SUB "}) {
        EXPECT_EQ(EqualizerAPOUtils::GetReferenceChannel(other), Unknown) << other;
    }
}

TEST(EqualizerAPOUtilsTest, LabelsByIndexInAStandardLayout) {
    struct Case {
        int channel, channels;
        const char* label;
    };
    // The same index changes meaning with the channel count: 3 is RR of 4 but SUB of 6, and 4 is
    // SL of 5 but RL of 8. For 8 and 127 the label is CH and the index plus one, even with a count
    // of 3.
    const Case cases[] = {
        {3, 4, "RR"},  {2, 4, "RL"},  {0, 1, "L"},   {3, 6, "SUB"}, {4, 5, "SL"},  {5, 6, "SR"},
        {3, 7, "SUB"}, {4, 8, "RL"},  {7, 8, "SR"},  {8, 12, "CH9"}, {8, 3, "CH9"}, {127, 128, "CH128"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EqualizerAPOUtils::GetChannelLabel(c.channel, c.channels), c.label) << c.channel << " of " << c.channels;
    }
    // Indexes the table cannot name are caller errors, not reads past the table.
    EXPECT_THROW(EqualizerAPOUtils::GetChannelLabel(-1, 8), std::out_of_range);
    // Below 8 the index must be less than the count, so 4 of 4 throws although 8 of 3 does not.
    EXPECT_THROW(EqualizerAPOUtils::GetChannelLabel(4, 4), std::out_of_range);
    EXPECT_THROW(EqualizerAPOUtils::GetChannelLabel(6, 6), std::out_of_range);
}

TEST(EqualizerAPOUtilsTest, PolarityLine) {
    EXPECT_EQ(EqualizerAPOUtils::GetPolarityLine({true, true}), "Copy: L=-1*L R=-1*R");
    // The number of flags serves as the channel count: index 4 of 6 is SL, and index 3 of 4 below
    // is RR, not SUB.
    EXPECT_EQ(EqualizerAPOUtils::GetPolarityLine({false, false, false, false, true, false}), "Copy: SL=-1*SL");
    EXPECT_EQ(EqualizerAPOUtils::GetPolarityLine({false, false, false, true}), "Copy: RR=-1*RR");
    EXPECT_EQ(EqualizerAPOUtils::GetPolarityLine({false, false, false}), std::nullopt);
    EXPECT_EQ(EqualizerAPOUtils::GetPolarityLine({}), std::nullopt);
    std::vector<bool> nine(9, false);
    nine[8] = true;
    EXPECT_EQ(EqualizerAPOUtils::GetPolarityLine(nine), "Copy: CH9=-1*CH9");

    // Flags and explicit labels pair up by position, and differing counts throw.
    EXPECT_EQ(EqualizerAPOUtils::GetPolarityLine({false, true, true}, {"L", "R", "TFL"}), "Copy: R=-1*R TFL=-1*TFL");
    EXPECT_EQ(EqualizerAPOUtils::GetPolarityLine({false}, {"L"}), std::nullopt);
    EXPECT_THROW(EqualizerAPOUtils::GetPolarityLine({true}, {}), std::invalid_argument);
}

} // namespace
