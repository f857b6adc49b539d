// The whole stereo session once more in the real window (the SDL backend on an X server, every
// click, wheel turn and typed text pushed as SDL events with the pointer warped there): the welcome
// screen, the sign-in to the embedded service, the layout, the simulated-room microphone, every
// capture, the results, saving, the export for Equalizer APO and the share panel. On the way the
// window's own picture is read back for what a user must see there, and the archive is compared
// with the command line's export of the measurement the session saved.
//
// Without a display the test starts itself again under xvfb-run (x11 video driver); it is skipped
// only where xvfb-run is missing.
#include "UITestSupport.h"

#include "Lanternfig/Session/ScriptedSession.h"
#include "Lanternfig/Session/SessionMicrophones.h"
#include "Lanternfig/UI/Helpers/Curve.h"
#include "Lanternfig/UI/Scene.h"
#include "Lanternfig/UI/SharePanel.h"
#include "Platform/DesktopShareService.h"
#include "Platform/RecordingDesktopOpener.h"
#include "Platform/ScriptedFileDialog.h"
#include "Platform/Sdl/FontLibrary.h"
#include "Platform/Sdl/WindowBackend.h"
#include "Platform/Sdl/WindowUser.h"
#include "Platform/UI/Canvas.h"
#include "Platform/UI/TextLabel.h"
#include "Support/Subprocess.h"
#include "WindowPictureSupport.h"
#include "Support/TempDir.h"
#include "Support/ZipReader.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using UITest::Count;
using UITest::Near;
using UITest::PixelOf;
namespace fs = std::filesystem;
using Lanternfig::Session::SessionStep;

TEST(SessionWindowFlow, TheStereoSessionFromTheWelcomeScreenToTheSharePanelInTheWindow) {
    LANTERNFIG_RERUN_UNDER_XVFB("SessionWindowFlow.TheStereoSessionFromTheWelcomeScreenToTheSharePanelInTheWindow")
    UITest::Isolation isolation;
    TestSupport::TempDir work;
    Platform::Services::SetShareService(std::make_shared<Platform::DesktopShareService>(
        std::make_shared<Platform::ScriptedFileDialog>(), std::make_shared<Platform::RecordingDesktopOpener>()));
    const Platform::UI::Theme theme;
    std::vector<SessionStep> steps;
    Lanternfig::Session::SessionResult result;
    // What the window showed at some steps, read as they were reported.
    std::map<std::string, Platform::Bitmap> pictures;
    bool sharePanelShown = false;
    std::string sharedName;
    std::string videoDriver;
    {
#if defined(__SANITIZE_ADDRESS__)
        // The X11 and D-Bus libraries SDL loads keep a few allocations past their unloading, which
        // the leak checker cannot name; the session's own code is checked for leaks by the
        // headless sessions.
        __lsan::ScopedDisabler outsideLibraries;
#endif
        Lanternfig::Session::SessionOptions options;
        options.layout = Lanternfig::Session::LayoutChoice::BuiltIn("Stereo");
        options.saveName = "Living room";
        options.screenshotFolder = work / "shots";
        Lanternfig::Session::SessionMicrophones microphones;
        Platform::Runtime runtime(LANTERNFIG_VERSION);
        runtime.SetLogSink([](Platform::LogLevel, std::string_view) {});
        Platform::Sdl::WindowBackend::Options window;
        window.width = options.width;
        window.height = options.height;
        Platform::Sdl::WindowBackend backend(runtime, std::make_shared<Platform::Sdl::FontLibrary>(), window);
        videoDriver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
        Lanternfig::UI::SceneSettings settings;
        settings.microphoneInput = microphones.MicrophoneInput();
        Lanternfig::UI::Scene scene(runtime, settings);
        Platform::Sdl::WindowUser user(backend);
        user.Frames(3, options.screenFrameTime);
        ASSERT_EQ(runtime.ScreenWidth(), options.width);

        auto pixelFacts = [&](const SessionStep& step) {
            steps.push_back(step);
            std::string name;
            if (step.kind == SessionStep::Kind::Screen && step.screen == "WelcomeScreen") {
                name = "welcome";
            } else if (step.kind == SessionStep::Kind::Capture && step.capture == 1) {
                name = "capture";
            } else if (step.kind == SessionStep::Kind::Save) {
                name = "results";
            } else if (step.kind == SessionStep::Kind::Share) {
                name = "share";
                sharePanelShown = scene.sharePanel->IsShowing();
                sharedName = scene.sharePanel->fileName->text;
            } else {
                return;
            }
            Platform::Bitmap picture = user.Picture();
            if (name == "welcome") {
                EXPECT_TRUE(Near(picture.At(1, picture.Height() / 3), theme.background)) << "the background";
                EXPECT_TRUE(Near(PixelOf(user, picture, "WelcomeScreen//NewMeasurement", 0.1f), theme.accent))
                    << "the main action";
            } else if (name == "capture") {
                EXPECT_TRUE(Near(PixelOf(user, picture, "MeasurementScreen//Continue", 0.1f), theme.accent))
                    << "Continue offered after the first capture";
            } else if (name == "results") {
                int curve = Count(user, picture, "ResultsScreen//Plot",
                                  [](Platform::Rgba p) { return Near(p, Lanternfig::UI::Helpers::Curve::curveColors[0], 40); });
                EXPECT_GT(curve, 150) << "the room average is drawn";
                EXPECT_TRUE(Near(PixelOf(user, picture, "ResultsScreen/Column/Footer/Export", 0.1f), theme.accent));
            } else if (name == "share") {
                EXPECT_TRUE(Near(PixelOf(user, picture, "SharePanel/Box", 0.03f, 0.5f), theme.surfaceRaised));
                EXPECT_TRUE(Near(PixelOf(user, picture, "SharePanel//SaveAs", 0.08f), theme.accent));
                int pathText = Count(user, picture, "SharePanel//Path", [&](Platform::Rgba p) { return Near(p, theme.text, 60); });
                EXPECT_GT(pathText, 30) << "the path is written out";
            }
            pictures[name] = std::move(picture);
        };
        result = Lanternfig::Session::ScriptedSession(user, scene, microphones, options).Run(pixelFacts);
        EXPECT_FALSE(scene.sharePanel->IsShowing()) << "closed at the end";
    }
    Platform::Services::SetShareService(nullptr);
    EXPECT_EQ(videoDriver, "x11");
    for (const char* name : {"welcome", "capture", "results", "share"}) {
        EXPECT_TRUE(pictures.count(name)) << "no picture at the step of the " << name;
    }

    // The steps a user takes, in order, with the four captures of the stereo pair.
    std::vector<SessionStep::Kind> kinds;
    std::vector<int> captures;
    for (const SessionStep& step : steps) {
        if (kinds.empty() || kinds.back() != step.kind) {
            kinds.push_back(step.kind);
        }
        if (step.kind == SessionStep::Kind::Capture) {
            captures.push_back(step.capture);
            EXPECT_EQ(step.captures, 4);
        }
    }
    using Kind = SessionStep::Kind;
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::Screen, Kind::SignIn, Kind::Screen, Kind::Layout, Kind::Microphone,
                                         Kind::Capture, Kind::Results, Kind::Save, Kind::Export, Kind::Share, Kind::Done}));
    EXPECT_EQ(captures, (std::vector<int>{1, 2, 3, 4}));
    ASSERT_FALSE(steps.empty());
    auto signIn = std::find_if(steps.begin(), steps.end(), [](const SessionStep& s) { return s.kind == Kind::SignIn; });
    ASSERT_NE(signIn, steps.end());
    EXPECT_EQ(signIn->text.rfind("Signed in to the local service as ", 0), 0u) << signIn->text;
    auto textOf = [&](Kind kind) {
        auto at = std::find_if(steps.begin(), steps.end(), [kind](const SessionStep& s) { return s.kind == kind; });
        return at == steps.end() ? std::string() : at->text;
    };
    EXPECT_NE(textOf(Kind::Layout).find("Stereo"), std::string::npos) << textOf(Kind::Layout);
    EXPECT_NE(textOf(Kind::Microphone).find("\"Simulated room\""), std::string::npos) << textOf(Kind::Microphone);
    EXPECT_EQ(result.made, 4);
    EXPECT_EQ(result.recovered, 0);

    // The share panel offered the archive, which was written, with the saved measurement beside.
    EXPECT_TRUE(sharePanelShown);
    EXPECT_EQ(sharedName, "Living room.zip");
    EXPECT_EQ(result.archive, isolation.Dir() / "Living room.zip");
    EXPECT_EQ(result.measurementFile, isolation.Dir() / "Living room.lfm");
    ASSERT_TRUE(fs::exists(result.archive));
    ASSERT_TRUE(fs::exists(result.measurementFile));
    EXPECT_FALSE(result.screenshots.empty());
    for (const fs::path& shot : result.screenshots) {
        EXPECT_GT(fs::file_size(shot), 1000u) << shot;
    }

    // The archive equals the command line's export of the measurement the window saved.
    TestSupport::ProcessResult cli = TestSupport::RunProcess(
        {LANTERNFIG_EXECUTABLE, "export", result.measurementFile.string(), "--target", "Equalizer APO", "-o",
         (work / "cli.zip").string()},
        {{"LANTERNFIG_DATA_DIR", (work / "cli-data").string()}});
    ASSERT_EQ(cli.exitCode, 0) << cli.err;
    TestSupport::ZipEntries app = TestSupport::ReadZip(result.archive);
    TestSupport::ZipEntries line = TestSupport::ReadZip(work / "cli.zip");
    ASSERT_FALSE(app.names.empty());
    EXPECT_EQ(app.names, line.names);
    for (const std::string& name : app.names) {
        EXPECT_TRUE(app.contents[name] == line.contents[name]) << name << " differs";
    }
}

} // namespace
