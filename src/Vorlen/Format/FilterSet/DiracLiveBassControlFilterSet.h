#pragma once
// Dirac Live Bass Control target curves: Dirac Live's bass management version takes one target
// curve per loudspeaker group, so the channels of a group (the fronts, the side surrounds, the
// front heights, ...) share one averaged "BREAKPOINTS" file named after the group; channels of no
// group get their own file, and a root file lists the levels and delays to set by hand. Heights
// can form one group of all height positions instead of front, side and rear height pairs.
#include "Vorlen/Channels/ReferenceChannel.h"
#include "Vorlen/Format/FilterSet/DiracLiveFilterSet.h"

#include <string>
#include <vector>

namespace Vorlen::Format::FilterSet {

class DiracLiveBassControlFilterSet : public DiracLiveFilterSet {
public:
    // A loudspeaker group: its name (in the file name) and its positions.
    struct Group {
        std::string name;
        std::vector<Channels::ReferenceChannel> positions;
    };
    // The groups with separate front, side and rear heights, and with one "Heights" group, in
    // the order their files are written.
    static const std::vector<Group>& SeparateHeightGroups();
    static const std::vector<Group>& CombinedHeightGroups();

    using DiracLiveFilterSet::DiracLiveFilterSet;

    // Whether all height positions form one group.
    bool CombineHeights() const { return combineHeights; }
    void SetCombineHeights(bool value) { combineHeights = value; }

protected:
    // The root file at `path` (when a channel has a level or a delay), then per group with at
    // least one curve "<base> <group>.txt" holding the average of the group's curves, then
    // "<base> <name>.txt" for each channel of no group.
    void ExportFiles(const std::filesystem::path& path, ExportSink& sink) override;

private:
    bool combineHeights = false;
};

} // namespace Vorlen::Format::FilterSet
