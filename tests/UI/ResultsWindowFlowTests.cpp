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
#include "Platform/UI/Canvas.h"
#include "Support/Subprocess.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using namespace Lanternfig::UI;
namespace fs = std::filesystem;

bool HasDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

std::string SelfPath() {
    return fs::read_symlink("/proc/self/exe").string();
}

// Drives the window as a user: the pointer goes to a node's centre, presses and releases.
class WindowUser {
public:
    WindowUser(Platform::Runtime& runtime, Platform::Sdl::WindowBackend& window) : runtime(runtime), window(window) {}

    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            window.Step(1.0f / 60);
        }
    }
    void Settle() { Frames(90); }

    Platform::UI::Node& Find(const std::string& path) {
        Platform::UI::Node* node = runtime.Canvas().Find(path);
        if (!node) {
            throw std::invalid_argument("there is no node " + path);
        }
        return *node;
    }
    void Click(const std::string& path) {
        Platform::UI::Node& node = Find(path);
        if (!node.ActiveInHierarchy()) {
            throw std::logic_error(path + " is not shown");
        }
        Platform::UI::Rect r = node.WorldRect();
        Platform::UI::Vec2 at = runtime.CanvasToScreen({r.x + r.width / 2, r.y + r.height / 2});
        MoveTo(at);
        Push(SDL_MOUSEBUTTONDOWN, at);
        Frames(1);
        Push(SDL_MOUSEBUTTONUP, at);
        Frames(2);
    }
    // Scrolls the screen's body with the wheel until the node lies inside it.
    void ScrollTo(const std::string& screen, const std::string& path) {
        Platform::UI::Node& view = Find(screen + "/Column/Body");
        for (int i = 0; i < 40; ++i) {
            Platform::UI::Rect v = view.WorldRect();
            Platform::UI::Rect n = Find(path).WorldRect();
            if (n.y >= v.y && n.y + n.height <= v.y + v.height) {
                return;
            }
            MoveTo(runtime.CanvasToScreen({v.x + v.width / 2, v.y + v.height / 2}));
            SDL_Event e{};
            e.type = SDL_MOUSEWHEEL;
            e.wheel.windowID = SDL_GetWindowID(window.Window());
            bool below = n.y < v.y;
            e.wheel.y = below ? -1 : 1;
            e.wheel.preciseY = below ? -1.0f : 1.0f;
            e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
            SDL_PushEvent(&e);
            Frames(2);
        }
        throw std::logic_error(path + " cannot be scrolled into view");
    }
    void Type(const std::string& text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = SDL_GetWindowID(window.Window());
        std::snprintf(e.text.text, sizeof(e.text.text), "%s", text.c_str());
        SDL_PushEvent(&e);
        Frames(2);
    }
    // The window's picture, and the pixel at a node's centre (or a point of it, 0..1).
    Platform::Bitmap Picture() { return runtime.CaptureScreen(); }
    Platform::Rgba PixelOf(const Platform::Bitmap& picture, const std::string& path, float fx = 0.5f, float fy = 0.5f) {
        Platform::UI::Rect r = Find(path).WorldRect();
        Platform::UI::Vec2 at = runtime.CanvasToScreen({r.x + r.width * fx, r.y + r.height * fy});
        return picture.At(static_cast<int>(at.x), static_cast<int>(at.y));
    }
    // Pixels of a node's rectangle that pass `test`.
    int Count(const Platform::Bitmap& picture, const std::string& path, const std::function<bool(Platform::Rgba)>& test) {
        Platform::UI::Rect r = Find(path).WorldRect();
        Platform::UI::Vec2 a = runtime.CanvasToScreen({r.x, r.y + r.height});
        Platform::UI::Vec2 b = runtime.CanvasToScreen({r.x + r.width, r.y});
        int count = 0;
        for (int y = std::max(0, static_cast<int>(a.y)); y < std::min(picture.Height(), static_cast<int>(b.y)); ++y) {
            for (int x = std::max(0, static_cast<int>(a.x)); x < std::min(picture.Width(), static_cast<int>(b.x)); ++x) {
                count += test(picture.At(x, y)) ? 1 : 0;
            }
        }
        return count;
    }

private:
    void MoveTo(Platform::UI::Vec2 at) {
        SDL_WarpMouseInWindow(window.Window(), static_cast<int>(at.x), static_cast<int>(at.y));
        Push(SDL_MOUSEMOTION, at);
        Frames(1);
    }
    void Push(Uint32 type, Platform::UI::Vec2 at) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.windowID = SDL_GetWindowID(window.Window());
            e.motion.x = static_cast<int>(at.x);
            e.motion.y = static_cast<int>(at.y);
        } else {
            e.button.windowID = SDL_GetWindowID(window.Window());
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = static_cast<int>(at.x);
            e.button.y = static_cast<int>(at.y);
        }
        SDL_PushEvent(&e);
    }

    Platform::Runtime& runtime;
    Platform::Sdl::WindowBackend& window;
};

bool Near(Platform::Rgba p, Platform::UI::Color c, int tolerance = 24) {
    auto close = [tolerance](int a, float b) { return std::abs(a - static_cast<int>(std::lround(b * 255))) <= tolerance; };
    return close(p.r, c.r) && close(p.g, c.g) && close(p.b, c.b);
}

TEST(ResultsWindowFlow, LoadExportShareAndSaveInTheWindow) {
    if (!HasDisplay()) {
        if (::access("/usr/bin/xvfb-run", X_OK) != 0) {
            GTEST_SKIP() << "no display and no xvfb-run";
        }
        TestSupport::ProcessResult run = TestSupport::RunProcess(
            {"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1024x1024x24", SelfPath(),
             "--gtest_filter=ResultsWindowFlow.LoadExportShareAndSaveInTheWindow"},
            {{"SDL_VIDEODRIVER", "x11"}});
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
        return;
    }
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
        WindowUser user(runtime, *window);
        user.Frames(3);
        ASSERT_EQ(runtime.ScreenWidth(), 540);

        // The load screen, and the file picked in the dialog.
        user.Click("WelcomeScreen//LoadMeasurement");
        user.Settle();
        ASSERT_EQ(scene.GetSlideshow().CurrentSlide(), scene.loadMeasurementScreen);
        Platform::Bitmap load = user.Picture();
        EXPECT_TRUE(Near(user.PixelOf(load, "LoadMeasurementScreen//OpenFile", 0.1f), theme.accent)) << "the main action";
        EXPECT_TRUE(Near(user.PixelOf(load, "LoadMeasurementScreen//SavedCard", 0.02f, 0.5f), theme.surface));
        dialog->AnswerPath(elsewhere / "Evening.lfm");
        user.Click("LoadMeasurementScreen//OpenFile");
        for (int i = 0; i < 600 && scene.GetSlideshow().CurrentSlide() != scene.resultsScreen; ++i) {
            user.Frames(1);
        }
        user.Settle();

        // The results: the graph is drawn in the first curve colour across the plot.
        ASSERT_EQ(scene.GetSlideshow().CurrentSlide(), scene.resultsScreen) << UITest::DialogText(scene);
        EXPECT_FALSE(UITest::DialogShows(scene));
        Platform::Bitmap results = user.Picture();
        int curve = user.Count(results, "ResultsScreen//Plot",
                               [](Platform::Rgba p) { return Near(p, Helpers::Curve::curveColors[0], 40); });
        EXPECT_GT(curve, 150) << "the room average is drawn";
        EXPECT_TRUE(Near(user.PixelOf(results, "ResultsScreen//Graph", 0.01f, 0.5f), theme.background));
        EXPECT_TRUE(Near(user.PixelOf(results, "ResultsScreen/Column/Footer/Export", 0.1f), theme.accent));

        // An export: the list opened and an entry chosen, then the share panel.
        user.ScrollTo("ResultsScreen", "ResultsScreen//Formats");
        user.Click("ResultsScreen//Formats");
        int camilla = UITest::TargetIndex(*scene.resultsScreen, "CamillaDSP");
        user.Click("Overlay/DropdownList/Content/Item " + std::to_string(camilla));
        EXPECT_EQ(scene.resultsScreen->formats->CaptionText(), "CamillaDSP");
        user.Click("ResultsScreen/Column/Footer/Export");
        for (int i = 0; i < 600 && !scene.sharePanel->IsShowing(); ++i) {
            user.Frames(1);
        }
        user.Frames(3);
        ASSERT_TRUE(scene.sharePanel->IsShowing()) << UITest::DialogText(scene);
        EXPECT_EQ(scene.sharePanel->fileName->text, "Evening.zip");
        Platform::Bitmap panel = user.Picture();
        EXPECT_TRUE(Near(user.PixelOf(panel, "SharePanel/Box", 0.03f, 0.5f), theme.surfaceRaised));
        EXPECT_TRUE(Near(user.PixelOf(panel, "SharePanel//SaveAs", 0.08f), theme.accent));
        int pathText = user.Count(panel, "SharePanel//Path", [&](Platform::Rgba p) { return Near(p, theme.text, 60); });
        EXPECT_GT(pathText, 30) << "the path is written out";
        user.Click("SharePanel//CopyPath");
        EXPECT_EQ(runtime.CopiedText(), (isolation.Dir() / "Evening.zip").string());
        char* clipboard = SDL_GetClipboardText();
        EXPECT_EQ(std::string(clipboard ? clipboard : ""), runtime.CopiedText()) << "on the desktop's clipboard";
        SDL_free(clipboard);
        user.Click("SharePanel//Close");
        EXPECT_FALSE(scene.sharePanel->IsShowing());

        // Delete the loaded file, then save the measurement under a name typed into the field.
        user.ScrollTo("ResultsScreen", "ResultsScreen//Save");
        user.Click("ResultsScreen//Save");
        EXPECT_FALSE(fs::exists(isolation.Dir() / "Evening.lfm"));
        user.Click("ResultsScreen//Save");
        user.Settle();
        ASSERT_EQ(scene.GetSlideshow().CurrentSlide(), scene.saveMeasurementScreen);
        user.Click("SaveMeasurementScreen//Name");
        user.Type("Sofa");
        Platform::Bitmap save = user.Picture();
        int typed = user.Count(save, "SaveMeasurementScreen//Name", [&](Platform::Rgba p) { return Near(p, theme.text, 50); });
        EXPECT_GT(typed, 20) << "the typed name shows";
        EXPECT_TRUE(Near(user.PixelOf(save, "SaveMeasurementScreen//Save", 0.1f), theme.accent));
        user.Click("SaveMeasurementScreen//Save");
        user.Settle();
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
