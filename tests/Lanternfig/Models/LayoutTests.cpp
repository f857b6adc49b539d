/*
 * Checks the list of loudspeaker layouts, the lookup by stored key, and the names shown for
 * channels and read back from text. The layout list and the preferences are shared by the whole
 * process, so the fixture installs an in-memory store before each test and restores both
 * afterwards. Menu indices follow one scheme throughout: 0 is the custom layout, the built-in ones
 * count from 1, and the unnamed channel layout comes after the last of them.
 */
#include "Lanternfig/Models/Layout.h"

#include "Lanternfig/Language/Locale.h"
#include "Lanternfig/Tracer.h"
#include "Platform/MemoryPreferenceStore.h"
#include "Platform/Services.h"
#include "Support/TempDir.h"
#include "Vorlen/Channels/ReferenceChannelExtensions.h"
#include "Vorlen/Utilities/Files.h"

#include <gtest/gtest.h>

namespace {

using Lanternfig::Language::Locale;
using Lanternfig::Models::Layout;
using Lanternfig::Models::LayoutExtensions;
using Vorlen::Channels::ReferenceChannel;
using FST = Vorlen::Format::FilterSet::FilterSetTarget;
using LT = Lanternfig::Process::LanternfigTarget;

// Joins with single spaces and none at the ends, so an order of channels can be compared as one
// string. An empty list gives an empty string, which is what the custom layout with no groups
// expects.
std::string ShortNames(const std::vector<ReferenceChannel>& channels) {
    std::string text;
    for (ReferenceChannel channel : channels) {
        text += (text.empty() ? "" : " ") + Vorlen::Channels::ReferenceChannelExtensions::GetShortName(channel);
    }
    return text;
}

class LayoutTests : public ::testing::Test {
protected:
    void SetUp() override { Platform::Services::SetPreferences(prefs); }
    // Takes the store out of the global services and builds the full layout list again. Without
    // the second step, a failure in the middle of the stereo-only test would leave one layout for
    // the tests that run after it.
    void TearDown() override {
        Platform::Services::SetPreferences(nullptr);
        Layout::SetupLayouts(Locale::Active());
    }
    // Belongs to the fixture, so each test starts with no stored keys.
    std::shared_ptr<Platform::MemoryPreferenceStore> prefs = std::make_shared<Platform::MemoryPreferenceStore>();
};

// The channels are written as ShortNames joins them, so they must be separated by single spaces.
struct BuiltIn {
    const char* name;
    const char* channels;
};

// The stored layout keys are these names, and the measurement order is the order of the records
// in measurement files: both must stay exactly as they are.
const BuiltIn builtIns[] = {
    {"Stereo", "FL FR"},
    {"Quadro", "FL FR SR SL"},
    {"5.1", "FL FC FR SR SL LFE"},
    {"5.1.2 Front Height", "FL FC FR SR SL TFL TFR LFE"},
    {"5.1.2 Middle Height", "FL FC FR SR SL TSL TSR LFE"},
    {"5.1.4", "FL FC FR SR SL TFL TFR TRR TRL LFE"},
    {"5.1.6", "FL FC FR SR SL TFL TFR TSR TRR TRL TSL LFE"},
    {"7.1", "FL FC FR SR RR RL SL"},
    {"7.1.2 Front Height", "FL FC FR SR RR RL SL TFL TFR LFE"},
    {"7.1.2 Middle Height", "FL FC FR SR RR RL SL TSL TSR LFE"},
    {"7.1.4", "FL FC FR SR RR RL SL TFL TFR TRR TRL LFE"},
    {"7.1.6", "FL FC FR SR RR RL SL TFL TFR TSR TRR TRL TSL LFE"},
    {"9.1", "FL FC FR WR SR RR RL SL WL"},
    {"9.1.2 Front Height", "FL FC FR WR SR RR RL SL WL TFR TFL LFE"},
    {"9.1.2 Side Height", "FL FC FR WR SR RR RL SL WL TSR TSL LFE"},
    {"9.1.4", "FL FC FR WR SR RR RL SL WL TFL TFR TRR TRL LFE"},
    {"9.1.6", "FL FC FR WR SR RR RL SL WL TFL TFR TSR TRR TRL TSL LFE"},
};

TEST_F(LayoutTests, BuiltInLayoutsInMenuOrder) {
    std::vector<Layout> layouts = Layout::Layouts();
    ASSERT_EQ(layouts.size(), std::size(builtIns));
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        SCOPED_TRACE(builtIns[i].name);
        EXPECT_EQ(layouts[i].Name(), builtIns[i].name);
        EXPECT_EQ(ShortNames(layouts[i].Channels()), builtIns[i].channels);
        // Menu indices are one higher than positions in the list, because index 0 is taken by the
        // custom layout: Stereo is at position 0 and has index 1.
        EXPECT_EQ(Layout::GetLayoutIndexByName(builtIns[i].name), static_cast<int>(i) + 1);
        EXPECT_EQ(LayoutExtensions::GetLayoutByName(builtIns[i].name), layouts[i]);
    }
    // The 7.1 and 9.1 layouts carry no LFE, so they hold 7 and 9 channels and not one more, unlike
    // 5.1 with its 6.
    EXPECT_EQ(layouts[7].Channels().size(), 7u);
    EXPECT_EQ(layouts[12].Channels().size(), 9u);
    EXPECT_EQ(Layout::DefaultLayout(), layouts[4]);
}

TEST_F(LayoutTests, UnknownKeysFallBackToTheDefaultLayout) {
    // Keys are compared exactly, including case and trailing spaces. "Custom" and "128CH" are
    // close to the special keys "custom" and "128ch" but must still fall back.
    for (const char* key : {"", "stereo", "5.1 ", "Custom", "128CH", "9.1.2 Middle Height"}) {
        Layout layout = LayoutExtensions::GetLayoutByName(key);
        EXPECT_EQ(layout.Name(), "5.1.2 Middle Height") << key;
        EXPECT_EQ(ShortNames(layout.Channels()), "FL FC FR SR SL TSL TSR LFE") << key;
        EXPECT_EQ(Layout::GetLayoutIndexByName(key), 5) << key;
    }
}

TEST_F(LayoutTests, CustomLayoutFromTheStoredGroups) {
    struct Case {
        std::optional<std::int32_t> stored;
        const char* channels;
    };
    // The groups add up bit by bit: 1 | 256 is Center and LFE, giving "FC LFE", and 2047 sets all
    // eleven bits and gives 18 loudspeakers, in an order of their own and not in bit order. A
    // missing key gives stereo, but a stored 0 means no loudspeakers. Bits that stand for no group
    // are ignored, so the last case still gives "FL FR".
    const Case cases[] = {
        {std::nullopt, "FL FR"},
        {2, "FL FR"},
        {0, ""},
        {1 | 256, "FC LFE"},
        {2047, "FL FC FR WR SR RR RL SL WL TFL TFC TFR TSR TRR TRL TSL GV LFE"},
        {224, "TFL TFR TSR TRR TRL TSL"},
        {2 | 4096 | static_cast<std::int32_t>(0x80000000u), "FL FR"},
    };
    for (const Case& c : cases) {
        if (c.stored) {
            prefs->SetInt("custom", *c.stored);
        } else {
            // The cases share one store, so a case without a value has to remove whatever another
            // has left there.
            prefs->DeleteKey("custom");
        }
        Layout layout = LayoutExtensions::GetLayoutByName("custom");
        EXPECT_EQ(layout.Name(), "Custom");
        EXPECT_EQ(ShortNames(layout.Channels()), c.channels) << c.stored.value_or(-1);
    }
    EXPECT_EQ(Layout::GetLayoutIndexByName("custom"), 0);
}

TEST_F(LayoutTests, UnnamedChannelLayoutFromTheStoredCount) {
    // The same text is the layout key here and the preference key that holds the channel count.
    // With no count stored, the layout exists but has no channels.
    Layout empty = LayoutExtensions::GetLayoutByName("128ch");
    EXPECT_EQ(empty.Name(), "128 Channels");
    EXPECT_TRUE(empty.Channels().empty());

    prefs->SetInt("128ch", 16);
    Layout sixteen = LayoutExtensions::GetLayoutByName("128ch");
    ASSERT_EQ(sixteen.Channels().size(), 16u);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < sixteen.Channels().size(); ++i) {
        EXPECT_EQ(sixteen.Channels()[i], ReferenceChannel::Unknown);
        // The position counts from 0 and the name from 1. Sixteen channels reach past 11th, 12th
        // and 13th, whose endings do not follow 1st, 2nd and 3rd.
        names.push_back(Layout::GetDisplayName(sixteen.Channels()[i], static_cast<int>(i), Locale::Active()));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"1st", "2nd", "3rd", "4th", "5th", "6th", "7th", "8th", "9th",
                                               "10th", "11th", "12th", "13th", "14th", "15th", "16th"}));

    prefs->SetInt("128ch", 128);
    EXPECT_EQ(LayoutExtensions::GetLayoutByName("128ch").Channels().size(), 128u);
    // A damaged store must not take the layout down.
    prefs->SetInt("128ch", -5);
    EXPECT_TRUE(LayoutExtensions::GetLayoutByName("128ch").Channels().empty());
    // The 17 built-in layouts take 1 to 17, so this one is 18. The number moves with the length of
    // the list; with stereo only it is 2.
    EXPECT_EQ(Layout::GetLayoutIndexByName("128ch"), 18);
}

struct DisplayCase {
    ReferenceChannel channel;
    const char* name;
    const char* stormAudio; // label inside the application's StormAudio-based sets
    // True where the plain StormAudio target gives no name at all for the channel. Where it is
    // false, as for the wides, that target shows the ordinary display name.
    bool unnamedInStormAudio;
};

const DisplayCase displayCases[] = {
    {ReferenceChannel::FrontLeft, "Front Left", "LF", true},
    {ReferenceChannel::FrontRight, "Front Right", "RF", true},
    {ReferenceChannel::FrontCenter, "Center", "C", true},
    {ReferenceChannel::ScreenLFE, "LFE", "SUB1", true},
    {ReferenceChannel::RearLeft, "Surround Back Left", "LB", true},
    {ReferenceChannel::RearRight, "Surround Back Right", "RB", true},
    {ReferenceChannel::SideLeft, "Surround Left", "LS", true},
    {ReferenceChannel::SideRight, "Surround Right", "RS", true},
    {ReferenceChannel::WideLeft, "Front Wide Left", "LW", false},
    {ReferenceChannel::WideRight, "Front Wide Right", "RW", false},
    {ReferenceChannel::TopFrontLeft, "Front Height Left", "LFH", true},
    {ReferenceChannel::TopFrontRight, "Front Height Right", "RFH", true},
    {ReferenceChannel::TopSideLeft, "Middle Height Left", "LMH", true},
    {ReferenceChannel::TopSideRight, "Middle Height Right", "RMH", true},
    {ReferenceChannel::TopRearLeft, "Rear Height Left", "LBH", true},
    {ReferenceChannel::TopRearRight, "Rear Height Right", "RBH", true},
    {ReferenceChannel::TopFrontCenter, "Center Height", "Center Height", true},
    {ReferenceChannel::GodsVoice, "Top Surround", "Top Surround", true},
    // Positions without a display name show their place in the layout (n = 2 here).
    {ReferenceChannel::Unknown, "3rd", "3rd", false},
    {ReferenceChannel::RearCenter, "3rd", "3rd", false},
    {ReferenceChannel::FrontLeftCenter, "3rd", "3rd", false},
    {ReferenceChannel::TopRearCenter, "3rd", "3rd", false},
    {ReferenceChannel::BottomSurround, "3rd", "3rd", false},
};

TEST_F(LayoutTests, DisplayNamesAndStormAudioLabels) {
    const Locale& english = Locale::Active();
    // Both devices use the same filter set target and differ only in the second argument. It
    // decides between the short labels and the missing names.
    const Lanternfig::TargetDevice htp1(FST::StormAudio, LT::MonolithHTP1, false);
    const Lanternfig::TargetDevice stormAudio(FST::StormAudio, LT::None, false);
    // None of these combines with the StormAudio filter set, so the ordinary names apply. The
    // entry for FST::MonolithHTP1 shows that the labels hang on the pair used above, not on the
    // HTP1 name alone.
    const Lanternfig::TargetDevice others[] = {{FST::Generic, LT::None, false}, {FST::Generic, LT::Multiband10, false, true},
                                               {FST::MonolithHTP1, LT::None, false}, {FST::EqualizerAPO_IIR, LT::None, false}};
    for (const DisplayCase& c : displayCases) {
        SCOPED_TRACE(Vorlen::Channels::ToString(c.channel));
        EXPECT_EQ(Layout::GetDisplayName(c.channel, 2, english), c.name);
        EXPECT_EQ(Layout::GetDisplayName(c.channel, 2, htp1, english), std::optional<std::string>(c.stormAudio));
        if (c.unnamedInStormAudio) {
            EXPECT_EQ(Layout::GetDisplayName(c.channel, 2, stormAudio, english), std::nullopt);
        } else {
            EXPECT_EQ(Layout::GetDisplayName(c.channel, 2, stormAudio, english), std::optional<std::string>(c.name));
        }
        for (const auto& device : others) {
            EXPECT_EQ(Layout::GetDisplayName(c.channel, 2, device, english), std::optional<std::string>(c.name));
        }
    }
}

TEST_F(LayoutTests, ParseDisplayNameReadsLabelsAndNamesBack) {
    const Locale& english = Locale::Active();
    for (const DisplayCase& c : displayCases) {
        // A place such as "3rd" says nothing about the position, so it reads back as Unknown even
        // where the row holds a real channel like RearCenter. string_view makes this a comparison
        // of text; == on the two plain char pointers would compare addresses.
        ReferenceChannel expected = std::string_view(c.name) == "3rd" ? ReferenceChannel::Unknown : c.channel;
        EXPECT_EQ(Layout::ParseDisplayName(c.name, english), expected) << c.name;
        EXPECT_EQ(Layout::ParseDisplayName(c.stormAudio, english), expected) << c.stormAudio;
    }
    // Near misses must not match: wrong case, a trailing space, or "SUB" without its number.
    // Unreadable text gives Unknown and no exception.
    for (const char* other : {"", "front left", "LF ", "SUB", "Unused", "1st"}) {
        EXPECT_EQ(Layout::ParseDisplayName(other, english), ReferenceChannel::Unknown) << other;
    }
}

TEST_F(LayoutTests, StereoOnlyVariantKeepsJustStereo) {
    Layout::UseStereoOnly();
    std::vector<Layout> layouts = Layout::Layouts();
    ASSERT_EQ(layouts.size(), 1u);
    EXPECT_EQ(layouts[0].Name(), "Stereo");
    EXPECT_EQ(ShortNames(layouts[0].Channels()), "FL FR");
    EXPECT_EQ(Layout::DefaultLayout(), layouts[0]);
    // The usual default does not exist in this variant, so its key falls back to Stereo like any
    // unknown one, and the empty key gets index 1 where the full list gives 5.
    EXPECT_EQ(LayoutExtensions::GetLayoutByName("5.1.2 Middle Height"), layouts[0]);
    EXPECT_EQ(LayoutExtensions::GetLayoutByName(""), layouts[0]);
    EXPECT_EQ(Layout::GetLayoutIndexByName(""), 1);
    EXPECT_EQ(Layout::GetLayoutIndexByName("Stereo"), 1);
    EXPECT_EQ(Layout::GetLayoutIndexByName("128ch"), 2);

    Layout::SetupLayouts(Locale::Active());
    // SetupLayouts replaces the list instead of adding to it: 17 layouts, not 18.
    EXPECT_EQ(Layout::Layouts().size(), 17u);
}

TEST_F(LayoutTests, LookupIsTracedWithItsKey) {
    TestSupport::TempDir dir;
    ASSERT_TRUE(Lanternfig::Tracer::Start(dir / "trace.log"));
    LayoutExtensions::GetLayoutByName("custom");
    // The trace is stopped before the file is read, so that both lines are in it. The comparison
    // covers the whole file, so any further traced call inside the lookup would fail the test.
    Lanternfig::Tracer::Stop();
    EXPECT_EQ(Vorlen::Utilities::Files::ReadAllLines(dir / "trace.log"),
              (std::vector<std::string>{"[Entry]   Lanternfig.Models.LayoutExtensions.GetLayoutByName(custom)",
                                        "[Exit]    Lanternfig.Models.LayoutExtensions.GetLayoutByName"}));
}

} // namespace
