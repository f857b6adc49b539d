#pragma once
// What the results screen says about the headroom an export's correction needs: the level for all
// channels, each channel's own, and what the user does about it (nothing when the files carry it,
// lower the level on the device otherwise). The wording follows the command line's export.
#include "Vorlen/Format/FilterSet/Headroom.h"

#include <string>

namespace Lanternfig::UI::Helpers {

class HeadroomText {
public:
    // "Headroom needed: 5.3 dB".
    static std::string Overall(const Vorlen::Format::FilterSet::HeadroomReport& report);
    // "Left 5.3 dB, Right 4.1 dB, ..." ("no correction" for a channel without one); the spaces inside
    // an entry are no-break spaces (U+00A0), so a wrapped line never parts a name from its level.
    static std::string Channels(const Vorlen::Format::FilterSet::HeadroomReport& report);
    // What to do: nothing can clip, the files carry it, or lower the level on the device (and,
    // for a format with a place for it, that the setting would write it).
    static std::string Advice(const Vorlen::Format::FilterSet::HeadroomReport& report);
    // dB with one decimal: "5.3 dB".
    static std::string Decibels(double value);
};

} // namespace Lanternfig::UI::Helpers
