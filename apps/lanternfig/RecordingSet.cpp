/*
 * Works out which recordings a layout needs, in what order and under which file names. Plan()
 * walks the loudspeakers in layout order and takes the first part of each name from Stem().
 */
#include "RecordingSet.h"

#include "Vorlen/Channels/ReferenceChannelExtensions.h"
#include "Vorlen/Utilities/NumberText.h"

#include <algorithm>

namespace Lanternfig::App {

using Vorlen::Channels::ReferenceChannel;
using Vorlen::Channels::ReferenceChannelExtensions;

std::string RecordingSet::Stem(std::span<const ReferenceChannel> channels, int position) {
    const std::string name = ReferenceChannelExtensions::GetShortName(channels[static_cast<std::size_t>(position)]);
    const auto same = std::count_if(channels.begin(), channels.end(), [&](ReferenceChannel other) {
        return ReferenceChannelExtensions::GetShortName(other) == name;
    });
    // With two channels named "U" at positions 0 and 3 the stems are "U1" and "U4". A channel
    // without a short name gets the number alone.
    if (same > 1 || name.empty()) {
        return name + Vorlen::Utilities::NumberText::Format(static_cast<std::int64_t>(position + 1));
    }
    return name;
}

std::vector<PlannedCapture> RecordingSet::Plan(std::span<const ReferenceChannel> channels) {
    std::vector<PlannedCapture> plan;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const int position = static_cast<int>(i);
        // FL, FR, LFE gives FL-nf, FL-mlp, FR-nf, FR-mlp, LFE-mlp: five captures for three
        // loudspeakers.
        const std::string stem = Stem(channels, position);
        // The run enters an LFE after the first position at the listening position.
        if (!(i > 0 && channels[i] == ReferenceChannel::ScreenLFE)) {
            plan.push_back({position, true, stem + nearFieldSuffix});
        }
        plan.push_back({position, false, stem + listeningPositionSuffix});
    }
    return plan;
}

} // namespace Lanternfig::App
