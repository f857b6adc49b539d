/*
 * Builds trace text for an export entry: the entry's own text takes the target's name from the
 * enum conversion below it, which falls back to a number.
 */
#include "Lanternfig/TargetDevice.h"

#include "Vorlen/Utilities/NumberText.h"

namespace Lanternfig {

namespace NumberText = Vorlen::Utilities::NumberText;

std::string TargetDevice::ToString() const {
    return "TargetDevice(" + NumberText::Format(static_cast<std::int64_t>(device)) + ", " + Process::ToString(lfTarget) +
           ", " + NumberText::Format(selfCalibrating) + ", " + NumberText::Format(manual) + ")";
}

namespace Process {

std::string ToString(LanternfigTarget target) {
    switch (target) {
    case LanternfigTarget::None: return "None";
    case LanternfigTarget::Multiband10: return "Multiband10";
    case LanternfigTarget::MonolithHTP1: return "MonolithHTP1";
    case LanternfigTarget::Trinnov: return "Trinnov";
    case LanternfigTarget::MeasurementData: return "MeasurementData";
    case LanternfigTarget::SpeakerResponse: return "SpeakerResponse";
    case LanternfigTarget::LFM: return "LFM";
    }
    // Reached when the value matches no case, for instance an integer cast to the enum: the switch
    // has no default, so without this line the function would end without returning a string.
    return NumberText::Format(static_cast<std::int64_t>(target));
}

} // namespace Process

} // namespace Lanternfig
