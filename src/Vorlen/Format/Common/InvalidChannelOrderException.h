#pragma once
// A channel list whose order the format cannot express (a WAVE speaker mask fixes the order of
// the interleaved channels to ascending speaker bits).
#include <stdexcept>

namespace Vorlen::Format::Common {

class InvalidChannelOrderException : public std::invalid_argument {
public:
    InvalidChannelOrderException()
        : std::invalid_argument("The channel order cannot be applied as it's invalid in this export format.") {}
};

} // namespace Vorlen::Format::Common
