/*
 * Names loudspeaker positions and picks out the ones above the listener. ToString looks the value
 * up in memberNames, and GetShortName keeps the capitals of that text, so renaming an entry there
 * can change the short label too. IsHeight works from the enum value alone.
 */
#include "Vorlen/Channels/ReferenceChannelExtensions.h"

#include "Vorlen/Utilities/NumberText.h"

#include <array>
#include <string_view>

namespace Vorlen::Channels {

namespace {

// Indexed by enum value, so the order must follow ReferenceChannel; a missing entry at the end
// would still compile and read as an empty name.
constexpr std::array<std::string_view, ReferenceChannelCount> memberNames = {
    "FrontLeft",      "FrontRight",     "FrontCenter",    "ScreenLFE",        "RearLeft",
    "RearRight",      "SideLeft",       "SideRight",      "FrontLeftCenter",  "FrontRightCenter",
    "HearingImpaired", "VisuallyImpaired", "Unknown",     "MotionData",       "ExternalData",
    "TopFrontLeft",   "TopFrontRight",  "TopSideLeft",    "TopSideRight",     "SignLanguage",
    "BottomSurround", "TopFrontCenter", "GodsVoice",      "RearCenter",       "WideLeft",
    "WideRight",      "TopRearLeft",    "TopRearRight",   "TopRearCenter",
};

// "Screen" is dropped from ScreenLFE so that its label is the usual "LFE", not "SLFE".
constexpr std::size_t screenPrefixLength = 6;

} // namespace

std::string ToString(ReferenceChannel channel) {
    auto value = static_cast<std::int32_t>(channel);
    if (value >= 0 && value < ReferenceChannelCount) {
        return std::string(memberNames[static_cast<std::size_t>(value)]);
    }
    return Utilities::NumberText::Format(static_cast<std::int64_t>(value));
}

std::string ReferenceChannelExtensions::GetShortName(ReferenceChannel channel) {
    std::string name = ToString(channel);
    // The view points into name, so dropping the prefix copies nothing, and name must stay alive
    // and unchanged through the loop below.
    std::string_view letters = name;
    if (channel == ReferenceChannel::ScreenLFE) {
        letters.remove_prefix(screenPrefixLength);
    }
    std::string result;
    for (char c : letters) {
        if (c >= 'A' && c <= 'Z') {
            result += c;
        }
    }
    return result;
}

bool ReferenceChannelExtensions::IsHeight(ReferenceChannel channel) {
    switch (channel) {
    case ReferenceChannel::TopFrontLeft:
    case ReferenceChannel::TopFrontRight:
    case ReferenceChannel::TopSideLeft:
    case ReferenceChannel::TopSideRight:
    case ReferenceChannel::TopFrontCenter:
    case ReferenceChannel::GodsVoice:
    case ReferenceChannel::TopRearLeft:
    case ReferenceChannel::TopRearRight:
    case ReferenceChannel::TopRearCenter:
        return true;
    // Values that name no position land here too, and a new height position counts as one only
    // once it is listed above.
    default:
        return false;
    }
}

} // namespace Vorlen::Channels
