#pragma once
// The unified sound field: below a transition frequency every loudspeaker follows the common room
// average (at low frequencies the room, not the loudspeaker, shapes what is heard, and all channels
// should sound alike there); above it each keeps its own correction. The transition is where the
// channels' room curves start to differ by more than 3 dB, looking down from 1 kHz.
//
// Made for one export and discarded after it. It reads its sources and never changes them; it
// does not own them, so the generators must outlive it.
#include "Lanternfig/TargetCurveGenerator.h"

#include <span>
#include <vector>

namespace Lanternfig {

class UnifiedSoundField {
public:
    using Equalizer = Vorlen::Roomcal::Equalization::Equalizer;

    // Lowest transition frequency that callers allow, in Hz.
    static constexpr double MinimumTransition = 120;

    // All processed channels of the measurement, in layout order; computes the room average.
    explicit UnifiedSoundField(std::span<const TargetCurveGenerator> sources);
    // The generators are referenced, not copied: a temporary array would be gone at once.
    explicit UnifiedSoundField(std::vector<TargetCurveGenerator>&&) = delete;

    std::span<const TargetCurveGenerator> Sources() const { return sources; }
    // GetRoomAverage of the sources: power average of the ground layer, 1-octave smoothed, 0 dB at
    // 1 kHz.
    const Equalizer& RoomAverage() const { return roomAverage; }

    // Hz: the highest band frequency under 1 kHz at which the room curves (of the channels other
    // than the LFE, or of all when there are no others) spread by more than 3 dB; when they never
    // do down to `minimum`, the lowest band frequency at or above `minimum` (1000 when no band lies
    // between the two).
    double GetTransitionFrequency(double minimum) const;

    // Target curves, one per source in source order: the room average for the LFE, else the room
    // average faded into the channel's own room curve over one octave around the transition.
    std::vector<Equalizer> GetRoomCurves() const;
    std::vector<Equalizer> GetRoomCurves(double transitionFreq) const;

    // Finished correction filters, one per source in source order, already post-processed with
    // `maxBoost`: the LFE filter for the LFE, else the global filter faded into the channel's own
    // filter over one octave around the transition.
    std::vector<Equalizer> GetUnifiedFilters(double maxBoost) const;

private:
    std::span<const TargetCurveGenerator> sources;
    Equalizer roomAverage;
};

} // namespace Lanternfig
