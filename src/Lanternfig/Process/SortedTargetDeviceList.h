#pragma once
// The export list as the user sees it: every target of a creator with its display name, sorted by
// the name in the current culture's string order. The list position is what the preferences
// remember, so the order must only change with the texts or the culture.
#include "Lanternfig/CustomFilterSet/FilterSetCreator.h"
#include "Lanternfig/TargetDevice.h"

#include <string>
#include <utility>
#include <vector>

namespace Lanternfig::Process {

class SortedTargetDeviceList {
public:
    // The display names are unique, so the order is complete.
    explicit SortedTargetDeviceList(const CustomFilterSet::FilterSetCreator& handler);

    const std::vector<std::pair<std::string, TargetDevice>>& Targets() const { return targets; }

private:
    std::vector<std::pair<std::string, TargetDevice>> targets;
};

} // namespace Lanternfig::Process
