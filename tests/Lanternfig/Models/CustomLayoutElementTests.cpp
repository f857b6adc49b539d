/*
 * Fixes the mapping between layout groups and loudspeakers in both directions. A table gives each
 * group's number and its channels; every row is unpacked from its bit and each channel is then
 * looked up to find the group again. The numbers are part of stored data, so an existing group
 * must keep its bit.
 */
#include "Lanternfig/Models/CustomLayoutElement.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using Lanternfig::Models::CustomLayoutElement;
using Lanternfig::Models::CustomLayoutElementExtensions;
using Vorlen::Channels::ReferenceChannel;

TEST(CustomLayoutElementTests, EveryGroupUnpacksToItsLoudspeakersAndBack) {
    struct Case {
        CustomLayoutElement group;
        // Each group has its own power of two, so that groups can be combined in one integer.
        std::int32_t storedBit;
        std::vector<ReferenceChannel> channels;
    };
    const Case cases[] = {
        {CustomLayoutElement::Center, 1, {ReferenceChannel::FrontCenter}},
        {CustomLayoutElement::Fronts, 2, {ReferenceChannel::FrontLeft, ReferenceChannel::FrontRight}},
        {CustomLayoutElement::Wides, 4, {ReferenceChannel::WideRight, ReferenceChannel::WideLeft}},
        {CustomLayoutElement::Sides, 8, {ReferenceChannel::SideRight, ReferenceChannel::SideLeft}},
        {CustomLayoutElement::Rears, 16, {ReferenceChannel::RearRight, ReferenceChannel::RearLeft}},
        {CustomLayoutElement::TopFronts, 32, {ReferenceChannel::TopFrontLeft, ReferenceChannel::TopFrontRight}},
        {CustomLayoutElement::TopSides, 64, {ReferenceChannel::TopSideRight, ReferenceChannel::TopSideLeft}},
        {CustomLayoutElement::TopRears, 128, {ReferenceChannel::TopRearRight, ReferenceChannel::TopRearLeft}},
        {CustomLayoutElement::LFE, 256, {ReferenceChannel::ScreenLFE}},
        {CustomLayoutElement::CenterHeight, 512, {ReferenceChannel::TopFrontCenter}},
        {CustomLayoutElement::VoiceOfGod, 1024, {ReferenceChannel::GodsVoice}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<std::int32_t>(c.group), c.storedBit);
        // Vector equality includes the order: Fronts unpack left first, while Wides, Sides and
        // Rears unpack right first.
        EXPECT_EQ(CustomLayoutElementExtensions::UnpackReferenceChannels(c.storedBit), c.channels) << c.storedBit;
        for (ReferenceChannel channel : c.channels) {
            EXPECT_EQ(CustomLayoutElementExtensions::GetCustomLayoutElement(channel), c.group) << c.storedBit;
        }
    }
    EXPECT_EQ(CustomLayoutElement::AllTopPairs,
              CustomLayoutElement::TopFronts | CustomLayoutElement::TopSides | CustomLayoutElement::TopRears);
    // 32 + 64 + 128 = 224. CenterHeight and VoiceOfGod are single loudspeakers, not pairs, and
    // stay out.
    EXPECT_EQ(static_cast<std::int32_t>(CustomLayoutElement::AllTopPairs), 224);
}

TEST(CustomLayoutElementTests, ChannelsOutsideEveryGroupAreOutOfRange) {
    for (ReferenceChannel channel : {ReferenceChannel::RearCenter, ReferenceChannel::Unknown, ReferenceChannel::TopRearCenter,
                                     ReferenceChannel::FrontLeftCenter, ReferenceChannel::BottomSurround,
                                     static_cast<ReferenceChannel>(99)}) {
        // Callers must expect the exception for a channel without a group, as there is no "none"
        // result to test for.
        EXPECT_THROW(CustomLayoutElementExtensions::GetCustomLayoutElement(channel), std::out_of_range);
    }
}

} // namespace
