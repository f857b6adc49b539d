/*
 * The whole screen turns on one menu index: with n built-in layouts, entry 0 is the custom layout,
 * entries 1 to n are the table in order and entry n + 1 is the massively multichannel one.
 * OnSlideIn fills the menu in that order and selects the stored choice, ShowEntry and
 * DescribeEntry turn an index into the text below it, and OnNext turns it into a stored name and
 * the screen to go to. The methods fetch the table anew and share just the drop-down's value, so a
 * change to the menu order has to be made in all of them.
 */
#include "Lanternfig/UI/SelectLayoutScreen.h"

#include "Lanternfig/Consts/PlayerPrefConsts.h"
#include "Lanternfig/Language/Locale.h"
#include "Lanternfig/Models/Layout.h"
#include "Lanternfig/Tracer.h"
#include "Lanternfig/UI/Helpers/ScreenLayout.h"
#include "Lanternfig/UI/Helpers/Widgets.h"
#include "Lanternfig/UI/LoginScreen.h"
#include "Lanternfig/UI/Slideshow.h"
#include "Platform/Services.h"
#include "Vorlen/Utilities/NumberText.h"

namespace Lanternfig::UI {

using namespace Platform::UI;
using Consts::PlayerPrefConsts;
using Helpers::TextStyle;
using Helpers::Widgets;
using Language::Locale;
using Models::Layout;

namespace {

// A failed save is logged and swallowed, so OnNext moves on either way.
void SavePreferences() {
    try {
        Platform::Services::Preferences()->Save();
    } catch (const std::exception& e) {
        // The choice holds for this run.
        Tracer::LogException("The preferences could not be saved.", e);
    }
}

// Exactly 1 takes the singular text as it stands; any other count, 0 included, is put into the
// plural pattern.
std::string ChannelCountText(std::size_t count) {
    const Locale& l = Locale::Active();
    return count == 1 ? l.SingularChannel()
                      : Vorlen::Utilities::NumberText::Compose(l.PluralChannels(), static_cast<std::int64_t>(count));
}

} // namespace

SelectLayoutScreen::SelectLayoutScreen(Node& node) : Slide(node) {
    Helpers::ScreenLayout page = Helpers::ScreenLayout::Build(node, "Speaker Layout", true);
    back = page.back;
    back->onClick.Add([this] { OnBack(); });

    Widgets::Label(*page.body, "Intro",
                   "Choose the loudspeakers you will measure. Each one is measured twice: close to the loudspeaker "
                   "and at the listening position.",
                   TextStyle::Muted);
    Panel& card = Widgets::Card(*page.body, "Choice");
    Widgets::Label(card, "Heading", "Layout", TextStyle::Heading);
    // Created without entries, since OnSlideIn writes the whole list at each entry to the screen.
    layouts = &Widgets::Dropdown(card, "Layouts", {});
    layouts->maxVisibleItems = 8;
    layouts->onValueChanged.Add([this](int index) { ShowEntry(index); });

    Panel& list = Widgets::Card(*page.body, "Loudspeakers");
    channelCount = &Widgets::Label(list, "ChannelCount", "", TextStyle::Heading);
    channels = &Widgets::Label(list, "Channels", "", TextStyle::Body);
    channels->lineSpacing = 1.45f;

    next = &Widgets::PrimaryButton(*page.footer, "Next", "Next");
    next->onClick.Add([this] { OnNext(); });
}

// With a table of 5, index 0 gives the custom hint, 1 to 5 list a layout, 6 gives the
// numbered-loudspeaker text, and -1 or 7 gives an empty string.
std::string SelectLayoutScreen::DescribeEntry(int index) {
    const Locale& l = Locale::Active();
    std::vector<Layout> table = Layout::Layouts();
    if (index == 0) {
        return "Choose the loudspeaker groups on the next page.";
    }
    if (index == static_cast<int>(table.size()) + 1) {
        return "Up to 128 loudspeakers without names, numbered in the order you measure them.";
    }
    if (index < 0 || index > static_cast<int>(table.size())) {
        return {};
    }
    const Layout& layout = table[static_cast<std::size_t>(index - 1)];
    std::string text;
    for (std::size_t i = 0; i < layout.Channels().size(); ++i) {
        // The line break goes before each loudspeaker but the first, so the text has no trailing
        // empty line. The printed number counts from 1, while GetDisplayName gets the position
        // from 0.
        text += (i ? "\n" : "") + Vorlen::Utilities::NumberText::Compose("{0}.  ", static_cast<std::int64_t>(i + 1)) +
                Layout::GetDisplayName(layout.Channels()[i], static_cast<int>(i), l);
    }
    return text;
}

// The count heading is hidden for the first and last entries, which have no fixed list of
// loudspeakers to count.
void SelectLayoutScreen::ShowEntry(int index) {
    std::vector<Layout> table = Layout::Layouts();
    bool builtIn = index >= 1 && index <= static_cast<int>(table.size());
    channelCount->SetActive(builtIn);
    if (builtIn) {
        channelCount->text = ChannelCountText(table[static_cast<std::size_t>(index - 1)].Channels().size());
    }
    channels->text = DescribeEntry(index);
}

void SelectLayoutScreen::OnSlideIn() {
    LANTERNFIG_TRACE();
    const Locale& l = Locale::Active();
    std::vector<Layout> table = Layout::Layouts();
    std::vector<std::string> options;
    options.push_back(l.Custom());
    for (const Layout& layout : table) {
        options.push_back(layout.Name());
    }
    options.push_back(l.MassivelyMultichannel());
    layouts->options = std::move(options);

    if (table.size() == 1) {
        // The stereo-only variant: nothing to choose.
        if (Slideshow::Backing()) {
            OnBack();
        } else {
            // Entry 1 is the sole layout. OnNext reads the drop-down's value, so it has to be set
            // first; nobody sees the list, so it is not repainted.
            layouts->SetValueWithoutNotify(1);
            OnNext();
        }
        // It is the screen sliding away now; it is never to be seen.
        if (Slideshow* slideshow = Slideshow::Instance(); slideshow && slideshow->CurrentSlide() != this) {
            GetNode().SetActive(false);
        }
        return;
    }
    std::string stored =
        Platform::Services::Preferences()->GetString(PlayerPrefConsts::layoutName, PlayerPrefConsts::layoutDefault);
    // The value is set without notification, so ShowEntry is called by hand below; this way the
    // list is painted even when the value has not changed.
    layouts->SetValueWithoutNotify(Layout::GetLayoutIndexByName(stored));
    ShowEntry(layouts->Value());
}

void SelectLayoutScreen::OnSlideOut() {
    LANTERNFIG_TRACE();
}

// The layout's name is stored before the slideshow moves, so the preference already holds the
// choice when the next screen comes in. A value outside the menu stores nothing and stays here.
void SelectLayoutScreen::OnNext() {
    LANTERNFIG_TRACE();
    Slideshow* slideshow = Slideshow::Instance();
    std::vector<Layout> table = Layout::Layouts();
    int k = layouts->Value();
    auto prefs = Platform::Services::Preferences();
    if (k == 0) {
        prefs->SetString(PlayerPrefConsts::layoutName, Layout::playerPref);
        SavePreferences();
        if (slideshow) {
            slideshow->NextSlide(customLayoutScreen);
        }
    } else if (k == static_cast<int>(table.size()) + 1) {
        prefs->SetString(PlayerPrefConsts::layoutName, Layout::massivelyMultichannel);
        SavePreferences();
        if (slideshow) {
            slideshow->NextSlide(massivelyMultichannelScreen);
        }
    } else if (k >= 1 && k <= static_cast<int>(table.size())) {
        prefs->SetString(PlayerPrefConsts::layoutName, table[static_cast<std::size_t>(k - 1)].Name());
        SavePreferences();
        if (loginScreen) {
            // The gate gets both ends of the way: the screen before this one and the one to go on
            // to.
            loginScreen->Login(previousScreen, selectMicrophoneScreen);
        }
    }
}

} // namespace Lanternfig::UI
