/*
 * Lets the user pick loudspeaker groups and upward-firing marks, and keeps both as bit masks in
 * the preferences. Groups() ties each group switch to its bit and serves both directions:
 * OnSlideIn turns the stored mask into switch states, and GetChannelMask turns the states back
 * into a mask. Handlers added in the constructor keep a mark from being on without its height
 * group and refresh the channel count. OnNext stores the two masks and passes on to the login
 * screen.
 */
#include "Lanternfig/UI/CustomLayoutScreen.h"

#include "Lanternfig/Consts/PlayerPrefConsts.h"
#include "Lanternfig/Language/Locale.h"
#include "Lanternfig/Models/CustomLayoutElement.h"
#include "Lanternfig/Models/Layout.h"
#include "Lanternfig/Tracer.h"
#include "Lanternfig/UI/Helpers/ScreenLayout.h"
#include "Lanternfig/UI/Helpers/Widgets.h"
#include "Lanternfig/UI/LoginScreen.h"
#include "Lanternfig/UI/Slideshow.h"
#include "Platform/Services.h"
#include "Vorlen/Utilities/NumberText.h"

#include <array>
#include <utility>
#include <vector>

namespace Lanternfig::UI {

using namespace Platform::UI;
using Consts::PlayerPrefConsts;
using Helpers::TextStyle;
using Helpers::Widgets;
using Language::Locale;
using Models::CustomLayoutElement;

namespace {

constexpr std::int32_t Bit(CustomLayoutElement e) {
    return static_cast<std::int32_t>(e);
}

} // namespace

CustomLayoutScreen::CustomLayoutScreen(Node& node) : Slide(node) {
    const Theme& t = Widgets::ThemeOf(node);
    Helpers::ScreenLayout page = Helpers::ScreenLayout::Build(node, "Custom Layout", true);
    back = page.back;
    back->onClick.Add([this] { OnBack(); });

    Widgets::Label(*page.body, "Intro",
                   "Switch on the loudspeakers you have. Mark height loudspeakers that fire upwards and reach you "
                   "reflected from the ceiling.",
                   TextStyle::Muted);

    auto group = [&](Panel& card, const char* name, const char* label) {
        Platform::UI::Toggle& toggle = Widgets::Toggle(card, name, label);
        toggle.color = t.surfaceRaised;
        return &toggle;
    };
    // An upfiring switch sits indented under its group.
    auto mark = [&](Panel& card, const char* name) {
        Panel& row = card.Add<Panel>(std::string(name) + "Row");
        row.Row(0);
        row.size = {t.contentMaxWidth, t.rowHeight};
        Panel& indent = row.Add<Panel>("Indent");
        indent.size = {t.margin, 0};
        Platform::UI::Toggle& toggle = Widgets::Toggle(row, name, "Upward-firing");
        toggle.layoutElement.flexible = 1;
        toggle.color = t.surfaceRaised;
        toggle.fontSize = t.captionSize + 4;
        return &toggle;
    };

    Panel& ear = Widgets::Card(*page.body, "EarLevel");
    Widgets::Label(ear, "Heading", "Ear level", TextStyle::Heading);
    fronts = group(ear, "Fronts", "Front Left and Right");
    center = group(ear, "Center", "Center");
    wides = group(ear, "Wides", "Front Wide Left and Right");
    sides = group(ear, "Sides", "Surround Left and Right");
    rears = group(ear, "Rears", "Surround Back Left and Right");
    lfe = group(ear, "LFE", "LFE");

    Panel& heights = Widgets::Card(*page.body, "Heights");
    Widgets::Label(heights, "Heading", "Heights", TextStyle::Heading);
    topFronts = group(heights, "TopFronts", "Front Height Left and Right");
    topFrontsUpfiring = mark(heights, "TopFrontsUpfiring");
    topSides = group(heights, "TopSides", "Middle Height Left and Right");
    topSidesUpfiring = mark(heights, "TopSidesUpfiring");
    topRears = group(heights, "TopRears", "Rear Height Left and Right");
    topRearsUpfiring = mark(heights, "TopRearsUpfiring");
    centerHeight = group(heights, "CenterHeight", "Center Height");
    voiceOfGod = group(heights, "VoiceOfGod", "Top Surround");

    // The pairing rule runs before the count, so the count is taken from the corrected switches.
    // The switch is captured by value because the loop variable is gone when the handler runs.
    for (Platform::UI::Toggle* upfiring : {topFrontsUpfiring, topSidesUpfiring, topRearsUpfiring}) {
        upfiring->onValueChanged.Add([this, upfiring](bool) {
            UpfiringBaseChanged(upfiring);
            UpdateCount();
        });
    }
    for (Platform::UI::Toggle* height : {topFronts, topSides, topRears}) {
        height->onValueChanged.Add([this, height](bool) {
            UpfiringChanged(height);
            UpdateCount();
        });
    }
    // The eight groups without a mark need no pairing check. With the three height groups above
    // they make up the eleven rows of Groups().
    for (Platform::UI::Toggle* other : {center, fronts, wides, sides, rears, lfe, centerHeight, voiceOfGod}) {
        other->onValueChanged.Add([this](bool) { UpdateCount(); });
    }

    channelCount = &Widgets::Label(*page.footer, "ChannelCount", "", TextStyle::Muted);
    channelCount->align = TextAlign::Center;
    next = &Widgets::PrimaryButton(*page.footer, "Next", "Next");
    next->onClick.Add([this] { OnNext(); });
}

// The one table from group switch to bit, read by OnSlideIn and GetChannelMask. A group missing
// here would be neither restored, saved nor counted. The upward-firing marks are left out, as they
// go into a mask of their own.
std::array<std::pair<Platform::UI::Toggle*, CustomLayoutElement>, 11> CustomLayoutScreen::Groups() const {
    return {{
        {center, CustomLayoutElement::Center},
        {fronts, CustomLayoutElement::Fronts},
        {wides, CustomLayoutElement::Wides},
        {sides, CustomLayoutElement::Sides},
        {rears, CustomLayoutElement::Rears},
        {topFronts, CustomLayoutElement::TopFronts},
        {topSides, CustomLayoutElement::TopSides},
        {topRears, CustomLayoutElement::TopRears},
        {lfe, CustomLayoutElement::LFE},
        {centerHeight, CustomLayoutElement::CenterHeight},
        {voiceOfGod, CustomLayoutElement::VoiceOfGod},
    }};
}

void CustomLayoutScreen::OnSlideIn() {
    LANTERNFIG_TRACE();
    auto prefs = Platform::Services::Preferences();
    std::int32_t groups = prefs->GetInt(Models::Layout::playerPref, Models::Layout::playerPrefDefault);
    std::int32_t upfiring =
        prefs->GetInt(PlayerPrefConsts::upfiringChannelsName, PlayerPrefConsts::upfiringChannelsDefault);
    // The groups are restored before the marks, because each mark below is checked against its
    // group's switch. The states are set without notifying, so the pairing rules do not run on a
    // half-restored screen and the count is refreshed once at the end.
    for (auto [toggle, bit] : Groups()) {
        toggle->SetIsOnWithoutNotify((groups & Bit(bit)) != 0);
    }
    const std::pair<Platform::UI::Toggle*, Platform::UI::Toggle*> marks[] = {
        {topFrontsUpfiring, topFronts}, {topSidesUpfiring, topSides}, {topRearsUpfiring, topRears}};
    const CustomLayoutElement markBits[] = {CustomLayoutElement::TopFronts, CustomLayoutElement::TopSides,
                                            CustomLayoutElement::TopRears};
    for (std::size_t i = 0; i < 3; ++i) {
        // A stored mark whose group is off (written by hand, or by an older version) is dropped here
        // as the switches would drop it.
        marks[i].first->SetIsOnWithoutNotify((upfiring & Bit(markBits[i])) != 0 && marks[i].second->IsOn());
    }
    UpdateCount();
}

void CustomLayoutScreen::OnSlideOut() {
    LANTERNFIG_TRACE();
}

// Combines the bits of the switches that are on; 0 means that nothing is chosen, which OnNext
// refuses.
std::int32_t CustomLayoutScreen::GetChannelMask() const {
    std::int32_t mask = 0;
    for (auto [toggle, bit] : Groups()) {
        if (toggle->IsOn()) {
            mask |= Bit(bit);
        }
    }
    return mask;
}

// The sum works as a bit mask because the three values are distinct powers of two: front and rear
// marks on give 32 + 128 = 160. OnSlideIn reads them back through the TopFronts, TopSides and
// TopRears bits, so the numbers have to equal those enum values.
std::int32_t CustomLayoutScreen::GetUpfiringMask() const {
    return (topFrontsUpfiring->IsOn() ? 32 : 0) + (topSidesUpfiring->IsOn() ? 64 : 0) +
           (topRearsUpfiring->IsOn() ? 128 : 0);
}

void CustomLayoutScreen::OnNext() {
    LANTERNFIG_TRACE();
    Slideshow* slideshow = Slideshow::Instance();
    std::int32_t mask = GetChannelMask();
    // Returning here leaves the stored layout as it was and does not start the login.
    if (mask == 0) {
        if (slideshow) {
            slideshow->Error(Locale::Active().NoChannels());
        }
        return;
    }
    auto prefs = Platform::Services::Preferences();
    prefs->SetInt(Models::Layout::playerPref, mask);
    prefs->SetInt(PlayerPrefConsts::upfiringChannelsName, GetUpfiringMask());
    // A failed save is logged and does not hold the user up: the values were set above and the
    // login goes ahead.
    try {
        prefs->Save();
    } catch (const std::exception& e) {
        Tracer::LogException("The preferences could not be saved.", e);
    }
    if (loginScreen) {
        loginScreen->Login(previousScreen, selectMicrophoneScreen);
    }
}

// Undoes a mark that is set while its group is off: with topFronts off, switching
// topFrontsUpfiring on meets the condition and the mark goes off again. Switching a mark off
// changes nothing here, so a repeated call caused by SetIsOn ends at the condition.
void CustomLayoutScreen::UpfiringBaseChanged(Platform::UI::Toggle* upfiring) {
    LANTERNFIG_TRACE();
    Platform::UI::Toggle* base = upfiring == topFrontsUpfiring  ? topFronts
                                 : upfiring == topSidesUpfiring ? topSides
                                 : upfiring == topRearsUpfiring ? topRears
                                                                : nullptr;
    if (base && !base->IsOn() && upfiring->IsOn()) {
        upfiring->SetIsOn(false);
    }
}

// The counterpart for the group: a height group switched off while its mark is on is switched on
// again, so the mark has to go first. With topSides just off and topSidesUpfiring on, topSides
// comes back on; with the mark off, it stays off.
void CustomLayoutScreen::UpfiringChanged(Platform::UI::Toggle* channel) {
    LANTERNFIG_TRACE();
    Platform::UI::Toggle* upfiring = channel == topFronts  ? topFrontsUpfiring
                                     : channel == topSides ? topSidesUpfiring
                                     : channel == topRears ? topRearsUpfiring
                                                           : nullptr;
    if (upfiring && upfiring->IsOn() && !channel->IsOn()) {
        channel->SetIsOn(true);
    }
}

// Counts the channels that the mask unpacks to, not the switches that are on; the marks play no
// part. Zero shows the same text that OnNext reports as an error.
void CustomLayoutScreen::UpdateCount() {
    std::size_t count = Models::CustomLayoutElementExtensions::UnpackReferenceChannels(GetChannelMask()).size();
    const Locale& l = Locale::Active();
    channelCount->text =
        count == 0   ? l.NoChannels()
        : count == 1 ? l.SingularChannel()
                     : Vorlen::Utilities::NumberText::Compose(l.PluralChannels(), static_cast<std::int64_t>(count));
}

} // namespace Lanternfig::UI
