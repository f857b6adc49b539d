#pragma once
// The service's room-curve computation. The client sends only gains: the bands are its working
// grid, N points spaced logarithmically from 10 Hz to 20 kHz (N = 2048 normally), so smoothing by
// octaves is smoothing by index. See README.md for the reasoning.
//
//   room curve = MLP - near field, smoothed over one octave: the room's broad gain and tilt at the
//                listening position, without its modes.
//   filter     = room curve - MLP, smoothed over a width that grows with frequency, from 1/12
//                octave in the bass to 1/2 octave in the treble: MLP + filter follows the room
//                curve where correction makes sense (modes, the loudspeaker's own response) and does
//                not chase the seat's fine comb structure at high frequencies.
// Smoothing is the mean of the dB gains over a window centred on each band; where the window runs
// past an end of the grid, the least-squares line through the part that remains is evaluated at
// the band instead, so a slope stays a slope up to the last band and the smoothing does not fade.
#include <cstddef>
#include <vector>

namespace Lanternfig::Service {

struct RoomResult {
    std::vector<double> roomCurve;
    std::vector<double> filter;
};

class RoomComputation {
public:
    static constexpr double StartFrequency = 10;
    static constexpr double StopFrequency = 20000;
    static constexpr double RoomCurveOctaves = 1.0;
    static constexpr double BassOctaves = 1.0 / 12;
    static constexpr double TrebleOctaves = 0.5;
    // The filter width is BassOctaves up to BassEnd, TrebleOctaves from TrebleStart, and in between
    // grows geometrically with frequency.
    static constexpr double BassEnd = 200;
    static constexpr double TrebleStart = 8000;

    // Both inputs have the same, non-zero number of bands, all finite.
    static RoomResult Compute(const std::vector<double>& nearField, const std::vector<double>& mlp);

    // Frequency of band `index` of `count` on the grid.
    static double Frequency(std::size_t index, std::size_t count);
    // Full width, in octaves, of the filter's smoothing window at `frequency`.
    static double FilterOctaves(double frequency);
    // Mean over a window of `halfWidth[i]` bands on either side of band i; a line fit where the
    // window is cut by an end.
    static std::vector<double> Smooth(const std::vector<double>& gains, const std::vector<std::size_t>& halfWidth);
};

} // namespace Lanternfig::Service
