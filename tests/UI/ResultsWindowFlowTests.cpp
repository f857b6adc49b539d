// One flow in the real window (the SDL backend on an X server, input pushed as SDL events with the
// pointer warped there, as a user's would arrive): load a measurement file through the file
// dialog, its results, an export into the share panel, deleting and saving it under a name; each
// screen is read back from the window and checked for what must be seen there.
//
// Without a display the test starts itself again under xvfb-run (x11 video driver); it is skipped
// only where xvfb-run is missing.
#include "ResultsTestSupport.h"

#include "Lanternfig/UI/Helpers/Curve.h"
#include "Lanternfig/UI/LoadMeasurementScreen.h"
#include "Lanternfig/UI/MeasurementHolder.h"
#include "Lanternfig/UI/SaveMeasurementScreen.h"
#include "Lanternfig/UI/SharePanel.h"
#include "Platform/DesktopShareService.h"
#include "Platform/PngFile.h"
#include "Platform/RecordingDesktopOpener.h"
#include "Platform/ScriptedFileDialog.h"
#include "Platform/Sdl/FontLibrary.h"
#include "Platform/Sdl/WindowBackend.h"
#include "Platform/Sdl/WindowUser.h"
#include "Platform/UI/Canvas.h"
#include "Support/Subprocess.h"
#include "WindowPictureSupport.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using UITest::Count;
using UITest::Near;
using UITest::PixelOf;
using namespace Lanternfig::UI;
namespace fs = std::filesystem;

// Frames until a slide has come to rest.
void Settle(Platform::Sdl::WindowUser& user) {
    user.Frames(90, 1.0f / 60);
}

TEST(ResultsWindowFlow, LoadExportShareAndSaveInTheWindow) {
    LANTERNFIG_RERUN_UNDER_XVFB("ResultsWindowFlow.LoadExportShareAndSaveInTheWindow")
    UITest::Isolation isolation;
    TestSupport::TempDir elsewhere;
    UITest::WriteMeasurement(elsewhere / "Evening.lfm", "Stereo", true, 9);
    auto dialog = std::make_shared<Platform::ScriptedFileDialog>();
    auto share = std::make_shared<Platform::DesktopShareService>(dialog, std::make_shared<Platform::RecordingDesktopOpener>());
    Platform::Services::SetFileDialog(dialog);
    Platform::Services::SetShareService(share);
    const Platform::UI::Theme theme;

#if defined(__SANITIZE_ADDRESS__)
    // The X11 and D-Bus libraries SDL loads keep a few allocations past their unloading, which the
    // leak checker cannot name; the application's own code in this flow is checked for leaks by
    // the headless tests of the same screens.
    __lsan::ScopedDisabler outsideLibraries;
#endif
    Platform::Runtime runtime(LANTERNFIG_VERSION);
    runtime.SetLogSink([](Platform::LogLevel, std::string_view) {});
    Platform::Sdl::WindowBackend::Options options;
    options.width = 540;
    options.height = 960;
    auto window = std::make_unique<Platform::Sdl::WindowBackend>(runtime, std::make_shared<Platform::Sdl::FontLibrary>(), options);
    {
        Scene scene(runtime, UITest::WithLocalAccount());
        Platform::Sdl::WindowUser user(*window);
        user.Frames(3, 1.0f / 60);
        ASSERT_EQ(runtime.ScreenWidth(), 540);

        // The load screen, and the file picked in the dialog.
        user.Click("WelcomeScreen//LoadMeasurement");
        Settle(user);
        ASSERT_EQ(scene.GetSlideshow().CurrentSlide(), scene.loadMeasurementScreen);
        Platform::Bitmap load = user.Picture();
        EXPECT_TRUE(Near(PixelOf(user, load, "LoadMeasurementScreen//OpenFile", 0.1f), theme.accent)) << "the main action";
        EXPECT_TRUE(Near(PixelOf(user, load, "LoadMeasurementScreen//SavedCard", 0.02f, 0.5f), theme.surface));
        dialog->AnswerPath(elsewhere / "Evening.lfm");
        user.Click("LoadMeasurementScreen//OpenFile");
        for (int i = 0; i < 600 && scene.GetSlideshow().CurrentSlide() != scene.resultsScreen; ++i) {
            user.Frames(1, 1.0f / 60);
        }
        Settle(user);

        // The results: the graph is drawn in the first curve colour across the plot.
        ASSERT_EQ(scene.GetSlideshow().CurrentSlide(), scene.resultsScreen) << UITest::DialogText(scene);
        EXPECT_FALSE(UITest::DialogShows(scene));
        Platform::Bitmap results = user.Picture();
        int curve = Count(user, results, "ResultsScreen//Plot",
                               [](Platform::Rgba p) { return Near(p, Helpers::Curve::curveColors[0], 40); });
        EXPECT_GT(curve, 150) << "the room average is drawn";
        EXPECT_TRUE(Near(PixelOf(user, results, "ResultsScreen//Graph", 0.01f, 0.5f), theme.background));
        EXPECT_TRUE(Near(PixelOf(user, results, "ResultsScreen/Column/Footer/Export", 0.1f), theme.accent));

        // An export: the list opened and an entry chosen, then the share panel.
        user.ScrollTo("ResultsScreen//Formats");
        user.Click("ResultsScreen//Formats");
        int camilla = UITest::TargetIndex(*scene.resultsScreen, "CamillaDSP");
        user.Click("Overlay/DropdownList/Content/Item " + std::to_string(camilla));
        EXPECT_EQ(scene.resultsScreen->formats->CaptionText(), "CamillaDSP");
        user.Click("ResultsScreen/Column/Footer/Export");
        for (int i = 0; i < 600 && !scene.sharePanel->IsShowing(); ++i) {
            user.Frames(1, 1.0f / 60);
        }
        user.Frames(3, 1.0f / 60);
        ASSERT_TRUE(scene.sharePanel->IsShowing()) << UITest::DialogText(scene);
        EXPECT_EQ(scene.sharePanel->fileName->text, "Evening.zip");
        Platform::Bitmap panel = user.Picture();
        EXPECT_TRUE(Near(PixelOf(user, panel, "SharePanel/Box", 0.03f, 0.5f), theme.surfaceRaised));
        EXPECT_TRUE(Near(PixelOf(user, panel, "SharePanel//SaveAs", 0.08f), theme.accent));
        int pathText = Count(user, panel, "SharePanel//Path", [&](Platform::Rgba p) { return Near(p, theme.text, 60); });
        EXPECT_GT(pathText, 30) << "the path is written out";
        user.Click("SharePanel//CopyPath");
        EXPECT_EQ(runtime.CopiedText(), (isolation.Dir() / "Evening.zip").string());
        char* clipboard = SDL_GetClipboardText();
        EXPECT_EQ(std::string(clipboard ? clipboard : ""), runtime.CopiedText()) << "on the desktop's clipboard";
        SDL_free(clipboard);
        user.Click("SharePanel//Close");
        EXPECT_FALSE(scene.sharePanel->IsShowing());

        // Delete the loaded file, then save the measurement under a name typed into the field.
        user.ScrollTo("ResultsScreen//Save");
        user.Click("ResultsScreen//Save");
        EXPECT_FALSE(fs::exists(isolation.Dir() / "Evening.lfm"));
        user.Click("ResultsScreen//Save");
        Settle(user);
        ASSERT_EQ(scene.GetSlideshow().CurrentSlide(), scene.saveMeasurementScreen);
        user.Click("SaveMeasurementScreen//Name");
        user.Type("Sofa");
        Platform::Bitmap save = user.Picture();
        int typed = Count(user, save, "SaveMeasurementScreen//Name", [&](Platform::Rgba p) { return Near(p, theme.text, 50); });
        EXPECT_GT(typed, 20) << "the typed name shows";
        EXPECT_TRUE(Near(PixelOf(user, save, "SaveMeasurementScreen//Save", 0.1f), theme.accent));
        user.Click("SaveMeasurementScreen//Save");
        Settle(user);
        EXPECT_EQ(scene.GetSlideshow().CurrentSlide(), scene.resultsScreen);
        EXPECT_TRUE(fs::exists(isolation.Dir() / "Sofa.lfm"));
        EXPECT_EQ(scene.resultsScreen->savedAs->text, "Saved as Sofa.");
        if (const char* keep = std::getenv("LANTERNFIG_WINDOW_SHOTS")) {
            Platform::PngFile::Write(load, fs::path(keep) / "window-load.png");
            Platform::PngFile::Write(results, fs::path(keep) / "window-results.png");
            Platform::PngFile::Write(panel, fs::path(keep) / "window-share.png");
            Platform::PngFile::Write(save, fs::path(keep) / "window-save.png");
        }
    }
    window.reset();
    Platform::Services::SetFileDialog(nullptr);
    Platform::Services::SetShareService(nullptr);
}

} // namespace
