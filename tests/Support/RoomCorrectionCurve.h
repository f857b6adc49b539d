#pragma once
// A plausible room-correction curve for fitting tests and benchmarks: the inverse of a measured-
// looking in-room response (a loudspeaker roll-off below 35 Hz, room modes and dips in the bass,
// gentle ripple and a falling treble), limited as post-processing limits corrections (at most 6 dB
// of boost, 15 dB of cut), on the 2048-point working grid from 10 Hz to 20 kHz. Each channel gets
// its own modes, so parallel fits work on different curves.
#include "Vorlen/Roomcal/Equalization/Equalizer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace TestSupport {

inline Vorlen::Roomcal::Equalization::Equalizer RoomCorrectionCurve(int channel = 0) {
    struct Mode {
        double frequency, gain, q;
    };
    const double shift = 1.0 + 0.07 * channel;
    const Mode modes[] = {
        {42.0 * shift, 9.0, 5.0},   {68.0 * shift, -7.0, 8.0},  {105.0 * shift, 6.0, 4.0},  {160.0 * shift, -5.0, 6.0},
        {240.0 * shift, 3.5, 3.0},  {410.0, -2.5, 2.5},         {800.0, 2.0, 2.0},          {2500.0 * shift, 2.5, 1.5},
        {6000.0, -3.0, 2.0},        {11000.0 / shift, 2.0, 3.0},
    };
    const int length = 2048;
    const double step = std::pow(10.0, (std::log10(20000.0) - std::log10(10.0)) / (length - 1));
    std::vector<Vorlen::Roomcal::Equalization::Band> bands;
    double f = 10.0;
    for (int i = 0; i < length; ++i, f *= step) {
        double room = 0.0;
        for (const Mode& m : modes) {
            const double detune = m.q * (f / m.frequency - m.frequency / f);
            room += m.gain / (1.0 + detune * detune);
        }
        if (f < 35.0) {
            room -= 12.0 * std::log2(35.0 / f);
        }
        if (f > 1000.0) {
            room -= 1.0 * std::log2(f / 1000.0);
        }
        room += 0.6 * std::sin(7.3 * std::log2(f) + channel);
        const double correction = std::clamp(-room, -15.0, 6.0);
        bands.emplace_back(f, correction);
    }
    return Vorlen::Roomcal::Equalization::Equalizer(std::move(bands), true);
}

} // namespace TestSupport
