#include "Vorlen/Format/Common/DuplicateChannelException.h"
#include "Vorlen/Format/Common/InvalidChannelException.h"
#include "Vorlen/Format/Common/InvalidChannelOrderException.h"
#include "Vorlen/Format/Consts/RIFFWave.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace {

using Vorlen::Channels::ReferenceChannel;
using Vorlen::Channels::ReferenceChannelCount;
using Vorlen::Format::Consts::RIFFWave;
using namespace Vorlen::Format::Common;
using enum ReferenceChannel;

// Stored in memory as little-endian integers, the identifiers must read as their ASCII text.
TEST(RIFFWave, ChunkIdentifiersHoldTheirFourCharactersInFileOrder) {
    const std::pair<std::int32_t, const char*> ids[] = {
        {RIFFWave::syncWord1, "RIFF"}, {RIFFWave::syncWord1_64, "RF64"}, {RIFFWave::syncWord2, "WAVE"},
        {RIFFWave::formatSync, "fmt "}, {RIFFWave::junkSync, "JUNK"},   {RIFFWave::ds64Sync, "ds64"},
        {RIFFWave::axmlSync, "axml"},   {RIFFWave::chnaSync, "chna"},   {RIFFWave::dataSync, "data"},
        {RIFFWave::dbmdSync, "dbmd"},
    };
    for (const auto& [id, text] : ids) {
        auto value = static_cast<std::uint32_t>(id);
        std::string bytes;
        for (int i = 0; i < 4; ++i) {
            bytes += static_cast<char>(value >> (8 * i) & 0xFF);
        }
        EXPECT_EQ(bytes, text);
    }
}

// The WAVE_FORMAT_EXTENSIBLE speaker bit of every position; 0 where the mask has none, -1 for the
// position that turns the mask off.
const std::map<ReferenceChannel, std::int32_t> speakerBits = {
    {FrontLeft, 0x1},          {FrontRight, 0x2},        {FrontCenter, 0x4},    {ScreenLFE, 0x8},
    {RearLeft, 0x10},          {RearRight, 0x20},        {FrontLeftCenter, 0x40}, {FrontRightCenter, 0x80},
    {RearCenter, 0x100},       {SideLeft, 0x200},        {SideRight, 0x400},    {GodsVoice, 0x800},
    {TopFrontLeft, 0x1000},    {TopFrontCenter, 0x2000}, {TopFrontRight, 0x4000}, {TopRearLeft, 0x8000},
    {TopRearCenter, 0x10000},  {TopRearRight, 0x20000},  {Unknown, -1},
    {HearingImpaired, 0},      {VisuallyImpaired, 0},    {MotionData, 0},       {ExternalData, 0},
    {TopSideLeft, 0},          {TopSideRight, 0},        {SignLanguage, 0},     {BottomSurround, 0},
    {WideLeft, 0},             {WideRight, 0},
};

TEST(RIFFWave, EveryPositionHasItsSpeakerBitOrIsRejected) {
    for (int value = 0; value < ReferenceChannelCount; ++value) {
        auto channel = static_cast<ReferenceChannel>(value);
        SCOPED_TRACE(Vorlen::Channels::ToString(channel));
        auto expected = speakerBits.find(channel);
        ASSERT_NE(expected, speakerBits.end());
        if (expected->second > 0) {
            EXPECT_EQ(RIFFWave::CreateChannelMask({channel}), expected->second);
            EXPECT_EQ(RIFFWave::ParseChannelMask(expected->second), std::vector<ReferenceChannel>{channel});
        } else if (expected->second == -1) {
            EXPECT_EQ(RIFFWave::CreateChannelMask({channel}), -1);
            EXPECT_EQ(RIFFWave::ParseChannelMask(0x40000), std::vector<ReferenceChannel>{channel});
        } else {
            try {
                RIFFWave::CreateChannelMask({channel});
                ADD_FAILURE() << "no InvalidChannelException";
            } catch (const InvalidChannelException& e) {
                EXPECT_EQ(e.OffendingChannels(), std::vector<ReferenceChannel>{channel});
            }
        }
    }
}

TEST(RIFFWave, CreateChannelMaskOfValidLists) {
    struct Case {
        std::vector<ReferenceChannel> channels;
        std::int32_t mask;
    };
    const Case cases[] = {
        {{FrontLeft, FrontRight}, 0x3},
        {{FrontLeft, FrontRight, FrontCenter, ScreenLFE, RearLeft, RearRight}, 0x3F},
        {{FrontLeft, FrontRight, FrontCenter, ScreenLFE, RearLeft, RearRight, SideLeft, SideRight}, 0x63F},
        {{FrontLeft, FrontRight, FrontCenter, ScreenLFE, SideLeft, SideRight, TopFrontLeft, TopFrontRight}, 0x560F},
        {{}, 0},
        // Unknown anywhere means "no mask", even where the list would fail otherwise.
        {{FrontLeft, FrontRight, Unknown}, -1},
        {{Unknown, FrontLeft, FrontLeft}, -1},
        {{WideLeft, Unknown}, -1},
        {{FrontRight, FrontLeft, Unknown}, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RIFFWave::CreateChannelMask(c.channels), c.mask) << "mask " << c.mask;
    }
}

TEST(RIFFWave, CreateChannelMaskRejectsWhatTheMaskCannotCarry) {
    EXPECT_THROW(RIFFWave::CreateChannelMask({FrontLeft, FrontLeft}), DuplicateChannelException);
    // The duplicate is found during the scan, before the unsupported positions are reported.
    EXPECT_THROW(RIFFWave::CreateChannelMask({WideLeft, FrontLeft, FrontLeft}), DuplicateChannelException);
    // A duplicate met before Unknown fails; the scan never gets to Unknown.
    EXPECT_THROW(RIFFWave::CreateChannelMask({FrontLeft, FrontLeft, Unknown}), DuplicateChannelException);

    try {
        RIFFWave::CreateChannelMask({FrontLeft, WideLeft, FrontRight, TopSideLeft});
        ADD_FAILURE() << "no InvalidChannelException";
    } catch (const InvalidChannelException& e) {
        EXPECT_STREQ(e.what(), "Some channels (WideLeft, TopSideLeft) are not supported by the export format.");
    }
    // Unsupported positions are reported before the order is looked at.
    EXPECT_THROW(RIFFWave::CreateChannelMask({WideLeft, FrontRight, FrontLeft}), InvalidChannelException);
    // Numbers that name no position have no speaker bit either.
    EXPECT_THROW(RIFFWave::CreateChannelMask({static_cast<ReferenceChannel>(99)}), InvalidChannelException);
    EXPECT_THROW(RIFFWave::CreateChannelMask({static_cast<ReferenceChannel>(-1)}), InvalidChannelException);

    const std::vector<ReferenceChannel> misordered[] = {
        {FrontRight, FrontLeft},
        // The film order with the sides before the rears does not follow the speaker bits.
        {FrontLeft, FrontRight, FrontCenter, ScreenLFE, SideLeft, SideRight, RearLeft, RearRight},
    };
    for (const auto& channels : misordered) {
        try {
            RIFFWave::CreateChannelMask(channels);
            ADD_FAILURE() << "no InvalidChannelOrderException";
        } catch (const InvalidChannelOrderException& e) {
            EXPECT_STREQ(e.what(), "The channel order cannot be applied as it's invalid in this export format.");
        }
    }
}

TEST(RIFFWave, ParseChannelMaskListsPositionsByAscendingBit) {
    EXPECT_EQ(RIFFWave::ParseChannelMask(0x3F),
              (std::vector<ReferenceChannel>{FrontLeft, FrontRight, FrontCenter, ScreenLFE, RearLeft, RearRight}));
    EXPECT_EQ(RIFFWave::ParseChannelMask(0x63F), (std::vector<ReferenceChannel>{FrontLeft, FrontRight, FrontCenter, ScreenLFE,
                                                                                RearLeft, RearRight, SideLeft, SideRight}));
    EXPECT_EQ(RIFFWave::ParseChannelMask(0x20801), (std::vector<ReferenceChannel>{FrontLeft, GodsVoice, TopRearRight}));
    EXPECT_TRUE(RIFFWave::ParseChannelMask(0).empty());
    // Bits above the known speakers still announce a channel each, of unknown position.
    EXPECT_EQ(RIFFWave::ParseChannelMask(0x80001), (std::vector<ReferenceChannel>{FrontLeft, Unknown}));
    std::vector<ReferenceChannel> all = RIFFWave::ParseChannelMask(-1);
    ASSERT_EQ(all.size(), 32u);
    EXPECT_EQ(all[18], Unknown);
    EXPECT_EQ(all[17], TopRearRight);
    for (std::size_t i = 19; i < all.size(); ++i) {
        EXPECT_EQ(all[i], Unknown) << i;
    }
}

// Every mask of the 18 speaker bits survives the trip through its channel list: the lists come
// out in the order the mask demands and with the right bits.
TEST(RIFFWave, EveryMaskRoundTripsThroughItsChannelList) {
    int failures = 0;
    for (std::int32_t mask = 0; mask < 0x40000 && failures < 5; ++mask) {
        std::vector<ReferenceChannel> channels = RIFFWave::ParseChannelMask(mask);
        if (RIFFWave::CreateChannelMask(channels) != mask) {
            ADD_FAILURE() << "mask " << mask;
            ++failures;
        }
    }
}

} // namespace
