#pragma once
// The names of the export targets in the export list, in the active locale.
#include "Lanternfig/Process/LanternfigTarget.h"
#include "Vorlen/Format/FilterSet/FilterSetTarget.h"

#include <string>

namespace Lanternfig::Process {

struct FilterSetTargetToString {
    // The application target decides first, then the format family. The families that are never
    // offered (GenericEqualizer, EqualizerAPO_FIR, EqualizerAPO_IIR, MonolithHTP1, MultEQX) and
    // values outside the enumerations raise NotImplementedError.
    static std::string Convert(Vorlen::Format::FilterSet::FilterSetTarget target, LanternfigTarget lfTarget);
};

} // namespace Lanternfig::Process
