#pragma once
// Derived facts about a loudspeaker position: its short label and whether it is a height channel.
#include "Vorlen/Channels/ReferenceChannel.h"

#include <string>

namespace Vorlen::Channels {

struct ReferenceChannelExtensions {
    // The capital letters of the member name, in order ("TopRearCenter" is "TRC"); ScreenLFE is
    // "LFE". SideLeft and SignLanguage are both "SL". A value that names no member has no capital
    // letters in its decimal text, so it gives "".
    static std::string GetShortName(ReferenceChannel channel);
    // The loudspeakers above the listener; BottomSurround is below and is not one of them.
    static bool IsHeight(ReferenceChannel channel);
};

} // namespace Vorlen::Channels
