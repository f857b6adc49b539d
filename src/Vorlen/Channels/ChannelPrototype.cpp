/*
 * Turns channel counts, ReferenceChannel values and header marks into prototypes and their texts.
 * Lookups that need a prototype by channel meet in Of, which checks the value and indexes Mapping;
 * a lookup by position first takes an order from GetStandardMatrix and then goes through Of.
 * GetShortNames and FromStandardName bypass Of and do not throw for a value or mark they do not
 * recognise. The tables are constant, so calls share no changing state and need no order.
 */
#include "Vorlen/Channels/ChannelPrototype.h"

#include "Vorlen/Channels/ReferenceChannelExtensions.h"
#include "Vorlen/Utilities/NumberText.h"

#include <algorithm>
#include <stdexcept>

namespace Vorlen::Channels {

namespace {

// Channel marks of the standard channel names used by common multichannel file headers.
constexpr std::string_view markLeft = "L";
constexpr std::string_view markRight = "R";
constexpr std::string_view markCenter = "C";
constexpr std::string_view markLFE = "LFE";
constexpr std::string_view markSub = "SUB";
constexpr std::string_view markRearLeft = "RL";
constexpr std::string_view markRearRight = "RR";
constexpr std::string_view markSideLeft = "SL";
constexpr std::string_view markSideRight = "SR";

// Must stay the last index of HomeStandardMatrix, which has 17 entries for counts 0 to 16; a
// larger value would let GetStandardMatrix index past the array.
constexpr int largestStandardCount = 16;

} // namespace

std::string ChannelPrototype::ToString() const {
    std::string name = LFE ? Name + "(LFE)" : Name;
    std::string result = Utilities::NumberText::Compose("{0} ({1}; {2})", name, X, Y);
    if (Muted) {
        result += " (muted)";
    }
    return result;
}

std::vector<ReferenceChannel> ChannelPrototype::GetStandardMatrix(int count) {
    if (count < 0) {
        throw std::out_of_range("count: a channel count cannot be negative");
    }
    if (count <= largestStandardCount) {
        return HomeStandardMatrix[static_cast<std::size_t>(count)];
    }
    // Filling with Unknown first leaves the tail right once the 16 known entries are copied over
    // the front: for 18 channels, indexes 16 and 17 stay Unknown. The copy fits because count is
    // above 16 here.
    std::vector<ReferenceChannel> result(static_cast<std::size_t>(count), ReferenceChannel::Unknown);
    const auto& largest = HomeStandardMatrix[largestStandardCount];
    std::copy(largest.begin(), largest.end(), result.begin());
    return result;
}

const ChannelPrototype& ChannelPrototype::Of(ReferenceChannel channel) {
    auto value = static_cast<std::int32_t>(channel);
    if (value < 0 || value >= ReferenceChannelCount) {
        // The Channels:: qualifier is needed because the member ToString hides the namespace
        // function; an undefined value such as 40 appears in the message as "40".
        throw std::out_of_range("channel: " + Channels::ToString(channel) + " is not a reference channel");
    }
    return Mapping[static_cast<std::size_t>(value)];
}

ChannelPrototype ChannelPrototype::Get(int channel, int channels) {
    std::vector<ReferenceChannel> order = GetStandardMatrix(channels);
    // A negative count has already thrown above, naming count. With zero channels every index is
    // rejected here.
    if (channel < 0 || channel >= channels) {
        throw std::out_of_range("channel: outside the standard order of the channel count");
    }
    return Of(order[static_cast<std::size_t>(channel)]);
}

std::vector<ChannelPrototype> ChannelPrototype::Get(const std::vector<ReferenceChannel>& channels) {
    std::vector<ChannelPrototype> result;
    result.reserve(channels.size());
    for (ReferenceChannel channel : channels) {
        result.push_back(Of(channel));
    }
    return result;
}

std::vector<std::string> ChannelPrototype::GetNames(const std::vector<ReferenceChannel>& channels) {
    std::vector<std::string> result;
    result.reserve(channels.size());
    for (ReferenceChannel channel : channels) {
        result.push_back(Of(channel).Name);
    }
    return result;
}

std::vector<std::string> ChannelPrototype::GetShortNames(const std::vector<ReferenceChannel>& channels) {
    std::vector<std::string> result;
    result.reserve(channels.size());
    for (ReferenceChannel channel : channels) {
        // Unlike in GetNames, an undefined value does not throw here but adds an empty string, so
        // the result still has one entry per input.
        result.push_back(ReferenceChannelExtensions::GetShortName(channel));
    }
    return result;
}

ChannelPrototype ChannelPrototype::FromStandardName(std::string_view name) {
    if (name == markLeft) {
        return FrontLeft;
    }
    if (name == markRight) {
        return FrontRight;
    }
    if (name == markCenter) {
        return FrontCenter;
    }
    if (name == markLFE || name == markSub) {
        return ScreenLFE;
    }
    if (name == markRearLeft) {
        return RearLeft;
    }
    if (name == markRearRight) {
        return RearRight;
    }
    if (name == markSideLeft) {
        return SideLeft;
    }
    if (name == markSideRight) {
        return SideRight;
    }
    return Unknown;
}

} // namespace Vorlen::Channels
