#pragma once
// Export targets of the application itself, on top of a format family.
#include <cstdint>
#include <string>

namespace Lanternfig::Process {

enum class LanternfigTarget : std::int32_t {
    None = 0,            // a plain format family
    Multiband10 = 1,     // 10-band graphic EQ
    MonolithHTP1 = 2,    // Monolith HTP-1 through the StormAudio layout
    Trinnov = 3,         // Trinnov graphic EQ
    MeasurementData = 4, // curves for analysis software
    SpeakerResponse = 5, // loudspeaker response curves for analysis software
    LFM = 6,             // the measurement file itself
};

// The member name ("MeasurementData"); the number for a value outside the enumeration.
std::string ToString(LanternfigTarget target);

} // namespace Lanternfig::Process
