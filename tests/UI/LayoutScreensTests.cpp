// The layout screens through the headless backend: the remembered choice, the custom groups with
// their upfiring marks, the 128-channel count, the sign-in gate on the way to the microphone, and
// the stereo-only variant that skips the layout screen both ways.
#include "SceneTestSupport.h"

#include "Lanternfig/Consts/PlayerPrefConsts.h"
#include "Lanternfig/Language/Locale.h"
#include "Lanternfig/Models/Layout.h"
#include "Lanternfig/UI/CustomLayoutScreen.h"
#include "Lanternfig/UI/GettingStartedScreen.h"
#include "Lanternfig/UI/LoginScreen.h"
#include "Lanternfig/UI/MassivelyMultichannelScreen.h"
#include "Lanternfig/UI/SelectLayoutScreen.h"
#include "Lanternfig/UI/SelectMicrophoneScreen.h"
#include "Platform/UI/Dropdown.h"
#include "Platform/UI/Toggle.h"

#include <gtest/gtest.h>

namespace {

using namespace Lanternfig::UI;
using Lanternfig::Consts::PlayerPrefConsts;
using Lanternfig::Models::Layout;
using Lanternfig::Models::LayoutExtensions;
using Platform::UI::Dropdown;
using Platform::UI::Toggle;
using UITest::AppRun;
using enum Vorlen::Channels::ReferenceChannel;

// Fixture for tests that drive the layout screens as a user would, with the preference store as
// the second witness. A test moves the slideshow or clicks a node, steps a frame so that the click
// is handled, lets the slide settle, and then compares both the controls and the stored
// preferences. The stores are declared before the application run, so they exist before it starts
// and outlive it. The helpers look their controls up by path on each call.
struct LayoutTest : ::testing::Test {
    UITest::Stores stores;
    AppRun run;

    std::shared_ptr<Platform::IPreferenceStore> Prefs() { return Platform::Services::Preferences(); }
    Dropdown& Layouts() { return run.app.FindAs<Dropdown>("SelectLayoutScreen//Layouts"); }
    Toggle& Switch(const std::string& name) { return run.app.FindAs<Toggle>("CustomLayoutScreen//" + name); }
    // The layout screen as the getting-started page's Continue reaches it.
    void OpenLayouts() {
        run.scene.GetSlideshow().NextSlide(run.scene.gettingStartedScreen);
        run.Settle();
        run.app.Click("GettingStartedScreen//Continue");
        run.app.Step();
        run.Settle();
        // A fatal assertion needs a function returning void, so the helpers report through gtest
        // and return nothing.
        ASSERT_EQ(run.CurrentName(), "SelectLayoutScreen");
    }
    void SignInAs(const std::string& name) {
        run.TypeInto("LoginScreen//Email", name);
        run.TypeInto("LoginScreen//Password", "secret");
        run.app.Click("LoginScreen//SignIn");
        run.app.Step();
        // FinishRequest has to find the sign-in request that the click started, hence the frame
        // stepped before it. Which screen follows is left to the caller to check.
        ASSERT_TRUE(run.FinishRequest());
        run.Settle();
    }
};

TEST_F(LayoutTest, FirstStartOpensOnTheDefaultsOfAllThreeScreens) {
    OpenLayouts();
    Dropdown& list = Layouts();
    // 1 custom entry + 17 built-in layouts + 1 channel-count entry = 19. The built-in layouts thus
    // take entries 1 to 17, and 18 is the last index.
    ASSERT_EQ(list.options.size(), 19u);
    EXPECT_EQ(list.options.front(), "Custom");
    EXPECT_EQ(list.options[1], "Stereo");
    EXPECT_EQ(list.options[17], "9.1.6");
    EXPECT_EQ(list.options.back(), "128 Channels");
    EXPECT_EQ(list.Value(), 5);
    EXPECT_EQ(list.CaptionText(), "5.1.2 Middle Height");
    // The loudspeakers of the entry, in measurement order.
    EXPECT_EQ(run.app.FindAs<Platform::UI::TextLabel>("SelectLayoutScreen//ChannelCount").text, "8 channels");
    EXPECT_EQ(SelectLayoutScreen::DescribeEntry(3),
              "1.  Front Left\n2.  Center\n3.  Front Right\n4.  Surround Right\n5.  Surround Left\n6.  LFE");

    // The slideshow is moved directly, without choosing Custom first, so the screen shows what it
    // makes of a store that has no custom layout yet: the front pair alone.
    run.scene.GetSlideshow().NextSlide(run.scene.customLayoutScreen);
    run.Settle();
    for (const char* name :
         {"Center", "Wides", "Sides", "Rears", "LFE", "TopFronts", "TopSides", "TopRears", "CenterHeight", "VoiceOfGod",
          "TopFrontsUpfiring", "TopSidesUpfiring", "TopRearsUpfiring"}) {
        EXPECT_FALSE(Switch(name).IsOn()) << name;
    }
    EXPECT_TRUE(Switch("Fronts").IsOn());

    run.scene.GetSlideshow().NextSlide(run.scene.massivelyMultichannelScreen);
    run.Settle();
    Dropdown& count = run.app.FindAs<Dropdown>("MassivelyMultichannelScreen//Selector");
    // Entry i stands for i + 1 channels, so the default caption of 32 channels is entry 31. The
    // first entry alone takes the singular.
    ASSERT_EQ(count.options.size(), 128u);
    EXPECT_EQ(count.options[0], "1 channel");
    EXPECT_EQ(count.options[1], "2 channels");
    EXPECT_EQ(count.options[127], "128 channels");
    EXPECT_EQ(count.CaptionText(), "32 channels");
}

TEST_F(LayoutTest, ABuiltInChoiceIsRememberedAndGoesThroughTheGateToTheMicrophone) {
    OpenLayouts();
    // The user picks the third entry of the open list, then 7.1.4.
    run.app.Click("SelectLayoutScreen//Layouts");
    // The open list lives under Overlay, so the first click must be handled in a frame before an
    // item in it can be clicked.
    run.app.Step();
    run.app.Click("Overlay/DropdownList/Content/Item 3");
    run.app.Step();
    EXPECT_EQ(Layouts().CaptionText(), "5.1");
    // The same entry 3 that DescribeEntry lists with six loudspeakers; the LFE counts as a
    // channel.
    EXPECT_EQ(run.app.FindAs<Platform::UI::TextLabel>("SelectLayoutScreen//ChannelCount").text, "6 channels");
    Layouts().SetValue(11);
    ASSERT_EQ(Layouts().CaptionText(), "7.1.4");
    run.app.Click("SelectLayoutScreen//Next");
    run.app.Step();
    // The choice is stored by Next itself, before the sign-in, so it does not depend on the user
    // getting through the gate.
    EXPECT_EQ(Prefs()->GetString(PlayerPrefConsts::layoutName), "7.1.4");
    // Signed out: the gate, whose back leads where the layout screen's own back leads.
    ASSERT_EQ(run.CurrentName(), "LoginScreen");
    EXPECT_EQ(run.scene.loginScreen->previousScreen, run.scene.gettingStartedScreen);
    run.Settle();
    SignInAs("layouts@example.com");
    EXPECT_EQ(run.CurrentName(), "SelectMicrophoneScreen");
    EXPECT_EQ(LayoutExtensions::GetLayoutByName(Prefs()->GetString(PlayerPrefConsts::layoutName)).Name(), "7.1.4");

    // Back from the microphone to the layouts: the list opens on the stored choice.
    run.app.Click("SelectMicrophoneScreen//Back");
    run.app.Step();
    EXPECT_EQ(run.CurrentName(), "SelectLayoutScreen");
    // Checked before Settle, right after the frame that handled the click, while the slideshow
    // still reports a backward move.
    EXPECT_TRUE(Slideshow::Backing());
    EXPECT_EQ(Layouts().CaptionText(), "7.1.4");
    run.Settle();
    // Signed in now: Next goes straight on.
    run.app.Click("SelectLayoutScreen//Next");
    run.app.Step();
    EXPECT_EQ(run.CurrentName(), "SelectMicrophoneScreen");
}

TEST_F(LayoutTest, StoredKeysThatAreNoLayoutOpenOnTheDefault) {
    // Keys are matched with their case: the stereo layout is stored as "Stereo" and the custom one
    // as "custom", so "stereo" and "CUSTOM" match nothing.
    for (const char* stored : {"", "7.1.5", "stereo", "CUSTOM"}) {
        Prefs()->SetString(PlayerPrefConsts::layoutName, stored);
        // Each entry to the screen reads the preference anew, even when it is the current slide
        // already, and the list is right without a frame being stepped.
        run.scene.GetSlideshow().NextSlide(run.scene.selectLayoutScreen);
        EXPECT_EQ(Layouts().CaptionText(), "5.1.2 Middle Height") << stored;
    }
    Prefs()->SetString(PlayerPrefConsts::layoutName, "custom");
    run.scene.GetSlideshow().NextSlide(run.scene.selectLayoutScreen);
    EXPECT_EQ(Layouts().Value(), 0);
    Prefs()->SetString(PlayerPrefConsts::layoutName, "128ch");
    run.scene.GetSlideshow().NextSlide(run.scene.selectLayoutScreen);
    EXPECT_EQ(Layouts().Value(), 18);
}

TEST_F(LayoutTest, CustomGroupsAndUpfiringMarksAreStoredAsTheirBits) {
    OpenLayouts();
    Layouts().SetValue(0);
    run.app.Click("SelectLayoutScreen//Next");
    run.app.Step();
    EXPECT_EQ(Prefs()->GetString(PlayerPrefConsts::layoutName), "custom");
    // Custom leads to its own screen first; the sign-in gate comes only after that screen's Next.
    ASSERT_EQ(run.CurrentName(), "CustomLayoutScreen");
    run.Settle();

    // A mark without its group does not stay.
    Switch("TopFrontsUpfiring").SetIsOn(true);
    // No frame is stepped in between: the mark is already off again when SetIsOn returns.
    EXPECT_FALSE(Switch("TopFrontsUpfiring").IsOn());
    EXPECT_FALSE(Switch("TopFronts").IsOn());
    // With the group on it does, and the group cannot then be switched off.
    Switch("TopFronts").SetIsOn(true);
    Switch("TopFrontsUpfiring").SetIsOn(true);
    Switch("TopFronts").SetIsOn(false);
    EXPECT_TRUE(Switch("TopFronts").IsOn());
    EXPECT_TRUE(Switch("TopFrontsUpfiring").IsOn());
    // Removing the mark first lets the group go.
    Switch("TopRears").SetIsOn(true);
    Switch("TopRearsUpfiring").SetIsOn(true);
    Switch("TopRearsUpfiring").SetIsOn(false);
    Switch("TopRears").SetIsOn(false);
    EXPECT_FALSE(Switch("TopRears").IsOn());
    run.app.Click("CustomLayoutScreen//Center");
    run.app.Step();
    Switch("LFE").SetIsOn(true);
    run.app.Step();
    // Fronts 2 + center 1 + front heights 32 + LFE 256.
    EXPECT_EQ(run.scene.customLayoutScreen->GetChannelMask(), 291);
    // Fronts 2 + center 1 + front heights 2 + LFE 1 = 6. The upfiring mark changes how a pair is
    // meant, not how many channels there are.
    EXPECT_EQ(run.app.FindAs<Platform::UI::TextLabel>("CustomLayoutScreen//ChannelCount").text, "6 channels");

    run.app.Click("CustomLayoutScreen//Next");
    run.app.Step();
    EXPECT_EQ(Prefs()->GetInt(Layout::playerPref), 291);
    // The marks are kept in a preference of their own but use the bits of their groups: 32 is the
    // front heights. The rear heights left no bit, since their mark was removed again.
    EXPECT_EQ(Prefs()->GetInt(PlayerPrefConsts::upfiringChannelsName), 32);
    Layout custom = LayoutExtensions::GetLayoutByName("custom");
    EXPECT_EQ(custom.Name(), "Custom");
    // The layout is built from the stored mask, and its channels come in measurement order rather
    // than in bit order: the center stands between the fronts and the LFE is last.
    EXPECT_EQ(custom.Channels(), (std::vector<Vorlen::Channels::ReferenceChannel>{
                                     FrontLeft, FrontCenter, FrontRight, TopFrontLeft, TopFrontRight, ScreenLFE}));
    EXPECT_EQ(run.CurrentName(), "LoginScreen");
    // From here the gate leads back to the layout list, whereas after a built-in choice it leads
    // back to the getting-started page.
    EXPECT_EQ(run.scene.loginScreen->previousScreen, run.scene.selectLayoutScreen);

    // The next visit shows what was stored.
    run.scene.GetSlideshow().NextSlide(run.scene.customLayoutScreen);
    EXPECT_TRUE(Switch("Center").IsOn());
    EXPECT_TRUE(Switch("TopFrontsUpfiring").IsOn());
    EXPECT_FALSE(Switch("TopRearsUpfiring").IsOn());
    EXPECT_FALSE(Switch("Wides").IsOn());
}

TEST_F(LayoutTest, ACustomLayoutWithNothingTickedCannotBeConfirmed) {
    // 2 is the bit of the fronts alone, so a single click on that group empties the mask. The
    // stored value also gives the last check something to find unchanged.
    Prefs()->SetInt(Layout::playerPref, 2);
    run.scene.GetSlideshow().NextSlide(run.scene.customLayoutScreen);
    run.Settle();
    run.app.Click("CustomLayoutScreen//Fronts");
    run.app.Step();
    ASSERT_EQ(run.scene.customLayoutScreen->GetChannelMask(), 0);
    run.app.Click("CustomLayoutScreen//Next");
    run.app.Step();
    ASSERT_TRUE(run.DialogShowing());
    EXPECT_EQ(run.DialogText(), "Please select at least one channel.");
    EXPECT_EQ(run.CurrentName(), "CustomLayoutScreen");
    // The fallback of -1 tells a missing key from a stored one, and an empty mask written by
    // mistake would read 0.
    EXPECT_EQ(Prefs()->GetInt(Layout::playerPref, -1), 2) << "nothing is stored";
}

TEST_F(LayoutTest, AStoredMarkWhoseGroupIsOffIsNotShown) {
    // Groups 2 + 64 are the fronts and the side heights; the marks 32 + 64 name the front and side
    // heights. Only 64 is in both, so the mark for 32 is dropped from the screen and from its
    // mask.
    Prefs()->SetInt(Layout::playerPref, 2 | 64);
    Prefs()->SetInt(PlayerPrefConsts::upfiringChannelsName, 32 | 64);
    run.scene.GetSlideshow().NextSlide(run.scene.customLayoutScreen);
    EXPECT_TRUE(Switch("TopSidesUpfiring").IsOn());
    EXPECT_FALSE(Switch("TopFrontsUpfiring").IsOn());
    EXPECT_EQ(run.scene.customLayoutScreen->GetUpfiringMask(), 64);
}

TEST_F(LayoutTest, TheChannelCountIsStoredOnLeavingAndKeptWithinTheRun) {
    OpenLayouts();
    Layouts().SetValue(18);
    run.app.Click("SelectLayoutScreen//Next");
    run.app.Step();
    EXPECT_EQ(Prefs()->GetString(PlayerPrefConsts::layoutName), "128ch");
    ASSERT_EQ(run.CurrentName(), "MassivelyMultichannelScreen");
    run.Settle();
    Dropdown& count = run.app.FindAs<Dropdown>("MassivelyMultichannelScreen//Selector");
    // Entry 0 is one channel, so Next stores 1: the count is stored, not the index.
    count.SetValue(0);
    // No gate on this path: straight to the microphone.
    run.app.Click("MassivelyMultichannelScreen//Next");
    run.app.Step();
    EXPECT_EQ(run.CurrentName(), "SelectMicrophoneScreen");
    EXPECT_EQ(Prefs()->GetInt(Layout::massivelyMultichannel), 1);
    Layout one = LayoutExtensions::GetLayoutByName("128ch");
    // The "128ch" key stands for a layout of the stored count, here one channel, not for a fixed
    // 128. Its channels are named by their ordinal.
    ASSERT_EQ(one.Channels().size(), 1u);
    EXPECT_EQ(Layout::GetDisplayName(one.Channels()[0], 0, Lanternfig::Language::Locale::Active()), "1st");

    // Going back stores too; a later visit keeps the list as the user left it, whatever is stored.
    run.scene.GetSlideshow().NextSlide(run.scene.massivelyMultichannelScreen);
    // Entry 20 stores 21 on the way back. The 100 written afterwards is not taken up by the next
    // visit, unlike the layout list, which follows its preference each time it opens.
    count.SetValue(20);
    run.scene.GetSlideshow().PreviousSlide();
    EXPECT_EQ(Prefs()->GetInt(Layout::massivelyMultichannel), 21);
    Prefs()->SetInt(Layout::massivelyMultichannel, 100);
    run.scene.GetSlideshow().NextSlide(run.scene.massivelyMultichannelScreen);
    EXPECT_EQ(count.CaptionText(), "21 channels");
}

TEST(LayoutStoredCount, OutOfRangeCountsOpenOnTheNearestEntry) {
    UITest::Stores stores;
    // Counts are held to 1 to 128 and then shown as entry count - 1: -5 becomes 1 and opens on
    // entry 0, 500 becomes 128 and opens on entry 127, and 7 stays as it is.
    for (auto [stored, shown] : {std::pair{0, "1 channel"}, std::pair{-5, "1 channel"}, std::pair{500, "128 channels"},
                                 std::pair{128, "128 channels"}, std::pair{7, "7 channels"}}) {
        Platform::Services::Preferences()->SetInt(Layout::massivelyMultichannel, stored);
        // A new run for each value, started after the preference is set, because a run keeps its
        // list once the screen has been opened.
        AppRun run;
        run.scene.GetSlideshow().NextSlide(run.scene.massivelyMultichannelScreen);
        EXPECT_EQ(run.app.FindAs<Dropdown>("MassivelyMultichannelScreen//Selector").CaptionText(), shown) << stored;
    }
}

TEST(LayoutStereoOnly, TheLayoutScreenIsSkippedBothWays) {
    UITest::Stores stores;
    Lanternfig::UI::SceneSettings settings;
    settings.stereoOnly = true;
    {
        // The fixture starts its run with default settings, so this test builds its own. The inner
        // block ends that run before the layout table is set up again below.
        AppRun run(settings);
        // Signed in first, so that the gate lets through.
        run.scene.loginScreen->loggedIn = true;
        run.scene.GetSlideshow().NextSlide(run.scene.gettingStartedScreen);
        run.Settle();
        run.app.Click("GettingStartedScreen//Continue");
        run.app.Step();
        EXPECT_EQ(run.CurrentName(), "SelectMicrophoneScreen");
        EXPECT_FALSE(run.app.IsShown("SelectLayoutScreen")) << "not even while the slide runs";
        // The skipped screen still leaves its choice behind, so what follows finds a stored layout
        // as after a normal pass.
        EXPECT_EQ(Platform::Services::Preferences()->GetString(PlayerPrefConsts::layoutName), "Stereo");
        run.Settle();
        run.app.Click("SelectMicrophoneScreen//Back");
        run.app.Step();
        EXPECT_EQ(run.CurrentName(), "GettingStartedScreen");
        EXPECT_FALSE(run.app.IsShown("SelectLayoutScreen"));
    }
    // The variant cut the process-wide table down; the other tests need it whole.
    Layout::SetupLayouts(Lanternfig::Language::Locale::Active());
    // The table holds the built-in layouts only; the list's custom and channel-count entries are
    // not part of it. The checks above are expectations rather than assertions, so a failed one
    // still lets the table be restored.
    EXPECT_EQ(Layout::Layouts().size(), 17u);
}

} // namespace
