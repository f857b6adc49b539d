#pragma once
// The room-curve computation after a measurement: every channel that has no filter yet is sent to
// the account service (the LFE is computed locally), in layout order, each announced on the
// progress sink as "Generating Filters for Channel 2 of 6 (Center)...".
#include "Lanternfig/Process/IProgressSink.h"
#include "Lanternfig/TargetCurveGenerator.h"
#include "Lanternfig/UserHandlingResult.h"

#include <span>
#include <string>

namespace Lanternfig::Process {

struct RoomCurveProcessing {
    // Stops at the first result other than Ok and returns it (the channels before it stay
    // processed); Ok when every channel is processed. The service address is UserHandling's.
    static UserHandlingResult ProcessChannels(std::span<TargetCurveGenerator> roomCurves, const std::string& name,
                                              const std::string& password, IProgressSink& progress);
};

} // namespace Lanternfig::Process
