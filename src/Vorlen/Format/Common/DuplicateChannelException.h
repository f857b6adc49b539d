#pragma once
// A channel list names one position twice where the format can carry each position once only
// (a WAVE speaker mask has one bit per position).
#include <stdexcept>

namespace Vorlen::Format::Common {

class DuplicateChannelException : public std::invalid_argument {
public:
    DuplicateChannelException()
        : std::invalid_argument("A single channel is present multiple times in a stream that doesn't support it.") {}
};

} // namespace Vorlen::Format::Common
