#pragma once
// How the exported per-channel curves relate to each other. The value is stored as an int in the
// preferences ("s013"), so the numbers never change meaning.
#include "Lanternfig/TargetCurveGenerator.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace Lanternfig::Process {

enum class FilterGenerationMode : std::int32_t {
    PerChannel = 0,        // each channel corrected towards its own room curve
    Global = 1,            // every channel corrected towards the common room average
    UnifiedSoundField = 2, // the room average below the transition frequency, the own correction above
};

// What each mode makes of the channels of a measurement, for filter-set creation. A
// self-calibrating target receives target curves (room curves) instead of correction filters.
struct FilterGenerationModeExtensions {
    using Equalizer = Vorlen::Roomcal::Equalization::Equalizer;

    // The curve of channel `channel` of `generators` in the PerChannel and Global modes, finished
    // with PostProcessFilter(maxBoost):
    //   PerChannel: the LFE gets GetLFEFilter(roomAverage) (self-calibrating: the room average),
    //               any other channel its Filter (self-calibrating: its RoomCurve);
    //   Global:     the LFE gets GetLFEFilter(roomAverage), any other GetGlobalFilter(roomAverage).
    // Here a ScreenLFE channel counts as the LFE only in a layout of more than one channel.
    // UnifiedSoundField gives the PerChannel curve, which GetCurves then replaces for the whole
    // measurement. A self-calibrating target in Global mode gets one curve for the whole system,
    // which only GetCurves gives; here it is treated like any other target.
    static Equalizer GetChannelCurve(FilterGenerationMode mode, std::span<const TargetCurveGenerator> generators,
                                     std::size_t channel, bool selfCalibrating, const Equalizer& roomAverage,
                                     double maxBoost);

    // The curves of the whole measurement, one per generator in order, except for a
    // self-calibrating target in Global mode, which gets the room average alone (not
    // post-processed). UnifiedSoundField gives UnifiedSoundField(generators).GetUnifiedFilters, or
    // for a self-calibrating target its GetRoomCurves (not post-processed).
    static std::vector<Equalizer> GetCurves(FilterGenerationMode mode, std::span<const TargetCurveGenerator> generators,
                                            bool selfCalibrating, double maxBoost);
};

} // namespace Lanternfig::Process
