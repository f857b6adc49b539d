#pragma once
// The application's own curves for analysis software (room-EQ tools import the plain lists): per
// measured channel its near field, its MLP and its room curve, and later the correction the
// export computes; a last channel holds the room average. Every curve is one
// "<base> <channel><suffix>.txt" file.
#include "Lanternfig/Language/ILocale.h"
#include "Lanternfig/Process/FilterGenerationMode.h"
#include "Lanternfig/TargetCurveGenerator.h"
#include "Vorlen/Format/FilterSet/MultiCurveFilterSet.h"

#include <span>

namespace Lanternfig::CustomFilterSet {

class MeasurementDataFilterSet : public Vorlen::Format::FilterSet::MultiCurveFilterSet {
public:
    // Channels at the measured positions plus an Unknown one for the room average (named
    // `language.RoomAverage()`), at 48000 Hz; the main curves are "<channel> correction". The
    // room curve written is the room average in Global mode, the unified room curve in
    // UnifiedSoundField mode, the channel's own otherwise. Every generator must be processed
    // (Vorlen::InvalidOperationError otherwise).
    MeasurementDataFilterSet(std::span<const TargetCurveGenerator> roomCurves, Process::FilterGenerationMode mode,
                             const Language::ILocale& language);
};

} // namespace Lanternfig::CustomFilterSet
