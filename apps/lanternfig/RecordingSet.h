#pragma once
// The recordings "lanternfig measure" turns into a measurement: one mono sound file per capture of
// the measurement run, in the run's order. For each loudspeaker of the layout the near field comes
// first, then the main listening position; an LFE after the first position is captured at the
// listening position only, as the run does. A file is named after the channel's short name and the
// position: "<short name>-nf.wav" and "<short name>-mlp.wav" ("FL-nf.wav", "LFE-mlp.wav"); a short
// name that occurs more than once in the layout is followed by the loudspeaker's position number,
// counted from 1 ("U3-nf.wav").
#include "Vorlen/Channels/ReferenceChannel.h"

#include <span>
#include <string>
#include <vector>

namespace Lanternfig::App {

struct PlannedCapture {
    int Position = 0;
    bool NearField = true;
    std::string FileName;
};

class RecordingSet {
public:
    static constexpr const char* nearFieldSuffix = "-nf.wav";
    static constexpr const char* listeningPositionSuffix = "-mlp.wav";

    // The captures of a layout in the run's order.
    static std::vector<PlannedCapture> Plan(std::span<const Vorlen::Channels::ReferenceChannel> channels);
    // The name part before the suffix for the loudspeaker at `position`.
    static std::string Stem(std::span<const Vorlen::Channels::ReferenceChannel> channels, int position);
};

} // namespace Lanternfig::App
