#pragma once
// Delays built into impulse responses: the FIR and curve sets move a channel's samples later
// instead of asking the target for a separate delay where the filter has room for it, and their
// convolution filters always carry the delay this way.
#include <cstdint>
#include <span>

namespace Vorlen::Format::FilterSet {

// Moves the samples `delaySamples` positions later in place: the first `delaySamples` become 0
// and the tail falls off (a delay of the whole length or more leaves silence). A negative delay
// moves them earlier instead, the head falling off and zeros filling the end.
void DelayInPlace(std::span<float> samples, std::int64_t delaySamples);

// A delay of `delaySamples` at `fromRate` in samples at `toRate`, to the nearest sample (halves
// away from zero); the same number when the rates are equal.
std::int64_t DelayAtRate(std::int64_t delaySamples, int fromRate, int toRate);

} // namespace Vorlen::Format::FilterSet
