// The test-signal player on SDL's disk driver, which writes what a device plays to a raw file: the
// noise goes to the loudspeaker's slot only, copied from the prepared loop without a gap, fades in
// and out, plays at -20 dBFS, and loudspeakers without a slot are refused by name.
#include "Platform/Audio/TestSignalPlayer.h"
#include "Support/SoundFiles.h"
#include "Support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Platform::Audio::TestSignalPlayer;
using Vorlen::Channels::ReferenceChannel;
using enum Vorlen::Channels::ReferenceChannel;

double RmsDb(std::span<const float> samples) {
    double power = 0;
    for (float s : samples) {
        power += static_cast<double>(s) * s;
    }
    return 10 * std::log10(power / static_cast<double>(samples.size()));
}

TEST(TestSignalPlayer, PlaysFadedPinkNoiseOnTheLoudspeakersSlotOnly) {
    TestSupport::TempDir dir;
    const auto output = dir / "output.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    const std::vector<ReferenceChannel> surround51 = {FrontLeft, FrontCenter, FrontRight, SideRight, SideLeft, ScreenLFE};
    const std::vector<ReferenceChannel> surround714 = {FrontLeft,    FrontCenter,   FrontRight,   SideRight,
                                                       RearRight,    RearLeft,      SideLeft,     TopFrontLeft,
                                                       TopFrontRight, TopRearRight, TopRearLeft,  ScreenLFE};
    std::vector<float> noise;
    int channels = 0;
    {
        TestSignalPlayer player;
        ASSERT_TRUE(player.Open()) << player.LastError();
        channels = player.DeviceChannels();
        ASSERT_EQ(channels, 8);
        EXPECT_EQ(player.Unreachable(surround714),
                  (std::vector<ReferenceChannel>{TopFrontLeft, TopFrontRight, TopRearRight, TopRearLeft}));
        EXPECT_FALSE(player.Start(surround714, 7));
        EXPECT_NE(player.LastError().find("TopFrontLeft"), std::string::npos) << player.LastError();
        EXPECT_FALSE(player.Playing());

        noise = player.Noise();
        ASSERT_TRUE(player.Start(surround51, 1)) << player.LastError();
        EXPECT_EQ(player.Slot(), 2);
        const auto stopAt = std::chrono::steady_clock::now() + 700ms;
        while (std::chrono::steady_clock::now() < stopAt) {
            player.Update();
            std::this_thread::sleep_for(5ms);
        }
        player.Stop();
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (player.Playing() && std::chrono::steady_clock::now() < deadline) {
            player.Update();
            std::this_thread::sleep_for(5ms);
        }
        EXPECT_FALSE(player.Playing());
        EXPECT_EQ(player.Slot(), -1);
    }
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");

    // The device is closed (and its file complete) once the player and SDL's audio are gone.
    const std::vector<float> written = TestSupport::ReadRawFloats(output);
    ASSERT_GT(written.size(), 0u);
    std::vector<float> slot;
    for (std::size_t frame = 0; frame + 8 <= written.size(); frame += 8) {
        for (int c = 0; c < 8; ++c) {
            if (c != 2) {
                ASSERT_EQ(written[frame + static_cast<std::size_t>(c)], 0.0f) << "slot " << c;
            }
        }
        // Silence the device played while its queue was empty is not part of the signal.
        if (written[frame + 2] != 0.0f) {
            slot.push_back(written[frame + 2]);
        }
    }
    const int fade = static_cast<int>(TestSignalPlayer::fadeSeconds * TestSignalPlayer::sampleRate);
    ASSERT_GT(slot.size(), static_cast<std::size_t>(TestSignalPlayer::sampleRate / 2));
    ASSERT_LT(slot.size(), noise.size());
    // Between the fades, the prepared loop sample for sample (the fade-in's first sample, at gain
    // 0, is silent: slot[i] is loop sample i + 1).
    for (std::size_t i = static_cast<std::size_t>(fade); i + static_cast<std::size_t>(fade) < slot.size(); ++i) {
        ASSERT_EQ(slot[i], noise[i + 1]) << "sample " << i;
    }
    const std::span<const float> all(slot);
    EXPECT_NEAR(RmsDb(all.subspan(static_cast<std::size_t>(fade), slot.size() - 2 * static_cast<std::size_t>(fade))), -20.0, 1.0);
    // The first and last tenth of the fades lie more than 20 dB under the signal.
    const std::size_t edge = static_cast<std::size_t>(fade / 10);
    EXPECT_LT(RmsDb(all.first(edge)), RmsDb(std::span<const float>(noise).subspan(1, edge)) - 20);
    EXPECT_LT(RmsDb(all.last(edge)), RmsDb(std::span<const float>(noise).subspan(slot.size() + 1 - edge, edge)) - 20);
}

} // namespace
