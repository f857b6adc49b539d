/*
 * Builds the exception's message from the channel names, then keeps the list for the handler.
 */
#include "Vorlen/Format/Common/InvalidChannelException.h"

#include <string>

namespace Vorlen::Format::Common {

namespace {

std::string JoinNames(const std::vector<Channels::ReferenceChannel>& channels) {
    std::string names;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        if (i > 0) {
            names += ", ";
        }
        names += Channels::ToString(channels[i]);
    }
    return names;
}

} // namespace

// The base class is initialised before the member, so JoinNames reads channels_ before it is moved
// from.
InvalidChannelException::InvalidChannelException(std::vector<Channels::ReferenceChannel> channels_)
    : std::invalid_argument("Some channels (" + JoinNames(channels_) + ") are not supported by the export format."),
      channels(std::move(channels_)) {}

} // namespace Vorlen::Format::Common
