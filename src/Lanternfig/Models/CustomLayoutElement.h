#pragma once
// The loudspeaker groups of a custom layout, stored as a bit set in the preference "custom" (and,
// for the height groups, as the upfiring flags in "s009"). The bit values are stored: they never
// change.
#include "Vorlen/Channels/ReferenceChannel.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Lanternfig::Models {

enum class CustomLayoutElement : std::int32_t {
    Center = 1,
    Fronts = 2,
    Wides = 4,
    Sides = 8,
    Rears = 16,
    TopFronts = 32,
    TopSides = 64,
    TopRears = 128,
    LFE = 256,
    CenterHeight = 512,
    VoiceOfGod = 1024,
    AllTopPairs = TopFronts | TopSides | TopRears,
};

constexpr CustomLayoutElement operator|(CustomLayoutElement a, CustomLayoutElement b) {
    return static_cast<CustomLayoutElement>(static_cast<std::int32_t>(a) | static_cast<std::int32_t>(b));
}
constexpr CustomLayoutElement operator&(CustomLayoutElement a, CustomLayoutElement b) {
    return static_cast<CustomLayoutElement>(static_cast<std::int32_t>(a) & static_cast<std::int32_t>(b));
}
constexpr CustomLayoutElement& operator|=(CustomLayoutElement& a, CustomLayoutElement b) {
    return a = a | b;
}

struct CustomLayoutElementExtensions {
    struct Entry {
        Vorlen::Channels::ReferenceChannel channel;
        CustomLayoutElement flag;
    };

    // The order in which a custom layout's loudspeakers are measured, with the group of each: the
    // base layer clockwise from the front left, then the heights the same way, the LFE last.
    static constexpr std::array<Entry, 18> measurementOrder = {{
        {Vorlen::Channels::ReferenceChannel::FrontLeft, CustomLayoutElement::Fronts},
        {Vorlen::Channels::ReferenceChannel::FrontCenter, CustomLayoutElement::Center},
        {Vorlen::Channels::ReferenceChannel::FrontRight, CustomLayoutElement::Fronts},
        {Vorlen::Channels::ReferenceChannel::WideRight, CustomLayoutElement::Wides},
        {Vorlen::Channels::ReferenceChannel::SideRight, CustomLayoutElement::Sides},
        {Vorlen::Channels::ReferenceChannel::RearRight, CustomLayoutElement::Rears},
        {Vorlen::Channels::ReferenceChannel::RearLeft, CustomLayoutElement::Rears},
        {Vorlen::Channels::ReferenceChannel::SideLeft, CustomLayoutElement::Sides},
        {Vorlen::Channels::ReferenceChannel::WideLeft, CustomLayoutElement::Wides},
        {Vorlen::Channels::ReferenceChannel::TopFrontLeft, CustomLayoutElement::TopFronts},
        {Vorlen::Channels::ReferenceChannel::TopFrontCenter, CustomLayoutElement::CenterHeight},
        {Vorlen::Channels::ReferenceChannel::TopFrontRight, CustomLayoutElement::TopFronts},
        {Vorlen::Channels::ReferenceChannel::TopSideRight, CustomLayoutElement::TopSides},
        {Vorlen::Channels::ReferenceChannel::TopRearRight, CustomLayoutElement::TopRears},
        {Vorlen::Channels::ReferenceChannel::TopRearLeft, CustomLayoutElement::TopRears},
        {Vorlen::Channels::ReferenceChannel::TopSideLeft, CustomLayoutElement::TopSides},
        {Vorlen::Channels::ReferenceChannel::GodsVoice, CustomLayoutElement::VoiceOfGod},
        {Vorlen::Channels::ReferenceChannel::ScreenLFE, CustomLayoutElement::LFE},
    }};

    // The loudspeakers of the groups set in `customLayout`, in measurement order; bits that name
    // no group are ignored.
    static std::vector<Vorlen::Channels::ReferenceChannel> UnpackReferenceChannels(std::int32_t customLayout);
    // The group a loudspeaker belongs to; std::out_of_range for a channel no group holds.
    static CustomLayoutElement GetCustomLayoutElement(Vorlen::Channels::ReferenceChannel channel);
};

} // namespace Lanternfig::Models
