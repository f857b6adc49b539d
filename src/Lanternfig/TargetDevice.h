#pragma once
// One entry of the export list: a format family, the application's target on top of it, and how
// the result reaches the device.
#include "Lanternfig/Process/LanternfigTarget.h"
#include "Vorlen/Format/FilterSet/FilterSetTarget.h"

#include <string>

namespace Lanternfig {

struct TargetDevice {
    Vorlen::Format::FilterSet::FilterSetTarget device = Vorlen::Format::FilterSet::FilterSetTarget::Generic;
    Process::LanternfigTarget lfTarget = Process::LanternfigTarget::None;
    // The target runs its own correction and receives room curves instead of correction filters.
    bool selfCalibrating = false;
    // The result is text the user types into the device, shown instead of shared as files.
    bool manual = false;

    TargetDevice() = default;
    TargetDevice(Vorlen::Format::FilterSet::FilterSetTarget device, Process::LanternfigTarget lfTarget,
                 bool selfCalibrating, bool manual = false)
        : device(device), lfTarget(lfTarget), selfCalibrating(selfCalibrating), manual(manual) {}

    bool operator==(const TargetDevice&) const = default;

    // For traces: "TargetDevice(3, None, False, False)" (the format family by its number).
    std::string ToString() const;
};

} // namespace Lanternfig
