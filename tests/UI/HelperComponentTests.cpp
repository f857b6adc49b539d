// The small scene and layout components: button feedback, haptics per list item, sizes that follow
// other sizes or the screen, value labels, platform-only controls, the hidden gesture, the logo,
// region capture, the version and the product variant.
#include "UITestSupport.h"

#include "Lanternfig/Language/Locale.h"
#include "Lanternfig/Models/Layout.h"
#include "Lanternfig/UI/Helpers/ButtonImagizer.h"
#include "Lanternfig/UI/Helpers/HapticDropdown.h"
#include "Lanternfig/UI/Helpers/HeightStealer.h"
#include "Lanternfig/UI/Helpers/HiddenAction.h"
#include "Lanternfig/UI/Helpers/InputFieldClearer.h"
#include "Lanternfig/UI/Helpers/LogoChanger.h"
#include "Lanternfig/UI/Helpers/PlatformDependent.h"
#include "Lanternfig/UI/Helpers/PortraitHack.h"
#include "Lanternfig/UI/Helpers/RectTransformExtensions.h"
#include "Lanternfig/UI/Helpers/ScaleWithScreenWidth.h"
#include "Lanternfig/UI/Helpers/SliderValueDisplay.h"
#include "Lanternfig/UI/Helpers/TextSizeByWindowShape.h"
#include "Lanternfig/UI/Helpers/VariationPoints.h"
#include "Lanternfig/UI/Helpers/VersionDisplay.h"
#include "Lanternfig/UI/Helpers/Widgets.h"

#include <gtest/gtest.h>

namespace {

using namespace Platform::UI;
using namespace Lanternfig::UI::Helpers;

// Members are built in this order and destroyed in reverse: the isolation is in place before the
// application starts and outlasts it, and canvas refers into app, so it must come after it. The
// tests add components to nodes of this canvas and advance them with app.Step().
struct HelperTest : ::testing::Test {
    UITest::Isolation isolation;
    Platform::Headless::HeadlessBackend app;
    Canvas& canvas = app.Canvas();
};

// Takes one button through rest, hover, press, release and leaving, in that order; each stage
// starts from the state the last one left.
TEST_F(HelperTest, ButtonFeedbackFollowsThePointerAndTicksOnPress) {
    Button& button = Widgets::Button(canvas, "Button", "Save");
    auto* imagizer = button.GetComponent<ButtonImagizer>();
    ASSERT_NE(imagizer, nullptr);
    // Each state gets a colour of its own, so a check can tell which state painted the label or
    // the image.
    imagizer->hoverColor = Color(1, 0, 0, 1);
    imagizer->pressedColor = Color(0, 1, 0, 1);
    imagizer->imageHoverColor = Color(0, 0, 1, 1);
    // The resting colours are read before any frame runs, for comparison once the pointer has
    // gone.
    const Color textColor = imagizer->UnselectedColor();
    const Color imageColor = button.color;
    Node& hover = *button.Child("Hover");
    Node& pressed = *button.Child("Pressed");
    app.Step();
    EXPECT_FALSE(hover.ActiveSelf());
    EXPECT_FALSE(pressed.ActiveSelf());

    Vec2 center = button.WorldRect().Center();
    app.MovePointer(center);
    app.Step();
    EXPECT_TRUE(hover.ActiveSelf());
    EXPECT_EQ(button.Label()->color, Color(1, 0, 0, 1));
    EXPECT_EQ(button.color, Color(0, 0, 1, 1));

    int ticks = app.GetRuntime().HapticTicks();
    // Queued pointer events take effect in the next step, so the tick count read above is still
    // the one before the press.
    app.GetRuntime().QueuePointerDown(center);
    app.Step();
    EXPECT_EQ(app.GetRuntime().HapticTicks(), ticks + 1);
    EXPECT_TRUE(pressed.ActiveSelf());
    // The pressed look replaces the hover look, although the pointer is still over the button.
    EXPECT_FALSE(hover.ActiveSelf());
    EXPECT_EQ(button.Label()->color, Color(0, 1, 0, 1));
    EXPECT_EQ(button.scale, Vec2(0.95f, 0.95f));

    app.GetRuntime().QueuePointerUp(center);
    app.Step();
    EXPECT_FALSE(pressed.ActiveSelf());
    EXPECT_EQ(button.scale, Vec2(1, 1));
    // The label returns to its resting colour on release, not to the hover colour, though the
    // pointer has not moved.
    EXPECT_EQ(button.Label()->color, textColor);

    app.MovePointer({center.x, center.y + 700});
    app.Step();
    EXPECT_FALSE(hover.ActiveSelf());
    EXPECT_EQ(button.color, imageColor);
}

TEST_F(HelperTest, AnOpenListTicksOncePerItemScrolledPast) {
    Dropdown& dropdown = Widgets::Dropdown(canvas, "Mic", {});
    for (int i = 0; i < 20; ++i) {
        dropdown.options.push_back("Microphone " + std::to_string(i));
    }
    dropdown.localPosition = {0, 700};
    auto& haptic = dropdown.AddComponent<HapticDropdown>(dropdown);
    app.Step();
    // The distance between ticks is taken from the list's own item height, so it follows the
    // dropdown's layout.
    EXPECT_FLOAT_EQ(haptic.vibratePer, dropdown.EffectiveItemHeight());
    app.Click("Mic");
    app.Step();
    app.Step();
    ASSERT_TRUE(dropdown.IsOpen());
    int ticks = app.GetRuntime().HapticTicks();
    EXPECT_EQ(ticks, 0) << "opening the list plays none";
    ScrollView& list = *dropdown.List();
    float item = haptic.vibratePer;
    // From where the list opened, the three scrolls reach 0.5, 3.5 and 3.7 items, in whole items
    // 0, 3 and 3. The second passes three items in one frame and gives a single tick; the last
    // stays on the same item and gives none.
    list.ScrollBy(item * 0.5f);
    app.Step();
    list.ScrollBy(item * 3);
    app.Step();
    EXPECT_EQ(app.GetRuntime().HapticTicks(), ticks + 1) << "one tick a frame at most, when the item changed";
    list.ScrollBy(item * 0.2f);
    app.Step();
    EXPECT_EQ(app.GetRuntime().HapticTicks(), ticks + 1);
}

TEST_F(HelperTest, SizesThatFollowOtherSizes) {
    Panel& source = canvas.Add<Panel>("Source");
    source.size = {100, 250};
    Panel& follower = canvas.Add<Panel>("Follower");
    follower.size = {77, 0};
    // The follower takes the source's height plus 30 and keeps its own width: 250 + 30 = 280
    // beside the untouched 77.
    follower.AddComponent<HeightStealer>(source, 30);
    Panel& parent = canvas.Add<Panel>("Parent");
    parent.size = {1000, 100};
    Panel& wide = parent.Add<Panel>("Wide");
    wide.size = {900, 50};
    wide.scale = {0.8f, 0.8f};
    wide.AddComponent<ScaleWithScreenWidth>(50);
    app.Step();
    EXPECT_EQ(follower.size, Vec2(77, 280));
    // 900 + 2 x 50 = 1000 fits: the starting scale stays.
    EXPECT_FLOAT_EQ(wide.scale.x, 0.8f);
    // The width needed is the unscaled 900 plus a margin of 50 on each side, so the scale becomes
    // 500 / 1000 = 0.5, on both axes.
    parent.size.x = 500;
    app.Step();
    EXPECT_FLOAT_EQ(wide.scale.x, 0.5f);
    EXPECT_FLOAT_EQ(wide.scale.y, 0.5f);
    source.size.y = 10;
    app.Step();
    EXPECT_FLOAT_EQ(follower.size.y, 40);
}

// The slider's value is divided by ten once for each decimal: 25 with one decimal reads 2.5, and 5
// with two reads 0.05. Trailing zeros stay, as in 2.0, while a fraction with 0 decimals is shown
// as it is and not rounded.
TEST_F(HelperTest, SliderLabelsShowTheValueWithItsDecimals) {
    struct Case {
        float value;
        const char* format;
        int decimals;
        const char* text;
    };
    for (Case c : {Case{5, "{0} dB", 0, "5 dB"}, Case{25, "{0} dB", 1, "2.5 dB"}, Case{5, "Q {0}", 2, "Q 0.05"},
                   Case{-35, "{0}", 1, "-3.5"}, Case{20, "{0}", 1, "2.0"}, Case{2.5f, "{0}", 0, "2.5"}}) {
        EXPECT_EQ(SliderValueDisplay::Text(c.value, c.format, c.decimals), c.text) << c.value;
    }
    Slider& slider = Widgets::Slider(canvas, "Boost", 0, 60, true);
    TextLabel& label = canvas.Add<TextLabel>("Value");
    // No change event is sent here, so the label's first text can only come from the component's
    // own start.
    slider.SetValueWithoutNotify(20);
    canvas.Add<Node>("Display").AddComponent<SliderValueDisplay>(slider, "{0} dB", label, 1);
    app.Step();
    EXPECT_EQ(label.text, "2.0 dB") << "shown at start";
    slider.SetValue(45);
    // No step lies between the change and this check: the label is updated by the change event
    // itself, not by the next frame.
    EXPECT_EQ(label.text, "4.5 dB");
}

TEST_F(HelperTest, TextSizeFollowsTheAspectRatio) {
    struct Case {
        float ratio;
        float size;
    };
    // From 30 at 0.5 (portrait) to 31 at 1.5: halves go to the even size.
    for (Case c : {Case{0.3f, 30}, Case{0.5f, 30}, Case{1.0f, 30}, Case{1.5f, 31}, Case{2.0f, 31}}) {
        // Between the two ratios the size runs in a straight line, and outside them it stays at
        // the nearer end. A ratio of 1.0 lies halfway, at 30.5, which rounds to the even 30.
        EXPECT_EQ(TextSizeByAspectRatio::SizeFor(c.ratio, 0.5f, 30, 1.5f, 31), c.size) << c.ratio;
    }
    EXPECT_EQ(TextSizeByAspectRatio::SizeFor(1.0f, 0.5f, 31, 1.5f, 32), 32) << "31.5 rounds to even";
    // With both ratios at 1 the straight line would divide by 1 - 1 = 0, so this case needs its
    // own answer.
    EXPECT_EQ(TextSizeByAspectRatio::SizeFor(9.0f, 1, 20, 1, 60), 20) << "equal ratios use the smaller size";
    TextLabel& a = canvas.Add<TextLabel>("A");
    canvas.Add<Node>("Sizer").AddComponent<TextSizeByAspectRatio>(std::vector<TextLabel*>{&a}, 0.5625f, 40, 1.7778f, 60);
    app.Step();
    // The screen starts at 540 x 960, a ratio of 0.5625, which is the lower end. Resized to 1600 x
    // 900 it reaches about 1.7778, the upper end.
    EXPECT_EQ(a.fontSize, 40);
    app.Resize(1600, 900);
    app.Step();
    EXPECT_EQ(a.fontSize, 60);
}

TEST_F(HelperTest, PlatformOnlyControlsAreRemovedHere) {
    for (RuntimePlatform p : {RuntimePlatform::iOS, RuntimePlatform::Windows}) {
        Panel& only = canvas.Add<Panel>("Only");
        only.AddComponent<PlatformDependent>(p);
        // The control is removed during the step, so the reference must not be used after it. It
        // also frees the name "Only" for the second round.
        app.Step();
        EXPECT_EQ(canvas.Child("Only"), nullptr);
    }
}

TEST_F(HelperTest, TheHiddenActionFiresOnTheEighthQuickPress) {
    Button& version = Widgets::Button(canvas, "Version", "v1.0");
    int fired = 0;
    version.AddComponent<HiddenAction>([&] { ++fired; });
    for (int i = 0; i < 7; ++i) {
        version.Press();
        app.Step(0.2f);
    }
    EXPECT_EQ(fired, 0);
    version.Press();
    EXPECT_EQ(fired, 1) << "eight presses within 1.4 s";
    app.Step(0.2f);
    version.Press();
    EXPECT_EQ(fired, 2) << "and every further press while the last eight are quick";
    // After three seconds the earlier presses are too old to complete a quick series with the next
    // one.
    app.Step(3);
    version.Press();
    EXPECT_EQ(fired, 2);
    // Slow presses never fire.
    for (int i = 0; i < 10; ++i) {
        app.Step(0.3f);
        version.Press();
    }
    EXPECT_EQ(fired, 2);
}

TEST_F(HelperTest, TheLogoChangesWhileEnabled) {
    Image& logo = canvas.Add<Image>("Logo");
    auto original = std::make_shared<Platform::Bitmap>(2, 2);
    auto other = std::make_shared<Platform::Bitmap>(4, 4);
    logo.sprite = original;
    Panel& holder = canvas.Add<Panel>("Changer");
    // The holder is switched off before the component is added, so that adding it does not change
    // the logo yet. Each later switch acts at once, without a step.
    holder.SetActive(false);
    holder.AddComponent<LogoChanger>(logo, other);
    EXPECT_EQ(logo.sprite, original);
    holder.SetActive(true);
    EXPECT_EQ(logo.sprite, other);
    holder.SetActive(false);
    EXPECT_EQ(logo.sprite, original);
}

TEST_F(HelperTest, AClearerEmptiesItsField) {
    InputField& field = Widgets::TextField(canvas, "Serial", "Serial number");
    // The text is set before the listener is added, so the record holds only the change made by
    // clearing: one event with an empty text.
    field.SetText("7001234");
    std::vector<std::string> changes;
    field.onValueChanged.Add([&](const std::string& t) { changes.push_back(t); });
    canvas.Add<Node>("Clear").AddComponent<InputFieldClearer>(field).Clear();
    EXPECT_EQ(field.Text(), "");
    EXPECT_EQ(changes, (std::vector<std::string>{""}));
}

TEST_F(HelperTest, ARegionOfTheScreenBecomesAnImage) {
    Image& square = canvas.Add<Image>("Graph");
    square.size = {200, 100};
    square.localPosition = {-140, 300};
    square.color = Color(1, 0, 0, 1);
    // A frame has to be drawn before the region can be read from the screen.
    app.Step();
    Platform::Bitmap shot = RectTransformExtensions::ToTexture(square);
    // 540 x 960 pixels for 1080 x 1920 units: half a pixel a unit.
    EXPECT_EQ(shot.Width(), 100);
    EXPECT_EQ(shot.Height(), 50);
    int red = 0;
    for (int y = 0; y < shot.Height(); ++y) {
        for (int x = 0; x < shot.Width(); ++x) {
            Platform::Rgba p = shot.At(x, y);
            // Each comparison adds 1 for a pure red pixel. Of the 100 x 50 = 5000 pixels at least
            // 4900 must be red, which leaves room for one row at the edge.
            red += p.r == 255 && p.g == 0 && p.b == 0;
        }
    }
    // The block starts one row above the lower edge: all of it red but the top row.
    EXPECT_GE(red, 100 * 49);
    EXPECT_LT(red, 100 * 50 + 1);
}

TEST_F(HelperTest, SceneComponentsSetTheVersionTheFrameRateAndTheVariant) {
    TextLabel& label = canvas.Add<TextLabel>("Version");
    label.AddComponent<VersionDisplay>(label);
    // The version is filled in by the first frame and not when the component is added, while the
    // frame rate below is set at once.
    EXPECT_EQ(label.text, "");
    app.Step();
    EXPECT_EQ(label.text, std::string("v") + LANTERNFIG_VERSION);
    canvas.Add<Node>("Hack").AddComponent<PortraitHack>();
    EXPECT_EQ(app.GetRuntime().TargetFrameRate(), 144);

    // The layouts are static and shared by all tests, so the full count is kept to prove that they
    // are restored at the end.
    std::size_t all = Lanternfig::Models::Layout::Layouts().size();
    canvas.Add<Node>("Full").AddComponent<VariationPoints>(MainVersion::Lanternfig);
    EXPECT_EQ(Lanternfig::Models::Layout::Layouts().size(), all);
    canvas.Add<Node>("Stereo").AddComponent<VariationPoints>(MainVersion::StereoOnly);
    ASSERT_EQ(Lanternfig::Models::Layout::Layouts().size(), 1u);
    EXPECT_EQ(Lanternfig::Models::Layout::Layouts()[0].Name(), "Stereo");
    // Setting up the layouts again undoes the cut to stereo; without it, later tests in the same
    // process would find a single layout.
    Lanternfig::Models::Layout::SetupLayouts(Lanternfig::Language::Locale::Active());
    EXPECT_EQ(Lanternfig::Models::Layout::Layouts().size(), all);
}

} // namespace
