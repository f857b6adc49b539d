// The machine's microphones through SDL, run in CI on SDL's disk driver, which captures the samples
// of a prepared raw file: a capture through the block reader gets exactly the file's samples; no
// sound system, a device that cannot open, or one that stops delivering never hangs or crashes.
//
// SDL's driver is chosen when its audio starts, so each test sets the environment first; CTest runs
// every test in a process of its own.
#include "Platform/Audio/SdlMicrophone.h"
#include "Support/SoundFiles.h"
#include "Support/TempDir.h"
#include "Vorlen/Input/InputDeviceBlockReader.h"
#include "Vorlen/Input/MultiplatformMicrophone.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Platform::Audio::SdlAudioSystem;
using Platform::Audio::SdlMicrophone;
using Vorlen::Input::InputDeviceBlockReader;
using Vorlen::Input::MultiplatformMicrophone;

class SdlCapture : public ::testing::Test {
protected:
    void TearDown() override {
        MultiplatformMicrophone::SetOverride(nullptr);
        for (const char* name : {"SDL_AUDIODRIVER", "SDL_DISKAUDIOFILEIN", "SDL_DISKAUDIODELAY"}) {
            unsetenv(name);
        }
    }
    static void Disk(const std::filesystem::path& input, int delayMs) {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILEIN", input.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", std::to_string(delayMs).c_str(), 1);
    }
    TestSupport::TempDir dir;
};

// Sample i of the prepared file: exact in float and distinct.
float Ramp(long long i) { return static_cast<float>(i) / 1048576.0f; }

TEST_F(SdlCapture, ABlockReaderOnTheDiskDriverGetsTheFilesSamples) {
    const int length = 96000;
    std::vector<float> samples(length);
    for (int i = 0; i < length; ++i) {
        samples[static_cast<std::size_t>(i)] = Ramp(i);
    }
    const auto file = dir / "microphone.raw";
    TestSupport::WriteRawFloats(file, samples);
    // A 1024-sample buffer every 4 ms: about five times real time.
    Disk(file, 4);
    auto microphone = std::make_shared<SdlMicrophone>();
    ASSERT_TRUE(microphone->System().Available()) << microphone->System().InitError();
    EXPECT_EQ(microphone->System().Driver(), "disk");
    MultiplatformMicrophone::SetOverride(microphone);

    InputDeviceBlockReader reader;
    std::vector<std::vector<float>> blocks;
    reader.Callback.Add([&](std::span<const float> block) { blocks.emplace_back(block.begin(), block.end()); });
    reader.OnEnable();
    ASSERT_TRUE(reader.Active()) << microphone->LastError();
    EXPECT_EQ(reader.sampleRate, 48000);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (blocks.size() < 5 && std::chrono::steady_clock::now() < deadline) {
        reader.Update();
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_EQ(blocks.size(), 5u);
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        for (int i = 0; i < reader.blockSize; ++i) {
            ASSERT_EQ(blocks[b][static_cast<std::size_t>(i)], Ramp(static_cast<long long>(b) * reader.blockSize + i))
                << "block " << b << ", sample " << i;
        }
    }
    EXPECT_TRUE(microphone->IsRecording(""));
    reader.OnDisable();
    EXPECT_FALSE(microphone->IsRecording(""));
}

TEST_F(SdlCapture, WithoutASoundSystemCaptureDoesNotStartAndTheReaderKeepsTrying) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    auto microphone = std::make_shared<SdlMicrophone>();
    EXPECT_FALSE(microphone->System().Available());
    EXPECT_FALSE(microphone->System().InitError().empty());
    EXPECT_TRUE(microphone->GetDevices().empty());
    EXPECT_EQ(microphone->StartDevice("", true, 1, 48000), nullptr);
    EXPECT_NE(microphone->LastError().find("no sound system"), std::string::npos) << microphone->LastError();

    MultiplatformMicrophone::SetOverride(microphone);
    InputDeviceBlockReader reader;
    reader.OnEnable();
    for (int frame = 0; frame < 3; ++frame) {
        reader.Update();
    }
    EXPECT_FALSE(reader.Active());
    std::span<const float> newest = reader.ForceRead();
    EXPECT_TRUE(std::all_of(newest.begin(), newest.end(), [](float s) { return s == 0.0f; }));
}

TEST_F(SdlCapture, ADeviceThatCannotOpenDoesNotStart) {
    Disk(dir / "missing" / "microphone.raw", 4);
    SdlMicrophone microphone;
    ASSERT_TRUE(microphone.System().Available());
    EXPECT_EQ(microphone.StartDevice("", true, 1, 48000), nullptr);
    EXPECT_FALSE(microphone.LastError().empty());
    EXPECT_FALSE(microphone.IsRecording(""));
    // A rate outside the range it offers is refused before SDL is asked.
    int low = 0;
    int high = 0;
    microphone.GetDeviceCaps("", low, high);
    EXPECT_EQ(low, SdlMicrophone::lowestRate);
    EXPECT_EQ(high, SdlMicrophone::highestRate);
    EXPECT_EQ(microphone.StartDevice("", true, 1, 4000), nullptr);
}

// Last in the file: the closer thread it leaves hanging keeps SDL's audio from shutting down.
TEST_F(SdlCapture, ADeviceThatStopsDeliveringIsNoLongerRecordingAndEndingItNeverBlocks) {
    const auto file = dir / "microphone.raw";
    TestSupport::WriteRawFloats(file, std::vector<float>(48000, 0.25f));
    // One buffer every 30 seconds: the device opens and then delivers nothing, and closing it waits
    // in SDL for its audio thread.
    Disk(file, 30000);
    SdlMicrophone microphone(300ms);
    ASSERT_NE(microphone.StartDevice("", true, 1, 48000), nullptr) << microphone.LastError();
    EXPECT_TRUE(microphone.IsRecording(""));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(microphone.GetPosition(""), 0);
    EXPECT_FALSE(microphone.IsRecording(""));

    const auto before = std::chrono::steady_clock::now();
    microphone.EndDevice("");
    // While the close hangs elsewhere, opening is not even tried: it fails at once.
    EXPECT_EQ(microphone.StartDevice("", true, 1, 48000), nullptr);
    EXPECT_NE(microphone.LastError().find("still closing"), std::string::npos) << microphone.LastError();
    microphone.GetDevices();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 200ms);
    EXPECT_TRUE(microphone.System().Closing());
}

} // namespace
