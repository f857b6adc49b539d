/*
 * Writes Dirac target curves per loudspeaker group instead of per channel. The export first sorts
 * the channels that have a curve into the groups of the selected table, then averages each
 * non-empty group into one file, and finally writes the channels that no group claimed. The table
 * also fixes the group names used in the file names and the order of the files.
 */
#include "Vorlen/Format/FilterSet/DiracLiveBassControlFilterSet.h"

#include "Vorlen/Roomcal/Equalization/EQGenerator.h"

#include <algorithm>

namespace Vorlen::Format::FilterSet {

using Roomcal::Equalization::Equalizer;
using enum Channels::ReferenceChannel;

const std::vector<DiracLiveBassControlFilterSet::Group>& DiracLiveBassControlFilterSet::SeparateHeightGroups() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<Group> groups = {
        {"Fronts", {FrontLeft, FrontRight}},
        {"Wide Surrounds", {WideLeft, WideRight}},
        {"Side Surrounds", {SideLeft, SideRight}},
        {"Rear Surrounds", {RearLeft, RearRight}},
        {"Front Heights", {TopFrontLeft, TopFrontRight}},
        {"Side Heights", {TopSideLeft, TopSideRight}},
        {"Rear Heights", {TopRearLeft, TopRearRight}},
    };
    return groups;
}

const std::vector<DiracLiveBassControlFilterSet::Group>& DiracLiveBassControlFilterSet::CombinedHeightGroups() {
    // Unlike the table with separate heights, this one also claims TopFrontCenter, GodsVoice and
    // TopRearCenter. With separate heights those three match no group and get their own files.
    static const std::vector<Group> groups = {
        {"Fronts", {FrontLeft, FrontRight}},
        {"Wide Surrounds", {WideLeft, WideRight}},
        {"Side Surrounds", {SideLeft, SideRight}},
        {"Rear Surrounds", {RearLeft, RearRight}},
        {"Heights",
         {TopFrontLeft, TopFrontCenter, TopFrontRight, TopSideLeft, GodsVoice, TopSideRight, TopRearLeft, TopRearCenter,
          TopRearRight}},
    };
    return groups;
}

void DiracLiveBassControlFilterSet::ExportFiles(const std::filesystem::path& path, ExportSink& sink) {
    CreateRootFile(path, "txt", sink);
    const std::string base = BaseName(path);
    const std::vector<Group>& groups = combineHeights ? CombinedHeightGroups() : SeparateHeightGroups();
    // Runs parallel to `groups`: grouped[g] collects the curves for groups[g]. Left and right
    // fronts with a curve both land in grouped[0] and end up in one "Fronts" file.
    std::vector<std::vector<const Equalizer*>> grouped(groups.size());
    std::vector<int> ungrouped;
    for (int i = 0; i < ChannelCount(); ++i) {
        const EqualizerChannelData& record = GetChannel(i);
        // Skipping here keeps absent curves out of the averages and makes the dereference in the
        // last loop valid.
        if (!record.curve) {
            continue;
        }
        // The first group that lists the position wins. FrontCenter is in neither table, so such a
        // channel goes to `ungrouped`.
        auto group = std::find_if(groups.begin(), groups.end(), [&](const Group& candidate) {
            return std::find(candidate.positions.begin(), candidate.positions.end(), record.reference) !=
                   candidate.positions.end();
        });
        if (group == groups.end()) {
            ungrouped.push_back(i);
        } else {
            // Borrowed pointer: the channel record keeps ownership and must hold its curve until
            // the averaging below is done.
            grouped[static_cast<std::size_t>(group - groups.begin())].push_back(record.curve.get());
        }
    }
    for (std::size_t g = 0; g < groups.size(); ++g) {
        // A group without curves gets no file, and the averaging is not called with an empty list.
        if (!grouped[g].empty()) {
            const Equalizer average = Roomcal::Equalization::EQGenerator::AverageSafe(grouped[g]);
            sink.WriteText(CompanionPath(path, base + " " + groups[g].name + ".txt"), DiracText(average));
        }
    }
    for (int i : ungrouped) {
        sink.WriteText(CompanionPath(path, base + " " + FileLabel(i) + ".txt"), DiracText(*GetChannel(i).curve));
    }
}

} // namespace Vorlen::Format::FilterSet
