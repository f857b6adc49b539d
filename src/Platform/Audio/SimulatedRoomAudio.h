#pragma once
// The sound of the simulated room at its microphone: periodic pink noise played on one loudspeaker
// and filtered by the room's response at the microphone's place (close to the loudspeaker or at the
// main listening position), as a loop of about 20 seconds.
//
// The filter is the room simulator's level curve (RoomSimulator::CaptureLevels) turned into the
// magnitude response that makes a capture read that curve: the averager's spectrum of Hann-windowed
// 16384-sample blocks, converted to a curve with its +3 dB per octave tilt, reads the simulator's
// level at every frequency, apart from the scatter of averaging noise and the smearing of a
// 16384-point transform. So a capture through the whole chain reproduces the simulator's curve.
//
// Level: for noise whose spectrum |Y_j| at the loop's bins (length P, scaled inverse transform)
// is smooth, a Hann block's bin k has E|X_k|^2 = |Y(f_k)|^2 * sum(w^2) / P; its magnitude is
// Rayleigh-distributed, so the averaged magnitude is sqrt(pi)/2 times the RMS one. The curve value
// S(f) in dB before the tilt therefore needs |Y(f)| = 10^(S/20) * (2/sqrt(pi)) * sqrt(P / sum(w^2)).
// The conversion places spectrum element k at k * (rate/2) / (N/2 - 1) rather than at the bin's own
// k * rate / N; the filter reads the simulator at the frequency the conversion will give the bin,
// so the curve lines up exactly.
//
// The filter is applied in the frequency domain to the loop's spectrum (a circular convolution, so
// the filtered loop still repeats without a seam). Making a loop takes a few tens of milliseconds:
// callers that must not hold up a frame make it on a worker thread (it touches nothing shared).
#include "Lanternfig/Simulation/RoomSimulator.h"
#include "Vorlen/Channels/ReferenceChannel.h"

#include <cstdint>
#include <span>
#include <vector>

namespace Platform::Audio {

class SimulatedRoomAudio {
public:
    // The capture the level is matched to: Hann-windowed blocks of this many samples.
    static constexpr int captureBlock = 16384;
    // The loop is at least this long.
    static constexpr int loopSeconds = 16;

    // The loop's length at a rate: the smallest power of two of at least loopSeconds.
    static int LoopLength(int sampleRate);

    // The loop for the loudspeaker at `position` of `channels`, near field or at the listening
    // position, at `sampleRate`; `noiseSeed` chooses the pink noise. std::out_of_range for a
    // position outside the layout, std::invalid_argument for a rate below 8000 Hz.
    static std::vector<float> Build(const Lanternfig::Simulation::RoomSimulator& simulator,
                                    std::span<const Vorlen::Channels::ReferenceChannel> channels, int position,
                                    bool nearField, int sampleRate, std::uint64_t noiseSeed);
};

} // namespace Platform::Audio
