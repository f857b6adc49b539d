#pragma once
// Where a loudspeaker's signal goes in an SDL output stream of n channels. SDL's orders:
//   1 mono, 2 FL FR, 3 FL FR LFE, 4 FL FR BL BR, 5 FL FR LFE BL BR,
//   6 FL FR FC LFE SL SR (5.1; the last two may be the back pair), 7 FL FR FC LFE BC SL SR (6.1),
//   8 FL FR FC LFE BL BR SL SR (7.1).
// A mono device plays the centre. Where a device has only one pair of surrounds (4, 5, 6 or 7
// channels), the layout's side loudspeakers take it, or its rear ones when it has no sides; with
// 8 channels both pairs have their own slots. Wides, heights and the other positions have no slot
// in any SDL order, so no device reaches them.
//
// Sound servers name the slots their own way (PulseAudio calls slots 6 and 7 of a 7.1 stream the
// front centre pair, PipeWire the sides); the order above is SDL's documented one.
#include "Vorlen/Channels/ReferenceChannel.h"

#include <optional>
#include <span>
#include <vector>

namespace Platform::Audio {

class SdlChannelOrder {
public:
    // The most channels SDL's orders name.
    static constexpr int maxChannels = 8;

    // The slot of `channel` in a stream of `deviceChannels` channels when it plays as part of
    // `layout`; none when the device cannot reach it.
    static std::optional<int> Slot(Vorlen::Channels::ReferenceChannel channel, int deviceChannels,
                                   std::span<const Vorlen::Channels::ReferenceChannel> layout);
    // The loudspeakers of `layout` (each once, in layout order) that have no slot.
    static std::vector<Vorlen::Channels::ReferenceChannel> Unreachable(
        std::span<const Vorlen::Channels::ReferenceChannel> layout, int deviceChannels);
};

} // namespace Platform::Audio
