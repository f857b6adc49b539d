/*
 * Lays out the measured curves for export, one channel per generator plus a last one for the room
 * average. Each measured channel gets three additional curves: near field, main listening point
 * and a room curve picked by the mode. The constructor fixes the channel positions first, then
 * computes the shared curves, then fills the channels in generator order. The correction itself
 * isn't set here.
 */
#include "Lanternfig/CustomFilterSet/MeasurementDataFilterSet.h"

#include "Lanternfig/UnifiedSoundField.h"
#include "Vorlen/Errors.h"

#include <memory>
#include <optional>
#include <vector>

namespace Lanternfig::CustomFilterSet {

using Vorlen::Channels::ReferenceChannel;
using Vorlen::Format::FilterSet::AdditionalCurve;
using Vorlen::Roomcal::Equalization::Equalizer;

namespace {

// The library default rate; nothing in these curve files depends on it.
constexpr int setSampleRate = 48000;

// Positions follow generator order, so index i is the same channel in both. With the average, 6
// generators give 7 positions, the average at index 6.
std::vector<ReferenceChannel> PositionsOf(std::span<const TargetCurveGenerator> roomCurves, bool withAverage) {
    std::vector<ReferenceChannel> positions;
    positions.reserve(roomCurves.size() + 1);
    for (const TargetCurveGenerator& generator : roomCurves) {
        positions.push_back(generator.Channel());
    }
    if (withAverage) {
        positions.push_back(ReferenceChannel::Unknown);
    }
    return positions;
}

} // namespace

MeasurementDataFilterSet::MeasurementDataFilterSet(std::span<const TargetCurveGenerator> roomCurves,
                                                   Process::FilterGenerationMode mode,
                                                   const Language::ILocale& language)
    : MultiCurveFilterSet(PositionsOf(roomCurves, true), setSampleRate) {
    SetPostfix(language.CorrectionPostfix());
    Equalizer roomAverage = TargetCurveGeneratorExtensions::GetRoomAverage(roomCurves);
    std::vector<Equalizer> unified;
    // Computed once for the whole system; in the other modes the vector stays empty and must not
    // be indexed.
    if (mode == Process::FilterGenerationMode::UnifiedSoundField) {
        unified = UnifiedSoundField(roomCurves).GetRoomCurves();
    }
    for (std::size_t i = 0; i < roomCurves.size(); ++i) {
        const TargetCurveGenerator& generator = roomCurves[i];
        // The average is cloned because later channels and the final one still need it, and the
        // generator's curve because the generators are const and shared. A unified curve is used
        // by one channel only, so it can be moved.
        Equalizer roomCurve = mode == Process::FilterGenerationMode::Global ? roomAverage.Clone()
                              : mode == Process::FilterGenerationMode::UnifiedSoundField
                                  ? std::move(unified[i])
                                  : RequireCurve(generator.RoomCurve()).Clone();
        std::vector<AdditionalCurve> curves;
        curves.emplace_back(RequireCurve(generator.NearField()).Clone(), language.NearfieldPostfix());
        curves.emplace_back(RequireCurve(generator.MainListeningPoint()).Clone(), language.MLPPostfix());
        curves.emplace_back(std::move(roomCurve), language.RoomCurvePostfix());
        // The correction (the main curve) and the name come with the export.
        SetupChannel(static_cast<int>(i), std::move(curves));
    }
    // Moving the average is possible only after the loop, which may clone it for each channel.
    SetupChannel(static_cast<int>(roomCurves.size()), std::make_shared<Equalizer>(std::move(roomAverage)),
                 std::vector<AdditionalCurve>{}, language.RoomAverage());
}

} // namespace Lanternfig::CustomFilterSet
