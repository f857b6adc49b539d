#pragma once
// The loudspeakers' responses for analysis software, in the form loudspeaker measurements are
// usually compared: per channel its on-axis response (the near field), its in-room response (the
// MLP, raised by 8 dB) and its in-room directivity index. Only these curves are written, never the
// correction the export fills in.
#include "Lanternfig/Language/ILocale.h"
#include "Lanternfig/TargetCurveGenerator.h"
#include "Vorlen/Format/FilterSet/MultiCurveFilterSet.h"

#include <span>

namespace Lanternfig::CustomFilterSet {

class SpeakerResponseFilterSet : public Vorlen::Format::FilterSet::MultiCurveFilterSet {
public:
    // Level of the in-room curve above the MLP as measured, dB.
    static constexpr double InRoomOffset = 8;

    // Channels at the measured positions, at 48000 Hz. Every generator must be processed
    // (Vorlen::InvalidOperationError otherwise).
    SpeakerResponseFilterSet(std::span<const TargetCurveGenerator> roomCurves, const Language::ILocale& language);
};

} // namespace Lanternfig::CustomFilterSet
