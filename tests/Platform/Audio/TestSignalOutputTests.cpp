// The test signal as the measurement screen sees it, on SDL's disk driver: the output opens off the
// frame loop, a start asked for meanwhile plays once it is open (on the loudspeaker's slot only),
// and what cannot be reached is known once it is open.
#include "Platform/Audio/TestSignalOutput.h"
#include "Support/SoundFiles.h"
#include "Support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Platform::Audio::TestSignalOutput;
using Vorlen::Channels::ReferenceChannel;
using enum Vorlen::Channels::ReferenceChannel;

// Frames of the frame loop until `done` or five seconds.
template <typename Done>
bool UpdateUntil(TestSignalOutput& output, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        output.Update();
        std::this_thread::sleep_for(5ms);
    }
    return done();
}

TEST(TestSignalOutput, AStartWhileTheOutputOpensPlaysOnceItIsOpen) {
    TestSupport::TempDir dir;
    const auto file = dir / "output.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    const std::vector<ReferenceChannel> surround51 = {FrontLeft, FrontCenter, FrontRight,
                                                      SideRight, SideLeft,    ScreenLFE};
    const std::vector<ReferenceChannel> heights = {FrontLeft, FrontRight, TopFrontLeft, TopFrontRight};
    {
        TestSignalOutput output;
        EXPECT_FALSE(output.IsOpen());
        EXPECT_EQ(output.Unreachable(surround51), surround51) << "nothing is reachable before it is open";
        ASSERT_TRUE(output.Start(surround51, 1)) << output.LastError();
        EXPECT_TRUE(output.Playing()) << "waiting for the output counts as playing";
        // The centre's slot in SDL's 7.1 order (FL FR FC LFE BL BR SL SR).
        ASSERT_TRUE(UpdateUntil(output, [&] { return output.Slot() == 2; })) << output.LastError();
        EXPECT_TRUE(output.IsOpen());
        EXPECT_FALSE(output.Opening());
        EXPECT_EQ(output.Unreachable(heights), (std::vector<ReferenceChannel>{TopFrontLeft, TopFrontRight}));
        const auto playFor = std::chrono::steady_clock::now() + 300ms;
        UpdateUntil(output, [&] { return std::chrono::steady_clock::now() >= playFor; });
        output.Stop();
        EXPECT_TRUE(UpdateUntil(output, [&] { return !output.Playing(); }));

        // A loudspeaker without a slot is refused by name, at once.
        EXPECT_FALSE(output.Start(heights, 2));
        EXPECT_NE(output.LastError().find("TopFrontLeft"), std::string::npos) << output.LastError();
        EXPECT_FALSE(output.Playing());
    }
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");

    const std::vector<float> written = TestSupport::ReadRawFloats(file);
    ASSERT_GT(written.size(), 8u * 4800);
    std::size_t sounding = 0;
    for (std::size_t frame = 0; frame + 8 <= written.size(); frame += 8) {
        for (std::size_t c = 0; c < 8; ++c) {
            if (c != 2) {
                ASSERT_EQ(written[frame + c], 0.0f) << "slot " << c;
            }
        }
        sounding += written[frame + 2] != 0.0f;
    }
    EXPECT_GT(sounding, 4800u) << "at least a tenth of a second of noise on the centre";
}

TEST(TestSignalOutput, WithoutASoundSystemItSaysWhy) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    {
        TestSignalOutput output;
        output.Open();
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (output.Opening() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
        output.Update();
        EXPECT_FALSE(output.IsOpen());
        EXPECT_FALSE(output.LastError().empty());
        EXPECT_TRUE(output.Start(std::vector<ReferenceChannel>{FrontLeft}, 0)) << "it tries to open again";
        EXPECT_TRUE(UpdateUntil(output, [&] { return !output.Playing(); }));
        EXPECT_FALSE(output.LastError().empty());
    }
    unsetenv("SDL_AUDIODRIVER");
}

} // namespace
