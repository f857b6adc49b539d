// The microphone screen on the capture layer itself: the device list of MultiplatformMicrophone
// and the screen's own block reader, on a fake capture back end whose audio arrives when the test
// says so, and recordings added as microphones.
#include "SceneTestSupport.h"

#include "Lanternfig/UI/BlockReaderInput.h"
#include "Lanternfig/UI/SelectMicrophoneScreen.h"
#include "Platform/UI/Dropdown.h"
#include "Platform/UI/Image.h"
#include "Support/FakeMicrophone.h"
#include "Vorlen/Input/MultiplatformMicrophone.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace Lanternfig::UI;
using UITest::AppRun;

// The reader is constructed with a callback that captures this and writes to device and added, so
// both must outlive the application held in run.
struct CaptureTest : ::testing::Test {
    UITest::Stores stores;
    std::shared_ptr<TestSupport::FakeMicrophone> device = std::make_shared<TestSupport::FakeMicrophone>();
    std::vector<std::filesystem::path> added;
    std::unique_ptr<AppRun> run;

    // The override is in place before AppRun exists, so the reader's first listing already comes
    // from the fake.
    CaptureTest() {
        device->devices = {"Fake USB microphone", "Simulated room"};
        // Full scale square wave: 0 dBFS.
        device->signal = [](long long n) { return n % 2 ? 1.0f : -1.0f; };
        Vorlen::Input::MultiplatformMicrophone::SetOverride(device);
        SceneSettings settings;
        // Called with the file the user picked. The message of the exception is what the dialog
        // shows; on success the file joins the fake's devices, and the returned name is the one
        // the screen selects.
        settings.microphoneInput = std::make_shared<BlockReaderInput>([this](const std::filesystem::path& file) {
            if (file.extension() != ".wav") {
                throw std::runtime_error("\"" + file.filename().string() + "\" is not a WAV file.");
            }
            added.push_back(file);
            device->devices.push_back(file.filename().string());
            return file.filename().string();
        });
        run = std::make_unique<AppRun>(settings);
        run->app.Click("WelcomeScreen//MicrophoneCheck");
        run->app.Steps(3);
        run->Settle();
    }
    ~CaptureTest() override {
        // The application goes first, while the override still points at the fake. The override is
        // static, so leaving it set would carry this device into the next test.
        run.reset();
        Vorlen::Input::MultiplatformMicrophone::SetOverride(nullptr);
    }
    Platform::UI::Dropdown& Microphones() {
        return run->app.FindAs<Platform::UI::Dropdown>("SelectMicrophoneScreen//Microphones");
    }
};

TEST_F(CaptureTest, TheReaderCapturesTheChosenDeviceAndTheDialShowsIt) {
    ASSERT_EQ(run->CurrentName(), "SelectMicrophoneScreen");
    EXPECT_EQ(Microphones().options,
              (std::vector<std::string>{"System default", "Fake USB microphone", "Simulated room"}));
    // The started list holds the device names in the order capture was begun. It must have an
    // entry before back() may be called on it.
    ASSERT_FALSE(device->started.empty());
    EXPECT_EQ(device->started.back(), "") << "the system default";
    auto& dial = run->app.FindAs<Platform::UI::Image>("SelectMicrophoneScreen//Dial");
    auto& bar = run->app.Find("SelectMicrophoneScreen//GainBar");
    device->Record(48000);
    run->app.Steps(2);
    EXPECT_EQ(dial.color, run->app.Canvas().theme.accent);
    // Samples alternating between -1 and 1 have an RMS of 1, and 20 * log10(1) = 0 dB, the top of
    // the scale: half a bar width right of the bar's centre.
    EXPECT_NEAR(dial.WorldRect().Center().x, bar.WorldRect().Center().x + bar.size.x / 2, 1.0) << "full scale";

    // Entry 0 is the system default, so value 1 is the fake's devices[0].
    Microphones().SetValue(1);
    run->app.Steps(2);
    EXPECT_EQ(device->started.back(), "Fake USB microphone");
    // A device that goes away: the dial turns red; the reader keeps trying.
    device->gone = true;
    run->app.Steps(3);
    EXPECT_EQ(dial.color, run->app.Canvas().theme.danger);
    device->gone = false;
    run->app.Steps(3);
    EXPECT_EQ(dial.color, run->app.Canvas().theme.accent);

    run->scene.GetSlideshow().PreviousSlide();
    EXPECT_FALSE(device->Running()) << "leaving stops capture";
    EXPECT_EQ(Platform::Services::Preferences()->GetString("mic"), "Fake USB microphone");
}

TEST_F(CaptureTest, ARecordingBecomesTheMicrophone) {
    ASSERT_TRUE(run->app.IsShown("SelectMicrophoneScreen//UseRecording"));
    // The file is never created: the callback looks only at its name and extension.
    std::filesystem::path file = stores.isolation.Dir() / "living room sweep.wav";
    stores.dialog->AnswerPath(file);
    run->app.Click("SelectMicrophoneScreen//UseRecording");
    run->app.Steps(3);
    ASSERT_EQ(added, (std::vector<std::filesystem::path>{file}));
    EXPECT_EQ(Microphones().options.back(), "living room sweep.wav");
    EXPECT_EQ(Microphones().CaptionText(), "living room sweep.wav");
    EXPECT_EQ(device->started.back(), "living room sweep.wav");
    std::vector<Platform::OpenFileRequest> asked = stores.dialog->PickRequests();
    ASSERT_EQ(asked.size(), 1u);
    // The filter takes the extension without its dot, whereas path::extension() in the callback
    // includes it.
    EXPECT_EQ(asked[0].filter.AllowedExtensions(), (std::vector<std::string>{"wav"}));

    // One that cannot be used says why and changes nothing.
    stores.dialog->AnswerPath(stores.isolation.Dir() / "notes.txt");
    run->app.Click("SelectMicrophoneScreen//UseRecording");
    run->app.Steps(3);
    ASSERT_TRUE(run->DialogShowing());
    EXPECT_EQ(run->DialogText(), "\"notes.txt\" is not a WAV file.");
    // The failed pick leaves the recording added before as the selected microphone.
    EXPECT_EQ(Microphones().CaptionText(), "living room sweep.wav");
}

} // namespace
