// Pointer and keyboard input through the runtime's queue: clicks, what blocks them, drags, focus
// and typing, the controls' own behaviour.
#include "Platform/Runtime.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Dropdown.h"
#include "Platform/UI/InputField.h"
#include "Platform/UI/Panel.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/Slider.h"
#include "Platform/UI/TextLabel.h"
#include "Platform/UI/Toggle.h"

#include <gtest/gtest.h>

namespace {

using namespace Platform::UI;
using Platform::Key;

struct InputTest : ::testing::Test {
    // The runtime must come first, because the canvas reference below is taken from it.
    Platform::Runtime runtime{"1.0", 540, 960};
    Canvas& canvas = runtime.Canvas();

    // Input is only queued here; the one Frame call delivers move, press and release in that
    // order. Positions use the same units as WorldRect, with y growing upward, so a node needs a
    // layout pass before its centre is worth clicking.
    void Click(Vec2 at) {
        runtime.QueuePointerMove(at);
        runtime.QueuePointerDown(at);
        runtime.QueuePointerUp(at);
        runtime.Frame(0.01f);
    }
    void Click(Node& node) { Click(node.WorldRect().Center()); }
    // The button keeps a reference to the counter, so the caller's variable must still exist
    // whenever a click can be delivered.
    Button& MakeButton(Node& parent, std::string name, Vec2 at, int& clicks) {
        Button& b = parent.Add<Button>(std::move(name));
        b.size = {200, 100};
        b.localPosition = at;
        b.onClick.Add([&clicks] { ++clicks; });
        return b;
    }
};

TEST_F(InputTest, AClickIsAPressAndReleaseOnTheSameControl) {
    int clicks = 0;
    Button& button = MakeButton(canvas, "Button", {0, 0}, clicks);
    runtime.Layout();
    Click(button);
    EXPECT_EQ(clicks, 1);
    // Pressed on the button, released elsewhere: no click.
    runtime.QueuePointerDown({0, 0});
    // The button is 200 by 100 around the origin and so reaches only 100 across and 50 up; (400,
    // 400) is well outside.
    runtime.QueuePointerMove({400, 400});
    runtime.QueuePointerUp({400, 400});
    runtime.Frame(0.01f);
    EXPECT_EQ(clicks, 1);
    button.interactable = false;
    Click(button);
    EXPECT_EQ(clicks, 1);
    button.interactable = true;
    button.SetActive(false);
    Click({0, 0});
    EXPECT_EQ(clicks, 1);
}

TEST_F(InputTest, AModalBackdropTakesTheClicksMeantForWhatIsBelow) {
    int below = 0, onDialog = 0;
    Button& under = MakeButton(canvas, "Under", {0, 0}, below);
    Panel& backdrop = canvas.Add<Panel>("Backdrop");
    backdrop.stretch = {true, true, {}};
    // The panel has no click handler of its own. Being a raycast target is what makes it stop the
    // pointer before it reaches the button below.
    backdrop.raycastTarget = true;
    // Being a child of the backdrop, this button lies above it and still gets its clicks.
    Button& ok = MakeButton(backdrop, "OK", {0, -300}, onDialog);
    runtime.Layout();
    Click(under);
    Click(ok);
    EXPECT_EQ(below, 0);
    EXPECT_EQ(onDialog, 1);
    backdrop.SetActive(false);
    Click(under);
    EXPECT_EQ(below, 1);
}

TEST_F(InputTest, TheOverlayLiesAboveEveryOtherChild) {
    int below = 0, above = 0;
    MakeButton(canvas, "Below", {0, 0}, below);
    MakeButton(canvas.Overlay(), "Above", {0, 0}, above);
    // Added after the overlay was first used: the overlay must stay on top of children that come
    // later, too.
    canvas.Add<Panel>("Later").size = {10, 10};
    runtime.Layout();
    Click({0, 0});
    EXPECT_EQ(above, 1);
    EXPECT_EQ(below, 0);
}

TEST_F(InputTest, TypingGoesToTheSelectedFieldAndEditsByCodePoints) {
    InputField& field = canvas.Add<InputField>("Field");
    field.size = {600, 120};
    std::vector<std::string> changes;
    std::vector<std::string> ends;
    field.onValueChanged.Add([&](const std::string& t) { changes.push_back(t); });
    field.onEndEdit.Add([&](const std::string& t) { ends.push_back(t); });
    runtime.Layout();
    runtime.QueueText("ignored");
    runtime.Frame(0.01f);
    EXPECT_EQ(field.Text(), "") << "nothing is selected yet";
    Click(field);
    EXPECT_TRUE(field.IsFocused());
    // The accented letter takes two bytes in UTF-8. The line feed is neither inserted nor taken as
    // the end of the edit, and the whole text arrives as one change.
    runtime.QueueText("h\xC3\xA9llo\n");
    runtime.QueueKeyDown(Key::Backspace);
    runtime.QueueKeyDown(Key::Left);
    runtime.QueueKeyDown(Key::Left);
    // The first Backspace left four letters with the caret at the end, and two steps left put it
    // behind the accented one. This Backspace must remove both of its bytes at once, giving "hll".
    runtime.QueueKeyDown(Key::Backspace);
    runtime.Frame(0.01f);
    EXPECT_EQ(field.Text(), "hll");
    EXPECT_EQ(changes, (std::vector<std::string>{"h\xC3\xA9llo", "h\xC3\xA9ll", "hll"}));
    field.contentType = ContentType::Password;
    // One bullet is shown for each character, while Text() keeps the real content.
    EXPECT_EQ(field.DisplayText(), "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
    field.characterLimit = 4;
    field.MoveCaretToEnd();
    // Three characters are in the field and the limit is four, so only "a" fits and the rest is
    // cut off.
    field.Insert("abc");
    EXPECT_EQ(field.Text(), "hlla");
    // Clicking elsewhere ends the edit.
    Click({0, 800});
    EXPECT_FALSE(field.IsFocused());
    // The edit ends once, on losing focus, and reports the final text, including what was inserted
    // from code.
    EXPECT_EQ(ends, (std::vector<std::string>{"hlla"}));
}

TEST_F(InputTest, TogglesFlipAndSlidersFollowThePointer) {
    Toggle& toggle = canvas.Add<Toggle>("Toggle", "Delay");
    toggle.size = {600, 120};
    toggle.localPosition = {0, 400};
    std::vector<bool> flips;
    toggle.onValueChanged.Add([&](bool v) { flips.push_back(v); });
    Slider& slider = canvas.Add<Slider>("Slider");
    slider.size = {664, 64};
    slider.minValue = 0;
    slider.maxValue = 10;
    slider.wholeNumbers = true;
    runtime.Layout();
    Click(toggle);
    Click(toggle);
    EXPECT_EQ(flips, (std::vector<bool>{true, false}));
    // Changes the state silently: the count below stays at the two flips made by clicks.
    toggle.SetIsOnWithoutNotify(true);
    EXPECT_EQ(flips.size(), 2u);

    // The knob's travel is the width less the knob: 600 units for 0 to 10.
    Rect r = slider.WorldRect();
    // The knob is 64 wide, so its centre starts 32 in from the left edge. Another 300 of the 600
    // units of travel is half way, which gives 5.
    runtime.QueuePointerDown({r.x + 32 + 300, 0});
    runtime.Frame(0.01f);
    EXPECT_FLOAT_EQ(slider.Value(), 5);
    runtime.QueuePointerMove({r.x + 32 + 542, 0});
    // The drag started on the slider, so it keeps following the pointer beyond the edge, and the
    // value stops at the maximum.
    runtime.QueuePointerMove({r.Right() + 500, 0});
    runtime.QueuePointerUp({r.Right() + 500, 0});
    runtime.Frame(0.01f);
    EXPECT_FLOAT_EQ(slider.Value(), 10);
    // Whole numbers apply to values set from code as well: 3.4 becomes 3, which is 0.3 of the
    // range.
    slider.SetValue(3.4f);
    EXPECT_FLOAT_EQ(slider.Value(), 3);
    EXPECT_FLOAT_EQ(slider.NormalizedValue(), 0.3f);
}

TEST_F(InputTest, ADropDownOpensItsListAboveEverythingAndChoosesAnItem) {
    Dropdown& dropdown = canvas.Add<Dropdown>("Layout");
    dropdown.size = {600, 120};
    dropdown.localPosition = {0, 300};
    dropdown.options = {"Stereo", "5.1", "7.1", "7.1.4"};
    std::vector<int> chosen;
    dropdown.onValueChanged.Add([&](int v) { chosen.push_back(v); });
    runtime.Layout();
    Click(dropdown);
    ASSERT_TRUE(dropdown.IsOpen());
    // The list was only just opened; another frame lets it be laid out before its items are
    // measured and clicked.
    runtime.Frame(0.01f);
    // Items are numbered from zero like the options, so Item 2 is "7.1".
    Node* item = canvas.Overlay().Find("DropdownList/Content/Item 2");
    ASSERT_NE(item, nullptr);
    EXPECT_LT(item->WorldRect().Top(), dropdown.WorldRect().y + 1) << "the list opens below";
    Click(*item);
    EXPECT_FALSE(dropdown.IsOpen());
    EXPECT_EQ(dropdown.Value(), 2);
    EXPECT_EQ(dropdown.CaptionText(), "7.1");
    runtime.Frame(0.01f);
    // The lookup comes after another frame, by which time the closed list must have left the
    // overlay.
    EXPECT_EQ(canvas.Overlay().Find("DropdownList"), nullptr);
    // A click beside the open list closes it without a choice.
    Click(dropdown);
    runtime.Frame(0.01f);
    Click({500, -900});
    EXPECT_FALSE(dropdown.IsOpen());
    // Only the real choice was announced; closing the list by a click beside it raised no event.
    EXPECT_EQ(chosen, (std::vector<int>{2}));
}

TEST_F(InputTest, APressThatMovesInsideAScrollViewScrollsInsteadOfClicking) {
    ScrollView& view = canvas.Add<ScrollView>("View");
    view.size = {600, 400};
    int clicks = 0;
    for (int i = 0; i < 8; ++i) {
        Button& b = view.Content().Add<Button>("Row " + std::to_string(i));
        // The width of 0 is filled in by the layout. Eight rows of 100 make 800 units of content
        // in a view 400 high, so it can scroll by up to 400.
        b.size = {0, 100};
        b.onClick.Add([&clicks] { ++clicks; });
    }
    runtime.Layout();
    Vec2 start = view.Content().Child("Row 1")->WorldRect().Center();
    runtime.QueuePointerDown(start);
    for (int i = 1; i <= 6; ++i) {
        // Six small steps instead of one jump, 150 units upward in all. The offset checked below
        // equals the full distance, so nothing is lost before scrolling sets in.
        runtime.QueuePointerMove(start + Vec2(0, 25.0f * i));
    }
    runtime.QueuePointerUp(start + Vec2(0, 150));
    runtime.Frame(0.01f);
    // The row moves along with the pointer, so comparing the pressed and the released control is
    // not enough: the drag itself has to cancel the click.
    EXPECT_EQ(clicks, 0);
    EXPECT_FLOAT_EQ(view.ScrollOffset(), 150);
    // The wheel scrolls the view under the pointer; rows outside the view take no clicks.
    runtime.QueueScroll({0, 0}, 100);
    runtime.Frame(0.01f);
    EXPECT_FLOAT_EQ(view.ScrollOffset(), 50);
    runtime.Layout();
    Node& hiddenRow = *view.Content().Child("Row 7");
    // Row 7 starts 700 below the top of the content. At offset 50 it lies 650 to 750 below the top
    // of the view, past its height of 400. The assertion makes sure that the click below really
    // lands outside.
    ASSERT_LT(hiddenRow.WorldRect().Top(), view.WorldRect().y);
    Click(hiddenRow);
    EXPECT_EQ(clicks, 0);
}

} // namespace
