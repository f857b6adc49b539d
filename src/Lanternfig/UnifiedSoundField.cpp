/*
 * Blends the corrections of several channels so that they share one curve at low frequencies and
 * keep their own above. The constructor computes the room average once; GetTransitionFrequency
 * finds where the channels' curves drift apart, and GetRoomCurves and GetUnifiedFilters cross-fade
 * around such a frequency. LFE channels skip the fade. A channel that lacks the curve or filter a
 * step needs ends that step with InvalidOperationError.
 */
#include "Lanternfig/UnifiedSoundField.h"

#include "Vorlen/Errors.h"
#include "Vorlen/Roomcal/Equalization/EQGenerator.h"

namespace Lanternfig {

namespace EQGenerator = Vorlen::Roomcal::Equalization::EQGenerator;
using Vorlen::Roomcal::Equalization::Equalizer;

namespace {

// Width of the cross-fade between the common and the own curve, in octaves.
constexpr double FadeSpan = 1;

// Hands out a reference, not a copy, because GetTransitionFrequency keeps its address until both
// envelopes are built.
const Equalizer& RoomCurveOf(const TargetCurveGenerator& source) {
    if (!source.RoomCurve()) {
        throw Vorlen::InvalidOperationError("A channel of the sound field is not processed.");
    }
    return *source.RoomCurve();
}

} // namespace

UnifiedSoundField::UnifiedSoundField(std::span<const TargetCurveGenerator> sources)
    : sources(sources), roomAverage(TargetCurveGeneratorExtensions::GetRoomAverage(sources)) {}

double UnifiedSoundField::GetTransitionFrequency(double minimum) const {
    std::vector<const Equalizer*> curves;
    for (const TargetCurveGenerator& source : sources) {
        if (!source.IsLFE()) {
            curves.push_back(&RoomCurveOf(source));
        }
    }
    // Only LFE channels were given, so their curves have to serve; otherwise the envelopes would
    // be built from nothing.
    if (curves.empty()) {
        for (const TargetCurveGenerator& source : sources) {
            curves.push_back(&RoomCurveOf(source));
        }
    }
    std::span<const Equalizer* const> all(curves);
    Equalizer lo = EQGenerator::MinMax(all, true);
    Equalizer hi = EQGenerator::MinMax(all, false);
    const auto& low = lo.Bands();
    const auto& high = hi.Bands();

    double result = 1000;
    // Walks down from the top band. With a minimum of 120, bands at 100, 125, 500 and 1000 Hz and
    // no wide spread, 1000 is skipped, 500 and then 125 become the result, and 100 ends the walk
    // with 125. A spread above 3 dB at 500 would return 500 at once. Both envelopes are read with
    // the same index, so their bands must match.
    for (std::size_t i = low.size(); i-- > 0;) {
        double frequency = low[i].Frequency;
        if (!(frequency < result)) {
            continue;
        }
        if (frequency < minimum) {
            return result;
        }
        result = frequency;
        if (high[i].Gain - low[i].Gain > 3) {
            return result;
        }
    }
    return result;
}

std::vector<Equalizer> UnifiedSoundField::GetRoomCurves() const {
    return GetRoomCurves(GetTransitionFrequency(MinimumTransition));
}

std::vector<Equalizer> UnifiedSoundField::GetRoomCurves(double transitionFreq) const {
    std::vector<Equalizer> curves;
    curves.reserve(sources.size());
    for (const TargetCurveGenerator& source : sources) {
        if (source.IsLFE()) {
            curves.push_back(roomAverage.Clone());
        } else {
            curves.push_back(EQGenerator::Fade(roomAverage, RoomCurveOf(source), transitionFreq, FadeSpan));
        }
    }
    return curves;
}

std::vector<Equalizer> UnifiedSoundField::GetUnifiedFilters(double maxBoost) const {
    double transition = GetTransitionFrequency(MinimumTransition);
    std::vector<Equalizer> filters;
    filters.reserve(sources.size());
    for (const TargetCurveGenerator& source : sources) {
        Equalizer curve;
        if (source.IsLFE()) {
            curve = source.GetLFEFilter(roomAverage);
        } else {
            if (!source.Filter()) {
                throw Vorlen::InvalidOperationError("A channel of the sound field is not processed.");
            }
            // Normalize works in place, so it gets a clone and the source's own filter stays as it
            // was.
            Equalizer own = source.Filter()->Clone();
            own.Normalize(500, 1000);
            curve = EQGenerator::Fade(source.GetGlobalFilter(roomAverage), own, transition, FadeSpan);
        }
        // Post-processing follows the fade, so maxBoost is applied to the blended curve and not to
        // its two parts.
        source.PostProcessFilter(curve, maxBoost);
        filters.push_back(std::move(curve));
    }
    return filters;
}

} // namespace Lanternfig
