// Where each loudspeaker's test signal goes in SDL's channel orders, and which ones a device
// cannot reach.
#include "Platform/Audio/SdlChannelOrder.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using Platform::Audio::SdlChannelOrder;
using Vorlen::Channels::ReferenceChannel;
using enum Vorlen::Channels::ReferenceChannel;

const std::vector<ReferenceChannel> stereo = {FrontLeft, FrontRight};
const std::vector<ReferenceChannel> quadro = {FrontLeft, FrontRight, SideRight, SideLeft};
const std::vector<ReferenceChannel> surround51 = {FrontLeft, FrontCenter, FrontRight, SideRight, SideLeft, ScreenLFE};
const std::vector<ReferenceChannel> surround71 = {FrontLeft, FrontCenter, FrontRight, SideRight, RearRight, RearLeft, SideLeft};
const std::vector<ReferenceChannel> rears51 = {FrontLeft, FrontCenter, FrontRight, RearRight, RearLeft, ScreenLFE};
const std::vector<ReferenceChannel> surround714 = {FrontLeft,   FrontCenter,  FrontRight,    SideRight,
                                                   RearRight,   RearLeft,     SideLeft,      TopFrontLeft,
                                                   TopFrontRight, TopRearRight, TopRearLeft, ScreenLFE};

TEST(SdlChannelOrder, EachLoudspeakerGoesToItsSlotInSdlsOrders) {
    struct Case {
        const std::vector<ReferenceChannel>* layout;
        int deviceChannels;
        // The slot of each loudspeaker of the layout, in layout order; -1 for none.
        std::vector<int> slots;
    };
    const Case cases[] = {
        {&stereo, 2, {0, 1}},
        {&stereo, 8, {0, 1}},
        {&stereo, 1, {-1, -1}},
        {&quadro, 4, {0, 1, 3, 2}},        // FL FR BL BR: the sides take the back pair
        {&quadro, 2, {0, 1, -1, -1}},
        {&surround51, 6, {0, 2, 1, 5, 4, 3}}, // FL FR FC LFE SL SR
        {&surround51, 8, {0, 2, 1, 7, 6, 3}}, // FL FR FC LFE BL BR SL SR
        {&surround51, 5, {0, -1, 1, 4, 3, 2}}, // FL FR LFE BL BR
        {&surround51, 3, {0, -1, 1, -1, -1, 2}},
        {&rears51, 6, {0, 2, 1, 5, 4, 3}},    // no sides: the rears take the pair
        {&surround71, 8, {0, 2, 1, 7, 5, 4, 6}},
        {&surround71, 6, {0, 2, 1, 5, -1, -1, 4}}, // one pair: the sides have it
        {&surround71, 7, {0, 2, 1, 6, -1, -1, 5}}, // FL FR FC LFE BC SL SR
    };
    for (const Case& c : cases) {
        std::vector<int> slots;
        for (ReferenceChannel channel : *c.layout) {
            slots.push_back(SdlChannelOrder::Slot(channel, c.deviceChannels, *c.layout).value_or(-1));
        }
        EXPECT_EQ(slots, c.slots) << c.layout->size() << " loudspeakers on " << c.deviceChannels << " channels";
    }
    const std::vector<ReferenceChannel> rearCentre = {FrontLeft, FrontRight, RearCenter};
    EXPECT_EQ(SdlChannelOrder::Slot(RearCenter, 7, rearCentre), std::optional<int>(4));
    const std::vector<ReferenceChannel> centre = {FrontCenter};
    EXPECT_EQ(SdlChannelOrder::Slot(FrontCenter, 1, centre), std::optional<int>(0));
}

TEST(SdlChannelOrder, ReportsTheLoudspeakersADeviceCannotReach) {
    EXPECT_EQ(SdlChannelOrder::Unreachable(surround714, 8),
              (std::vector<ReferenceChannel>{TopFrontLeft, TopFrontRight, TopRearRight, TopRearLeft}));
    EXPECT_EQ(SdlChannelOrder::Unreachable(surround51, 2),
              (std::vector<ReferenceChannel>{FrontCenter, SideRight, SideLeft, ScreenLFE}));
    EXPECT_TRUE(SdlChannelOrder::Unreachable(surround51, 6).empty());
    EXPECT_EQ(SdlChannelOrder::Unreachable(stereo, 0), stereo);
    const std::vector<ReferenceChannel> unnamed(4, Unknown);
    EXPECT_EQ(SdlChannelOrder::Unreachable(unnamed, 8), std::vector<ReferenceChannel>{Unknown});
}

} // namespace
