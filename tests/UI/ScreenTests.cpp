// The entry and settings screens inside the whole scene: the settings flow across a restart, the
// welcome screen's choices, the getting-started page with and without a video, the text page.
#include "UITestSupport.h"

#include "Lanternfig/Tracer.h"
#include "Lanternfig/UI/ErrorDialog.h"
#include "Lanternfig/UI/GettingStartedScreen.h"
#include "Lanternfig/UI/LongTextScreen.h"
#include "Lanternfig/UI/Scene.h"
#include "Lanternfig/UI/SettingsScreen.h"
#include "Lanternfig/UI/Slideshow.h"
#include "Lanternfig/UI/WelcomeScreen.h"
#include "Platform/FilePreferenceStore.h"
#include "Platform/IVideoPlayer.h"
#include "Platform/UI/Slider.h"
#include "Platform/UI/TextLabel.h"
#include "Platform/UI/Toggle.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace Lanternfig::UI;
using Platform::Key;

// Enough frames for a slide to come to rest.
void Settle(Platform::Headless::HeadlessBackend& app) {
    // At 1/60 s a frame, 1.5 s comes to about 90 frames.
    app.RunFor(1.5, 1.0f / 60);
}

// Member order matters here: the scene is built on the runtime of `app`, and members are destroyed
// in reverse, so the scene goes first, then the backend, and the isolation last. A new member that
// uses the scene or the backend belongs below them.
struct SceneTest : ::testing::Test {
    UITest::Isolation isolation;
    std::unique_ptr<Platform::Headless::HeadlessBackend> app = std::make_unique<Platform::Headless::HeadlessBackend>();
    std::unique_ptr<Scene> scene = std::make_unique<Scene>(app->GetRuntime());

    Slide* Current() const { return scene->GetSlideshow().CurrentSlide(); }
    // Stands for closing and starting the application within one test. The old scene must go
    // before `app` is replaced, because it was built on the old backend's runtime. Services
    // registered with Platform::Services are not touched here, so a preference store set
    // beforehand is in place when the new scene is built.
    void Restart() {
        scene.reset();
        app = std::make_unique<Platform::Headless::HeadlessBackend>();
        scene = std::make_unique<Scene>(app->GetRuntime());
        app->Step();
    }
};

// Each toggle of the settings, its preference key, and the screen's member showing it.
struct SettingCase {
    const char* path;
    const char* key;
    // A pointer to member rather than to a toggle: the table is constant while Restart replaces
    // the scene, so each use applies it to the settings screen that exists at that moment.
    Platform::UI::Toggle* SettingsScreen::*toggle;
};
// The tests tell entries apart by address (`&each == &setting`), so loops over this table must
// bind by reference; a copy would never compare equal.
constexpr SettingCase settingCases[] = {
    {"SettingsScreen//MeasurementDelay", "s001", &SettingsScreen::measurementDelay},
    {"SettingsScreen//WriteHeadroom", "headroom", &SettingsScreen::writeHeadroom},
};

// Each pass gets an empty folder and a store of its own, set before Restart, so a setting saved in
// the first pass cannot make the second start with a toggle on.
TEST_F(SceneTest, EachSettingSavedIsReadAgainAfterARestartAndLeavesTheOtherOff) {
    for (const SettingCase& setting : settingCases) {
        SCOPED_TRACE(setting.key);
        TestSupport::TempDir folder;
        auto preferences = std::make_shared<Platform::FilePreferenceStore>(folder.path());
        Platform::Services::SetPreferences(preferences);
        Restart();
        ASSERT_EQ(Current(), scene->welcomeScreen);
        app->Click("WelcomeScreen//Settings");
        Settle(*app);
        ASSERT_EQ(Current(), scene->settingsScreen);
        for (const SettingCase& each : settingCases) {
            EXPECT_FALSE((scene->settingsScreen->*each.toggle)->IsOn()) << each.key << " starts off";
        }
        app->Click(setting.path);
        app->Step();
        EXPECT_TRUE((scene->settingsScreen->*setting.toggle)->IsOn());
        app->Click("SettingsScreen//Save");
        app->Step();
        EXPECT_EQ(Current(), scene->welcomeScreen) << "Save goes back";
        EXPECT_TRUE(Slideshow::Backing());
        Settle(*app);
        EXPECT_TRUE(app->Errors().empty());

        // The file on disk holds it (flushed on Save), as a fresh store reads it.
        Platform::FilePreferenceStore reread(folder.path());
        for (const SettingCase& each : settingCases) {
            // The fallback of 7 separates "saved as off" from "not saved": in the pass for `s001`
            // the file must give 1 for it and 0 for `headroom`, and a key that Save left out would
            // read as 7 and fail.
            EXPECT_EQ(reread.GetInt(each.key, 7), &each == &setting ? 1 : 0) << each.key;
        }

        // A restart reads the preference file again.
        Platform::Services::SetPreferences(std::make_shared<Platform::FilePreferenceStore>(folder.path()));
        Restart();
        app->Click("WelcomeScreen//Settings");
        Settle(*app);
        for (const SettingCase& each : settingCases) {
            EXPECT_EQ((scene->settingsScreen->*each.toggle)->IsOn(), &each == &setting) << each.key;
        }
    }
}

TEST_F(SceneTest, LeavingTheSettingsWithoutSavingDiscardsTheChange) {
    app->Step();
    // The second pass also checks the first. A click flips a toggle, so if the change abandoned
    // with Escape were still there when the screen opens again, the click would switch it off and
    // the IsOn check below would fail.
    for (bool byKey : {true, false}) {
        SCOPED_TRACE(byKey);
        app->Click("WelcomeScreen//Settings");
        Settle(*app);
        for (const SettingCase& setting : settingCases) {
            app->Click(setting.path);
            app->Step();
            EXPECT_TRUE((scene->settingsScreen->*setting.toggle)->IsOn()) << setting.key;
        }
        if (byKey) {
            app->Press(Key::Escape);
        } else {
            app->Click("SettingsScreen//Back");
        }
        app->Step();
        Settle(*app);
        EXPECT_EQ(Current(), scene->welcomeScreen);
        for (const SettingCase& setting : settingCases) {
            // Asks for the key rather than its value, since a discarded change must not leave even
            // an "off" entry behind.
            EXPECT_FALSE(Platform::Services::Preferences()->HasKey(setting.key)) << setting.key;
        }
    }
    app->Click("WelcomeScreen//Settings");
    Settle(*app);
    for (const SettingCase& setting : settingCases) {
        EXPECT_FALSE((scene->settingsScreen->*setting.toggle)->IsOn())
            << setting.key << ": the last saved value, not the unsaved change";
    }
}

TEST_F(SceneTest, TheWelcomeScreenShowsOnlyChoicesWhoseScreensExist) {
    app->Step();
    WelcomeScreen& welcome = *scene->welcomeScreen;
    // Every choice leads to a screen that exists.
    for (const char* shown : {"NewMeasurement", "LoadMeasurement", "MicrophoneCheck", "Account", "Analyzer", "Settings"}) {
        EXPECT_TRUE(app->IsShown(std::string("WelcomeScreen//") + shown)) << shown;
    }
    EXPECT_EQ(welcome.version->text, std::string("v") + LANTERNFIG_VERSION);
    EXPECT_EQ(app->GetRuntime().TargetFrameRate(), 144);
    // Signed out, a new measurement starts at the sign-in gate.
    welcome.OnNext();
    EXPECT_EQ(Current(), scene->Screen("LoginScreen"));
    scene->GetSlideshow().NextSlide(&welcome, true);
    // Gives the slide back to the welcome screen time to finish before Quit is clicked.
    app->RunFor(1.0);
    app->Click("WelcomeScreen//Quit");
    app->Step();
    EXPECT_TRUE(app->GetRuntime().QuitRequested());
}

TEST_F(SceneTest, AConfiguredServiceWithoutAnAccountLeadsThroughTheSignIn) {
    // No account of the scene's own: a new measurement starts at the sign-in gate.
    Lanternfig::UI::SceneSettings settings;
    settings.serviceBaseAddress = "https://service.example/";
    // Reset on its own first: a plain assignment would build the second scene while the first
    // still lives on the same runtime.
    scene.reset();
    scene = std::make_unique<Scene>(app->GetRuntime(), settings);
    app->Step();
    EXPECT_TRUE(app->IsShown("WelcomeScreen//NewMeasurement"));
    EXPECT_TRUE(app->IsShown("WelcomeScreen//Analyzer"));
    scene->welcomeScreen->OnNext();
    EXPECT_EQ(Current(), scene->Screen("LoginScreen"));
}

TEST_F(SceneTest, EightQuickPressesOnTheVersionSwitchTheTraceOn) {
    app->Step();
    for (int i = 0; i < 8; ++i) {
        app->Click("WelcomeScreen//VersionButton");
        // Short frames keep the presses close together: eight of these steps add up to 0.4 s.
        app->Step(0.05f);
    }
    EXPECT_TRUE(Lanternfig::Tracer::IsTracing());
    EXPECT_TRUE(scene->GetErrorDialog().IsShowing());
    auto file = Lanternfig::Tracer::CurrentFile();
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->parent_path(), isolation.Dir());
    // Ending the scene early is fine for the fixture, whose pointer is then simply empty; the path
    // in `file` was fetched before this.
    scene.reset();
    EXPECT_FALSE(Lanternfig::Tracer::IsTracing()) << "the scene's end closes it";
}

// A video of 10 s that plays in real time with the frames.
class FakeVideo : public Platform::IVideoPlayer {
public:
    // Reports ready from the start, so a page can begin playback as soon as it slides in, with no
    // loading phase to wait for.
    bool IsPrepared() const override { return true; }
    bool IsPlaying() const override { return playing; }
    void Play() override { playing = true; }
    void Pause() override { playing = false; }
    void Stop() override {
        playing = false;
        time = 0;
    }
    double Time() const override { return time; }
    void SetTime(double seconds) override {
        time = seconds;
        // Only seeks are logged; Advance moves `time` without an entry. That lets a test tell a
        // jump asked for by the page from ordinary playback.
        seeks.push_back(seconds);
    }
    double Length() const override { return 10; }
    void Advance(double seconds) {
        // A paused or stopped video stays where it is however much time passes.
        if (playing) {
            time += seconds;
        }
    }
    bool playing = false;
    double time = 0;
    std::vector<double> seeks;
};

TEST_F(SceneTest, WithoutAVideoTheGettingStartedPageOnlyOffersContinue) {
    app->Step();
    GettingStartedScreen& page = *scene->gettingStartedScreen;
    page.nextScreen = scene->settingsScreen;
    // The page is opened directly here, so the test itself provides what Continue needs: a target
    // screen and an active button.
    page.continueButton->SetActive(true);
    scene->GetSlideshow().NextSlide(&page);
    Settle(*app);
    EXPECT_FALSE(app->IsShown("GettingStartedScreen//VideoTime"));
    EXPECT_FALSE(app->IsShown("GettingStartedScreen//PlayPause"));
    EXPECT_TRUE(app->IsShown("GettingStartedScreen//Steps"));
    app->Click("GettingStartedScreen//Continue");
    app->Step();
    EXPECT_EQ(Current(), scene->settingsScreen);
}

TEST_F(SceneTest, TheSeekBarSeeksWhenMovedAndOtherwiseFollowsPlayback) {
    app->Step();
    GettingStartedScreen& page = *scene->gettingStartedScreen;
    FakeVideo video;
    page.SetVideo(&video);
    scene->GetSlideshow().NextSlide(&page);
    EXPECT_TRUE(video.playing) << "slide-in starts a prepared video";
    video.Advance(2);
    app->Step();
    // The bar holds the fraction played: 2 s of 10 s is 0.2. Moving it to 0.5 below must therefore
    // seek to 5 s, and one more second of playback brings it to 0.6.
    EXPECT_FLOAT_EQ(page.videoTime->Value(), 0.2f);
    page.videoTime->SetValue(0.5f);
    app->Step();
    ASSERT_EQ(video.seeks.size(), 1u);
    EXPECT_DOUBLE_EQ(video.seeks[0], 5);
    video.Advance(1);
    app->Step();
    EXPECT_FLOAT_EQ(page.videoTime->Value(), 0.6f);
    // Still one seek: the page moving the bar to follow playback must not count as the user moving
    // it, or every frame would seek again.
    EXPECT_EQ(video.seeks.size(), 1u);
    page.PlayPauseVideo();
    EXPECT_FALSE(video.playing);
    page.PlayPauseVideo();
    EXPECT_TRUE(video.playing);
    scene->GetSlideshow().NextSlide(scene->welcomeScreen, true);
    EXPECT_FALSE(video.playing);
    // Time back at 0 shows that leaving the page stops the video; Pause would have kept the
    // position at 6 s.
    EXPECT_EQ(video.time, 0);
    EXPECT_FLOAT_EQ(page.videoTime->Value(), 0);
}

TEST_F(SceneTest, ATextPreparedByBackgroundWorkShowsOnTheNextFrame) {
    app->Step();
    LongTextScreen& page = *scene->singleFileResult;
    scene->GetSlideshow().NextSlide(&page);
    app->Step();
    // The worker touches nothing but `preparedText`, leaving the label to the frame. Joining it
    // first makes the next check definite: the text has been handed over, yet the label stays
    // empty until a frame runs.
    std::thread worker([&page] { page.preparedText = "Filter  1: ON  PK  Fc 50 Hz  Gain -3.0 dB  Q 2.00"; });
    worker.join();
    EXPECT_EQ(page.text->text, "");
    app->Step();
    EXPECT_EQ(page.text->text, "Filter  1: ON  PK  Fc 50 Hz  Gain -3.0 dB  Q 2.00");
    // The frame takes the value out as it shows it, so the same text is not applied again on later
    // frames.
    EXPECT_FALSE(page.preparedText.HasValue());
}

TEST_F(SceneTest, TheLicencePageListsTheLibrariesAndGoesBackWhereItWasOpened) {
    app->Step();
    app->Click("WelcomeScreen//Settings");
    Settle(*app);
    UITest::ScrollAndClick(*app, "SettingsScreen", "SettingsScreen//Licenses");
    Settle(*app);
    ASSERT_EQ(Current(), scene->licensesScreen);
    const std::string& text = scene->licensesScreen->text->text;
    for (const char* name : {"SDL 2", "Dear ImGui", "DejaVu Sans", "libcurl", "libzip", "Bitstream Vera", "ISC license"}) {
        EXPECT_NE(text.find(name), std::string::npos) << name;
    }
    app->Press(Key::Escape);
    app->Step();
    // The page was opened from the settings, so Escape has to lead there and not to the welcome
    // screen.
    EXPECT_EQ(Current(), scene->settingsScreen);
}

} // namespace
