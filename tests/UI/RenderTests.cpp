// The drawing code, through the offscreen renderer that shares it with the window: facts about the
// pixels of the welcome screen, and every screen laid out uncut at the sizes the application is
// used at.
#include "UITestSupport.h"

#include "Lanternfig/UI/Scene.h"
#include "Lanternfig/UI/WelcomeScreen.h"
#include "Platform/PngFile.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/TextLabel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using namespace Platform::UI;

struct PixelRect {
    int left, top, right, bottom;
};

PixelRect ToPixels(const Platform::Runtime& runtime, const Rect& r) {
    Vec2 a = runtime.CanvasToScreen({r.x, r.Top()});
    Vec2 b = runtime.CanvasToScreen({r.Right(), r.y});
    return {static_cast<int>(std::ceil(a.x)), static_cast<int>(std::ceil(a.y)), static_cast<int>(std::floor(b.x)),
            static_cast<int>(std::floor(b.y))};
}

bool Near(Platform::Rgba p, Color c, int tolerance) {
    auto d = [](std::uint8_t v, float f) { return std::abs(static_cast<int>(v) - static_cast<int>(std::lround(f * 255))); };
    return d(p.r, c.r) <= tolerance && d(p.g, c.g) <= tolerance && d(p.b, c.b) <= tolerance;
}

int Count(const Platform::Bitmap& shot, PixelRect r, const std::function<bool(Platform::Rgba)>& test) {
    int n = 0;
    for (int y = std::max(0, r.top); y < std::min(shot.Height(), r.bottom); ++y) {
        for (int x = std::max(0, r.left); x < std::min(shot.Width(), r.right); ++x) {
            n += test(shot.At(x, y));
        }
    }
    return n;
}

class WelcomePixels : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(WelcomePixels, ButtonTextIsDrawnInsideTheButtonOnTheBackground) {
    UITest::Isolation isolation;
    Platform::Headless::HeadlessBackend::Options options;
    options.width = GetParam().first;
    options.height = GetParam().second;
    Platform::Headless::HeadlessBackend app(options);
    Lanternfig::UI::Scene scene(app.GetRuntime());
    app.Steps(3);
    Platform::Bitmap shot = app.Render();
    ASSERT_EQ(shot.Width(), options.width);
    ASSERT_EQ(shot.Height(), options.height);
    const Theme& theme = app.Canvas().theme;
    const Platform::Runtime& rt = app.GetRuntime();

    // Where nothing is drawn: the background colour (the corners, beside the centred column).
    for (auto [x, y] : {std::pair{1, options.height / 3}, std::pair{options.width - 2, options.height / 2}}) {
        EXPECT_TRUE(Near(shot.At(x, y), theme.background, 1)) << x << "," << y;
    }

    // The Settings button: its fill inside, its label's letters in the text colour inside the
    // label's line, and none of those letters outside the button.
    Button& settings = *scene.welcomeScreen->settings;
    PixelRect button = ToPixels(rt, settings.WorldRect());
    PixelRect inner{button.left + 6, button.top + 6, button.right - 6, button.bottom - 6};
    EXPECT_TRUE(Near(shot.At(inner.left + 2, (inner.top + inner.bottom) / 2), settings.color, 2));
    TextLabel& label = *settings.Label();
    ASSERT_EQ(label.Lines().size(), 1u);
    float lineWidth = label.Lines()[0].width;
    Rect line{label.WorldRect().Center().x - lineWidth / 2, label.WorldRect().Center().y - label.LineHeight() / 2,
              lineWidth, label.LineHeight()};
    PixelRect text = ToPixels(rt, line);
    auto letter = [&](Platform::Rgba p) { return Near(p, theme.text, 40); };
    int inside = Count(shot, text, letter);
    // "Settings" in bold covers a good part of its line box.
    int area = (text.right - text.left) * (text.bottom - text.top);
    EXPECT_GT(inside, area / 12) << inside << " of " << area;
    int left = Count(shot, {inner.left, inner.top, text.left - 2, inner.bottom}, letter);
    int right = Count(shot, {text.right + 2, inner.top, inner.right, inner.bottom}, letter);
    EXPECT_EQ(left + right, 0) << "the label is centred in its line";
    // Just above the button, in the gap before the row of buttons above it.
    int above = Count(shot, {button.left, button.top - 10, button.right, button.top - 2}, letter);
    EXPECT_EQ(above, 0);

    // The title is drawn in the text colour; the plot in the curve colours.
    PixelRect title = ToPixels(rt, scene.welcomeScreen->title->WorldRect());
    EXPECT_GT(Count(shot, title, letter), 100);
    Node& graph = *app.Canvas().Find("WelcomeScreen//Graph");
    PixelRect plot = ToPixels(rt, graph.WorldRect());
    EXPECT_GT(Count(shot, plot, [&](Platform::Rgba p) { return Near(p, theme.accent, 30); }), 50);
    EXPECT_GT(Count(shot, plot, [&](Platform::Rgba p) { return Near(p, theme.accentSecondary, 30); }), 50);
}

INSTANTIATE_TEST_SUITE_P(Sizes, WelcomePixels,
                         ::testing::Values(std::pair{540, 960}, std::pair{1080, 1920}, std::pair{1600, 900}));

// Every label of every screen fits its rectangle, and every screen stays on the canvas, at a phone's
// sizes and in a landscape desktop window.
class EveryScreen : public ::testing::TestWithParam<std::pair<int, int>> {};

void CheckLabels(const Node& node, const Rect& canvas, const std::string& screen) {
    if (!node.ActiveSelf()) {
        return;
    }
    if (auto* label = dynamic_cast<const TextLabel*>(&node); label && !label->text.empty()) {
        Rect r = label->WorldRect();
        for (const TextLine& line : label->Lines()) {
            EXPECT_LE(line.width, label->size.x + 0.5f) << screen << ": " << label->Path();
        }
        float height = static_cast<float>(label->Lines().size()) * label->LineHeight();
        EXPECT_LE(height, label->size.y + 0.5f) << screen << ": " << label->Path() << " is cut";
        EXPECT_GE(r.x, canvas.x - 0.5f) << label->Path();
        EXPECT_LE(r.Right(), canvas.Right() + 0.5f) << label->Path();
    }
    if (auto* button = dynamic_cast<const Button*>(&node); button && button->Label()) {
        EXPECT_LE(button->Label()->Lines().size(), 2u) << screen << ": " << button->Path();
    }
    for (const auto& child : node.Children()) {
        CheckLabels(*child, canvas, screen);
    }
}

TEST_P(EveryScreen, IsDrawnUncut) {
    UITest::Isolation isolation;
    Platform::Headless::HeadlessBackend::Options options;
    options.width = GetParam().first;
    options.height = GetParam().second;
    Platform::Headless::HeadlessBackend app(options);
    Lanternfig::UI::Scene scene(app.GetRuntime());
    app.Step();
    Rect canvas = app.Canvas().WorldRect();
    for (const std::string& name : scene.ScreenNames()) {
        SCOPED_TRACE(name);
        scene.ShowForScreenshot(*scene.Screen(name));
        app.Steps(3);
        Node& root = *app.Canvas().Child(name);
        ASSERT_TRUE(root.ActiveInHierarchy());
        CheckLabels(root, canvas, name);
        // The column and its header and footer lie on the canvas.
        if (Node* column = root.Child("Column")) {
            Rect c = column->WorldRect();
            EXPECT_GE(c.x, canvas.x);
            EXPECT_LE(c.Right(), canvas.Right());
            for (const auto& part : column->Children()) {
                if (part->ActiveSelf()) {
                    EXPECT_GE(part->WorldRect().y, canvas.y - 0.5f) << part->Path();
                    EXPECT_LE(part->WorldRect().Top(), canvas.Top() + 0.5f) << part->Path();
                }
            }
        }
        Platform::Bitmap shot = app.Render();
        EXPECT_EQ(shot.Width(), options.width);
    }
    EXPECT_TRUE(app.Errors().empty()) << app.Errors().front();
}

INSTANTIATE_TEST_SUITE_P(Sizes, EveryScreen,
                         ::testing::Values(std::pair{540, 960}, std::pair{1080, 1920}, std::pair{1600, 900},
                                           std::pair{1080, 2400}));

// Small text at the fractional sizes a window's scale gives: the three bars of an "E" (strokes
// about a pixel thick) all reach the screen. Glyphs resampled from a whole-pixel bake dropped a row
// now and then, and with it a bar, a minus sign or the bar of an H.
TEST(SmallText, KeepsItsHorizontalStrokesAtFractionalSizes) {
    UITest::Isolation isolation;
    for (int height : {700, 710, 720, 730, 740, 750, 760, 770}) {
        SCOPED_TRACE("window height " + std::to_string(height) + ", text " + std::to_string(36.0 * height / 1920) + " px");
        Platform::Headless::HeadlessBackend::Options options;
        options.width = 600;
        options.height = height;
        Platform::Headless::HeadlessBackend app(options);
        app.GetRuntime().SetReferenceResolution({1080, 1920});
        TextLabel& label = app.Canvas().Add<TextLabel>("Bars", "EEEEEEEE");
        label.fontSize = 36;
        label.color = Color(1, 1, 1, 1);
        label.size = {800, 80};
        label.wrap = false;
        app.Steps(2);
        Platform::Bitmap shot = app.Render();
        PixelRect r = ToPixels(app.GetRuntime(), label.WorldRect());
        // Rows whose lit pixels span most of the letters' width are bar rows; runs of them are bars.
        int letterLeft = r.right, letterRight = r.left;
        for (int y = std::max(0, r.top); y < std::min(shot.Height(), r.bottom); ++y) {
            for (int x = std::max(0, r.left); x < std::min(shot.Width(), r.right); ++x) {
                if (shot.At(x, y).r > 128) {
                    letterLeft = std::min(letterLeft, x);
                    letterRight = std::max(letterRight, x);
                }
            }
        }
        ASSERT_LT(letterLeft, letterRight) << "no text drawn";
        int bars = 0;
        bool inBar = false;
        for (int y = std::max(0, r.top); y < std::min(shot.Height(), r.bottom); ++y) {
            int lit = 0;
            for (int x = letterLeft; x <= letterRight; ++x) {
                lit += shot.At(x, y).r > 128 ? 1 : 0;
            }
            bool bar = lit * 2 > letterRight - letterLeft;
            bars += bar && !inBar ? 1 : 0;
            inBar = bar;
        }
        EXPECT_EQ(bars, 3);
    }
}

TEST(Png, WrittenFilesAreRealPngAndFailuresAreErrors) {
    UITest::Isolation isolation;
    Platform::Bitmap bitmap(3, 2, {10, 20, 30, 255});
    std::filesystem::path file = isolation.Dir() / "out.png";
    Platform::PngFile::Write(bitmap, file);
    std::string bytes = UITest::ReadFile(file);
    ASSERT_GT(bytes.size(), 33u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // IHDR: width 3, height 2.
    EXPECT_EQ(bytes.substr(16, 8), std::string("\0\0\0\x03\0\0\0\x02", 8));
    EXPECT_THROW(Platform::PngFile::Write(bitmap, isolation.Dir() / "missing" / "out.png"), std::exception);
    EXPECT_THROW(Platform::PngFile::Encode(Platform::Bitmap()), std::invalid_argument);
}

} // namespace

namespace {

// The welcome screen as it will be once every screen it opens exists: every choice fits, no word
// is cut, and the picture above does not run into the buttons.
TEST(WelcomeWithEveryChoice, FitsAtEverySize) {
    for (auto [w, h] : {std::pair{540, 960}, std::pair{1080, 2400}, std::pair{1600, 900}, std::pair{720, 1280}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        UITest::Isolation isolation;
        Platform::Headless::HeadlessBackend::Options options;
        options.width = w;
        options.height = h;
        Platform::Headless::HeadlessBackend app(options);
        Lanternfig::UI::Scene scene(app.GetRuntime());
        auto& welcome = *scene.welcomeScreen;
        for (Button* b : {welcome.newMeasurement, welcome.loadMeasurement, welcome.analyzer, welcome.microphoneCheck,
                          welcome.account, welcome.settings}) {
            b->SetActive(true);
        }
        welcome.ArrangeButtons();
        app.Steps(3);
        for (Button* b : {welcome.newMeasurement, welcome.loadMeasurement, welcome.analyzer, welcome.microphoneCheck,
                          welcome.account, welcome.settings}) {
            TextLabel& label = *b->Label();
            ASSERT_FALSE(label.Lines().empty());
            EXPECT_LE(label.Lines().size(), 2u) << label.text;
            for (const TextLine& line : label.Lines()) {
                // A line ends at the end of the text or before a space: words stay whole.
                EXPECT_TRUE(line.end == label.text.size() || label.text[line.end] == ' ') << label.text;
                EXPECT_LE(line.width, label.size.x + 0.5f) << label.text;
            }
        }
        Rect graph = app.Canvas().Find("WelcomeScreen//Graph")->WorldRect();
        Rect actions = app.Canvas().Find("WelcomeScreen//Actions")->WorldRect();
        EXPECT_GE(graph.y, actions.Top() + 8) << "the picture keeps its distance from the buttons";
        Rect canvas = app.Canvas().WorldRect();
        EXPECT_LE(app.Canvas().Find("WelcomeScreen//Logo")->WorldRect().Top(), canvas.Top());
        EXPECT_GE(app.Canvas().Find("WelcomeScreen//VersionButton")->WorldRect().y, canvas.y);
    }
}

} // namespace
