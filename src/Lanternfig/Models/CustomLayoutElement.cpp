/*
 * Translates between group bits and channels by scanning one table, whose order becomes the order
 * of the unpacked channels.
 */
#include "Lanternfig/Models/CustomLayoutElement.h"

#include <stdexcept>

namespace Lanternfig::Models {

std::vector<Vorlen::Channels::ReferenceChannel> CustomLayoutElementExtensions::UnpackReferenceChannels(std::int32_t customLayout) {
    std::vector<Vorlen::Channels::ReferenceChannel> channels;
    for (const Entry& entry : measurementOrder) {
        // For 3 (Center and Fronts) this yields FrontLeft, FrontCenter, FrontRight: table order,
        // not bit order. Zero yields an empty list.
        if ((customLayout & static_cast<std::int32_t>(entry.flag)) != 0) {
            channels.push_back(entry.channel);
        }
    }
    return channels;
}

CustomLayoutElement CustomLayoutElementExtensions::GetCustomLayoutElement(Vorlen::Channels::ReferenceChannel channel) {
    for (const Entry& entry : measurementOrder) {
        if (entry.channel == channel) {
            return entry.flag;
        }
    }
    throw std::out_of_range("channel: " + Vorlen::Channels::ToString(channel) + " belongs to no custom layout group");
}

} // namespace Lanternfig::Models
