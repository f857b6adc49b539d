#pragma once
// The headroom an exported correction needs: a correction that boosts by g dB somewhere lets a
// full-scale signal at that frequency leave the processor g dB over full scale (it clips), unless
// the level is lowered by g first. The peak gain of a channel is the largest gain of its exported
// correction at any frequency up to the half sample rate, as the target realises it:
// - peaking (IIR) sets: the summed response of the filters (Roomcal/Equalization/BoostLimiter's
//   realisation: coefficients for formats that carry them, a double-precision design of each
//   filter's settings otherwise), from 0 Hz to the half sample rate: searched at 192 log-spaced
//   frequencies per octave from 1 Hz and around every local maximum near the largest at
//   BoostLimiter::PointsPerOctave;
// - FIR sets: the magnitude of the taps' transform, zero-padded to twice the length;
// - curve sets: the largest band gain (an interpolated curve held flat beyond its ends never
//   exceeds it).
// The headroom needed is the largest peak gain when it is a boost, rounded up to Step; the same
// level goes on every channel, so the balance between the loudspeakers stays as measured.
//
// Writing it is an opt-in (by default the files carry no level): Equalizer APO (peaking, graphic
// EQ and convolution configurations) gets "Preamp:" lines, CamillaDSP a Gain filter at the head
// of each channel's pipeline, and the plain convolution WAVE files scaled samples. Other formats
// have no place for a level that applies before the correction.
#include "Vorlen/Format/FilterSet/FilterSet.h"

#include <optional>
#include <string>
#include <vector>

namespace Vorlen::Format::FilterSet {

struct ChannelHeadroom {
    // The set's label of the channel.
    std::string label;
    // dB; absent for a channel without a correction.
    std::optional<double> peakGain;
};

struct HeadroomReport {
    std::vector<ChannelHeadroom> channels;
    // Whether the set's format has a place for a level before the correction (Headroom::HasPlace).
    bool formatHasPlace = false;
    // Whether the headroom was written into the set (Headroom::Write).
    bool written = false;

    // dB, at least 0: the largest peak gain over the channels, rounded up to Headroom::Step.
    double Needed() const;
    // The same for one channel.
    double Needed(std::size_t channel) const;
};

struct Headroom {
    // dB; the headroom is rounded up to it, so the level written is a short number and never less
    // than the boost.
    static constexpr double Step = 0.1;

    // The peak gain of every channel, and whether the format has a place for a level (the report
    // says nothing was written). A set of a family without a known correction (neither IIR,
    // FIR nor curves) raises Vorlen::NotImplementedError.
    static HeadroomReport Measure(const FilterSet& set);
    // max(0, peakGain) rounded up to Step.
    static double Needed(double peakGain);

    // Whether the set's format has a place for a level before the correction.
    static bool HasPlace(const FilterSet& set);
    // Lowers every channel by `headroom` dB in the set's own level field, where the format has a
    // place for it (returns false and changes nothing otherwise, also for a headroom of 0). The
    // level written is minus the headroom, whatever the channel's level was. The convolution
    // formats have no place for a channel without an impulse response, which passes unfiltered
    // and so keeps its level.
    static bool Write(FilterSet& set, double headroom);
};

} // namespace Vorlen::Format::FilterSet
