/*
 * Picks the curves a filter set is built from, according to the generation mode and whether the
 * target calibrates itself. GetCurves handles a whole measurement: the unified mode goes to a
 * UnifiedSoundField, and the other modes share one room average, computed once. Unless that
 * average is itself the result, GetChannelCurve then turns it and each generator into one finished
 * curve.
 */
#include "Lanternfig/Process/FilterGenerationMode.h"

#include "Lanternfig/UnifiedSoundField.h"
#include "Vorlen/Errors.h"

#include <stdexcept>

namespace Lanternfig::Process {

using Vorlen::Roomcal::Equalization::Equalizer;

Equalizer FilterGenerationModeExtensions::GetChannelCurve(FilterGenerationMode mode,
                                                          std::span<const TargetCurveGenerator> generators,
                                                          std::size_t channel, bool selfCalibrating,
                                                          const Equalizer& roomAverage, double maxBoost) {
    // Checked before the index is used, because a span does no bounds check of its own: with 6
    // generators, channel 5 is the last valid one.
    if (channel >= generators.size()) {
        throw std::out_of_range("The parameter channel is past the last channel.");
    }
    const TargetCurveGenerator& g = generators[channel];
    // A layout of one channel has no LFE beside it to hand the bass to.
    bool lfe = g.IsLFE() && generators.size() > 1;
    Equalizer curve;
    switch (mode) {
    case FilterGenerationMode::PerChannel:
    case FilterGenerationMode::UnifiedSoundField:
        if (lfe) {
            curve = selfCalibrating ? roomAverage.Clone() : g.GetLFEFilter(roomAverage);
        } else {
            // The clone matters: PostProcessFilter below works on the curve in place and would
            // otherwise change the one the generator keeps.
            curve = (selfCalibrating ? RequireCurve(g.RoomCurve()) : RequireCurve(g.Filter())).Clone();
        }
        break;
    case FilterGenerationMode::Global:
        curve = lfe ? g.GetLFEFilter(roomAverage) : g.GetGlobalFilter(roomAverage);
        break;
    default:
        throw std::out_of_range("The parameter mode names no filter generation mode.");
    }
    g.PostProcessFilter(curve, maxBoost);
    return curve;
}

std::vector<Equalizer> FilterGenerationModeExtensions::GetCurves(FilterGenerationMode mode,
                                                                 std::span<const TargetCurveGenerator> generators,
                                                                 bool selfCalibrating, double maxBoost) {
    if (mode == FilterGenerationMode::UnifiedSoundField) {
        UnifiedSoundField field(generators);
        return selfCalibrating ? field.GetRoomCurves() : field.GetUnifiedFilters(maxBoost);
    }
    Equalizer roomAverage = TargetCurveGeneratorExtensions::GetRoomAverage(generators);
    std::vector<Equalizer> curves;
    // Tested ahead of the loop, since GetChannelCurve would give one curve per channel here. The
    // average can be moved out because nothing reads it after this return.
    if (mode == FilterGenerationMode::Global && selfCalibrating) {
        curves.push_back(std::move(roomAverage));
        return curves;
    }
    curves.reserve(generators.size());
    for (std::size_t i = 0; i < generators.size(); ++i) {
        curves.push_back(GetChannelCurve(mode, generators, i, selfCalibrating, roomAverage, maxBoost));
    }
    return curves;
}

} // namespace Lanternfig::Process
