#include "Platform/Audio/SimulatedRoomAudio.h"

#include "Platform/Audio/PinkNoise.h"
#include "Vorlen/Roomcal/Windowing.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace Platform::Audio {

using Vorlen::Utilities::Complex;

namespace {

// The model is evaluated at this many log-spaced frequencies and interpolated in between: fine
// enough (0.08 % steps) to follow the sharpest room mode, whose bandwidth is about 2 Hz.
constexpr int modelPoints = 32768;
constexpr double modelLowest = 1.0;
// The tilt of the spectrum-to-curve conversion: +3 dB per octave from 10 Hz up to 20 kHz (above,
// the full tilt of the range), with 1/ln 2 rounded to single precision as the curve code has it.
constexpr double tiltStart = 10.0;
constexpr double tiltEnd = 20000.0;
constexpr double tiltPerOctave = 3.0;
constexpr double inverseLn2 = 1.4426950216293335;

double Tilt(double frequency) {
    if (frequency < tiltStart) {
        return 0;
    }
    return tiltPerOctave * inverseLn2 * (std::log(std::min(frequency, tiltEnd)) - std::log(tiltStart));
}

// Sum of the squared Hann window over one capture block.
double WindowPower() {
    std::vector<float> ones(static_cast<std::size_t>(SimulatedRoomAudio::captureBlock), 1.0f);
    Vorlen::Roomcal::Windowing::ApplyWindow(ones, Vorlen::Roomcal::Window::Hann);
    double power = 0;
    for (float w : ones) {
        power += static_cast<double>(w) * w;
    }
    return power;
}

} // namespace

int SimulatedRoomAudio::LoopLength(int sampleRate) {
    const long long wanted = static_cast<long long>(loopSeconds) * sampleRate;
    long long length = 4;
    while (length < wanted) {
        length *= 2;
    }
    return static_cast<int>(length);
}

std::vector<float> SimulatedRoomAudio::Build(const Lanternfig::Simulation::RoomSimulator& simulator,
                                             std::span<const Vorlen::Channels::ReferenceChannel> channels,
                                             int position, bool nearField, int sampleRate, std::uint64_t noiseSeed) {
    if (position < 0 || static_cast<std::size_t>(position) >= channels.size()) {
        throw std::out_of_range("position: the layout has no loudspeaker at that position");
    }
    if (sampleRate < 8000) {
        throw std::invalid_argument("sampleRate: the simulated room plays at 8000 Hz or more");
    }
    const int length = LoopLength(sampleRate);
    const double nyquist = sampleRate / 2.0;
    // Where the conversion puts the bin at frequency f (see the header).
    const double placement = (captureBlock / 2.0) / (captureBlock / 2.0 - 1.0);

    std::vector<double> grid(static_cast<std::size_t>(modelPoints));
    const double logLow = std::log(modelLowest);
    const double logStep = (std::log(nyquist * placement) - logLow) / (modelPoints - 1);
    for (int i = 0; i < modelPoints; ++i) {
        grid[static_cast<std::size_t>(i)] = std::exp(logLow + logStep * i);
    }
    const std::vector<double> levels =
        simulator.CaptureLevels(channels, static_cast<std::size_t>(position), nearField, grid);

    const double scale = 2.0 / std::sqrt(std::numbers::pi) * std::sqrt(static_cast<double>(length) / WindowPower());
    std::vector<Complex> spectrum = PinkNoise::Spectrum(length, sampleRate, noiseSeed);
    const double binWidth = static_cast<double>(sampleRate) / length;
    for (int j = 1; j < length / 2; ++j) {
        const double f = j * binWidth;
        const double placed = f * placement;
        // The level at `placed`, linear in log frequency between grid points.
        const double at = std::clamp((std::log(placed) - logLow) / logStep, 0.0, modelPoints - 1.0);
        const auto below = std::min(static_cast<std::size_t>(at), static_cast<std::size_t>(modelPoints - 2));
        const double fraction = at - static_cast<double>(below);
        const double level = levels[below] + (levels[below + 1] - levels[below]) * fraction;
        const double amplitude = std::pow(10.0, (level - Tilt(placed)) / 20.0) * scale;
        // The room's response: the wanted spectrum over the pink noise's own (without its
        // high-pass, which stays in the sound).
        const auto gain = static_cast<float>(amplitude * std::sqrt(f));
        spectrum[static_cast<std::size_t>(j)] *= gain;
        spectrum[static_cast<std::size_t>(length - j)] *= gain;
    }
    return PinkNoise::Loop(spectrum);
}

} // namespace Platform::Audio
