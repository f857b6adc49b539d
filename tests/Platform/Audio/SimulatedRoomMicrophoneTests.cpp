// The simulated room as a device: named "Simulated room", its sound made off the frame loop for the
// loudspeaker and position the measurement names, at the levels of a near field and a listening
// position.
#include "Platform/Audio/SimulatedRoomMicrophone.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;
using Platform::Audio::ManualAudioClock;
using Platform::Audio::SimulatedRoomMicrophone;
using Vorlen::Channels::ReferenceChannel;

double RmsDb(const std::vector<float>& samples) {
    double power = 0;
    for (float s : samples) {
        power += static_cast<double>(s) * s;
    }
    return 10 * std::log10(power / static_cast<double>(samples.size()));
}

TEST(SimulatedRoomMicrophone, PlaysTheNamedLoudspeakerOnceItsSoundIsReady) {
    auto clock = std::make_shared<ManualAudioClock>();
    SimulatedRoomMicrophone microphone(2, {}, clock);
    EXPECT_EQ(microphone.GetDevices(), std::vector<std::string>{"Simulated room"});
    // Nothing to make before a capture runs.
    EXPECT_FALSE(microphone.WaitUntilReady());

    const std::vector<ReferenceChannel> stereo = {ReferenceChannel::FrontLeft, ReferenceChannel::FrontRight};
    microphone.SetCapture(stereo, 0, true);
    auto ring = microphone.StartDevice("Simulated room", true, 1, 48000);
    ASSERT_NE(ring, nullptr);
    // Its sound takes a while (it is made on a worker thread).
    EXPECT_FALSE(microphone.Ready());
    ASSERT_TRUE(microphone.WaitUntilReady());
    clock->Advance(500ms);
    const int position = microphone.GetPosition("Simulated room");
    std::vector<float> nearField(12000);
    ring->GetData(nearField, position - 12000);
    // Near field at about 40 dB after the tilt: pink noise of about -21 dBFS.
    EXPECT_NEAR(RmsDb(nearField), -21, 3);

    // At the listening position the loudspeaker is some 20 dB quieter.
    microphone.SetCapture(stereo, 0, false);
    EXPECT_FALSE(microphone.Ready());
    ASSERT_TRUE(microphone.WaitUntilReady());
    clock->Advance(500ms);
    const int later = microphone.GetPosition("Simulated room");
    std::vector<float> listening(12000);
    ring->GetData(listening, later - 12000);
    EXPECT_LT(RmsDb(listening), RmsDb(nearField) - 12);

    EXPECT_THROW(microphone.SetCapture(stereo, 2, true), std::out_of_range);
    EXPECT_EQ(microphone.StartDevice("Simulated room", true, 1, 4000), nullptr);
    microphone.EndDevice("Simulated room");
    EXPECT_FALSE(microphone.IsRecording("Simulated room"));
}

} // namespace
