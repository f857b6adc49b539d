/*
 * Maps a loudspeaker to its index in an SDL stream by switching on the channel count. Counts of 4
 * to 7 have a single surround pair, and OnePair decides from the whole layout whether sides or
 * rears get it. Unreachable runs the same mapping over a layout and collects what has no index.
 */
#include "Platform/Audio/SdlChannelOrder.h"

#include <algorithm>

namespace Platform::Audio {

using enum Vorlen::Channels::ReferenceChannel;
using Vorlen::Channels::ReferenceChannel;

namespace {

bool Has(std::span<const ReferenceChannel> layout, ReferenceChannel a, ReferenceChannel b) {
    return std::find(layout.begin(), layout.end(), a) != layout.end() ||
           std::find(layout.begin(), layout.end(), b) != layout.end();
}

// The left/right slot of a surround pair: sides first, rears when the layout has no sides.
std::optional<int> OnePair(ReferenceChannel channel, std::span<const ReferenceChannel> layout, int left) {
    // One side loudspeaker in the layout is enough to deny the pair to the rears; they are then
    // unreachable, not mixed in.
    const bool sides = Has(layout, SideLeft, SideRight);
    if (channel == SideLeft || (!sides && channel == RearLeft)) {
        return left;
    }
    if (channel == SideRight || (!sides && channel == RearRight)) {
        return left + 1;
    }
    return std::nullopt;
}

} // namespace

std::optional<int> SdlChannelOrder::Slot(ReferenceChannel channel, int deviceChannels,
                                         std::span<const ReferenceChannel> layout) {
    // Streams with more channels are treated as 8, so their further slots are never returned. Zero
    // or less ends in the default case.
    const int n = std::min(deviceChannels, maxChannels);
    switch (n) {
    case 1:
        if (channel == FrontCenter) {
            return 0;
        }
        return std::nullopt;
    case 2:
    case 3:
    case 4:
    case 5:
        if (channel == FrontLeft) {
            return 0;
        }
        if (channel == FrontRight) {
            return 1;
        }
        if (channel == ScreenLFE && (n == 3 || n == 5)) {
            return 2;
        }
        // The pair starts at slot 2: without sides RearLeft gets 2 and RearRight 3, while with
        // sides those slots go to SideLeft and SideRight.
        if (n == 4) {
            return OnePair(channel, layout, 2);
        }
        if (n == 5) {
            return OnePair(channel, layout, 3);
        }
        return std::nullopt;
    case 6:
    case 7:
    case 8: {
        switch (channel) {
        case FrontLeft: return 0;
        case FrontRight: return 1;
        case FrontCenter: return 2;
        case ScreenLFE: return 3;
        default: break;
        }
        if (n == 6) {
            return OnePair(channel, layout, 4);
        }
        // The rear centre takes slot 4 here, which moves the pair to 5 and 6.
        if (n == 7) {
            if (channel == RearCenter) {
                return 4;
            }
            return OnePair(channel, layout, 5);
        }
        switch (channel) {
        case RearLeft: return 4;
        case RearRight: return 5;
        case SideLeft: return 6;
        case SideRight: return 7;
        default: return std::nullopt;
        }
    }
    default:
        return std::nullopt;
    }
}

std::vector<ReferenceChannel> SdlChannelOrder::Unreachable(std::span<const ReferenceChannel> layout, int deviceChannels) {
    std::vector<ReferenceChannel> unreachable;
    for (ReferenceChannel channel : layout) {
        // Tests whether a slot exists, not its value, so slot 0 counts as reachable. For a layout
        // with both sides and rears on 6 channels, the rears are listed.
        if (!Slot(channel, deviceChannels, layout) &&
            std::find(unreachable.begin(), unreachable.end(), channel) == unreachable.end()) {
            unreachable.push_back(channel);
        }
    }
    return unreachable;
}

} // namespace Platform::Audio
