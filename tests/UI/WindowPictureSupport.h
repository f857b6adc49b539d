#pragma once
// What the real-window flows share: starting the test again under an X server when there is no
// display, and reading the window's picture at a node (a pixel, or the pixels of its rectangle
// that pass a test).
#include "Platform/Bitmap.h"
#include "Platform/Sdl/WindowUser.h"
#include "Platform/UI/Geometry.h"
#include "Platform/UI/Node.h"
#include "Support/Subprocess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

namespace UITest {

inline bool HasDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

// Without a display: runs the test `filter` names again in this program under xvfb-run (x11 video
// driver), checks that it passed, and returns true (the caller returns). Skips the test where
// xvfb-run is missing. With a display: false, and the test runs here.
#define LANTERNFIG_RERUN_UNDER_XVFB(filter)                                                                      \
    if (!UITest::HasDisplay()) {                                                                               \
        if (::access("/usr/bin/xvfb-run", X_OK) != 0) {                                                        \
            GTEST_SKIP() << "no display and no xvfb-run";                                                      \
        }                                                                                                      \
        TestSupport::ProcessResult rerun = TestSupport::RunProcess(                                            \
            {"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1024x1024x24",                                        \
             std::filesystem::read_symlink("/proc/self/exe").string(), std::string("--gtest_filter=") + (filter)}, \
            {{"SDL_VIDEODRIVER", "x11"}});                                                                     \
        EXPECT_EQ(rerun.exitCode, 0) << rerun.out << rerun.err;                                                \
        EXPECT_NE(rerun.out.find("[  PASSED  ] 1 test"), std::string::npos) << rerun.out;                      \
        return;                                                                                                \
    }

inline bool Near(Platform::Rgba p, Platform::UI::Color c, int tolerance = 24) {
    auto close = [tolerance](int a, float b) { return std::abs(a - static_cast<int>(std::lround(b * 255))) <= tolerance; };
    return close(p.r, c.r) && close(p.g, c.g) && close(p.b, c.b);
}

// The window's picture at a point of a node (0..1 across and down).
inline Platform::Rgba PixelOf(Platform::Sdl::WindowUser& user, const Platform::Bitmap& picture, const std::string& path,
                              float fx = 0.5f, float fy = 0.5f) {
    Platform::UI::Rect r = user.Find(path).WorldRect();
    Platform::UI::Vec2 at = user.GetRuntime().CanvasToScreen({r.x + r.width * fx, r.y + r.height * fy});
    return picture.At(static_cast<int>(at.x), static_cast<int>(at.y));
}

// The pixels of a node's rectangle that pass `test`.
inline int Count(Platform::Sdl::WindowUser& user, const Platform::Bitmap& picture, const std::string& path,
                 const std::function<bool(Platform::Rgba)>& test) {
    Platform::UI::Rect r = user.Find(path).WorldRect();
    Platform::UI::Vec2 a = user.GetRuntime().CanvasToScreen({r.x, r.y + r.height});
    Platform::UI::Vec2 b = user.GetRuntime().CanvasToScreen({r.x + r.width, r.y});
    int count = 0;
    for (int y = std::max(0, static_cast<int>(a.y)); y < std::min(picture.Height(), static_cast<int>(b.y)); ++y) {
        for (int x = std::max(0, static_cast<int>(a.x)); x < std::min(picture.Width(), static_cast<int>(b.x)); ++x) {
            count += test(picture.At(x, y)) ? 1 : 0;
        }
    }
    return count;
}

} // namespace UITest
