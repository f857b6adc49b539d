// One flow in a real window: the desktop backend's events, frames and drawing, under a display
// (CTest runs these under a virtual X server; without a display they skip).
#include "UITestSupport.h"

#include "Lanternfig/UI/Scene.h"
#include "Lanternfig/UI/SettingsScreen.h"
#include "Lanternfig/UI/WelcomeScreen.h"
#include "Lanternfig/UI/Slideshow.h"
#include "Platform/Sdl/FontLibrary.h"
#include "Platform/Sdl/WindowBackend.h"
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

// Pushes a click at the centre of a node, in window points.
void Click(Platform::Runtime& runtime, SDL_Window* window, Platform::UI::Node& node) {
    Platform::UI::Vec2 p = runtime.CanvasToScreen(node.WorldRect().Center());
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window, &ww, &wh);
    float sx = static_cast<float>(ww) / static_cast<float>(runtime.ScreenWidth());
    float sy = static_cast<float>(wh) / static_cast<float>(runtime.ScreenHeight());
    int x = static_cast<int>(p.x * sx), y = static_cast<int>(p.y * sy);
    SDL_WarpMouseInWindow(window, x, y);
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(window);
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event b{};
        b.type = type;
        b.button.windowID = SDL_GetWindowID(window);
        b.button.button = SDL_BUTTON_LEFT;
        b.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        b.button.x = x;
        b.button.y = y;
        SDL_PushEvent(&b);
    }
}

void PressKey(SDL_Keycode key) {
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = key;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&e);
    }
}

TEST_F(WindowFlow, SettingsAreChangedSavedAndLeftInAWindow) {
    UITest::Isolation isolation;
    Platform::Runtime runtime(LANTERNFIG_VERSION);
    auto fonts = std::make_shared<Platform::Sdl::FontLibrary>();
    Platform::Sdl::WindowBackend::Options options;
    options.width = 450;
    options.height = 800;
    Platform::Sdl::WindowBackend window(runtime, fonts, options);
    Lanternfig::UI::Scene scene(runtime);
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            window.Step(1.0f / 60);
        }
    };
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

    Click(runtime, window.Window(), *scene.welcomeScreen->settings);
    frames(90);
    ASSERT_EQ(slideshow.CurrentSlide(), scene.settingsScreen);
    Click(runtime, window.Window(), *scene.settingsScreen->measurementDelay);
    frames(2);
    EXPECT_TRUE(scene.settingsScreen->measurementDelay->IsOn());
    Click(runtime, window.Window(), *scene.settingsScreen->save);
    frames(90);
    EXPECT_EQ(slideshow.CurrentSlide(), scene.welcomeScreen);
    EXPECT_EQ(Platform::Services::Preferences()->GetInt("s001", 0), 1);

    // Escape on the welcome screen quits; Run returns at once.
    PressKey(SDLK_ESCAPE);
    window.Run();
    EXPECT_TRUE(runtime.QuitRequested());
}

} // namespace
