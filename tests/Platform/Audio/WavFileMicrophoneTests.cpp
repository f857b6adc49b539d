// Recorded files as microphones: played at their own rate in real time (a stepped clock here),
// looping, with the newest ring's worth right after a long pause; files that cannot serve as a
// capture are refused with a message that names them.
#include "Platform/Audio/WavFileMicrophone.h"
#include "Support/SoundFiles.h"
#include "Support/TempDir.h"
#include "Vorlen/Errors.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

namespace {

using namespace std::chrono_literals;
using Platform::Audio::ManualAudioClock;
using Platform::Audio::WavFileMicrophone;

// Sample i of a test recording: exact in float, and distinct over the whole file.
float Ramp(long long i) { return static_cast<float>(i) / 65536.0f; }

class WavFile : public ::testing::Test {
protected:
    std::filesystem::path Recording(const std::string& name, int length, int rate) {
        std::vector<float> samples(static_cast<std::size_t>(length));
        for (int i = 0; i < length; ++i) {
            samples[static_cast<std::size_t>(i)] = Ramp(i);
        }
        std::filesystem::path file = dir / name;
        TestSupport::WriteSoundFile(file, samples, rate);
        return file;
    }
    // The ring's newest `count` samples.
    static std::vector<float> Newest(const Vorlen::Input::CaptureBuffer& ring, int position, int count) {
        std::vector<float> samples(static_cast<std::size_t>(count));
        ring.GetData(samples, position - count);
        return samples;
    }
    // What the device must have delivered last: the file looped, up to `delivered` samples.
    static std::vector<float> Looped(long long delivered, int count, int length) {
        std::vector<float> samples(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            samples[static_cast<std::size_t>(i)] = Ramp((delivered - count + i) % length);
        }
        return samples;
    }

    TestSupport::TempDir dir;
    std::shared_ptr<ManualAudioClock> clock = std::make_shared<ManualAudioClock>();
};

TEST_F(WavFile, PlaysTheFileInRealTimeAtItsRateAndStartsOverAtTheEnd) {
    const int rate = 44100;
    const int length = 30000; // shorter than the one-second ring
    WavFileMicrophone microphone(Recording("take.wav", length, rate), {}, clock);
    EXPECT_EQ(microphone.DeviceName(), "take.wav");
    EXPECT_EQ(microphone.GetDevices(), std::vector<std::string>{"take.wav"});
    int low = 0;
    int high = 0;
    microphone.GetDeviceCaps("take.wav", low, high);
    EXPECT_EQ(low, rate);
    EXPECT_EQ(high, rate);
    EXPECT_EQ(microphone.StartDevice("take.wav", true, 1, 48000), nullptr);
    EXPECT_EQ(microphone.StartDevice("other.wav", true, 1, rate), nullptr);

    auto ring = microphone.StartDevice("take.wav", true, 1, rate);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(microphone.GetPosition("take.wav"), 0);
    struct Step {
        std::chrono::nanoseconds advance;
        long long delivered;
    };
    // 0.25 s, then past the end of the file (it loops), then past the end of the ring, then a long
    // pause of several rings.
    const Step steps[] = {{250ms, 11025}, {500ms, 33075}, {400ms, 50715}, {5300ms, 284445}};
    for (const Step& step : steps) {
        clock->Advance(step.advance);
        const int position = microphone.GetPosition("take.wav");
        EXPECT_EQ(position, step.delivered % rate);
        EXPECT_EQ(microphone.Delivered(), step.delivered);
        const int check = static_cast<int>(std::min<long long>(step.delivered, rate));
        EXPECT_EQ(Newest(*ring, position, check), Looped(step.delivered, check, length)) << step.delivered;
        EXPECT_TRUE(microphone.IsRecording(""));
    }
    microphone.EndDevice("take.wav");
    EXPECT_FALSE(microphone.IsRecording("take.wav"));
    EXPECT_EQ(microphone.GetPosition("take.wav"), 0);
}

TEST_F(WavFile, ARingThatDoesNotLoopFillsOnceAndStopsRecording) {
    WavFileMicrophone microphone(Recording("take.wav", 100000, 48000), "Take", clock);
    auto ring = microphone.StartDevice("Take", false, 1, 48000);
    ASSERT_NE(ring, nullptr);
    clock->Advance(2s);
    EXPECT_FALSE(microphone.IsRecording("Take"));
    EXPECT_TRUE(ring->Full());
    EXPECT_EQ(Newest(*ring, 48000, 48000), Looped(48000, 48000, 100000));
}

TEST_F(WavFile, ReadsEverySampleFormatAsFloat) {
    std::vector<float> samples = {0.0f, 0.5f, -0.5f, 0.25f};
    TestSupport::WriteSoundFile(dir / "pcm16.wav", samples, 22050, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    TestSupport::WriteSoundFile(dir / "pcm24.wav", samples, 96000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    EXPECT_EQ(WavFileMicrophone::Load(dir / "pcm16.wav").Samples, samples);
    WavFileMicrophone::Recording pcm24 = WavFileMicrophone::Load(dir / "pcm24.wav");
    EXPECT_EQ(pcm24.Samples, samples);
    EXPECT_EQ(pcm24.SampleRate, 96000);
}

TEST_F(WavFile, FilesThatCannotServeAsACaptureAreRefusedByName) {
    TestSupport::WriteSoundFile(dir / "stereo.wav", std::vector<float>(2000, 0.1f), 48000, 2);
    TestSupport::WriteSoundFile(dir / "empty.wav", {}, 48000, 1);
    std::ofstream(dir / "notes.wav") << "these are not samples\n";
    std::filesystem::create_directory(dir / "folder.wav");
    struct Case {
        std::string name;
        std::string words;
    };
    const Case cases[] = {
        {"missing.wav", "does not exist"},
        {"folder.wav", "is a folder"},
        {"notes.wav", "cannot be read as a sound file"},
        {"stereo.wav", "has 2 channels"},
        {"empty.wav", "holds no audio"},
    };
    for (const Case& c : cases) {
        const std::filesystem::path file = dir / c.name;
        try {
            WavFileMicrophone microphone(file);
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const std::runtime_error& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(file.string()), std::string::npos) << message;
            EXPECT_NE(message.find(c.words), std::string::npos) << message;
        }
    }
}

} // namespace
