// One flow in a real window: the desktop backend's events, frames and drawing, under a display
// (CTest runs these under a virtual X server; without a display they skip).
#include "UITestSupport.h"

#include "Lanternfig/UI/Scene.h"
#include "Lanternfig/UI/SettingsScreen.h"
#include "Lanternfig/UI/WelcomeScreen.h"
#include "Lanternfig/UI/Slideshow.h"
#include "Platform/Sdl/FontLibrary.h"
#include "Platform/Sdl/WindowBackend.h"
#include "Platform/Sdl/WindowUser.h"
#include "Platform/PngFile.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/InputField.h"
#include "Platform/UI/ScrollView.h"
#include "Support/TempDir.h"
#include "Vorlen/Utilities/Files.h"
#include "Platform/UI/Toggle.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

bool HaveDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

struct WindowFlow : ::testing::Test {
    void SetUp() override {
        if (!HaveDisplay()) {
            GTEST_SKIP() << "needs a display; CTest runs this under xvfb-run";
        }
    }
};

TEST_F(WindowFlow, SettingsAreChangedSavedAndLeftInAWindow) {
    UITest::Isolation isolation;
    Platform::Runtime runtime(LANTERNFIG_VERSION);
    auto fonts = std::make_shared<Platform::Sdl::FontLibrary>();
    Platform::Sdl::WindowBackend::Options options;
    options.width = 450;
    options.height = 800;
    Platform::Sdl::WindowBackend window(runtime, fonts, options);
    Lanternfig::UI::Scene scene(runtime);
    Platform::Sdl::WindowUser user(window);
    auto frames = [&](int n) { user.Frames(n, 1.0f / 60); };
    frames(3);
    EXPECT_GT(runtime.ScreenWidth(), 0);
    auto& slideshow = scene.GetSlideshow();
    ASSERT_EQ(slideshow.CurrentSlide(), scene.welcomeScreen);

    // What the window shows: the background where nothing is drawn.
    Platform::Bitmap shot = runtime.CaptureScreen();
    ASSERT_EQ(shot.Width(), runtime.ScreenWidth());
    Platform::UI::Color bg = runtime.Canvas().theme.background;
    Platform::Rgba corner = shot.At(1, shot.Height() / 3);
    EXPECT_NEAR(corner.r, bg.r * 255, 2);
    EXPECT_NEAR(corner.b, bg.b * 255, 2);

    user.Click("WelcomeScreen//Settings");
    frames(90);
    ASSERT_EQ(slideshow.CurrentSlide(), scene.settingsScreen);
    user.Click("SettingsScreen//MeasurementDelay");
    EXPECT_TRUE(scene.settingsScreen->measurementDelay->IsOn());
    user.Click("SettingsScreen//Save");
    frames(90);
    EXPECT_EQ(slideshow.CurrentSlide(), scene.welcomeScreen);
    EXPECT_EQ(Platform::Services::Preferences()->GetInt("s001", 0), 1);

    // Escape on the welcome screen quits; Run returns at once.
    user.Press(Platform::Key::Escape);
    window.Run();
    EXPECT_TRUE(runtime.QuitRequested());
}

// The text of every text-input event pushed while it is installed.
int RecordTextInput(void* events, SDL_Event* e) {
    if (e->type == SDL_TEXTINPUT) {
        static_cast<std::vector<std::string>*>(events)->push_back(e->text.text);
    }
    return 0;
}

// Whether `text` is a sequence of whole UTF-8 characters (lead bytes followed by their
// continuation bytes), without judging which code points they are.
bool WholeUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

// The window user's actions on a plain tree: a long body scrolled by the wheel to a row that is
// then clicked, a field clicked and typed into (more than one text-input event holds, with
// characters of several bytes at the seams), editing keys, and the picture and its PNG file.
TEST_F(WindowFlow, TheWindowUserScrollsClicksTypesAndPressesAsAUserWould) {
    UITest::Isolation isolation;
    Platform::Runtime runtime(LANTERNFIG_VERSION);
    Platform::Sdl::WindowBackend::Options options;
    options.width = 400;
    options.height = 600;
    Platform::Sdl::WindowBackend window(runtime, std::make_shared<Platform::Sdl::FontLibrary>(), options);
    Platform::Sdl::WindowUser user(window);
    Platform::UI::Canvas& canvas = runtime.Canvas();

    auto& field = canvas.Add<Platform::UI::InputField>("Field");
    field.size = {500, 80};
    field.localPosition = {0, 380};
    field.color = {1, 1, 1, 1};
    auto& view = canvas.Add<Platform::UI::ScrollView>("View");
    view.size = {500, 500};
    view.localPosition = {0, -100};
    std::vector<int> clicks;
    for (int i = 0; i < 12; ++i) {
        auto& row = view.Content().Add<Platform::UI::Button>("Row " + std::to_string(i));
        row.size = {0, 100};
        row.color = i % 2 ? Platform::UI::Color{1, 0, 0, 1} : Platform::UI::Color{0, 0, 1, 1};
        row.onClick.Add([&clicks, i] { clicks.push_back(i); });
    }
    auto& hidden = canvas.Add<Platform::UI::Button>("Hidden");
    hidden.size = {50, 50};
    hidden.SetActive(false);
    user.Frames(3, 1.0f / 60);

    EXPECT_THROW(user.Click("Nowhere"), std::invalid_argument);
    EXPECT_THROW(user.Click("Hidden"), std::logic_error);
    EXPECT_THROW(user.ScrollTo("Hidden"), std::logic_error);

    // Down the body to the last row, which takes the click; back up to the first.
    user.ScrollTo("View/Content/Row 11");
    EXPECT_FLOAT_EQ(view.ScrollOffset(), view.MaxScroll());
    user.Click("View/Content/Row 11");
    user.ScrollTo("View/Content/Row 0");
    EXPECT_FLOAT_EQ(view.ScrollOffset(), 0);
    user.Click("View/Content/Row 0");
    user.ScrollTo("View/Content/Row 2");
    EXPECT_FLOAT_EQ(view.ScrollOffset(), 0) << "a row in view needs no wheel";
    EXPECT_EQ(clicks, (std::vector<int>{11, 0}));

    // The picture: the last click's row drawn in its colour, the field's white above.
    Platform::Bitmap picture = user.Picture();
    ASSERT_EQ(picture.Width(), runtime.ScreenWidth());
    auto pixelAt = [&](const std::string& path) {
        Platform::UI::Vec2 at = runtime.CanvasToScreen(user.Find(path).WorldRect().Center());
        return picture.At(static_cast<int>(at.x), static_cast<int>(at.y));
    };
    Platform::Rgba row = pixelAt("View/Content/Row 0");
    EXPECT_GT(row.b, 200);
    EXPECT_LT(row.r, 60);
    Platform::Rgba white = pixelAt("Field");
    EXPECT_GT(white.r + white.g + white.b, 3 * 200);
    TestSupport::TempDir shots;
    user.Screenshot(shots / "window.png");
    EXPECT_EQ(Vorlen::Utilities::Files::ReadAllBytes(shots / "window.png"), Platform::PngFile::Encode(user.Picture()));

    // Typed text, as long as several text-input events: a 2-byte and a 4-byte character fall
    // across the 31-byte seams.
    user.Click("Field");
    ASSERT_TRUE(field.IsFocused());
    const std::string text = "Living room, front wall: 3.5 m\u00e9 \U0001F3B5 sofa \u00e9\u00e9\u00e9 and the rest";
    std::vector<std::string> events;
    SDL_AddEventWatch(RecordTextInput, &events);
    user.Type(text);
    SDL_DelEventWatch(RecordTextInput, &events);
    EXPECT_EQ(field.Text(), text);
    ASSERT_GT(events.size(), 1u);
    for (const std::string& piece : events) {
        EXPECT_TRUE(WholeUtf8(piece)) << "each event holds whole characters, as the desktop's do: " << piece;
    }
    user.Press(Platform::Key::Backspace);
    EXPECT_EQ(field.Text(), text.substr(0, text.size() - 1));
    user.Press(Platform::Key::Home);
    user.Type("x");
    EXPECT_EQ(field.Text().substr(0, 2), "xL");
}

} // namespace
