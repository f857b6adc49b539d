#pragma once
// A channel list holds positions the format has no place for; the message lists them by member
// name so the user can see which loudspeakers to drop.
#include "Vorlen/Channels/ReferenceChannel.h"

#include <stdexcept>
#include <vector>

namespace Vorlen::Format::Common {

class InvalidChannelException : public std::invalid_argument {
public:
    explicit InvalidChannelException(std::vector<Channels::ReferenceChannel> channels);

    // The offending positions, in the order they were found.
    const std::vector<Channels::ReferenceChannel>& OffendingChannels() const { return channels; }

private:
    std::vector<Channels::ReferenceChannel> channels;
};

} // namespace Vorlen::Format::Common
