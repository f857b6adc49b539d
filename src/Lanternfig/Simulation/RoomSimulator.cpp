#include "Lanternfig/Simulation/RoomSimulator.h"

#include "Lanternfig/Simulation/RandomStream.h"
#include "Vorlen/Channels/ChannelPrototype.h"
#include "Vorlen/Roomcal/Equalization/EQGenerator.h"
#include "Vorlen/Roomcal/Utilities/GraphUtils.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <stdexcept>

namespace Lanternfig::Simulation {

using Vorlen::Channels::ChannelPrototype;
using Vorlen::Channels::ReferenceChannel;
using Vorlen::Roomcal::Equalization::Equalizer;
namespace EQGenerator = Vorlen::Roomcal::Equalization::EQGenerator;
namespace GraphUtils = Vorlen::Roomcal::Utilities::GraphUtils;

namespace {

constexpr double speedOfSound = 343.0; // m/s at about 20 °C
constexpr double pi = std::numbers::pi;
// Where the microphone sits for a near-field capture; the listening-position level is relative to
// the level there.
constexpr double nearFieldDistance = 0.1;
// Loudspeakers stand this far from the listener where the room allows, closer to a wall than their
// own clearance would have them if needed, but no closer to it than closestClearance.
constexpr double minimumDistance = 2.0;
constexpr double maximumDistance = 5.0;
constexpr double closestClearance = 0.05;
// Bottom loudspeakers stand on the floor, their acoustic centre this high.
constexpr double floorClearance = 0.2;
// Axial modes are summed up to here; above the Schroeder frequency their strength is tapered off.
constexpr double highestMode = 400.0;
constexpr double modalReferenceQ = 8.0;
// The capture whose averaging scatter is imitated: half spectrum of a 16384-point transform at
// 48 kHz, element k at k * 24000 / 8191 Hz as the spectrum-to-curve conversion places it.
constexpr double binSpacing = 24000.0 / 8191.0;
// Ambient noise rises by this much per octave below 200 Hz (ventilation, traffic, building rumble).
constexpr double ambientRumbleSlope = 5.0;
// Keeps modal cancellations finite: the diffuse field of the oblique modes, which the axial sum
// leaves out, fills every dip to at most about 25 dB below the mean.
constexpr double modalFill = 0.003;

// Stream keys: one per purpose, combined with the loudspeaker's identity.
constexpr std::uint64_t roomKey = 1;
constexpr std::uint64_t loudspeakerKey = 2;
constexpr std::uint64_t nearFieldNoiseKey = 3;
constexpr std::uint64_t listeningNoiseKey = 4;

std::uint64_t StreamKey(std::uint64_t purpose, ReferenceChannel channel, int occurrence) {
    return (purpose << 56) | (static_cast<std::uint64_t>(static_cast<std::uint32_t>(channel)) << 24) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(occurrence));
}

const std::vector<double>& GridFrequencies() {
    static const std::vector<double> grid = [] {
        std::vector<double> frequencies(RoomSimulator::BandCount);
        GraphUtils::ForEachLog(frequencies, RoomSimulator::StartFrequency, RoomSimulator::StopFrequency,
                               [](double frequency, double& element) { element = frequency; });
        return frequencies;
    }();
    return grid;
}

double PowerDb(double squaredMagnitude) { return 10.0 * std::log10(squaredMagnitude); }

// Magnitudes of second-order sections at the normalised frequency x = f / corner.
double HighPass2Db(double x, double q) {
    double x2 = x * x;
    return PowerDb(x2 * x2 / ((1.0 - x2) * (1.0 - x2) + x2 / (q * q)));
}
double LowPass2Db(double x, double q) {
    double x2 = x * x;
    return -PowerDb((1.0 - x2) * (1.0 - x2) + x2 / (q * q));
}

// Power sum of two levels.
double AddPowers(double a, double b) {
    double high = std::max(a, b);
    double low = std::min(a, b);
    if (low == -std::numeric_limits<double>::infinity()) {
        return high;
    }
    return high + PowerDb(1.0 + std::pow(10.0, (low - high) / 10.0));
}

// 0 below `from`, 1 above `to`, a smooth step between (in log frequency).
double SmoothStep(double frequency, double from, double to) {
    double t = std::clamp((std::log2(frequency) - std::log2(from)) / (std::log2(to) - std::log2(from)), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

struct Ripple {
    double Frequency; // Hz
    double Gain;      // dB
    double Width;     // octaves (deviation of the bell in log frequency)
};

struct Reflection {
    RoomPoint Image;
    double Strength;        // pressure reflection factor at low frequencies
    double CornerFrequency; // above it the reflection weakens by 6 dB per octave
};

// Everything drawn for one loudspeaker.
struct Design {
    LoudspeakerClass Class;
    int HighPassOrder;
    double HighPassFrequency;
    double HighPassQ;       // 2nd order: the section's Q; 4th order: the second section's
    double LowPassFrequency;
    double LowPassQ;
    double BaffleStepFrequency; // 0: none
    double BaffleStepDepth;     // dB
    double BaffleWidth;         // m
    std::vector<Ripple> Ripples;
    double Sensitivity; // dB
};

// Butterworth Q values of a 4th-order high-pass built from two 2nd-order sections.
constexpr double butterworth4Q1 = 0.5411961;
constexpr double butterworth4Q2 = 1.3065630;
constexpr double linkwitzRileyQ = 0.7071068;

Design DrawDesign(LoudspeakerClass kind, RandomStream& random) {
    Design d{};
    d.Class = kind;
    switch (kind) {
    case LoudspeakerClass::Main:
        d.HighPassOrder = 4;
        d.HighPassFrequency = random.Uniform(32.0, 48.0);
        d.BaffleWidth = random.Uniform(0.20, 0.32);
        break;
    case LoudspeakerClass::Centre:
        d.HighPassOrder = 4;
        d.HighPassFrequency = random.Uniform(45.0, 65.0);
        d.BaffleWidth = random.Uniform(0.40, 0.55);
        break;
    case LoudspeakerClass::Surround:
        d.HighPassOrder = 2;
        d.HighPassFrequency = random.Uniform(65.0, 90.0);
        d.BaffleWidth = random.Uniform(0.16, 0.24);
        break;
    case LoudspeakerClass::Height:
        d.HighPassOrder = 2;
        d.HighPassFrequency = random.Uniform(85.0, 120.0);
        d.BaffleWidth = random.Uniform(0.14, 0.20);
        break;
    case LoudspeakerClass::Subwoofer:
        d.HighPassOrder = 4;
        d.HighPassFrequency = random.Uniform(16.0, 24.0);
        d.BaffleWidth = random.Uniform(0.35, 0.50);
        break;
    }
    // A vented box is near a 4th-order Butterworth alignment, a closed one near Q 0.7.
    d.HighPassQ = d.HighPassOrder == 4 ? butterworth4Q2 * random.Uniform(0.85, 1.15) : random.Uniform(0.62, 0.80);
    if (kind == LoudspeakerClass::Subwoofer) {
        d.LowPassFrequency = random.Uniform(110.0, 130.0);
        d.LowPassQ = linkwitzRileyQ;
    } else {
        d.LowPassFrequency = random.Uniform(18000.0, 22000.0);
        d.LowPassQ = random.Uniform(0.60, 0.75);
        // The step of a baffle of width w is centred near 115 Hz m / w; designers compensate most
        // of its 6 dB, so only a residual shelf remains.
        d.BaffleStepFrequency = 115.0 / d.BaffleWidth;
        d.BaffleStepDepth = random.Uniform(1.0, 2.5);
        // The crossover region's dip and a few small driver or cabinet ripples.
        d.Ripples.push_back({std::exp2(random.Uniform(std::log2(1800.0), std::log2(3500.0))), -random.Uniform(0.5, 1.5),
                             random.Uniform(0.25, 0.45)});
        for (int i = 0; i < 4; ++i) {
            double gain = random.Uniform(0.25, 0.8) * (random.Uniform() < 0.5 ? -1.0 : 1.0);
            d.Ripples.push_back({std::exp2(random.Uniform(std::log2(400.0), std::log2(16000.0))), gain,
                                 random.Uniform(0.12, 0.35)});
        }
    }
    d.Sensitivity = random.Uniform(-1.5, 1.5);
    return d;
}

// The loudspeaker's own response, dB, the same wherever it is heard from.
double LoudspeakerDb(const Design& d, double f) {
    double x = f / d.HighPassFrequency;
    double level = d.Sensitivity;
    if (d.HighPassOrder == 4) {
        level += HighPass2Db(x, butterworth4Q1) + HighPass2Db(x, d.HighPassQ);
    } else {
        level += HighPass2Db(x, d.HighPassQ);
    }
    double y = f / d.LowPassFrequency;
    level += LowPass2Db(y, d.LowPassQ);
    if (d.Class == LoudspeakerClass::Subwoofer) {
        level += LowPass2Db(y, d.LowPassQ); // Linkwitz-Riley: two equal sections
    }
    if (d.BaffleStepFrequency > 0) {
        double a = std::pow(10.0, -d.BaffleStepDepth / 20.0);
        double z = f / d.BaffleStepFrequency;
        level += PowerDb((a * a + z * z) / (1.0 + z * z));
    }
    for (const Ripple& r : d.Ripples) {
        double octaves = std::log2(f / r.Frequency) / r.Width;
        level += r.Gain * std::exp(-0.5 * octaves * octaves);
    }
    return level;
}

// Loudspeakers whose prototype gives a direction to place them in; the others are spread round.
std::optional<std::pair<double, double>> DirectionOf(ReferenceChannel channel) {
    auto value = static_cast<std::int32_t>(channel);
    if (value < 0 || value >= Vorlen::Channels::ReferenceChannelCount) {
        return std::nullopt;
    }
    const ChannelPrototype& prototype = ChannelPrototype::Of(channel);
    if (prototype.Muted || prototype.LFE) {
        return std::nullopt;
    }
    // Prototype: Y azimuth (negative left), X elevation (negative above).
    return std::pair<double, double>{prototype.Y, -prototype.X};
}

double Distance(const RoomPoint& a, const RoomPoint& b) {
    double dx = a.X - b.X;
    double dy = a.Y - b.Y;
    double dz = a.Z - b.Z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The image of a point across one of the six faces: 0 front wall, 1 back wall, 2 left wall,
// 3 right wall, 4 floor, 5 ceiling.
RoomPoint Mirror(const RoomPoint& p, int face, const SimulatedRoom& room) {
    RoomPoint m = p;
    switch (face) {
    case 0: m.X = -p.X; break;
    case 1: m.X = 2.0 * room.Length - p.X; break;
    case 2: m.Y = -p.Y; break;
    case 3: m.Y = 2.0 * room.Width - p.Y; break;
    case 4: m.Z = -p.Z; break;
    default: m.Z = 2.0 * room.Height - p.Z; break;
    }
    return m;
}

struct Placement {
    RoomPoint Position;
    int BehindFace; // the surface the loudspeaker stands against
};

// How far a ray from the listener along u reaches inside the room shrunk by the clearances, and
// which face it meets (as Mirror numbers them).
std::pair<double, int> Reach(const SimulatedRoom& room, const std::array<double, 3>& u, double wallClearance,
                             double ceilingClearance) {
    const RoomPoint& l = room.Listener;
    const std::array<double, 3> origin = {l.X, l.Y, l.Z};
    const std::array<double, 3> low = {wallClearance, wallClearance, floorClearance};
    const std::array<double, 3> high = {room.Length - wallClearance, room.Width - wallClearance,
                                        room.Height - ceilingClearance};
    double reach = std::numeric_limits<double>::infinity();
    int face = 0;
    for (int axis = 0; axis < 3; ++axis) {
        if (std::abs(u[axis]) < 1e-9) {
            continue;
        }
        bool positive = u[axis] > 0;
        double t = ((positive ? high[axis] : low[axis]) - origin[axis]) / u[axis];
        if (t < reach) {
            reach = t;
            face = axis * 2 + (positive ? 1 : 0);
        }
    }
    return {reach, face};
}

// A loudspeaker in direction (azimuth, elevation) from the listener, degrees: as far as the room
// allows with the given clearances from the walls and the ceiling, at most maximumDistance. Where
// that is closer than minimumDistance, the loudspeaker moves nearer the wall instead. Ground
// loudspeakers then take their own height.
Placement PlaceInDirection(const SimulatedRoom& room, double azimuth, double elevation, double wallClearance,
                           double ceilingClearance, std::optional<double> height) {
    const double az = azimuth * pi / 180.0;
    const double el = elevation * pi / 180.0;
    const double horizontal = std::cos(el);
    // Straight ahead is towards the front wall (-X), the left is towards the left wall (-Y).
    const std::array<double, 3> u = {-std::cos(az) * horizontal, std::sin(az) * horizontal, std::sin(el)};
    auto [reach, face] = Reach(room, u, wallClearance, ceilingClearance);
    if (reach < minimumDistance) {
        auto [closer, closerFace] = Reach(room, u, closestClearance, closestClearance);
        reach = std::max(reach, std::min(closer, minimumDistance));
        face = closerFace;
    }
    const double d = std::min(reach, maximumDistance);
    const RoomPoint& l = room.Listener;
    Placement placement{{l.X + d * u[0], l.Y + d * u[1], l.Z + d * u[2]}, face};
    if (height) {
        placement.Position.Z = *height;
    }
    return placement;
}

void CheckOptions(const RoomSimulatorOptions& options) {
    if (!std::isfinite(options.NearFieldLevel)) {
        throw std::invalid_argument("The option NearFieldLevel must be a finite level.");
    }
    if (!std::isfinite(options.MeasurementNoise) || options.MeasurementNoise < 0) {
        throw std::invalid_argument("The option MeasurementNoise must be a finite deviation of 0 or more.");
    }
    if (std::isnan(options.NoiseFloorBelow) || options.NoiseFloorBelow <= 0) {
        throw std::invalid_argument("The option NoiseFloorBelow must be a positive distance.");
    }
}

// Per-bin scatter of a pink-noise average, read at the grid positions by linear interpolation
// between bins, as the conversion of a transform spectrum to a curve reads it.
void AddAveragingScatter(std::vector<double>& levels, double deviation, RandomStream& random) {
    if (deviation == 0) {
        return;
    }
    const std::vector<double>& grid = GridFrequencies();
    const auto bins = static_cast<std::size_t>(grid.back() / binSpacing) + 2;
    std::vector<double> scatter(bins);
    for (double& s : scatter) {
        s = deviation * random.Normal();
    }
    for (std::size_t i = 0; i < levels.size(); ++i) {
        double position = grid[i] / binSpacing;
        auto k = static_cast<std::size_t>(position);
        double fraction = position - static_cast<double>(k);
        levels[i] += scatter[k] + (scatter[k + 1] - scatter[k]) * fraction;
    }
}

// The stored form of a curve: one-third octave smoothing at the low end blending into one-sixth
// octave at the top, then one band per grid position.
Equalizer StoredCurve(const std::vector<double>& levels) {
    std::vector<float> samples(levels.begin(), levels.end());
    std::vector<float> smoothed = GraphUtils::SmoothGraph(samples, static_cast<float>(RoomSimulator::StartFrequency),
                                                          static_cast<float>(RoomSimulator::StopFrequency),
                                                          1.0f / 3.0f, 1.0f / 6.0f);
    return EQGenerator::FromGraph(smoothed, RoomSimulator::StartFrequency, RoomSimulator::StopFrequency);
}

// Loudspeakers without a direction of their own (other than the LFE channel's subwoofer) are
// spread evenly round the listener in the order they come.
bool IsUndirected(ReferenceChannel channel) {
    return channel != ReferenceChannel::ScreenLFE && !DirectionOf(channel);
}

// Where the loudspeaker stands, from its stream after its design was drawn. Subwoofers stand on the
// floor against the front wall; the others face the listener from their channel's direction, or
// from spreadAzimuth when the channel has none.
Placement Place(const SimulatedRoom& room, ReferenceChannel channel, LoudspeakerClass kind, RandomStream& random,
                std::optional<double> spreadAzimuth) {
    if (kind == LoudspeakerClass::Subwoofer) {
        // In a front corner or near the middle.
        double fromWall = random.Uniform(0.25, 0.6);
        double across = random.Uniform() < 0.6 ? random.Uniform(0.3, 0.7) : room.Width / 2.0 + random.Uniform(-0.6, 0.6);
        if (random.Uniform() < 0.5) {
            across = room.Width - across;
        }
        return {{fromWall, across, 0.25}, 0};
    }
    const double wallClearance = random.Uniform(0.3, 0.8);
    const double ceilingClearance = random.Uniform(0.05, 0.25);
    std::optional<std::pair<double, double>> direction = DirectionOf(channel);
    double azimuth = 0;
    double elevation = 0;
    if (direction) {
        std::tie(azimuth, elevation) = *direction;
    } else {
        azimuth = spreadAzimuth.value();
    }
    std::optional<double> height;
    if (elevation == 0) {
        height = kind == LoudspeakerClass::Centre ? random.Uniform(0.6, 0.95) : random.Uniform(0.85, 1.25);
    }
    return PlaceInDirection(room, azimuth, elevation, wallClearance, ceilingClearance, height);
}

// A reflection as heard at the listener, d metres from the loudspeaker.
struct ReflectionPath {
    const Reflection* Source;
    double Amplitude;  // relative to the direct sound, before the surface's own loss
    double ExtraLength; // m, beyond the direct path
};

std::vector<ReflectionPath> PathsOf(const std::vector<Reflection>& reflections, const RoomPoint& listener, double d) {
    std::vector<ReflectionPath> paths;
    for (const Reflection& r : reflections) {
        double length = Distance(r.Image, listener);
        paths.push_back({&r, d / length, length - d});
    }
    return paths;
}

// The reflection comb at frequency f, normalised to the power sum of its paths so it moves no
// energy, faded in round the Schroeder frequency.
double CombLevel(double f, const std::vector<ReflectionPath>& paths, double schroederFrequency) {
    double cre = 1.0;
    double cim = 0.0;
    double energy = 1.0;
    for (const ReflectionPath& path : paths) {
        const Reflection& r = *path.Source;
        double amplitude = path.Amplitude * r.Strength / std::sqrt(1.0 + (f / r.CornerFrequency) * (f / r.CornerFrequency));
        double phase = -2.0 * pi * f * path.ExtraLength / speedOfSound;
        cre += amplitude * std::cos(phase);
        cim += amplitude * std::sin(phase);
        energy += amplitude * amplitude;
    }
    return PowerDb((cre * cre + cim * cim) / energy) *
           SmoothStep(f, schroederFrequency / std::sqrt(2.0), schroederFrequency * std::sqrt(2.0));
}

// The LFE channel's near field as the measurement gives it: the RMS average of the other
// loudspeakers' near fields (none when there are no others).
void GiveLfeTheAverageNearField(std::vector<SimulatedLoudspeaker>& loudspeakers) {
    std::vector<const Equalizer*> others;
    for (const SimulatedLoudspeaker& speaker : loudspeakers) {
        if (speaker.Channel != ReferenceChannel::ScreenLFE) {
            others.push_back(&speaker.NearField);
        }
    }
    if (others.empty()) {
        return;
    }
    Equalizer average = EQGenerator::AverageRMS(std::span<const Equalizer* const>(others));
    for (SimulatedLoudspeaker& speaker : loudspeakers) {
        if (speaker.Channel == ReferenceChannel::ScreenLFE) {
            speaker.NearField = average;
        }
    }
}

} // namespace

LoudspeakerClass RoomSimulator::ClassOf(ReferenceChannel channel) {
    using enum ReferenceChannel;
    switch (channel) {
    case FrontLeft:
    case FrontRight:
        return LoudspeakerClass::Main;
    case FrontCenter:
    case FrontLeftCenter:
    case FrontRightCenter:
        return LoudspeakerClass::Centre;
    case ScreenLFE:
        return LoudspeakerClass::Subwoofer;
    case TopFrontLeft:
    case TopFrontRight:
    case TopSideLeft:
    case TopSideRight:
    case TopFrontCenter:
    case GodsVoice:
    case TopRearLeft:
    case TopRearRight:
    case TopRearCenter:
        return LoudspeakerClass::Height;
    default:
        return LoudspeakerClass::Surround;
    }
}

RoomSimulator::RoomSimulator(std::uint64_t seed, RoomSimulatorOptions options) : seed(seed), options(options) {
    CheckOptions(options);
    RandomStream random(RandomStream::Derive(seed, roomKey));
    room.Length = random.Uniform(5.5, 8.0);
    room.Width = random.Uniform(4.4, 6.0);
    room.Height = random.Uniform(2.5, 3.0);
    room.Listener = {room.Length * random.Uniform(0.55, 0.68), room.Width / 2.0 + random.Uniform(-0.25, 0.25),
                     random.Uniform(1.0, 1.2)};
    room.ReverberationTime = random.Uniform(0.3, 0.5);
    room.BassReverberationTime = room.ReverberationTime * random.Uniform(1.3, 1.8);
    const double volume = room.Length * room.Width * room.Height;
    room.SchroederFrequency = 2000.0 * std::sqrt(room.ReverberationTime / volume);
    // Sabine, with the directivity factor 2 of a loudspeaker in front of a wall.
    room.CriticalDistance = 0.057 * std::sqrt(2.0 * volume / room.ReverberationTime);

    floorReflection = random.Uniform(0.4, 0.8);
    floorAbsorptionFrequency = random.Uniform(800.0, 2500.0);
    wallReflection = random.Uniform(0.6, 0.85);
    absorptionTilt = random.Uniform(0.5, 1.0);
    pressureGain = random.Uniform(2.0, 5.0);
    pressureGainFrequency = 0.5 * speedOfSound / (2.0 * room.Length);
    const double modalStrength = random.Uniform(0.8, 1.2);

    // Axial modes: n half wavelengths between two parallel surfaces. The 3 dB bandwidth of a mode
    // is 2.2 / T60 Hz; a small spread keeps neighbouring modes from being too regular.
    const std::array<double, 3> dimensions = {room.Length, room.Width, room.Height};
    const double bandwidth = 2.2 / room.BassReverberationTime;
    for (int axis = 0; axis < 3; ++axis) {
        for (int order = 1;; ++order) {
            double frequency = order * speedOfSound / (2.0 * dimensions[axis]);
            if (frequency > highestMode) {
                break;
            }
            double q = std::max(frequency / bandwidth * random.Uniform(0.85, 1.15), 2.0);
            // Higher modes are sharper, but more of them overlap and the direct sound gains on
            // them: their peaks are held at about the height of a mode of Q modalReferenceQ.
            double taper = 1.0 / (1.0 + std::pow(frequency / room.SchroederFrequency, 4.0));
            modes.push_back({axis, order, frequency, q, modalStrength * taper * std::min(1.0, modalReferenceQ / q)});
        }
    }
}

std::vector<RoomSimulator::Identity> RoomSimulator::Identities(std::span<const ReferenceChannel> channels) const {
    std::vector<Identity> identities;
    identities.reserve(channels.size());
    const auto undirected = static_cast<int>(std::count_if(channels.begin(), channels.end(), IsUndirected));
    int undirectedIndex = 0;
    std::map<std::int32_t, int> occurrences;
    for (ReferenceChannel channel : channels) {
        const int occurrence = occurrences[static_cast<std::int32_t>(channel)]++;
        std::optional<double> spreadAzimuth;
        if (IsUndirected(channel)) {
            spreadAzimuth = -180.0 + 360.0 * (undirectedIndex + 0.5) / undirected;
            ++undirectedIndex;
        }
        identities.push_back({channel, occurrence, spreadAzimuth});
    }
    return identities;
}

SimulatedMeasurement RoomSimulator::Simulate(std::span<const ReferenceChannel> channels) const {
    SimulatedMeasurement result;
    result.Room = room;
    result.Loudspeakers.reserve(channels.size());
    for (const Identity& identity : Identities(channels)) {
        result.Loudspeakers.push_back(SimulateLoudspeaker(identity));
    }
    if (options.LfeNearField == LfeNearFieldSource::AsMeasured) {
        GiveLfeTheAverageNearField(result.Loudspeakers);
    }
    return result;
}

std::vector<double> RoomSimulator::CaptureLevels(std::span<const ReferenceChannel> channels, std::size_t position,
                                                 bool nearField, std::span<const double> frequencies) const {
    if (position >= channels.size()) {
        throw std::out_of_range("position: the list has no loudspeaker at position " + std::to_string(position));
    }
    const Identity identity = Identities(channels)[position];
    std::vector<double> levels;
    Levels(identity, frequencies, nearField ? &levels : nullptr, nearField ? nullptr : &levels);
    return levels;
}

SimulatedLoudspeaker RoomSimulator::SimulateLoudspeaker(const Identity& identity) const {
    std::vector<double> nearField;
    std::vector<double> listening;
    SimulatedLoudspeaker speaker = Levels(identity, GridFrequencies(), &nearField, &listening);
    RandomStream nearNoise(
        RandomStream::Derive(seed, StreamKey(nearFieldNoiseKey, identity.Channel, identity.Occurrence)));
    RandomStream listeningNoise(
        RandomStream::Derive(seed, StreamKey(listeningNoiseKey, identity.Channel, identity.Occurrence)));
    AddAveragingScatter(nearField, options.MeasurementNoise, nearNoise);
    AddAveragingScatter(listening, options.MeasurementNoise, listeningNoise);
    speaker.NearField = StoredCurve(nearField);
    speaker.MainListeningPoint = StoredCurve(listening);
    return speaker;
}

SimulatedLoudspeaker RoomSimulator::Levels(const Identity& identity, std::span<const double> frequencies,
                                           std::vector<double>* nearField, std::vector<double>* listening) const {
    const ReferenceChannel channel = identity.Channel;
    const LoudspeakerClass kind = ClassOf(channel);
    RandomStream random(RandomStream::Derive(seed, StreamKey(loudspeakerKey, channel, identity.Occurrence)));
    const Design design = DrawDesign(kind, random);
    const Placement placement = Place(room, channel, kind, random, identity.SpreadAzimuth);
    const RoomPoint& position = placement.Position;
    const RoomPoint& listener = room.Listener;

    SimulatedLoudspeaker speaker;
    speaker.Channel = channel;
    speaker.Class = kind;
    speaker.Position = position;
    speaker.Distance = Distance(position, listener);
    speaker.HighPassFrequency = design.HighPassFrequency;
    speaker.HighPassOrder = design.HighPassOrder;
    speaker.LowPassFrequency = design.LowPassFrequency;

    // Direct plus reverberant field at the listener against the direct field at the near-field
    // microphone.
    const double d = speaker.Distance;
    const double rc = room.CriticalDistance;
    speaker.DistanceLoss = PowerDb(nearFieldDistance * nearFieldDistance / (d * d) +
                                   nearFieldDistance * nearFieldDistance / (rc * rc));
    const double reverberantFraction = d * d / (d * d + rc * rc);

    const std::vector<double> couplings = ModeCouplings(position);
    // Reflections: the surface behind the loudspeaker (weakening where the loudspeaker stops
    // radiating backwards) and the floor (weakening with its absorption).
    const double directivityFrequency = speedOfSound / (pi * design.BaffleWidth);
    std::vector<Reflection> reflections;
    reflections.push_back({Mirror(position, placement.BehindFace, room), wallReflection, directivityFrequency});
    if (placement.BehindFace != 4) {
        reflections.push_back({Mirror(position, 4, room), floorReflection, floorAbsorptionFrequency});
    }
    const std::vector<ReflectionPath> paths = PathsOf(reflections, listener, d);

    const double floorBase = options.NearFieldLevel - options.NoiseFloorBelow;
    if (nearField) {
        nearField->resize(frequencies.size());
    }
    if (listening) {
        listening->resize(frequencies.size());
    }
    for (std::size_t i = 0; i < frequencies.size(); ++i) {
        const double f = frequencies[i];
        const double own = options.NearFieldLevel + LoudspeakerDb(design, f);
        const double modal = ModalLevel(f, couplings);
        const double comb = CombLevel(f, paths, room.SchroederFrequency);
        const double pressure = pressureGain / (1.0 + (f / pressureGainFrequency) * (f / pressureGainFrequency));
        const double absorption = -absorptionTilt * std::max(0.0, std::log2(f / 1000.0)) * reverberantFraction;
        const double ambient = floorBase + ambientRumbleSlope * std::max(0.0, std::log2(200.0 / f));

        if (nearField) {
            (*nearField)[i] = AddPowers(own, ambient);
        }
        if (listening) {
            (*listening)[i] = AddPowers(own + speaker.DistanceLoss + modal + comb + pressure + absorption, ambient);
        }
    }
    return speaker;
}


std::vector<double> RoomSimulator::ModeCouplings(const RoomPoint& position) const {
    // The product of the mode shapes at the loudspeaker and at the listener.
    const std::array<double, 3> dimensions = {room.Length, room.Width, room.Height};
    const std::array<double, 3> s = {position.X, position.Y, position.Z};
    const std::array<double, 3> l = {room.Listener.X, room.Listener.Y, room.Listener.Z};
    std::vector<double> couplings;
    couplings.reserve(modes.size());
    for (const Mode& mode : modes) {
        double k = mode.Order * pi / dimensions[mode.Axis];
        couplings.push_back(std::cos(k * s[mode.Axis]) * std::cos(k * l[mode.Axis]));
    }
    return couplings;
}

double RoomSimulator::ModalLevel(double f, const std::vector<double>& couplings) const {
    // Modal sum, relative to the steady-state level.
    double re = 1.0;
    double im = 0.0;
    for (std::size_t m = 0; m < modes.size(); ++m) {
        const Mode& mode = modes[m];
        double fm2 = mode.Frequency * mode.Frequency;
        double a = fm2 - f * f;
        double b = f * mode.Frequency / mode.Q;
        double scale = mode.Strength * couplings[m] * fm2 / (a * a + b * b);
        re += scale * a;
        im -= scale * b;
    }
    // Above the Schroeder frequency the dense diffuse field takes over from the few axial modes,
    // and with it their tails fade.
    const double fade = 1.0 - SmoothStep(f, room.SchroederFrequency, 2.5 * room.SchroederFrequency);
    re = 1.0 + (re - 1.0) * fade;
    im *= fade;
    return PowerDb(re * re + im * im + modalFill);
}

} // namespace Lanternfig::Simulation
