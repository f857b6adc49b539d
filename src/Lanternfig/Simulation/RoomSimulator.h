#pragma once
// A simulated room: near-field and listening-position curves for every loudspeaker of a layout,
// so that room curves, filters and exports can be tried without a microphone. The curves are test
// and demo data from a simple physical model, not a measurement of anything.
//
// The curves look like stored measurements: 2048 bands on the working grid (10 Hz to 20 kHz, each
// position the previous one times the log step, in double precision), in dB, at the level of a
// pink-noise capture after its +3 dB/octave tilt (a roughly flat curve), smoothed exactly as a
// capture is (one-third octave at the low end blending into one-sixth octave at the top). The
// microphone is ideal, so the curves stand for calibrated measurements.
//
// The model (docs/simulated-room.md has the reasoning and the numbers):
// - Room: a rectangular box (length 5.5-8 m, width 4.4-6 m, height 2.5-3 m) with a listener a
//   little behind the middle at ear height, a mid-band reverberation time of 0.3-0.5 s (longer in
//   the bass), and from these the Schroeder frequency and the critical distance.
// - Placement: each loudspeaker stands in the direction of its channel (the prototype's azimuth
//   and elevation) as far from the listener as a wall or ceiling clearance allows, at most 5 m,
//   and nearer the wall rather than closer than 2 m (ceiling loudspeakers in a low room excepted);
//   ground loudspeakers at tweeter height, heights under the ceiling, channels without a direction
//   spread round the listener, the subwoofer on the floor at the front wall (in a corner or near
//   the middle).
// - Loudspeaker (near field and listening position alike): a high-pass roll-off by class (mains
//   and centre 4th order near 32-65 Hz, surrounds 2nd order near 65-90 Hz, heights 2nd order near
//   85-120 Hz, the subwoofer 4th order near 16-24 Hz with a 4th-order Linkwitz-Riley low-pass near
//   120 Hz), a tweeter roll-off (2nd order, 18-22 kHz), a residual baffle step (a shelf of 1-2.5 dB
//   around 115 Hz·m / baffle width), a crossover dip and a few small driver ripples, and a
//   sensitivity spread of +-1.5 dB.
// - Listening position: distance attenuation of the direct plus reverberant field relative to the
//   near-field microphone distance (10 cm); the axial room modes of the box up to 400 Hz as a modal
//   sum whose couplings depend on where the loudspeaker and the listener stand (so modes give peaks
//   and cancellations give dips), tapered above the Schroeder frequency; above it, the comb of the
//   floor reflection (the ceiling for heights) and of the wall behind the loudspeaker, energy-
//   normalised, with the reflections weakening with frequency (absorption, directivity); pressure
//   gain in the deep bass; and a gentle high-frequency tilt from absorption of the reverberant
//   field.
// - Measurement: an ambient noise floor rising towards low frequencies, then the scatter of a
//   pink-noise average (a normal deviation of about 1 dB per bin of a 16384-point transform at
//   48 kHz, linearly interpolated onto the grid), which the smoothing reduces to a fraction of a
//   dB except in the deep bass, where few bins fall into each smoothing window.
// - The LFE: the measurement run captures the LFE at the listening position only and stores, as its
//   near field, the RMS average of the other loudspeakers' near fields; AsMeasured reproduces that
//   (the subwoofer's own near field when it is the only loudspeaker), Subwoofer gives the
//   subwoofer's own near-field response.
//
// Determinism: every random value comes from RandomStream (integer arithmetic only) through streams
// derived from the seed and the loudspeaker, so the same seed gives the same curves, and a named
// loudspeaker gets the same curves in every layout of the same seed (its room and its own stream do
// not depend on the other channels; only the LFE's averaged near field does). The model's
// elementary functions (sin, cos, log, pow) come from the C library; their results end in
// single-precision gains.
#include "Vorlen/Channels/ReferenceChannel.h"
#include "Vorlen/Roomcal/Equalization/Equalizer.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace Lanternfig::Simulation {

// The loudspeaker families of the model; each has its own roll-off, size and placement.
enum class LoudspeakerClass {
    Main,      // front left and right
    Centre,    // front centre and the front left/right centres
    Surround,  // wides, sides, rears, the bottom surround, and every unnamed or data channel
    Height,    // the top layer and the voice of god
    Subwoofer, // the LFE
};

// What the LFE's near-field curve is.
enum class LfeNearFieldSource {
    // As a measurement run stores it: the RMS average (EQGenerator::AverageRMS) of the near fields
    // of the other loudspeakers, or the subwoofer's own near field when there are no others.
    AsMeasured,
    // The subwoofer's own near-field response.
    Subwoofer,
};

struct RoomSimulatorOptions {
    // Pass-band level of the near-field curves, dB (before the per-loudspeaker sensitivity spread).
    double NearFieldLevel = 40.0;
    // Normal deviation of the averaged pink-noise level per transform bin, dB; 0 for noiseless
    // curves.
    double MeasurementNoise = 1.0;
    // Distance of the ambient noise floor (at 200 Hz and above) below NearFieldLevel, dB; infinity
    // for no floor.
    double NoiseFloorBelow = 55.0;
    LfeNearFieldSource LfeNearField = LfeNearFieldSource::AsMeasured;
};

// A point in the room, metres: X from the front wall towards the back, Y from the left wall, Z
// from the floor.
struct RoomPoint {
    double X = 0;
    double Y = 0;
    double Z = 0;
};

struct SimulatedRoom {
    double Length = 0; // m, front wall to back wall
    double Width = 0;  // m
    double Height = 0; // m
    RoomPoint Listener;
    double ReverberationTime = 0;     // s, mid band
    double BassReverberationTime = 0; // s, for the room modes
    double SchroederFrequency = 0;    // Hz: below it the modes dominate
    double CriticalDistance = 0;      // m: the direct and the reverberant field are equally strong
};

struct SimulatedLoudspeaker {
    Vorlen::Channels::ReferenceChannel Channel = Vorlen::Channels::ReferenceChannel::Unknown;
    LoudspeakerClass Class = LoudspeakerClass::Surround;
    RoomPoint Position;
    double Distance = 0;          // m, to the listener
    double DistanceLoss = 0;      // dB (negative): broadband level at the listener minus near field
    double HighPassFrequency = 0; // Hz
    int HighPassOrder = 0;
    double LowPassFrequency = 0; // Hz: the tweeter's roll-off, or the subwoofer's low-pass
    // The curves on the working grid, as a measurement stores them.
    Vorlen::Roomcal::Equalization::Equalizer NearField;
    Vorlen::Roomcal::Equalization::Equalizer MainListeningPoint;
};

struct SimulatedMeasurement {
    SimulatedRoom Room;
    // The simulated microphone is ideal, so the curves are what a calibrated measurement stores:
    // the value for each channel's Calibrated flag (which also offers every export target).
    bool Calibrated = true;
    // One per channel given, in the same order.
    std::vector<SimulatedLoudspeaker> Loudspeakers;
};

class RoomSimulator {
public:
    static constexpr std::uint64_t DefaultSeed = 1;
    // The working grid of the curves.
    static constexpr double StartFrequency = 10.0;
    static constexpr double StopFrequency = 20000.0;
    static constexpr int BandCount = 2048;

    // Draws the room from the seed. Options out of range (a level or deviation that is not finite,
    // a negative deviation, a noise-floor distance that is NaN or not positive) throw
    // std::invalid_argument naming the option.
    explicit RoomSimulator(std::uint64_t seed = DefaultSeed, RoomSimulatorOptions options = {});

    const SimulatedRoom& Room() const { return room; }
    const RoomSimulatorOptions& Options() const { return options; }

    // One loudspeaker per channel, in the given order (an empty list gives none). Any channel
    // value is accepted: positions without a loudspeaker direction (unnamed, data or undefined
    // values) are spread evenly round the listener. Changes nothing, so several threads may
    // simulate with one simulator at once.
    SimulatedMeasurement Simulate(std::span<const Vorlen::Channels::ReferenceChannel> channels) const;

    // What an ideal, endless capture of the loudspeaker at `position` of `channels` reads, near
    // field or at the listening position: the model's level in dB at each of `frequencies` (Hz,
    // positive), before the averaging scatter and the smoothing. On the working grid these are the
    // values Simulate makes its stored curves from, so a capture of audio with this spectrum,
    // smoothed as a capture is, gives Simulate's curve without the scatter. The LFE's near field
    // is the subwoofer's own, whatever LfeNearField says: it is what a microphone close to it
    // would hear. std::out_of_range for a position outside the list.
    std::vector<double> CaptureLevels(std::span<const Vorlen::Channels::ReferenceChannel> channels, std::size_t position,
                                      bool nearField, std::span<const double> frequencies) const;

    // The loudspeaker family of a channel.
    static LoudspeakerClass ClassOf(Vorlen::Channels::ReferenceChannel channel);

private:
    // A loudspeaker's place in its list: the key of its random streams, and its place round the
    // listener when its channel gives no direction.
    struct Identity {
        Vorlen::Channels::ReferenceChannel Channel;
        int Occurrence;
        std::optional<double> SpreadAzimuth;
    };
    std::vector<Identity> Identities(std::span<const Vorlen::Channels::ReferenceChannel> channels) const;

    // The steps of Simulate: one loudspeaker from its own random streams, its levels (dB, before
    // scatter and smoothing) at the given frequencies, near field and at the listening position
    // (either may be null), the couplings of the room's modes between its position and the
    // listener, and the modal sum at one frequency.
    SimulatedLoudspeaker SimulateLoudspeaker(const Identity& identity) const;
    SimulatedLoudspeaker Levels(const Identity& identity, std::span<const double> frequencies,
                                std::vector<double>* nearField, std::vector<double>* listening) const;
    std::vector<double> ModeCouplings(const RoomPoint& position) const;
    double ModalLevel(double frequency, const std::vector<double>& couplings) const;

    struct Mode {
        int Axis;  // 0 length, 1 width, 2 height
        int Order; // 1, 2, ...
        double Frequency;
        double Q;
        double Strength;
    };

    std::uint64_t seed;
    RoomSimulatorOptions options;
    SimulatedRoom room;
    // Room-wide surface and field properties.
    double floorReflection = 0;
    double floorAbsorptionFrequency = 0;
    double wallReflection = 0;
    double absorptionTilt = 0; // dB per octave above 1 kHz
    double pressureGain = 0;   // dB in the deep bass
    double pressureGainFrequency = 0;
    std::vector<Mode> modes;
};

} // namespace Lanternfig::Simulation
