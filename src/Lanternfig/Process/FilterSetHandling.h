#pragma once
// The application's filter-set creator: the same exports, with the work reported as progress
// texts of the active locale ("Generating Filters for Channel 2 of 6 (Center)...").
#include "Lanternfig/CustomFilterSet/FilterSetCreator.h"
#include "Lanternfig/Process/IProgressSink.h"

#include <string>

namespace Lanternfig::Process {

// Mode names for traces ("PerChannel", "Global", "UnifiedSoundField").
std::string ToString(FilterGenerationMode mode);

class FilterSetHandling : public CustomFilterSet::FilterSetCreator {
public:
    FilterSetHandling(std::span<const TargetCurveGenerator> roomCurves, bool saved, bool forceAllTargets);

    // Points the three events at `progress` for an export of `target` in `mode`; first shows
    // "Generating target room curves...". The events keep writing to `progress` until the next
    // Setup, so it must outlive the exports that follow.
    void Setup(const TargetDevice& target, FilterGenerationMode mode, IProgressSink& progress);

    // Setup, then the creator's text export with the active locale, on this thread.
    std::string Export(const TargetDevice& target, FilterGenerationMode mode, double allowedPeak,
                       const PeakingEqualizer* generic, IProgressSink& progress);
    // The creator's file export with the active locale, on this thread. No Setup: the events
    // report as the last Setup arranged.
    void Export(const std::filesystem::path& path, const TargetDevice& target, FilterGenerationMode mode,
                double allowedPeak, const PeakingEqualizer* generic, IProgressSink& progress);
    // The same through `sink`.
    void Export(const std::filesystem::path& path, Vorlen::Format::FilterSet::ExportSink& sink, const TargetDevice& target,
                FilterGenerationMode mode, double allowedPeak, const PeakingEqualizer* generic, IProgressSink& progress);

    using FilterSetCreator::Export;
};

} // namespace Lanternfig::Process
