/*
 * Pairs every target of the creator with its display name and sorts the pairs by that name; a
 * target without a name makes the constructor throw.
 */
#include "Lanternfig/Process/SortedTargetDeviceList.h"

#include "Lanternfig/Process/FilterSetTargetToString.h"
#include "Vorlen/Utilities/Culture.h"

#include <algorithm>

namespace Lanternfig::Process {

SortedTargetDeviceList::SortedTargetDeviceList(const CustomFilterSet::FilterSetCreator& handler) {
    for (const TargetDevice& target : handler.Targets()) {
        targets.emplace_back(FilterSetTargetToString::Convert(target.device, target.lfTarget), target);
    }
    const Vorlen::Utilities::Culture& culture = Vorlen::Utilities::Culture::Current();
    // Stable, so names the culture compares as equal keep the creator's order.
    std::stable_sort(targets.begin(), targets.end(),
                     [&](const auto& a, const auto& b) { return culture.Compare(a.first, b.first) < 0; });
}

} // namespace Lanternfig::Process
