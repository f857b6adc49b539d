#pragma once
// How the measurement run tells the simulated room what it is capturing. The simulated-room
// microphone plays pink noise through the simulated room for one loudspeaker, heard close to it
// (near field) or at the main listening position; the measurement screen says which before each
// capture. Screens reach it through SimulatedCapture::Current(), which is none when the program
// has no simulated room; telling it costs nothing while another microphone is in use.
#include "Vorlen/Channels/ReferenceChannel.h"

#include <memory>
#include <span>

namespace Platform {

class ISimulatedCapture {
public:
    virtual ~ISimulatedCapture() = default;
    // The loudspeaker at `position` of the layout `channels` plays, and the microphone stands close
    // to it (`nearField`) or at the main listening position. A position outside the layout is
    // std::out_of_range.
    virtual void SetCapture(std::span<const Vorlen::Channels::ReferenceChannel> channels, int position,
                            bool nearField) = 0;
    // No capture runs: the room goes back to what it plays when nobody measures.
    virtual void ClearCapture() = 0;
};

class SimulatedCapture {
public:
    // The simulated room of this program; null when there is none.
    static std::shared_ptr<ISimulatedCapture> Current();
    static void SetCurrent(std::shared_ptr<ISimulatedCapture> capture);
};

} // namespace Platform
