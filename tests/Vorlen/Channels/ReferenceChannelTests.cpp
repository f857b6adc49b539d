/*
 * Pins the number, name, short name and height flag of the loudspeaker positions. One table holds
 * the expected facts; the first test casts each stored number to the enumeration and compares what
 * the lookup functions return for it. The second test feeds numbers outside the table, which must
 * give fallback results instead of an error.
 */
#include "Vorlen/Channels/ReferenceChannel.h"
#include "Vorlen/Channels/ReferenceChannelExtensions.h"

#include <gtest/gtest.h>

namespace {

using Vorlen::Channels::ReferenceChannel;
using Vorlen::Channels::ReferenceChannelExtensions;

struct ChannelFacts {
    std::int32_t storedValue;
    const char* member;
    // Short names are not unique: SL belongs to both 6 and 19, so a short name alone cannot
    // identify a position.
    const char* shortName;
    // True for the positions named Top and for GodsVoice; BottomSurround counts as not height.
    bool height;
};

// The stored value of every position: measurement files written by any version read back to the
// same loudspeaker only while these numbers hold.
const ChannelFacts allChannels[] = {
    {0, "FrontLeft", "FL", false},          {1, "FrontRight", "FR", false},
    {2, "FrontCenter", "FC", false},        {3, "ScreenLFE", "LFE", false},
    {4, "RearLeft", "RL", false},           {5, "RearRight", "RR", false},
    {6, "SideLeft", "SL", false},           {7, "SideRight", "SR", false},
    {8, "FrontLeftCenter", "FLC", false},   {9, "FrontRightCenter", "FRC", false},
    {10, "HearingImpaired", "HI", false},   {11, "VisuallyImpaired", "VI", false},
    {12, "Unknown", "U", false},            {13, "MotionData", "MD", false},
    {14, "ExternalData", "ED", false},      {15, "TopFrontLeft", "TFL", true},
    {16, "TopFrontRight", "TFR", true},     {17, "TopSideLeft", "TSL", true},
    {18, "TopSideRight", "TSR", true},      {19, "SignLanguage", "SL", false},
    {20, "BottomSurround", "BS", false},    {21, "TopFrontCenter", "TFC", true},
    {22, "GodsVoice", "GV", true},          {23, "RearCenter", "RC", false},
    {24, "WideLeft", "WL", false},          {25, "WideRight", "WR", false},
    {26, "TopRearLeft", "TRL", true},       {27, "TopRearRight", "TRR", true},
    {28, "TopRearCenter", "TRC", true},
};

TEST(ReferenceChannelTests, StoredValuesNamesShortNamesAndHeights) {
    for (const ChannelFacts& facts : allChannels) {
        auto channel = static_cast<ReferenceChannel>(facts.storedValue);
        SCOPED_TRACE(facts.member);
        EXPECT_EQ(Vorlen::Channels::ToString(channel), facts.member);
        EXPECT_EQ(ReferenceChannelExtensions::GetShortName(channel), facts.shortName);
        EXPECT_EQ(ReferenceChannelExtensions::IsHeight(channel), facts.height);
    }
    // The loop above goes from number to name and uses no enumerator. These two lines tie
    // enumerators to their numbers directly, near the start and at the end of the range.
    EXPECT_EQ(static_cast<std::int32_t>(ReferenceChannel::ScreenLFE), 3);
    EXPECT_EQ(static_cast<std::int32_t>(ReferenceChannel::TopRearCenter), 28);
}

TEST(ReferenceChannelTests, UndefinedValuesHaveDecimalNamesAndNoShortName) {
    // 29 is the first number past the table, and -1 lies below it.
    for (std::int32_t value : {29, 1000, -1}) {
        auto channel = static_cast<ReferenceChannel>(value);
        EXPECT_EQ(ReferenceChannelExtensions::GetShortName(channel), "") << value;
        EXPECT_FALSE(ReferenceChannelExtensions::IsHeight(channel)) << value;
    }
    EXPECT_EQ(Vorlen::Channels::ToString(static_cast<ReferenceChannel>(29)), "29");
    EXPECT_EQ(Vorlen::Channels::ToString(static_cast<ReferenceChannel>(-7)), "-7");
}

} // namespace
