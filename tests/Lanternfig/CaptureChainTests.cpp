// The whole capture path on the simulated room: pink noise played through the room to the
// simulated microphone, cut into blocks by the reader, averaged, and turned into a curve, as the
// measurement run does it. The stored curve must be the room simulator's curve of that loudspeaker
// and position, within the scatter that pink noise leaves in a capture of 26 blocks.
//
// The tolerance, derived:
// - One transform bin of one block has a Rayleigh-distributed magnitude (the noise is Gaussian), of
//   relative deviation sqrt((4 - pi) / pi) = 0.523. The capture is the mean of M = 26 blocks; at
//   half-block steps a Hann window leaves neighbouring blocks almost uncorrelated (their powers
//   correlate by 1/36), so the mean scatters by 0.523 / sqrt(26) = 0.103, i.e. 0.89 dB per bin.
// - The curve is smoothed over w octaves (1/3 at 10 Hz blending into 1/6 at 20 kHz, by grid index),
//   a window of f (2^(w/2) - 2^(-w/2)) Hz holding n bins of 48000 / 16384 Hz. Neighbouring Hann bins
//   are correlated (their powers by 4/9, the next ones by 1/36), so n bins count as n / (1 + 2 (4/9
//   + 1/36)) = n / 1.94 independent ones. But the window averages the grid's points, each of which
//   interpolates two bins: above a few hundred hertz the window's w * 186.7 points, not its bins,
//   are what is averaged. So the variance is divided by the smaller of the two counts (at least 1:
//   below about 20 Hz a window holds less than a bin, and the bin's own 0.89 dB stands). The blend
//   of the two windows scatters at most as the same blend of their deviations, and within half a
//   window of either end the one-sided window doubles the variance.
// - A single point is allowed 5 of these deviations (the curve has about 300 independent windows, so
//   a failure by chance is below one in 10^4; the test is deterministic anyway), plus 0.1 dB for the
//   small biases of a capture: the mean of dB values of a mean magnitude lies 0.05 dB under the dB of
//   the mean, and the filter is read from the model on a log grid.
// - The average difference over 200 Hz - 20 kHz (over a thousand grid points of their own bins, a
//   deviation of 0.03 dB around the -0.05 dB bias) is allowed 0.2 dB: a wrong level or calibration
//   of the chain shows there first.
// - At the listening position the room's modes and cancellations below 2.5 times the Schroeder
//   frequency are narrower than what a 16384-point Hann transform resolves (about 4 Hz): the
//   transform spreads a dip's neighbours into it, so a capture reads such dips higher than the
//   simulator's ideal curve, as any real capture would. There only the lower bound is checked.
#include "Lanternfig/CaptureTimer.h"
#include "Lanternfig/MeasuredCurve.h"
#include "Lanternfig/WindowAverager.h"
#include "Platform/Audio/SimulatedRoomMicrophone.h"
#include "Vorlen/Input/MultiplatformMicrophone.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>

namespace {

using namespace std::chrono_literals;
using Lanternfig::Simulation::LfeNearFieldSource;
using Lanternfig::Simulation::RoomSimulator;
using Lanternfig::Simulation::RoomSimulatorOptions;
using Platform::Audio::ManualAudioClock;
using Platform::Audio::SimulatedRoomMicrophone;
using Vorlen::Channels::ReferenceChannel;
using Vorlen::Roomcal::Equalization::Equalizer;

constexpr int blocks = 26;
constexpr double binWidth = 48000.0 / 16384.0;

// Transform bins, and points of the working grid, in a smoothing window of `octaves` at f.
double WindowBins(double f, double octaves) {
    return f * (std::exp2(octaves / 2) - std::exp2(-octaves / 2)) / binWidth;
}
double WindowPoints(double octaves) {
    return octaves * 2047 / std::log2(2000.0);
}

// The deviation of the captured curve at f, dB (see the comment at the top).
double Scatter(double f) {
    const double perBin =
        20 / std::numbers::ln10 * std::sqrt((4 - std::numbers::pi) / std::numbers::pi) / std::sqrt(blocks);
    auto smoothed = [&](double octaves) {
        const double independent = std::max(1.0, std::min(WindowBins(f, octaves) / 1.944, WindowPoints(octaves)));
        return perBin / std::sqrt(independent);
    };
    const double t = std::log(f / 10.0) / std::log(2000.0);
    double deviation = (1 - t) * smoothed(1.0 / 3.0) + t * smoothed(1.0 / 6.0);
    if (f < 10.0 * std::exp2(1.0 / 6.0) || f > 20000.0 * std::exp2(-1.0 / 12.0)) {
        deviation *= std::sqrt(2.0);
    }
    return deviation;
}

double Tolerance(double f) {
    return 5 * Scatter(f) + 0.1;
}

class CaptureChain : public ::testing::Test {
protected:
    void SetUp() override {
        options.MeasurementNoise = 0; // the capture brings its own scatter
        options.LfeNearField = LfeNearFieldSource::Subwoofer;
        microphone = std::make_shared<SimulatedRoomMicrophone>(seed, options, clock);
        Vorlen::Input::MultiplatformMicrophone::SetOverride(microphone);
    }
    void TearDown() override { Vorlen::Input::MultiplatformMicrophone::SetOverride(nullptr); }

    // One capture as the measurement screen takes it, frame by frame at 100 frames per second.
    Equalizer Capture(const std::vector<ReferenceChannel>& layout, int position, bool nearField) {
        microphone->SetCapture(layout, position, nearField);
        Lanternfig::WindowAverager averager;
        averager.microphoneDevice = SimulatedRoomMicrophone::deviceName;
        std::vector<float> spectrum;
        averager.OnResultAvailable.Add([&](const std::vector<float>& result) { spectrum = result; });
        averager.Enable();
        EXPECT_TRUE(microphone->WaitUntilReady());
        averager.StartAveraging();
        while (!Lanternfig::CaptureTimer::Complete(averager)) {
            clock->Advance(10ms);
            averager.Update();
        }
        EXPECT_EQ(averager.AveragedFrames(), blocks);
        averager.StopAveraging();
        EXPECT_EQ(spectrum.size(), 8192u);
        return Lanternfig::MeasuredCurve::ParseSpectrum(spectrum, averager.sampleRate, 10.0f, nullptr);
    }

    // Every band within the tolerance above `twoSidedFrom`, not below the simulator's curve by more
    // than it under that; the mean over 200 Hz - 20 kHz within 0.2 dB.
    static void ExpectSimulatorCurve(const Equalizer& captured, const Equalizer& simulated, double twoSidedFrom) {
        // The same grid; the capture's Limit drops a last position that rounds to 20 kHz.
        ASSERT_LE(captured.Bands().size(), simulated.Bands().size());
        ASSERT_GE(captured.Bands().size(), simulated.Bands().size() - 1);
        double sum = 0;
        int count = 0;
        for (std::size_t i = 0; i < captured.Bands().size(); ++i) {
            const double f = captured.Bands()[i].Frequency;
            ASSERT_NEAR(f, simulated.Bands()[i].Frequency, f * 1e-9);
            const double difference = captured.Bands()[i].Gain - simulated.Bands()[i].Gain;
            const double tolerance = Tolerance(f);
            if (f >= twoSidedFrom) {
                EXPECT_LE(std::abs(difference), tolerance) << f << " Hz";
            } else {
                EXPECT_GE(difference, -tolerance) << f << " Hz";
            }
            if (f >= 200) {
                sum += difference;
                ++count;
            }
        }
        EXPECT_LE(std::abs(sum / count), 0.2);
    }

    std::uint64_t seed = 5;
    RoomSimulatorOptions options;
    std::shared_ptr<ManualAudioClock> clock = std::make_shared<ManualAudioClock>();
    std::shared_ptr<SimulatedRoomMicrophone> microphone;
};

TEST_F(CaptureChain, ACaptureOfTheSimulatedRoomIsTheSimulatorsCurve) {
    const std::vector<ReferenceChannel> layout = {ReferenceChannel::FrontLeft, ReferenceChannel::FrontRight};
    const auto simulated = RoomSimulator(seed, options).Simulate(layout);
    const auto& speaker = simulated.Loudspeakers[1];
    ExpectSimulatorCurve(Capture(layout, 1, true), speaker.NearField, 0);
    ExpectSimulatorCurve(Capture(layout, 1, false), speaker.MainListeningPoint,
                         2.5 * simulated.Room.SchroederFrequency);
}

} // namespace
