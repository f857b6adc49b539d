/*
 * Builds one channel per generator and gives each three curves: the near field and the raised MLP
 * as copies, and the directivity index as the generator computes it.
 */
#include "Lanternfig/CustomFilterSet/SpeakerResponseFilterSet.h"

#include "Vorlen/Errors.h"

#include <optional>
#include <vector>

namespace Lanternfig::CustomFilterSet {

using Vorlen::Channels::ReferenceChannel;
using Vorlen::Format::FilterSet::AdditionalCurve;
using Vorlen::Roomcal::Equalization::Equalizer;

namespace {

// Keeps the order of the generators, so channel i of the base class belongs to roomCurves[i] when
// SetupChannel is called below.
std::vector<ReferenceChannel> PositionsOf(std::span<const TargetCurveGenerator> roomCurves) {
    std::vector<ReferenceChannel> positions;
    positions.reserve(roomCurves.size());
    for (const TargetCurveGenerator& generator : roomCurves) {
        positions.push_back(generator.Channel());
    }
    return positions;
}

} // namespace

SpeakerResponseFilterSet::SpeakerResponseFilterSet(std::span<const TargetCurveGenerator> roomCurves,
                                                   const Language::ILocale& language)
    : MultiCurveFilterSet(PositionsOf(roomCurves), 48000) {
    SetForceAdditionals(true);
    for (std::size_t i = 0; i < roomCurves.size(); ++i) {
        const TargetCurveGenerator& generator = roomCurves[i];
        // The room curve is not written. Requiring it rejects a generator that has not been
        // processed.
        RequireCurve(generator.RoomCurve());
        // Offset changes the curve in place, so it works on a clone; the generator's own MLP keeps
        // its measured level.
        Equalizer inRoom = RequireCurve(generator.MainListeningPoint()).Clone();
        inRoom.Offset(InRoomOffset);
        std::vector<AdditionalCurve> curves;
        curves.emplace_back(RequireCurve(generator.NearField()).Clone(), language.OnAxisPostfix());
        curves.emplace_back(std::move(inRoom), language.InRoomPostfix());
        curves.emplace_back(generator.InRoomDI(), language.InRoomDIPostfix());
        SetupChannel(static_cast<int>(i), std::move(curves));
    }
}

} // namespace Lanternfig::CustomFilterSet
